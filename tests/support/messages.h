#pragma once

#include "platform/platform.h"

#include <QStringList>

// Records every operator message instead of showing it, for as long as it lives.
struct Messages
{
    QStringList said;
    Messages()
    {
        platform::setMessageHook([this](platform::MessageKind, const QString &t) {
            said << t;
            return false;
        });
    }
    ~Messages() { platform::setMessageHook({}); }
    int count(const QString &t) const { return int(said.count(t)); }
};
