/*
 * Builds the tooltip tables of the factory editor and of the password dialog, keyed by control
 * name, with each range worked out by the same value functions that the editor uses to show its
 * steps. `buildEditor` starts from the shared `editorTips`, adds the clip LED and mute entries,
 * then calls `addPathTips` once for path 0 (LPF) and once for path 1 (HPF). `factoryToolTips` and
 * `passwordToolTips` each build their table on the first call and hand back a reference to it
 * after that.
 */
#include "factory_tips.h"

#include "edit/edit_tips.h"
#include "factory_frames.h"
#include "factory_password.h"
#include "factory_processors.h"
#include "factory_snapshot.h"
#include "factory_values.h"
#include "protocol/commands.h"
#include "protocol/filter_banks.h"

using namespace factory;
using platform::rangeText;

namespace {

QString text(const std::string &s)
{
    return QString::fromStdString(s);
}

QString db(double v)
{
    return platform::signedDb(v);
}

// The range of a value the editor shows through `show`, from step `lo` to `hi`.
template<typename Show> QString steps(Show show, int lo, int hi)
{
    // `show` returns a std::string, so both ends are converted before they go to `rangeText`; for
    // example `steps(attackText, 0, ...)` starts the range at "10ms", because `attackMs(0)` is 10.
    return rangeText(text(show(lo)), text(show(hi)));
}

// Where a shown value comes from.
const char kTyped[] = ": type it and press Enter";
const char kArrows[] = "; set it with the arrows beside it";

void addPathTips(platform::ToolTipTable &t, int path)
{
    // Path 0 is the LPF and path 1 the HPF. Most control names end in `n`, which is path + 1, but
    // the phase, mute and limit-lamp controls end in the path number itself.
    const QString p = path == 0 ? QStringLiteral("LPF") : QStringLiteral("HPF");
    const QString n = QString::number(path + 1);
    // EQ row numbers are path * 10 + band + 1, so the LPF rows count from 1 and the HPF rows from
    // 11.
    for (int b = 0; b < protocol::kEqBands; ++b)
        addEqRowTips(t, QString::number(path * 10 + b + 1),
            QStringLiteral("%1 EQ %2").arg(p).arg(b + 1),
            eqRowTipRanges(protocol::kFactoryEqScale, true));
    addCrossoverTips(t, QString::number(path * 10 + 1), p + " high pass");
    addCrossoverTips(t, QString::number(path * 10 + 2), p + " low pass");

    // The gain range starts at step 1 (-60.0 dB), not step 0. Its step is found from two
    // neighbouring steps: -60.0 - (-60.5) = 0.5 dB.
    const QString gain = p + " gain, "
        + rangeText(db(pathGainDb(1)), db(pathGainDb(kMaxFactoryGainStep)),
            QString::number(pathGainDb(1) - pathGainDb(0), 'f', 1) + " dB");
    // The step shown is one delay step, "0.0208ms".
    const QString delay = p + " delay, "
        + rangeText(text(delayText(0)), text(delayText(kMaxFactoryDelay)), text(delayText(1)));
    using L = LimiterProcessor;
    // The range runs from -40.0 dB at step 0, in 0.5 dB steps.
    const QString threshold = p + " compressor threshold, "
        + rangeText(db(thresholdDb(0)), db(thresholdDb(L::kMaxThreshold)),
            QString::number(thresholdDb(1) - thresholdDb(0), 'f', 1) + " dB");
    const QString ratio = p + " compressor ratio, " + steps(ratioText, 0, L::kMaxRatio);
    const QString attack = p + " compressor attack, " + steps(attackText, 0, L::kMaxAttack);
    const QString decay = p + " compressor decay, " + steps(decayText, 0, L::kMaxDecay);
    // The limiter level shows only its two ends (from -10.0 dB), with no step.
    const QString level
        = p + " limiter level, " + rangeText(db(levelDb(0)), db(levelDb(L::kMaxLevel)));
    // An Edit_ control gets the range plus how its value is entered; the UpDown_ control beside it
    // gets the range alone.
    t.insert(t.end(),
        {
            {"Edit_Gain" + n, gain + kTyped},
            {"UpDown_Gain" + n, gain},
            {"Edit_Delay" + n, delay + kArrows},
            {"UpDown_Delay" + n, delay},
            {QStringLiteral("BitBtn_INA_%1").arg(path),
                p + " phase: 0 or 180 degrees; click to switch"},
            {"Edit_compressor_Thresh" + n, threshold + kTyped},
            {"UpDown_compressor_thresh" + n, threshold},
            {"Edit_compressor_ratio" + n, ratio + kArrows},
            {"UpDown_compressor__ratio" + n, ratio},
            {"Edit_compressor_attack" + n, attack + kArrows},
            {"UpDown_compressor_attack" + n, attack},
            {"Edit_compressor_decay" + n, decay + kArrows},
            {"UpDown_compressor_decay" + n, decay},
            {"Edit_compressor_Level" + n, level + kArrows},
            {"UpDown_compressor_Level" + n, level},
            {"LimiterBP" + n,
                p + " compressor bypass: switches the compressor and limiter out and back in"},
            {QStringLiteral("BitBtn_Mute%1").arg(path),
                p + " mute: switches the path's sound off and on"},
            {QStringLiteral("CnHLPF_Limte%1").arg(path),
                p + " limit lamp: lit while the path's limiter holds the level"},
            {path == 0 ? "LPFCurv" : "HPFCurv",
                "Shows the " + p + " curve on the plot, whose handles then edit the " + p},
        });
}

platform::ToolTipTable buildEditor()
{
    const QString file = QString::fromLatin1(FactoryFileOperator::kExtension);
    // The clip LED uses the limiter level scale (-10 dB at step 0, 0.5 dB per step), up to
    // `ClickLedProcessor::kMaxStep`.
    const QString clip = "Clip LED threshold, "
        + rangeText(db(levelDb(0)), db(levelDb(ClickLedProcessor::kMaxStep)),
            QString::number(levelDb(1) - levelDb(0), 'f', 1) + " dB");
    platform::ToolTipTable t
        = editorTips({"Response curve of the path chosen below (LPFCurve or HPFCurve)", "SAVEX",
            "Saves both paths' factory settings to a " + file + " file",
            "Loads a factory file (" + file + ") and sends it to the cabinet",
            "the EQ of the path shown"});
    t.insert(t.end(),
        {
            {"Edit_Clieck", clip + kArrows},
            {"UpDown_ClickLED", clip},
            {"BitBtn_Mute", "Mute: switches the cabinet's sound off and on"},
        });
    // Both paths go into the same table, and their names differ only by the path suffix.
    addPathTips(t, 0);
    addPathTips(t, 1);
    return t;
}

} // namespace

const platform::ToolTipTable &factoryToolTips()
{
    // The table is built once, on the first call; C++ initialises a function-local static a single
    // time, even across threads.
    static const platform::ToolTipTable table = buildEditor();
    return table;
}

const platform::ToolTipTable &passwordToolTips()
{
    // The digit count in the tip comes from the password store's maximum length, so the two stay
    // the same.
    static const platform::ToolTipTable table = {
        {"Edit1",
            QStringLiteral("Factory password, %1 digits; Enter opens the factory editor")
                .arg(FactoryPasswordStore::kMaxLength)},
        {"Button1", "Checks the password and opens the factory editor"},
    };
    return table;
}
