/*
 * Maps pointer positions on the response plot to a held handle and to whole hertz and dB, using
 * the Drawer's handle centres and axis mappings. `take` reports the press to the Drawer, and the
 * Drawer's `movedAcross` then decides whether `frequency` changes anything.
 */
#include "handle_drag.h"

#include "drawer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

bool HandleDrag::hits(QPoint at, QPoint centre)
{
    return std::abs(at.x() - centre.x()) < kHitPixels && std::abs(at.y() - centre.y()) < kHitPixels;
}

HandleDrag::HandleDrag(Drawer &drawer, Rounding rounding)
    : m_drawer(drawer)
    , m_rounding(rounding)
{
}

int HandleDrag::take(QPoint at, int path, const std::function<bool(int band)> &bypassed)
{
    // For path 2 the loop tries handles 20 to 29. Only those whose n % 10 is below 8 are EQ bands
    // and are checked for bypass.
    for (int n = path * 10; n <= path * 10 + 9; ++n) {
        if (!hits(at, m_drawer.handleCentre(n)) || (n % 10 < 8 && bypassed(n % 10)))
            continue;
        m_held = n;
        m_drawer.handleTaken(at.x());
        return n;
    }
    return -1;
}

int HandleDrag::whole(double value) const
{
    // Round sends 2.5 to 3 and -2.5 to -3. Truncate sends both toward zero, to 2 and -2.
    return m_rounding == Rounding::Round ? int(std::lround(value)) : int(std::trunc(value));
}

int HandleDrag::frequency(QPoint at, int current) const
{
    if (!m_drawer.movedAcross(at.x()))
        return current;
    return whole(std::clamp(m_drawer.mouseToFrequency(at.x()), 20.0, 20000.0));
}

int HandleDrag::level(QPoint at, double baseDb, int limitDb) const
{
    // Truncation takes the pointer's whole dB before the base comes off, as the device editor
    // always has; rounding takes the difference.
    const double db = m_drawer.mouseToDb(at.y());
    const int steps
        = m_rounding == Rounding::Round ? whole(db - baseDb) : whole(std::trunc(db) - baseDb);
    return std::clamp(steps, -limitDb, limitDb);
}
