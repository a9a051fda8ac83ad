#pragma once

#include <array>

// What an edit changed, as both editors and the undo history name it.

namespace edit {

// Where an edit went: the line, the cabinet its frames address and the group edited there.
struct EditAddress
{
    int line = 0, device = 0, group = 0;
    bool operator==(const EditAddress &) const = default;
};

// One block of settings: the editor's own kind of block, the path and the band or filter.
struct BlockId
{
    int kind = 0, path = 0, index = 0;
    bool operator==(const BlockId &) const = default;
};

// A block's fields, in the order the editor keeps them; unused fields stay 0.
using BlockValue = std::array<int, 5>;

// How an edit's frames are spaced: at once, as up-down steps of a frequency, as a drag.
enum class Pace { Now, Stepped, Dragged };

} // namespace edit
