#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QWidget;

// One EQ band's controls as both editors show them: type list, frequency, gain and Q edits
// with their up-downs and the "Bypass" box, named with the band's number (`Edit_Freq_3`,
// `UpDown_Q13`, ...). The owner places the controls and reacts to the signals; values it
// shows never come back as signals.
class EqRow : public QObject
{
    Q_OBJECT
public:
    struct Ranges
    {
        QStringList types;
        int maxGainIndex;
        int maxQ; // the Q up-down's top
        bool wrapGain = false;
    };
    // What a row shows.
    struct View
    {
        int typeIndex, frequency, gainIndex, qIndex;
        QString gainText, qText;
        bool bypass;
        bool allOff = false; // the whole EQ is bypassed
    };

    EqRow(QWidget *parent, int number, const Ranges &ranges);

    QComboBox *type;
    QLineEdit *freq, *gain, *q;
    QSpinBox *freqUpDown, *gainUpDown, *qUpDown;
    QCheckBox *bypass;

    void show(const View &v);

signals:
    void typeChosen(int index);
    void bypassClicked();
    void frequencyStep(int hz);
    void gainStep(int index);
    void qStep(int index);
    void frequencyEntered();
    void gainEntered();
    void qEntered();
};

// The small up-down beside an edit: only its arrows show, the edit shows the value.
QSpinBox *makeUpDown(QWidget *parent, const QString &name, int lo, int hi);
QLineEdit *makeEdit(QWidget *parent, const QString &name, int width);
// Key filters of the editors' edits.
void acceptDigitsOnly(QLineEdit *e); // digits and backspace
void acceptNumberKeys(QLineEdit *e); // digits, backspace, one "." and one "-"
