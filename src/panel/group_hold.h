#pragma once

#include "panel_model.h"
#include "protocol/clock.h"

#include <array>
#include <cstdint>

// A group chosen on a cabinet's face while online, held against the replies the cabinet sent
// before it took the group: they still carry the old one. The choice is what the face shows
// until a reply carries it, or for a second at most.
class GroupHold
{
public:
    static constexpr std::int64_t kHoldMs = 1000;

    // Timed by the steady clock unless a test passes its own.
    explicit GroupHold(protocol::Clock clock = protocol::steadyMs);

    void hold(int line, int device, int group);
    // The group to show for a reply of cabinet (line, device) that carries `replied`.
    int shown(int line, int device, int replied);

private:
    struct Held
    {
        int group = -1;
        std::int64_t until = 0;
    };
    static bool valid(int line, int device)
    {
        return line >= 1 && line <= 4 && PanelModel::valid(line, device);
    }

    protocol::Clock m_clock;
    std::array<std::array<Held, PanelModel::kSlots>, PanelModel::kRows> m_held {};
};
