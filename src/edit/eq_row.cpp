/*
 * Builds one EQ band's row of controls, named with the band's number. Each control's Qt signal is
 * wired straight to a matching EqRow signal. show() writes a View into the controls with every
 * signal blocked, so displayed values never come back to the owner. The helper functions make the
 * narrow edit and up-down pairs and attach KeyFilter predicates that decide which keys an edit
 * takes.
 */
#include "eq_row.h"

#include "controls/key_filter.h"
#include "protocol/typed_number.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

QSpinBox *makeUpDown(QWidget *parent, const QString &name, int lo, int hi)
{
    auto *s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(lo, hi);
    s->setFixedWidth(18);
    s->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // Only the arrows show; the value is shown by the edit beside it.
    s->setStyleSheet("QSpinBox { color: transparent; selection-color: transparent;"
                     " selection-background-color: transparent; }");
    return s;
}

QLineEdit *makeEdit(QWidget *parent, const QString &name, int width)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setFixedWidth(width);
    return e;
}

void acceptDigitsOnly(QLineEdit *e)
{
    // The predicate lets through digits and backspace ('\b'); the current text is ignored.
    new KeyFilter(e, [](QChar c, const QString &) { return c.isDigit() || c == QChar('\b'); });
}

void acceptNumberKeys(QLineEdit *e)
{
    new KeyFilter(e, [](QChar c, const QString &t) {
        // Non-ASCII characters are refused before the narrowing to char. The current text goes to
        // acceptsNumberKey so it can refuse, for example, a second ".".
        return c.unicode() < 128 && protocol::acceptsNumberKey(t.toStdString(), char(c.unicode()));
    });
}

EqRow::EqRow(QWidget *parent, int number, const Ranges &ranges)
    : QObject(parent)
{
    const QString n = QString::number(number);
    type = new QComboBox(parent);
    type->setObjectName("ComboBox_Type_" + n);
    type->addItems(ranges.types);
    // The tag is zero-based, so row 3 carries 2.
    type->setProperty("tag", number - 1);
    freq = makeEdit(parent, "Edit_Freq_" + n, 56);
    // Five characters are enough for the highest frequency, 20000.
    freq->setMaxLength(5);
    acceptDigitsOnly(freq);
    freqUpDown = makeUpDown(parent, "UpDown_Freq_" + n, 20, 20000);
    gain = makeEdit(parent, "Edit_Gain_" + n, 62);
    acceptNumberKeys(gain);
    gainUpDown = makeUpDown(parent, "UpDown_Gain_" + n, 0, ranges.maxGainIndex);
    gainUpDown->setWrapping(ranges.wrapGain);
    q = makeEdit(parent, "Edit_Q" + n, 50);
    acceptNumberKeys(q);
    qUpDown = makeUpDown(parent, "UpDown_Q" + n, 0, ranges.maxQ);
    bypass = new QCheckBox("Bypass", parent);
    bypass->setObjectName("BitBtn_Endbled_" + n);

    // `activated` fires only when the user picks an entry, never for setCurrentIndex in show().
    connect(type, &QComboBox::activated, this, &EqRow::typeChosen);
    connect(bypass, &QCheckBox::clicked, this, &EqRow::bypassClicked);
    connect(freqUpDown, &QSpinBox::valueChanged, this, &EqRow::frequencyStep);
    connect(gainUpDown, &QSpinBox::valueChanged, this, &EqRow::gainStep);
    connect(qUpDown, &QSpinBox::valueChanged, this, &EqRow::qStep);
    connect(freq, &QLineEdit::returnPressed, this, &EqRow::frequencyEntered);
    connect(gain, &QLineEdit::returnPressed, this, &EqRow::gainEntered);
    connect(q, &QLineEdit::returnPressed, this, &EqRow::qEntered);
}

void EqRow::show(const View &v)
{
    // A bypass of the whole EQ or of this band disables the row. Q is enabled only for type index
    // 0, and only while the row is on.
    const bool off = v.allOff || v.bypass;
    const bool qOn = !off && v.typeIndex == 0;
    // The blockers stay in effect until the end of show(), covering every setter below.
    const QSignalBlocker b1(freqUpDown), b2(gainUpDown), b3(qUpDown), b4(type), b5(bypass);
    // The clamp keeps the index valid: typeIndex 5 with three entries selects index 2.
    type->setCurrentIndex(std::clamp(v.typeIndex, 0, type->count() - 1));
    bypass->setChecked(v.bypass);
    for (QWidget *w : {static_cast<QWidget *>(gain), static_cast<QWidget *>(gainUpDown),
             static_cast<QWidget *>(freq), static_cast<QWidget *>(freqUpDown)})
        w->setEnabled(!off);
    q->setEnabled(qOn);
    qUpDown->setEnabled(qOn);
    freqUpDown->setValue(v.frequency);
    freq->setText(QString::number(v.frequency));
    gainUpDown->setValue(v.gainIndex);
    gain->setText(v.gainText);
    qUpDown->setValue(v.qIndex);
    q->setText(v.qText);
}
