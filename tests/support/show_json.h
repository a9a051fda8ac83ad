#pragma once

#include "support/file_bytes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// A show file on disk as JSON; of a site, the part of its centre at `centre` (the first).
inline QJsonObject showOnDisk(const QString &path, int centre = 0)
{
    const QJsonObject root = QJsonDocument::fromJson(fileBytes(path)).object();
    return root.contains("centres") ? root["centres"][centre]["show"].toObject() : root;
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
