/*
 * Tracks whether meter replies are still arriving. `heard` stamps the time, and the first reply
 * after a fall unquiets the meters and starts a 250 ms timer. `check` calls `fall` once kQuietMs
 * pass with no reply. `fall` stops the timer, floors the meters and makes them quiet. Meters start
 * quiet.
 */
#include "meter_liveness.h"

#include "cmeter.h"

#include <QDateTime>

namespace {
constexpr int kCheckMs = 250;
}

MeterLiveness::MeterLiveness(
    std::vector<CMeter *> meters, std::function<void()> toFloor, QObject *parent)
    : QObject(parent)
    , m_meters(std::move(meters))
    , m_toFloor(std::move(toFloor))
    , m_clock(&QDateTime::currentMSecsSinceEpoch)
{
    m_check.setInterval(kCheckMs);
    connect(&m_check, &QTimer::timeout, this, &MeterLiveness::check);
    for (CMeter *m : m_meters)
        m->setQuiet(true); // nothing heard yet
}

void MeterLiveness::heard()
{
    m_lastHeard = m_clock();
    // Further replies while live only move the timestamp.
    if (m_live)
        return;
    m_live = true;
    for (CMeter *m : m_meters)
        m->setQuiet(false);
    m_check.start();
}

void MeterLiveness::fall()
{
    m_live = false;
    m_check.stop();
    m_toFloor();
    for (CMeter *m : m_meters)
        m->setQuiet(true);
}

void MeterLiveness::check()
{
    // E.g. last heard at 10000 ms and clock at 12000: 2000 >= 2000, so the meters fall.
    if (m_live && m_clock() - m_lastHeard >= kQuietMs)
        fall();
}
