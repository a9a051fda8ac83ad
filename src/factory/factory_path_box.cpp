/*
 * Builds one path's group box of editor controls and refreshes them from processor values. The
 * constructor puts the EQ grid on the left and stacks the crossover, level and compressor sections
 * on the right. Each build helper stores the widgets it creates in the public arrays and pointers,
 * names them with the path's numbers and gives them a "tag" property. The show methods set spin
 * boxes with their signals blocked and fill the matching edits from the value formatters, so
 * refreshing the display does not come back as a user change. enterEvent turns pointer entry into
 * the entered signal.
 */
#include "factory_path_box.h"

#include "controls/key_filter.h"
#include "factory_frames.h"
#include "factory_values.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace factory;

namespace {

QString text(const std::string &s)
{
    return QString::fromStdString(s);
}

QLabel *caption(const QString &t, QWidget *parent)
{
    auto *l = new QLabel(t, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// The blocker lives until return, so valueChanged is not emitted and signals are restored
// afterwards.
void setQuietly(QSpinBox *s, int v)
{
    const QSignalBlocker block(s);
    s->setValue(v);
}

} // namespace

FactoryPathBox::FactoryPathBox(int path, QWidget *parent)
    : QGroupBox(path == 0 ? "LPF  " : "HPF  ", parent)
    , m_path(path)
{
    setObjectName(path == 0 ? "GroupBox_LPF" : "GroupBox_HPF");
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(8);
    row->addWidget(buildEq(), 0, Qt::AlignTop);
    auto *side = new QVBoxLayout;
    side->setSpacing(4);
    side->addWidget(buildCrossover());
    side->addWidget(buildLevels());
    side->addWidget(buildCompressor());
    side->addStretch(1);
    row->addLayout(side, 1);
}

QWidget *FactoryPathBox::buildEq()
{
    auto *eq = new QWidget(this);
    auto *grid = new QGridLayout(eq);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(3);
    // Column 0 holds the row labels, so the headings start at column 1. The empty headings sit
    // over the up-down columns and the bypass column.
    int column = 1;
    for (const char *head : {"Freq(Hz)", "", "Gain", "", "Q", "", "Type", ""}) {
        auto *h = new QLabel(head, eq);
        h->setObjectName("EqHead");
        grid->addWidget(h, 0, column++);
    }
    const EqRow::Ranges ranges {{"Peak ", "Low ", "High "}, kMaxFactoryEqGainIndex, 128, false};
    for (int b = 0; b < 8; ++b) {
        // Names use the path's tens digit plus one: path 0 band 0 gives 1, path 1 band 7 gives 18.
        // The tag below omits the plus one, so path 1 band 2 is tagged 12.
        const int number = m_path * 10 + b + 1;
        EqRow::Ranges r = ranges;
        r.wrapGain = b == 0; // the first band's gain wraps around
        auto *eqRow = new EqRow(eq, number, r);
        rows[std::size_t(b)] = eqRow;
        auto *label = new QLabel(QStringLiteral("EQ%1").arg(b + 1), eq);
        label->setObjectName(QStringLiteral("Label_EQ%1").arg(number));
        label->setMinimumWidth(28);
        rowLabels[std::size_t(b)] = label;
        for (QWidget *w : std::initializer_list<QWidget *> {eqRow->type, eqRow->freq, eqRow->gain,
                 eqRow->q, eqRow->freqUpDown, eqRow->gainUpDown, eqRow->qUpDown, eqRow->bypass})
            w->setProperty("tag", m_path * 10 + b);
        eqRow->type->setFixedWidth(60);
        eqRow->freq->setFixedWidth(48);
        eqRow->gain->setFixedWidth(58);
        eqRow->q->setFixedWidth(46);
        int c = 0;
        // Row 0 holds the headings, so band b goes in row b+1. The widgets are placed in the same
        // column order as the headings.
        for (QWidget *w :
            std::initializer_list<QWidget *> {label, eqRow->freq, eqRow->freqUpDown, eqRow->gain,
                eqRow->gainUpDown, eqRow->q, eqRow->qUpDown, eqRow->type, eqRow->bypass})
            grid->addWidget(w, b + 1, c++);
    }
    return eq;
}

QWidget *FactoryPathBox::buildCrossover()
{
    auto *box = new QGroupBox("XOver    ", this);
    box->setObjectName(QStringLiteral("GroupBox_XOver%1").arg(m_path + 1));
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(6, 2, 6, 4);
    grid->setHorizontalSpacing(3);
    grid->setVerticalSpacing(3);
    for (int f = 0; f < 2; ++f) {
        // Path 1's low-pass filter (f = 1) gives "12". Row 0 is the high-pass filter and row 1 the
        // low-pass filter.
        const QString n = QString::number(m_path * 10 + f + 1);
        grid->addWidget(caption(f == 0 ? "High Pass" : "Low Pass", box), f, 0);
        auto *type = new QComboBox(box);
        type->setObjectName("ComboBox_XOver" + n);
        for (std::string_view t : kFactoryCrossoverTypes)
            type->addItem(QString::fromLatin1(t.data(), qsizetype(t.size())));
        // As wide as its longest type needs at the font and style it is shown with.
        type->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto *freq = makeEdit(box, "Edit_XOver" + n, 50);
        // Five characters fit the up-down's largest value, 20000.
        freq->setMaxLength(5);
        acceptDigitsOnly(freq);
        auto *ud = makeUpDown(box, "UpDown_XOver" + n, 20, 20000);
        for (QWidget *w : std::initializer_list<QWidget *> {type, freq, ud})
            w->setProperty("tag", m_path * 10 + f);
        grid->addWidget(type, f, 1);
        grid->addWidget(freq, f, 2);
        grid->addWidget(ud, f, 3);
        xoverType[std::size_t(f)] = type;
        xoverFreq[std::size_t(f)] = freq;
        xoverUpDown[std::size_t(f)] = ud;
    }
    // The empty stretching column 4 keeps the controls packed to the left.
    grid->setColumnStretch(4, 1);
    return box;
}

QWidget *FactoryPathBox::buildLevels()
{
    auto *w = new QWidget(this);
    auto *grid = new QGridLayout(w);
    grid->setContentsMargins(6, 0, 6, 0);
    grid->setHorizontalSpacing(3);
    grid->setVerticalSpacing(3);
    const QString n = QString::number(m_path + 1);
    // The gain and delay controls share one tag per path: 1 for path 0 and 12 for path 1.
    const int tag = m_path == 0 ? 1 : 12;
    gain = makeEdit(w, "Edit_Gain" + n, 64);
    acceptNumberKeys(gain);
    // The lower bound of 1 matches FGainProcessor::setGain, which clamps to 1 and above.
    gainUpDown = makeUpDown(w, "UpDown_Gain" + n, 1, kMaxFactoryGainStep);
    delay = makeEdit(w, "Edit_Delay" + n, 84);
    delayUpDown = makeUpDown(w, "UpDown_Delay" + n, 0, kMaxFactoryDelay);
    for (QWidget *c : std::initializer_list<QWidget *> {gain, gainUpDown, delay, delayUpDown})
        c->setProperty("tag", tag);
    // "0." is only the starting text; showPolarity replaces it.
    phase = new QPushButton("0.", w);
    phase->setObjectName(QStringLiteral("BitBtn_INA_%1").arg(m_path));
    phase->setProperty("tag", m_path);
    phase->setFixedWidth(50);
    grid->addWidget(caption("Gain", w), 0, 0);
    grid->addWidget(gain, 0, 1);
    grid->addWidget(gainUpDown, 0, 2);
    grid->addWidget(caption("Phase", w), 0, 3);
    grid->addWidget(phase, 0, 4);
    grid->addWidget(caption("Delay", w), 1, 0);
    grid->addWidget(delay, 1, 1);
    grid->addWidget(delayUpDown, 1, 2);
    grid->setColumnStretch(5, 1);
    return w;
}

QWidget *FactoryPathBox::buildCompressor()
{
    auto *box = new QGroupBox("ComPressor", this);
    box->setObjectName(m_path == 0 ? "ComPressor" : "ComPressor_2");
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(6, 2, 6, 4);
    grid->setHorizontalSpacing(3);
    grid->setVerticalSpacing(3);
    const QString n = QString::number(m_path + 1);
    struct Spec
    {
        const char *label, *edit, *upDown;
        int max;
    };
    // Each up-down runs from 0 to its listed maximum. Only the threshold maximum depends on the
    // path.
    const Spec specs[kCompressorValues] = {
        {"THRESH(dB)", "Edit_compressor_Thresh", "UpDown_compressor_thresh",
            m_path == 0 ? 92 : 112},
        {"RATIO", "Edit_compressor_ratio", "UpDown_compressor__ratio", 22},
        {"ATTACK(ms)", "Edit_compressor_attack", "UpDown_compressor_attack", 29},
        {"DECAY(ms)", "Edit_compressor_decay", "UpDown_compressor_decay", 34},
        {"Level", "Edit_compressor_Level", "UpDown_compressor_Level", 40},
    };
    for (int i = 0; i < kCompressorValues; ++i) {
        const Spec &s = specs[i];
        auto *label = caption(s.label, box);
        auto *edit = makeEdit(box, s.edit + n, 62);
        auto *ud = makeUpDown(box, s.upDown + n, 0, s.max);
        for (QWidget *w : std::initializer_list<QWidget *> {edit, ud})
            w->setProperty("tag", m_path == 0 ? 1 : 12);
        compressorEdit[std::size_t(i)] = edit;
        compressorUpDown[std::size_t(i)] = ud;
        grid->addWidget(label, i, 0);
        grid->addWidget(edit, i, 1);
        grid->addWidget(ud, i, 2);
        // The Level row is still created and stored, so showCompressor can set it, but it is never
        // visible.
        if (i == Level) {
            label->hide();
            edit->hide();
            ud->hide();
        }
    }
    // Only the threshold edit is given the number-key filter.
    acceptNumberKeys(compressorEdit[Threshold]);
    // The decay edits take no keys at all.
    new KeyFilter(compressorEdit[Decay], [](QChar, const QString &) { return false; });
    limiterBypass = new QPushButton("Bypass", box);
    limiterBypass->setObjectName(QStringLiteral("LimiterBP%1").arg(m_path + 1));
    // The bypass button's tag is 1 for path 0 and 2 for path 1.
    limiterBypass->setProperty("tag", m_path + 1);
    limiterBypass->setFixedWidth(64);
    grid->addWidget(limiterBypass, 0, 3, Qt::AlignRight);
    grid->setColumnStretch(3, 1);
    return box;
}

// f must be 0 or 1. The type index is clamped into the combo's range; for example, 9 with four
// items selects index 3. The combo and the up-down change without emitting, and the frequency edit
// shows the raw hertz value.
void FactoryPathBox::showCrossover(int f, int typeIndex, int hz)
{
    const QSignalBlocker block(xoverType[std::size_t(f)]);
    xoverType[std::size_t(f)]->setCurrentIndex(
        std::clamp(typeIndex, 0, xoverType[std::size_t(f)]->count() - 1));
    setQuietly(xoverUpDown[std::size_t(f)], hz);
    xoverFreq[std::size_t(f)]->setText(QString::number(hz));
}

void FactoryPathBox::showGain(int step)
{
    setQuietly(gainUpDown, step);
    gain->setText(text(pathGainText(step)));
}

void FactoryPathBox::showDelay(int step)
{
    setQuietly(delayUpDown, step);
    delay->setText(text(delayText(step)));
}

// A nonzero polarity paints the button red; zero paints it light blue.
void FactoryPathBox::showPolarity(int polarity)
{
    phase->setText(text(polarityText(polarity)));
    paintFace(phase, polarity ? QColor(Qt::red) : QColor(0xA6, 0xCA, 0xF0));
}

// A nonzero bypass paints the button red and disables every up-down, while the edits stay enabled.
// The steps array follows CompressorValue order, so index i matches compressorUpDown[i].
void FactoryPathBox::showCompressor(const LimiterSettings &s, int bypass)
{
    paintFace(limiterBypass, bypass ? QColor(Qt::red) : QColor(0, 255, 255));
    const int steps[kCompressorValues] = {s.threshold, s.ratio, s.attack, s.decay, s.level};
    for (int i = 0; i < kCompressorValues; ++i) {
        compressorUpDown[std::size_t(i)]->setEnabled(!bypass);
        setQuietly(compressorUpDown[std::size_t(i)], steps[i]);
    }
    compressorEdit[Threshold]->setText(text(thresholdText(s.threshold)));
    compressorEdit[Ratio]->setText(text(ratioText(s.ratio)));
    compressorEdit[Attack]->setText(text(attackText(s.attack)));
    compressorEdit[Decay]->setText(text(decayText(s.decay)));
    compressorEdit[Level]->setText(text(levelText(s.level)));
}

void FactoryPathBox::enterEvent(QEnterEvent *e)
{
    // The base handler runs first, and the signal is emitted afterwards.
    QGroupBox::enterEvent(e);
    emit entered();
}
