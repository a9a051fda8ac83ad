/*
 * Odd ticks while online ask and even ones judge; offline restarts counting.
 */
#include "online_check.h"

OnlineCheckCadence::Step OnlineCheckCadence::tick(bool online)
{
    if (!online) {
        m_ticks = 0;
        return Step::Idle;
    }
    ++m_ticks;
    return m_ticks % 2 == 1 ? Step::Ask : Step::Judge;
}
