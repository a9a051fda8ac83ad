/*
 * Chooses poll targets in a round-robin. after() scans a sorted list for the first cabinet past
 * m_last and wraps to the front. While a cabinet is open, next() flips m_othersTurn on every call.
 */
#include "poll_turns.h"

#include <algorithm>

namespace events {

PollTurns::Cabinet PollTurns::after(const std::vector<Cabinet> &cabinets)
{
    const auto it = std::find_if(cabinets.begin(), cabinets.end(),
        [this](const Cabinet &c) { return m_last == kNone || c > m_last; });
    // Example: with m_last (1,3) and the list (1,2),(1,5), this picks (1,5); the next call wraps
    // to (1,2).
    m_last = it == cabinets.end() ? cabinets.front() : *it;
    return m_last;
}

PollTurns::Cabinet PollTurns::next(const std::vector<Cabinet> &online, Cabinet open)
{
    if (open == kNone)
        return online.empty() ? kNone : after(online);
    std::vector<Cabinet> others;
    std::copy_if(online.begin(), online.end(), std::back_inserter(others),
        [&](const Cabinet &c) { return c != open; });
    m_othersTurn = !m_othersTurn;
    // The flag flips even when there are no others, so the open cabinet then takes every poll.
    if (!m_othersTurn || others.empty())
        return open;
    return after(others);
}

} // namespace events
