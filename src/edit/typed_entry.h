#pragma once

#include <functional>
#include <optional>

class QLineEdit;
class QObject;
class QWidget;

// Typed numbers as both editors read them when Enter is released in an edit.
// A decimal (gain, Q, threshold): nothing when the edit's rules ignore the text; text that is
// no number is refused with "'<text>' is not a valid number" and gives nothing. When nothing
// is taken, the edit shows the stored value again.
std::optional<double> typedDecimal(QWidget *owner, QLineEdit *edit);
// A whole number (frequencies), refused the same way.
std::optional<int> typedWhole(QWidget *owner, QLineEdit *edit);
// Calls `left` when the keyboard leaves `edit` (Tab, a click elsewhere) after the operator
// typed in it; a context menu opening over it is no leaving. Returns the watch, a child of the
// edit: a window that goes deletes it first, so that its going applies nothing.
QObject *whenLeft(QLineEdit *edit, std::function<void()> left);
// Puts back the text the program last showed in the edit, undoing the operator's typing.
void showStoredText(QLineEdit *edit);
