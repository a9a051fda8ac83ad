#pragma once

#include <QPoint>

#include <functional>

class Drawer;

// What both editors share of a drag on the response curve: the handle a press takes, and the
// frequency and level the pointer gives the held handle. Handles are numbered path × 10 + 0..7
// for the EQ bands and + 8, 9 for the crossover filters. The one difference between the
// editors is how a pointer position becomes whole hertz and dB: the device editor truncates,
// the factory editor rounds.
class HandleDrag
{
public:
    enum class Rounding { Truncate, Round };
    static constexpr int kHitPixels = 8;
    // A handle or grip is hit when the pointer is less than 8 pixels away in x and in y.
    static bool hits(QPoint at, QPoint centre);

    HandleDrag(Drawer &drawer, Rounding rounding);

    // A press: the first of the path's ten handles under the pointer whose band is not
    // bypassed (crossover handles always count) is held; -1 when none is.
    int take(QPoint at, int path, const std::function<bool(int band)> &bypassed);
    void hold(int handle) { m_held = handle; }
    void release() { m_held = -1; }
    int held() const { return m_held; }

    // The frequency for the held handle, now at `current` Hz: the one under the pointer
    // (20..20000 Hz) once the pointer has moved across since the press, else `current`.
    int frequency(QPoint at, int current) const;
    // The pointer's level in whole dB above `baseDb`, within ±`limitDb`.
    int level(QPoint at, double baseDb, int limitDb) const;

private:
    int whole(double value) const;

    Drawer &m_drawer;
    Rounding m_rounding;
    int m_held = -1;
};
