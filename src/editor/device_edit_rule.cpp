/*
 * Builds the device editor's edit rule: three pacing lanes, the block kinds and paces routed to
 * them, the frame key, and a sender that goes through the model's link only while it is connected.
 */
#include "device_edit_rule.h"

edit::EditRuleParameters deviceEditRule()
{
    using edit::Pace;
    enum Lane { Curve, Slider, Frequency };
    const auto keyOfFrame = [](const edit::BlockId &, protocol::ByteView f) { return blockKey(f); };
    // Lane spacings in ms, in the order Curve, Slider, Frequency; kinds and paces not listed go at
    // once.
    return {{30, 40, 10},
        {{BlockEqBand, Pace::Stepped, Frequency}, {BlockEqBand, Pace::Dragged, Curve},
            {BlockCrossover, Pace::Dragged, Curve}, {BlockGain, Pace::Dragged, Slider},
            {BlockDelay, Pace::Dragged, Slider}},
        keyOfFrame, blockKey, 1000};
}

std::unique_ptr<edit::EditRule> deviceEditRule(EditorModel &m, QObject *parent)
{
    return std::make_unique<edit::EditRule>(
        deviceEditRule(), [&m] { return m.connected(); },
        [&m](protocol::ByteView frame) { m.sendBytes(frame); }, parent);
}
