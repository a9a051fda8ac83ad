#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

// Runs the event loop (sleeping while idle) until `done` holds or `limitMs` passed, checking
// every `checkMs`; returns whether `done` holds.
template<class Pred> bool runUntil(Pred done, int limitMs, int checkMs = 10)
{
    QEventLoop loop;
    QTimer check;
    QElapsedTimer t;
    t.start();
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done() || t.elapsed() > limitMs)
            loop.quit();
    });
    check.start(checkMs);
    if (!done())
        loop.exec();
    return done();
}
