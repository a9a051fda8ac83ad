/*
 * Builds the device editor's tooltip table once. It starts from the shared editor tips, then
 * appends a fixed list of control names with their help, then the tips of the EQ rows and of both
 * crossover filters. The gain and delay ranges in the texts are computed from the protocol's step
 * conversions and limits rather than written out, so they follow those constants.
 */
#include "editor_tips.h"

#include "edit/edit_tips.h"
#include "editor_model.h"
#include "protocol/commands.h"
#include "protocol/filter_banks.h"
#include "protocol/parameter_files.h"

using namespace protocol;
using platform::rangeText;

namespace {

// A delay of `steps` in a unit of the delay list.
QString delay(int steps, int unit)
{
    return QString::fromStdString(delayText(steps, unit));
}

platform::ToolTipTable build()
{
    // The gain processor keeps steps 1..kMaxGainStep.
    const QString gain
        = rangeText(platform::signedDb(gainStepDb(1)), platform::signedDb(gainStepDb(kMaxGainStep)),
            QString::number(gainStepDb(1) - gainStepDb(0)) + QStringLiteral(" dB"));
    // Delay range in unit 0 of the delay list: from 0 steps to kMaxDelaySteps, with one step as
    // the increment. After it comes the same maximum in units 1 and 2, as delayText formats them.
    const QString delays = rangeText(delay(0, 0), delay(kMaxDelaySteps, 0), delay(1, 0))
        + QStringLiteral(" (up to %1 or %2)")
              .arg(delay(kMaxDelaySteps, 1), delay(kMaxDelaySteps, 2));
    const QString file = QString::fromLatin1(kUserFileExtension);

    // The strings passed here fill the shared editor tips. The entries inserted next are added
    // after them, so a repeated name would appear twice in the table.
    platform::ToolTipTable t = editorTips({"Response curve of the cabinet's output", "SAVE",
        "Saves these settings to a " + file + " file",
        "Loads settings from a " + file + " file and sends them to the cabinet",
        "the cabinet's EQ"});
    t.insert(t.end(),
        {
            {"XORBYPASS", "Crossover bypass: switches both crossover filters out and back in"},
            {"CnSpeedButton1",
                "Flat: every EQ band back to 0 dB at its default frequency and Q, the crossover "
                "back "
                "to its defaults, and both bypasses off"},
            {"BitBtn_ALL", "ALLBypass: switches the whole EQ out of the sound and back in"},
            {"GainSlider2", "Output gain, " + gain + ": drag the thumb"},
            {"UpDown_Gain", "Output gain, " + gain},
            {"Label_dB", "Output gain in dB; set it with the slider or the arrows"},
            {"DelaySlider1", "Delay, " + delays + ": drag the thumb"},
            {"UpDown_Delay_", "Delay, " + delays},
            {"DelayText", "Delay in the unit chosen below; set it with the slider or the arrows"},
            {"DelayUnitBox",
                "Unit the delay is shown in: ms, or the distance sound travels in "
                "meters or feet"},
            {"CnHLPF_Limte0", "LPF limit lamp: lit while the low path's limiter holds the level"},
            {"CnHLPF_Limte1", "HPF limit lamp: lit while the high path's limiter holds the level"},
            {"BitBtn_Mute0", "LPF mute: switches the low path's sound off and on"},
            {"BitBtn_Mute1", "HPF mute: switches the high path's sound off and on"},
            {"BitBtn_INA", "Polarity: normal or inverted; click to switch"},
            {"xbuttx_GMute", "Mute: switches the cabinet's sound off and on"},
            {"cbb_GRoup",
                "Group of the cabinet, A to O: the editor shows that group's settings and its "
                "edits "
                "go to every cabinet of the group"},
            {"CnButton11", "Opens the factory editor of this cabinet (asks for the password)"},
            {"BitBtn2", "Asks the cabinet for its status now"},
        });
    // The EQ rows' tips take their value ranges from the user EQ scale.
    addEqRowTips(t, "#", "EQ %1", eqRowTipRanges(kUserEqScale, false));
    // Filter 1 is described as the high pass and filter 2 as the low pass.
    addCrossoverTips(t, "1", "High pass");
    addCrossoverTips(t, "2", "Low pass");
    return t;
}

} // namespace

const platform::ToolTipTable &editorToolTips()
{
    // A function-local static, so the table is built on the first call only and every later call
    // returns the same one. C++ makes that first build thread-safe.
    static const platform::ToolTipTable table = build();
    return table;
}
