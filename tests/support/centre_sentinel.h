#pragma once

#include "centre/control_centre.h"
#include "loopback_rig.h"
#include "protocol/commands.h"
#include "spin.h"

// Everything the program wrote to `rig` over `centre`'s link before now has arrived there: an
// enumeration request sent after it reaches the rig. A check that nothing reached a rig waits
// for this first.
inline bool sentinelArrived(centre::ControlCentre &centre, LoopbackRig &rig)
{
    const int before = rig.count(protocol::CmdEnumerate);
    centre.link().send(protocol::kEnumerateRequest);
    return spinUntil([&] { return rig.count(protocol::CmdEnumerate) > before; });
}
