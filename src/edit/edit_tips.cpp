/*
 * Builds the editors' tooltip texts as table rows keyed by control object names: EQ rows,
 * crossover filters, the measurement panel and the plot. The ranges come from the protocol's
 * frequency limits, gain scale and Q table. For the plot, an event filter answers a tooltip event
 * over a shown handle with that handle's name and frequency, and leaves other spots to the plot's
 * ordinary tooltip. editorTips combines the plot and measurement rows with the save and load
 * buttons of one editor.
 */
#include "edit_tips.h"

#include "controls/fft_draw.h"
#include "drawer.h"
#include "handle_drag.h"
#include "protocol/commands.h"
#include "protocol/filter_banks.h"

#include <QHelpEvent>
#include <QToolTip>

using platform::rangeText;

QString frequencyRangeText()
{
    // The frequency range comes from the protocol limits, with the unit added only after the upper
    // bound.
    return rangeText(QString::number(protocol::kMinFrequency),
        QString::number(protocol::kMaxFrequency) + QStringLiteral(" Hz"));
}

EqRowTipRanges eqRowTipRanges(const protocol::EqScale &scale, bool qTyped)
{
    // Q values are stored in hundredths in the table: an entry of 400 shows as "4.00".
    const auto q = [](int index) {
        return QString::number(protocol::kQHundredths[std::size_t(index)] / 100.0, 'f', 2);
    };
    // Gain runs from scale index 0 to maxGainIndex, and its step is the difference between the
    // first two scale points, with one decimal. Q runs from the first table entry to entry qCount
    // - 1.
    return {rangeText(platform::signedDb(scale.gainDb(0)),
                platform::signedDb(scale.gainDb(scale.maxGainIndex)),
                QString::number(scale.gainDb(1) - scale.gainDb(0), 'f', 1) + QStringLiteral(" dB")),
        rangeText(q(0), q(scale.qCount - 1)), qTyped};
}

void addEqRowTips(platform::ToolTipTable &table, const QString &number, const QString &band,
    const EqRowTipRanges &r)
{
    const QString frequency = band + QStringLiteral(" frequency, ") + frequencyRangeText();
    const QString gain = band + QStringLiteral(" gain, ") + r.gain;
    const QString q = band + QStringLiteral(" Q (width of a peak; shelves have none), ") + r.q;
    // Keys must match the controls' object names exactly as written. The Q keys have no underscore
    // before the number, unlike the other rows.
    table.insert(table.end(),
        {
            {"ComboBox_Type_" + number, band + ": Peak, Low shelf or High shelf"},
            {"Edit_Freq_" + number, frequency + ": type it and press Enter"},
            {"UpDown_Freq_" + number, frequency + " in 1 Hz steps"},
            {"Edit_Gain_" + number, gain + ": type it and press Enter"},
            {"UpDown_Gain_" + number, gain},
            {"Edit_Q" + number,
                q
                    + (r.qTyped ? QStringLiteral(": type it and press Enter")
                                : QStringLiteral(
                                    ": set it with the arrows beside it, or type it and leave the "
                                    "box (Tab or a click elsewhere)"))},
            {"UpDown_Q" + number, q + ", one table step per click"},
            {"BitBtn_Endbled_" + number,
                band + " bypass: ticked, the band is left out of the sound and the curve"},
        });
}

void addCrossoverTips(platform::ToolTipTable &table, const QString &number, const QString &filter)
{
    const QString frequency = filter + QStringLiteral(" frequency, ") + frequencyRangeText();
    // Follows the same pattern as the EQ rows: the type box, the frequency edit and its arrows,
    // each keyed by name plus number.
    table.insert(table.end(),
        {
            {"ComboBox_XOver" + number,
                filter
                    + " type: Bypass, or a Butterworth (BW), Bessel (BES) or Linkwitz-Riley (LK)"
                      " slope in dB per octave"},
            {"Edit_XOver" + number, frequency + ": type it and press Enter"},
            {"UpDown_XOver" + number, frequency + " in 1 Hz steps"},
        });
}

void addMeasurementTips(platform::ToolTipTable &table, const QString &path)
{
    // path names what the import and export buttons act on, so the same rows serve every editor.
    table.insert(table.end(),
        {
            {"grpMeasurement",
                "Measured responses over the curve; nothing here is sent to a cabinet"},
            {"btnMeasurementOpen",
                "Opens a measured response (frequency, dB and optional phase, as measurement "
                "programs export it) over the curve"},
            {"cbbMeasurement", "The measurement the controls beside it work on"},
            {"chkMeasurementShown", "Shows or hides the chosen measurement and its sum"},
            {"spnMeasurementOffset",
                "Offset of the chosen measurement in dB, to align it with the curve"},
            {"btnMeasurementRemove", "Takes the chosen measurement off the plot"},
            {"cbbTarget", "Target line: none, flat, or tilted by a slope in dB per octave"},
            {"spnTargetLevel", "Level of the target line in dB (at 1 kHz when tilted)"},
            {"spnTargetTilt", "Slope of the tilted target in dB per octave"},
            {"lblMeasurementLegend",
                "Colours of the measurements and of each measurement plus the computed curve"},
            {"btnImportEq",
                "Imports filters a measurement program proposes (\"Filter 1: ON PK Fc ...\") "
                "into "
                    + path + "; shows what will be set before anything changes"},
            {"btnExportEq", "Writes " + path + " as a filter-settings file"},
            {"btnExportResponse", "Writes the computed curve as a frequency-response file"},
        });
}

QString plotTipText(const QString &shows)
{
    // %1 is filled with the frequency range, so the plot's tip and the frequency fields quote the
    // same limits.
    return shows
        + QStringLiteral(", %1. Drag an EQ handle sideways for its frequency and up or down for "
                         "its gain; drag the grips either side of a peak's handle for its Q; drag "
                         "a crossover handle sideways for its frequency.")
              .arg(frequencyRangeText());
}

namespace {

// The tooltip of the shown handle under `at` ("EQ 3 at 1000 Hz: ..."); empty over none.
QString handleTipAt(const TFFTDraw &plot, QPoint at)
{
    // Slots are checked in order and the first hit wins, so where handles overlap, the lower
    // slot's tip shows.
    for (int slot = 0; slot < TFFTDraw::kBlocks; ++slot) {
        const TFFTDraw::Block &b = plot.block(slot);
        // Hidden handles are skipped, so a bypassed band under the pointer does not hide a visible
        // handle beneath it.
        if (b.hidden || !HandleDrag::hits(at, Drawer::handleCentre(plot, slot)))
            continue;
        const QString where
            = QStringLiteral(" at %1 Hz: drag sideways for its frequency").arg(qRound(b.frequency));
        // slot % 10 + 1 numbers the EQ bands within a path, so slot 13 shows as EQ 4.
        if (b.kind == Drawer::EqHandle)
            return QStringLiteral("EQ %1").arg(slot % 10 + 1) + where
                + QStringLiteral(", up or down for its gain");
        // Handles path x 10 + 8 and + 9 are the crossover's high and low pass.
        return (slot % 10 == 8 ? QStringLiteral("High pass") : QStringLiteral("Low pass")) + where;
    }
    return {};
}

class HandleTips : public QObject
{
public:
    // Parented to the plot, so the filter lives and dies with it.
    explicit HandleTips(TFFTDraw *plot)
        : QObject(plot)
    {
        plot->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // Every event but a tooltip request passes on untouched.
        if (e->type() != QEvent::ToolTip)
            return false;
        auto *plot = static_cast<TFFTDraw *>(watched);
        const auto *help = static_cast<QHelpEvent *>(e);
        const QString text = handleTipAt(*plot, help->pos());
        // Away from handles, false lets the event go on to the plot, so its ordinary tooltip
        // applies.
        if (text.isEmpty())
            return false;
        QToolTip::showText(help->globalPos(), text, plot);
        // True consumes the event, so only the handle's text shows.
        return true;
    }
};

} // namespace

void showHandleTips(TFFTDraw *plot)
{
    // Not kept: the filter belongs to the plot and is destroyed with it.
    new HandleTips(plot);
}

platform::ToolTipTable editorTips(const EditorTipTexts &texts)
{
    // The plot and load keys are fixed names, while each editor supplies its own save button's
    // name and text.
    platform::ToolTipTable t = {
        {"FFTDraw1", plotTipText(texts.plotShows)},
        {texts.saveName, texts.save},
        {"LOAD", texts.load},
    };
    addMeasurementTips(t, texts.measured);
    return t;
}
