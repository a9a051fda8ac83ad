#include "factory_edit_rule.h"

namespace factory {

edit::EditRuleParameters factoryEditRule()
{
    enum Lane { Frequency, Level, Drag };
    edit::EditRuleParameters p;
    p.laneSpacingMs = {10, 40, 20};
    // Gain and delay are spaced at any pace; no frame from the link is held back.
    p.paceRules = {{FBlockEqBand, edit::Pace::Stepped, Frequency},
        {FBlockEqBand, edit::Pace::Dragged, Drag}, {FBlockCrossover, edit::Pace::Dragged, Drag},
        {FBlockGain, std::nullopt, Level}, {FBlockDelay, std::nullopt, Level}};
    p.frameKey
        = [](const edit::BlockId &block, protocol::ByteView) { return factoryBlockKey(block); };
    return p;
}

std::unique_ptr<edit::EditRule> factoryEditRule(FactoryEditorModel &m, QObject *parent)
{
    return std::make_unique<edit::EditRule>(
        factoryEditRule(), [&m] { return m.online(); },
        [&m](protocol::ByteView frame) { m.sendBytes(frame); }, parent);
}

} // namespace factory
