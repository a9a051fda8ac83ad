// The factory editor's form: its controls, their layout and their wiring to the edits.

#include "factory_line_array.h"

#include "controls/cmeter.h"
#include "controls/fft_draw.h"
#include "controls/key_filter.h"
#include "controls/picture_panels.h"
#include "edit/drawer.h"
#include "edit/editor_look.h"
#include "edit/file_buttons.h"
#include "edit/handle_drag.h"
#include "edit/history_controls.h"
#include "edit/measurement_bar.h"
#include "edit/typed_entry.h"
#include "edit/window_keys.h"
#include "factory_edit_rule.h"
#include "factory_password_dialog.h"
#include "factory_path_box.h"
#include "factory_tips.h"
#include "factory_values.h"
#include "platform/platform.h"
#include "platform/tool_tips.h"
#include "protocol/parameter_files.h"
#include "tuning/eq_import.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

using namespace factory;
using look::kSkyBlue;

// --- layout ---------------------------------------------------------------------------------

void TFactoryLine_Array::build()
{
    // The root column stacks the file row, the meters around the plot, and the two path boxes. The
    // middle row gets stretch 1, so any height the window gains goes to the plot row rather than
    // to the controls.
    QVBoxLayout *root = buildFace("factoryFace",
        {"font-weight: bold; border-radius: 3px; margin-top: 12px; padding: 2px;",
            "padding: 0 3px;", "QLabel#EqHead { color: #9fb0c0; }"});
    root->addWidget(buildTopRow());
    auto *middle = new QHBoxLayout;
    middle->setSpacing(6);
    middle->addWidget(buildMeterBox(0));
    middle->addWidget(buildPlot(), 1);
    middle->addWidget(buildMeterBox(1));
    root->addLayout(middle, 1);
    auto *paths = new QHBoxLayout;
    paths->setSpacing(8);
    // There is one box per path, 0 for LPF and 1 for HPF. Each box is wired right after it is
    // built, so its controls reach the edit handlers with the box's own path number.
    for (int p = 0; p < 2; ++p) {
        m_boxes[std::size_t(p)] = new FactoryPathBox(p, this);
        wire(m_boxes[std::size_t(p)]);
        paths->addWidget(m_boxes[std::size_t(p)]);
    }
    root->addLayout(paths);

    // Parts of the form that the editor keeps but never shows.
    auto *deviceMute = new QPushButton("Mute", this);
    deviceMute->setObjectName("BitBtn_Mute");
    deviceMute->hide();
    for (int i = 0; i < 2; ++i) {
        auto *marker = new QLabel(this);
        marker->setObjectName(QStringLiteral("Label_Marker%1").arg(i + 1));
        marker->hide();
    }
    auto *timer = new QTimer(this);
    timer->setObjectName("Timer1");

    // Enter drives the line edits' returnPressed edits. No push button may therefore be an
    // auto-default button that Enter would also press when the form sits in a dialog.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);
    for (QComboBox *c : findChildren<QComboBox *>()) {
        // StrongFocus lets a list take focus by tab or by click, but not by the wheel passing over
        // it.
        c->setFocusPolicy(Qt::StrongFocus);
        new MouseOnlyChoice(c); // drop-down lists ignore typed keys and the wheel
    }
    // The size is fixed from the finished layout, so this must stay the last step of build(). A
    // control added after it would not enlarge the window.
    adjustSize();
    setFixedSize(sizeHint());
}

QWidget *TFactoryLine_Array::buildTopRow()
{
    auto *top = new QWidget(this);
    auto *row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *save = new QPushButton("SAVE", top);
    save->setObjectName("SAVEX");
    auto *load = new QPushButton("LOAD", top);
    load->setObjectName("LOAD");
    for (QPushButton *b : {save, load}) {
        paintFace(b, kSkyBlue);
        b->setFixedWidth(76);
        row->addWidget(b);
    }
    // Shows the name of the factory file. The text is selectable so it can be copied, and the
    // label takes the row's stretch so that a long name widens it first.
    m_fileLabel = new QLabel(top);
    m_fileLabel->setObjectName("Labelfile");
    m_fileLabel->setMinimumWidth(200);
    m_fileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_fileLabel, 1);
    row->addWidget(new QLabel("CLlP LED", top));
    m_clipLed = makeEdit(top, "Edit_Clieck", 70);
    // The up-down's value is the clip LED step itself, from 0 to ClickLedProcessor::kMaxStep, and
    // each change reaches clipLedStep as that step.
    m_clipLedUpDown = makeUpDown(top, "UpDown_ClickLED", 0, ClickLedProcessor::kMaxStep);
    row->addWidget(m_clipLed);
    row->addWidget(m_clipLedUpDown);
    for (QPushButton *b : buildHistoryButtons(top))
        row->addWidget(b);

    // SAVE and LOAD share one FileButtons helper for factory settings files. The results of
    // saveFile and loadFile are dropped here. The third callback restores the window from
    // minimised or maximised and brings it to the front.
    FileButtons {platform::Remembered::FileKind::FactorySettings, "*.LFac",
        "*.Fac (*.LFac);;*.bin (*.bin)", [this](const QString &name) { saveFile(name); },
        [this](const QString &name) { loadFile(name); },
        [this] {
            showNormal();
            raise();
        }}
        .connect(save, load, this);
    connect(m_clipLedUpDown, &QSpinBox::valueChanged, this, &TFactoryLine_Array::clipLedStep);
    return top;
}

QWidget *TFactoryLine_Array::buildMeterBox(int path)
{
    auto *box = new QGroupBox(path == 0 ? "LPF" : "HPF", this);
    box->setObjectName(QStringLiteral("GroupBox_Meter%1").arg(path));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(6, 4, 6, 6);
    column->setSpacing(3);
    auto *vol = new QLabel("VOL", box);
    vol->setAlignment(Qt::AlignCenter);
    column->addWidget(vol);

    // The meter with its scale: "0" at the top to "-40" at the bottom.
    constexpr int kSegments = 40, kSegmentPitch = 4, kMeterHeight = kSegments * kSegmentPitch + 3;
    auto *meterRow = new QWidget(box);
    meterRow->setFixedSize(60, kMeterHeight + 12);
    auto *meter = new CMeter(meterRow);
    meter->setObjectName(QStringLiteral("pntmtr_Vol%1").arg(path));
    meter->SetMax(kSegments);
    meter->setClipSegNum(0);
    meter->setLimiSegNum(0);
    meter->setSegmentGap(1);
    meter->setGeometry(8, 6, 18, kMeterHeight);
    m_meters[std::size_t(path)] = meter;
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    // There are nine marks, 0 to -40 in steps of 5, spread over the meter's 160-pixel segment
    // span. Mark i sits at y = 6 + i * 160 / 8 = 6 + 20i, so "-40" is at 166. Each label is raised
    // by half its height so that it centres on that line.
    for (int i = 0; i <= 8; ++i) {
        auto *mark = new QLabel(QString::number(-5 * i), meterRow);
        mark->setObjectName(QStringLiteral("Label_Scale%1_%2").arg(path).arg(i));
        mark->setFont(small);
        mark->adjustSize();
        mark->move(30, 6 + i * (kMeterHeight - 3) / 8 - mark->height() / 2);
    }
    column->addWidget(meterRow, 0, Qt::AlignHCenter);
    // A reversed meter with clip and limit segments. It is named per path, but it is hidden and no
    // member keeps it.
    auto *hidden = new CMeter(box);
    hidden->setObjectName(QStringLiteral("pntmtr_Lim%1").arg(path));
    hidden->setIsReverseMeter(true);
    hidden->setClipSegNum(5);
    hidden->setLimiSegNum(3);
    hidden->hide();

    auto *limitRow = new QHBoxLayout;
    limitRow->addWidget(new QLabel("Limit", box));
    // The limit light is kept per path in m_limitLights. Nothing here connects it to an edit, so
    // it only displays.
    auto *light = new TCnSpeedButton(box);
    light->setObjectName(QStringLiteral("CnHLPF_Limte%1").arg(path));
    light->setFixedSize(22, 12);
    m_limitLights[std::size_t(path)] = light;
    limitRow->addWidget(light);
    column->addLayout(limitRow);
    auto *mute = new QPushButton("MUTE", box);
    mute->setObjectName(QStringLiteral("BitBtn_Mute%1").arg(path));
    // The tag property carries the path number, as it does on the curve buttons.
    mute->setProperty("tag", path);
    m_mute[std::size_t(path)] = mute;
    column->addWidget(mute);
    column->addStretch(1);
    // The mute runs on release rather than on click, and the captured path picks which path's mute
    // edit runs.
    connect(mute, &QPushButton::released, this, [this, path] { muteClicked(path); });
    return box;
}

QWidget *TFactoryLine_Array::buildPlot()
{
    auto *box = new QGroupBox(this);
    box->setObjectName("GroupBox_Show");
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);
    // The drawer draws on m_plot, and the handle drag works through the drawer, so these three
    // must be created in this order.
    m_plot = Drawer::newPlot(box, {600, 280}, this);
    m_drawer = std::make_unique<Drawer>(m_plot);
    m_drag = std::make_unique<HandleDrag>(*m_drawer, HandleDrag::Rounding::Round);
    column->addWidget(m_plot, 1);
    // Every callback reads m_m.currentPath at the moment it is called instead of capturing it.
    // After selectPath(1), for example, the bar composes the HPF curve, reads and writes the HPF
    // bands through setBands, and captions itself with the cabinet's place text plus " HPF".
    m_measure = new MeasurementBar(
        box, m_plot, [this] { return m_m.composeCurve(m_m.currentPath); },
        {m_m.processors.eq.scale(),
            [this] { return tuning::bandsOf(m_m.processors.eq, m_m.currentPath); },
            [this](const tuning::Bands &bands, const QString &what) {
                setBands(m_m.currentPath, bands, what);
            },
            [this] {
                return placeText(address())
                    + (m_m.currentPath == 0 ? QStringLiteral(" LPF") : QStringLiteral(" HPF"));
            }},
        MeasurementBar::Rows::One);
    column->addWidget(m_measure);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Each curve button selects its path by calling selectPath with 0 for LPF or 1 for HPF.
    for (int p = 0; p < 2; ++p) {
        auto *b = new QPushButton(p == 0 ? "LPFCurve" : "HPFCurve", box);
        b->setObjectName(p == 0 ? "LPFCurv" : "HPFCurv");
        b->setProperty("tag", p);
        b->setFixedWidth(96);
        m_curveButtons[std::size_t(p)] = b;
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, p] { selectPath(p); });
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    return box;
}

// Every lambda captures the path and the band or filter by value, so one set of handlers serves
// all rows of both boxes. Band 3 of the HPF box, for example, calls eqGainStep(1, 3, v).
void TFactoryLine_Array::wire(FactoryPathBox *box)
{
    const int p = box->path();
    // Each path has eight EQ rows, bands 0 to 7.
    for (int b = 0; b < 8; ++b) {
        EqRow *r = box->rows[std::size_t(b)];
        connect(r, &EqRow::frequencyStep, this, [this, p, b](int v) { eqFrequencyStep(p, b, v); });
        connect(r, &EqRow::gainStep, this, [this, p, b](int v) { eqGainStep(p, b, v); });
        connect(r, &EqRow::qStep, this, [this, p, b](int v) { eqQStep(p, b, v); });
        connect(r, &EqRow::typeChosen, this, [this, p, b](int i) { eqTypeChosen(p, b, i); });
        connect(r, &EqRow::bypassClicked, this, [this, p, b] { eqBypassClicked(p, b); });
        connect(r, &EqRow::frequencyEntered, this, [this, p, b] { eqFrequencyEntered(p, b); });
        connect(r, &EqRow::gainEntered, this, [this, p, b] { eqGainEntered(p, b); });
        connect(r, &EqRow::qEntered, this, [this, p, b] { eqQEntered(p, b); });
    }
    // activated fires only on the operator's choice, not when code sets the current index, so
    // refreshing a type list sends no edit. A spin box's valueChanged fires in both cases.
    for (int f = 0; f < 2; ++f) {
        connect(box->xoverType[std::size_t(f)], &QComboBox::activated, this,
            [this, p, f](int i) { xoverTypeChosen(p, f, i); });
        connect(box->xoverUpDown[std::size_t(f)], &QSpinBox::valueChanged, this,
            [this, p, f](int v) { xoverFrequencyStep(p, f, v); });
        connect(box->xoverFreq[std::size_t(f)], &QLineEdit::returnPressed, this,
            [this, p, f] { xoverFrequencyEntered(p, f); });
    }
    connect(
        box->gainUpDown, &QSpinBox::valueChanged, this, [this, p](int v) { pathGainStep(p, v); });
    connect(box->gain, &QLineEdit::returnPressed, this, [this, p] { pathGainEntered(p); });
    connect(box->delayUpDown, &QSpinBox::valueChanged, this, [this, p](int v) { delayStep(p, v); });
    connect(box->phase, &QPushButton::clicked, this, [this, p] { polarityClicked(p); });
    // There is one up-down per compressor value, indexed as FactoryPathBox::CompressorValue. Of
    // the compressor edits, only the threshold responds to Enter.
    for (int i = 0; i < FactoryPathBox::kCompressorValues; ++i)
        connect(box->compressorUpDown[std::size_t(i)], &QSpinBox::valueChanged, this,
            [this, p, i](int v) { compressorStep(p, i, v); });
    connect(box->compressorEdit[FactoryPathBox::Threshold], &QLineEdit::returnPressed, this,
        [this, p] { thresholdEntered(p); });
    connect(
        box->limiterBypass, &QPushButton::released, this, [this, p] { limiterBypassClicked(p); });
    // Entering a path box, for example by hovering over it, selects that path just as the curve
    // buttons do.
    connect(box, &FactoryPathBox::entered, this, [this, p] { selectPath(p); });
}
