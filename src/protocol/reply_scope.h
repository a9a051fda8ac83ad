#pragma once

#include "commands.h"

#include <functional>

namespace protocol {

// The group a cabinet of a line belongs to, as the panel knows it (negative: none known).
using GroupLookup = std::function<int(int line, int device)>;

// Which replies are meant for an editor that addresses cabinet `target` of `line` and edits
// `group` there. Other parts send recalls and snapshots to other cabinets on the same link;
// their replies must not land in the editor. An answer to a request (a recall) counts only
// from the target; an echo of a setting counts from the target or from any cabinet of the
// group on that line, as `groupOf` tells (unset: the target only).
inline bool meantFor(
    ByteView frame, bool answer, int line, int target, int group, const GroupLookup &groupOf)
{
    const int l = frameLine(frame), d = frameDevice(frame);
    if (l != line)
        return false;
    if (d == target)
        return true;
    return !answer && groupOf && groupOf(l, d) == group;
}

} // namespace protocol
