#pragma once

#include "editor_model.h"
#include "pacing/edit_rule.h"

// The device editor's blocks as the shared edit rule takes them.
using DeviceBlocks
    = edit::BlockOps<protocol::ProcessorSet, protocol::PresetParameter, &protocol::applySnapshot,
        &protocol::fillSnapshot, &storeBlock, &blockProcessor, &sendBlockFrame>;

// The device editor's edit rule: curve drags spaced 30 ms, gain and delay slider drags 40 ms,
// EQ frequency up-down steps 10 ms; everything else at once. Frames are keyed by command and
// band or filter, and an echo of a block still on the way does not show.
edit::EditRuleParameters deviceEditRule();
// That rule sending through the model's link, its pacers children of `parent`.
std::unique_ptr<edit::EditRule> deviceEditRule(EditorModel &m, QObject *parent);
