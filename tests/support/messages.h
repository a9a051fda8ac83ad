#pragma once

#include "platform/platform.h"

#include <QStringList>

// Records every operator message (and the detail below it) instead of showing it, for as long
// as it lives.
struct Messages
{
    QStringList said, details;
    Messages()
    {
        platform::setDetailedMessageHook(
            [this](platform::MessageKind, const QString &t, const QString &detail) {
                said << t;
                details << detail;
                return false;
            });
    }
    ~Messages() { platform::setMessageHook({}); }
    int count(const QString &t) const { return int(said.count(t)); }
};

// Records operator messages and answers every question with OK or Yes (or as told).
struct Answers
{
    QStringList said, asked;
    bool answer = true;
    Answers()
    {
        platform::setMessageHook([this](platform::MessageKind kind, const QString &t) {
            (kind == platform::MessageKind::Question ? asked : said) << t;
            return answer;
        });
    }
    ~Answers() { platform::setMessageHook({}); }
    int count(const QString &t) const { return int(said.count(t)); }
};
