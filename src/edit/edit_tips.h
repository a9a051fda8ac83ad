#pragma once

// Tooltip texts both editors give their EQ rows, crossover filters and response plot.

#include "platform/tool_tips.h"

#include <QString>

struct EqRowTipRanges
{
    QString gain; // "-12.0 dB to +12.0 dB in 0.5 dB steps"
    QString q; // "0.40 to 12.00"
    bool qTyped; // Enter in the Q edit applies a typed Q
};

namespace protocol {
struct EqScale;
}

// "20 to 20000 Hz"
QString frequencyRangeText();
// The gain and Q ranges of an EQ scale ("-12.0 dB to +12.0 dB in 0.5 dB steps", "0.40 to
// 24.00").
EqRowTipRanges eqRowTipRanges(const protocol::EqScale &scale, bool qTyped);

// The tips of one EQ row: its controls' names end in `number` ("#" for the pattern of every
// row), and `band` is what the row is called ("EQ %1", "HPF EQ 3").
void addEqRowTips(platform::ToolTipTable &table, const QString &number, const QString &band,
    const EqRowTipRanges &r);
// The tips of one crossover filter: its controls end in `number`; `filter` is what the filter
// is called ("High pass", "LPF low pass").
void addCrossoverTips(platform::ToolTipTable &table, const QString &number, const QString &filter);

// The tips of the measurement strip under an editor's plot; `path` names the curve the EQ
// buttons work on ("the cabinet's EQ").
void addMeasurementTips(platform::ToolTipTable &table, const QString &path);

// What the response plot shows and how its handles are dragged; `shows` says whose curve.
QString plotTipText(const QString &shows);

// The tips of the controls both editors have: the response plot (`plotShows` says whose
// curve), the SAVE button named `saveName` and the LOAD button with their texts, and the
// measurement strip (`measured` names the EQ its buttons work on).
struct EditorTipTexts
{
    QString plotShows, saveName, save, load, measured;
};
platform::ToolTipTable editorTips(const EditorTipTexts &texts);

class TFFTDraw;
// Over a shown handle the plot's tooltip names that handle; elsewhere the plot's own shows.
void showHandleTips(TFFTDraw *plot);
