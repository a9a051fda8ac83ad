#pragma once

#include "support/run_program.h"

#include <QJsonDocument>
#include <QJsonObject>

// colonnade-cli run with `args` (and `input` on its standard input), to its end.
inline Result runCli(const QStringList &args, const QByteArray &input = {})
{
    return runProgram(QStringLiteral(COLONNADE_CLI), args, input);
}

// What a run printed, read as one JSON object.
inline QJsonObject jsonOf(const Result &r)
{
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}
