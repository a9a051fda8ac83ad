#pragma once

#include "protocol/snapshot.h"

#include <array>
#include <optional>

namespace centre {

// The settings each cabinet without a group holds, as the program last knew them: those of the
// group it left (a cabinet keeps what its group gave it), or as a show or a reading gave them.
class OwnSettings
{
public:
    static constexpr int kLines = 5, kSlots = 16;
    // Places outside the table are ignored.
    void keep(int line, int slot, const protocol::PresetParameter &settings);
    // nullptr while nothing is known of (line, slot).
    const protocol::PresetParameter *find(int line, int slot) const;

private:
    std::array<std::optional<protocol::PresetParameter>, kLines * kSlots> m_slots;
};

} // namespace centre
