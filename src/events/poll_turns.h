#pragma once

#include <utility>
#include <vector>

namespace events {

// Which cabinet each timed status poll names, so that every cabinet that answers is watched.
// With no cabinet open the online ones take turns, one a poll; with a cabinet open it keeps
// every other poll and the others share the rest. Cabinets are (line address, device ID).
class PollTurns
{
public:
    using Cabinet = std::pair<int, int>;
    static constexpr Cabinet kNone {255, 255}; // a poll that names no cabinet

    // `online` in line and ID order; `open` is kNone when no cabinet is open.
    Cabinet next(const std::vector<Cabinet> &online, Cabinet open);

private:
    // The first of `cabinets` after the one last polled in turn, from the start again.
    Cabinet after(const std::vector<Cabinet> &cabinets);

    Cabinet m_last = kNone;
    bool m_othersTurn = true;
};

} // namespace events
