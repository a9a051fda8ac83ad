#pragma once

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

// A rig installation of four full lines of 12 cabinets, three groups a line, as a file in
// `dir` for colonnade-rig --installation.
namespace bench48 {

constexpr int kLines = 4, kPerLine = 12;

inline QString installationFile(const QTemporaryDir &dir)
{
    QJsonArray cabinets;
    for (int line = 1; line <= kLines; ++line)
        for (int id = 0; id < kPerLine; ++id)
            cabinets.append(QJsonObject {{"line", line}, {"id", id},
                {"name", QStringLiteral("L%1 cabinet %2").arg(line).arg(id)},
                {"group", (line - 1) * 3 + id / 4 + 1}});
    QFile f(dir.filePath("48.json"));
    f.open(QIODevice::WriteOnly);
    f.write(QJsonDocument(QJsonObject {{"cabinets", cabinets}}).toJson());
    return f.fileName();
}

} // namespace bench48
