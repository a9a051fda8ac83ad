#pragma once

#include "factory_editor_model.h"
#include "pacing/edit_rule.h"

namespace factory {

// The factory editor's blocks as the shared edit rule takes them.
using FactoryBlocks = edit::BlockOps<FactoryProcessorSet, FPresetParameter, &applyFactorySnapshot,
    &captureFactorySnapshot, &storeFactoryBlock, &factoryBlockProcessor, &sendFactoryBlockFrame>;

// The factory editor's edit rule: EQ frequency up-down steps spaced 10 ms, path gain and
// delay 40 ms at any pace, EQ and crossover drags 20 ms; everything else at once. Frames are
// keyed by block; no echo is held back.
edit::EditRuleParameters factoryEditRule();
// That rule sending through the model's link while it is online, its pacers children of
// `parent`.
std::unique_ptr<edit::EditRule> factoryEditRule(FactoryEditorModel &m, QObject *parent);

} // namespace factory
