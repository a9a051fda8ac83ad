#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// What a file on disk holds; empty when it cannot be read.
inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
