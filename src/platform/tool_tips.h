#pragma once

// Tooltips kept as one table per window family, keyed by objectName, and set on a window's
// controls in one pass after the window is built.

#include <QString>

#include <vector>

class QWidget;

namespace platform {

struct ToolTip
{
    // An objectName, or a pattern where '#' stands for a number ("Edit_Gain_#" names
    // Edit_Gain_1..8); that number replaces "%1" in the text.
    QString name;
    QString text;
};
using ToolTipTable = std::vector<ToolTip>;

// "lo to hi", and " in STEP steps" when a step is given: the range part of a tooltip.
QString rangeText(const QString &lo, const QString &hi, const QString &step = {});
// A level in dB with its sign ("-12.0 dB", "+12.0 dB", "0.0 dB").
QString signedDb(double db);

// The text the table gives an objectName; empty if none matches. An exact name wins over a
// pattern.
QString toolTipFor(const ToolTipTable &table, const QString &objectName);

// Sets the tooltip of `root` and of every widget under it, and the tooltip and status tip of
// every action there, whose objectName the table names (an action without one is known by its
// text, as menu entries are). Others are left as they are.
void applyToolTips(QWidget *root, const ToolTipTable &table);

} // namespace platform
