#pragma once

#include "support/file_bytes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// A show file on disk as JSON.
inline QJsonObject showOnDisk(const QString &path)
{
    return QJsonDocument::fromJson(fileBytes(path)).object();
}

// The entry of cabinet (line, ID) in "cabinets" or of group (line, "A".."O") in "groups" of
// a show; empty when there is none.
inline const QJsonObject showEntry(
    const QJsonObject &show, const char *list, int line, const QJsonValue &key)
{
    const char *keyName = QByteArray(list) == "cabinets" ? "id" : "group";
    for (const QJsonValue &v : show[list].toArray())
        if (v["line"].toInt() == line && v[keyName] == key)
            return v.toObject();
    return {};
}
