/*
 * Holds a chosen group for each cabinet until that cabinet's reply carries it or kHoldMs passes,
 * then clears the hold.
 */
#include "group_hold.h"

GroupHold::GroupHold(protocol::Clock clock)
    : m_clock(std::move(clock))
{
}

void GroupHold::hold(int line, int device, int group)
{
    if (valid(line, device))
        m_held[std::size_t(line)][std::size_t(device)] = {group, m_clock() + kHoldMs};
}

int GroupHold::shown(int line, int device, int replied)
{
    if (!valid(line, device))
        return replied;
    Held &held = m_held[std::size_t(line)][std::size_t(device)];
    if (held.group < 0)
        return replied;
    // A clock at or past the deadline also releases the hold; the reply's group is shown.
    if (replied == held.group || m_clock() >= held.until) {
        held.group = -1;
        return replied;
    }
    return held.group;
}
