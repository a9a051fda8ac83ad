// The device editor's form: its controls, their layout and their wiring to the edits.

#include "line_array_editor.h"

#include "controls/cmeter.h"
#include "controls/fft_draw.h"
#include "controls/group_colours.h"
#include "controls/meter_scale.h"
#include "controls/picture_panels.h"
#include "controls/pictures.h"
#include "controls/slider.h"
#include "device_edit_rule.h"
#include "edit/drag_events.h"
#include "edit/editor_look.h"
#include "edit/eq_row.h"
#include "edit/file_buttons.h"
#include "edit/handle_drag.h"
#include "edit/history_controls.h"
#include "edit/measurement_bar.h"
#include "edit/typed_entry.h"
#include "edit/window_keys.h"
#include "editor_tips.h"
#include "platform/platform.h"
#include "platform/tool_tips.h"
#include "plot/editor_curve.h"
#include "protocol/frame_describer.h"
#include "protocol/parameter_files.h"
#include "tuning/eq_import.h"
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

using namespace protocol;
using look::kSilver;
using look::kSkyBlue;

// --- layout ---------------------------------------------------------------------------------

void TLine_Array::build()
{
    // The face's root column: each section below is added to it from top to bottom, so the order
    // of these calls is the order shown in the window.
    QVBoxLayout *root = buildFace("editorFace",
        {"margin-top: 14px; padding: 4px;", "", "QCheckBox:disabled { color: #6f7782; }"});

    // Header: the cabinet and its lamps.
    auto *header = new QHBoxLayout;
    header->setSpacing(16);
    // Three captioned labels in the order listed; each pair keeps a label's object name together
    // with its caption.
    for (auto [name, text] : {std::pair {"Label_ID_Address", "ID Address:"},
             {"McuVeion", "McuVeion:"}, {"Label_Device", "Device:"}}) {
        auto *l = new QLabel(text, this);
        l->setObjectName(name);
        header->addWidget(l);
    }
    header->addStretch(1);
    m_statusLamp = new xbuttx(this);
    m_statusLamp->setObjectName("xbuttx_Statue");
    m_signalLamp = new xbuttx(this);
    m_signalLamp->setObjectName("xbuttx_Sign");
    // Each lamp is a fixed 18×18 square, silver and selected from the start, placed to the right
    // of its caption; Sig/Clip is listed first, so it sits left of Status.
    for (auto [lamp, caption] : {std::pair {m_signalLamp, "Sig/Clip"}, {m_statusLamp, "Status"}}) {
        lamp->setFixedSize(18, 18);
        lamp->selectColor = kSilver;
        lamp->setSelect(true);
        header->addWidget(new QLabel(caption, this));
        header->addWidget(lamp);
    }
    root->addLayout(header);

    // The response plot across the top, with its frequency scale; it takes what the window
    // gives beyond the controls' room.
    m_plot = Drawer::newPlot(this, {400, 170}, this);
    // The drawer is built on the plot, and the drag takes the drawer itself, so the three must be
    // created in this order.
    m_drawer = std::make_unique<Drawer>(m_plot);
    m_drag = std::make_unique<HandleDrag>(*m_drawer, HandleDrag::Rounding::Truncate);
    root->addWidget(m_plot, 1);
    auto *scale = new QWidget(this);
    scale->setObjectName("pnl1");
    m_scale = scale;
    // A 10-pixel font, and a strip exactly one text line plus 2 pixels high.
    QFont scaleFont = scale->font();
    scaleFont.setPixelSize(10);
    scale->setFont(scaleFont);
    scale->setFixedHeight(QFontMetrics(scaleFont).height() + 2);
    // The fourteen labels are named lbl2 to lbl15; they are children of the strip with no layout.
    int i = 2;
    for (const char *t :
        {"20", "30", "40", "50", "60", "200", "300", "400", "2K", "3K", "4K", "5K", "6K", "20K"}) {
        auto *l = new QLabel(t, scale);
        l->setObjectName(QStringLiteral("lbl%1").arg(i++));
        // Each label carries its frequency as a number: "2K" becomes "2000", so 2000, and "20K"
        // gives 20000.
        l->setProperty("hz", QString(t).replace("K", "000").toInt());
    }
    root->addWidget(scale);
    // Every callback reads the model when it is called, not when it is built: the composed curve
    // 0, the bands of EQ 0, a setter for band 0 with a description of the change, and the text for
    // this address.
    m_measure = new MeasurementBar(this, m_plot, [this] { return m_m.composeCurve(0); },
        {m_m.processors.eq.scale(), [this] { return tuning::bandsOf(m_m.processors.eq, 0); },
            [this](const tuning::Bands &bands, const QString &what) { setBands(0, bands, what); },
            [this] { return placeText(address()); }});
    root->addWidget(m_measure);

    // Below: the EQ rows and the cabinet's buttons; beside them the crossover, gain, delay
    // and meters.
    auto *body = new QHBoxLayout;
    // The stretch under the left column keeps the EQ and the buttons at its top; the side panel
    // takes stretch 1, so it gets any extra width.
    auto *left = new QVBoxLayout;
    left->addWidget(buildEqRows());
    left->addLayout(buildCabinetControls());
    left->addStretch(1);
    body->addLayout(left);
    body->addWidget(buildSide(), 1);
    root->addLayout(body);
    // Enter in an edit applies that edit; it must never also press a button of the window.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);
    // Drop-down lists are chosen with the mouse only.
    for (QComboBox *c : findChildren<QComboBox *>())
        c->installEventFilter(this);
    // Resized only once every child exists.
    resize(kDesignSize);
}

// Row 0 holds the headings, rows 1 to 8 the eight bands and row 9 Flat and ALLBypass; column 0 is
// the colour swatch and columns 1 to 8 are the row's controls.
QWidget *TLine_Array::buildEqRows()
{
    auto *box = new QGroupBox("EQ", this);
    auto *grid = new QGridLayout(box);
    grid->setAlignment(Qt::AlignTop);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    // One heading per grid column; the swatch, the three up-downs and bypass have empty headings.
    const char *heads[] = {"", "Type", "Freq(Hz)", "", "Gain", "", "Q", "", ""};
    for (int c = 0; c < 9; ++c)
        grid->addWidget(new QLabel(heads[c], box), 0, c);
    const char *swatches[8]
        = {"Panel1", "Panel3", "Panel4", "Panel5", "Panel6", "Panel7", "Panel8", "Panel9"};
    for (int b = 0; b < 8; ++b) {
        const int row = b + 1;
        auto *swatch = new xbuttx(box);
        swatch->setObjectName(swatches[b]);
        swatch->setFixedSize(12, 18);
        // The swatch takes the band's colour from plot::kBandColour, indexed by the band from 0.
        swatch->selectColor = plot::kBandColour[b];
        swatch->setSelect(true);
        grid->addWidget(swatch, row, 0);
        // EqRow is numbered from 1. The type lists differ only by a trailing space: band 0 gets
        // "Peak" and band 2 gets "Low" without one. Gain runs to kMaxEqGainIndex and Q to the last
        // index, kUserQCount - 1.
        auto *r = new EqRow(box, b + 1,
            {{b == 0 ? "Peak" : "Peak ", b == 2 ? "Low" : "Low ", "High "}, kMaxEqGainIndex,
                kUserQCount - 1});
        m_rows[std::size_t(b)] = r;
        int column = 1;
        for (QWidget *w : std::initializer_list<QWidget *> {r->type, r->freq, r->freqUpDown,
                 r->gain, r->gainUpDown, r->q, r->qUpDown, r->bypass})
            grid->addWidget(w, row, column++);
        // b is captured by value, so each handler gets its own band, counted from 0.
        connect(r, &EqRow::bypassClicked, this, [this, b] { bandBypassClicked(b); });
        connect(r, &EqRow::typeChosen, this, [this, b](int i) { bandTypeChosen(b, i); });
        connect(r, &EqRow::qStep, this, [this, b](int v) { bandQStep(b, v); });
        connect(r, &EqRow::gainStep, this, [this, b](int v) { bandGainStep(b, v); });
        connect(r, &EqRow::frequencyStep, this, [this, b](int v) { bandFrequencyStep(b, v); });
        connect(r, &EqRow::gainEntered, this, [this, b] { bandGainEntered(b); });
        // Q has no Enter action; leaving the box takes what was typed.
        m_qWatches[std::size_t(b)] = whenLeft(r->q, [this, b] { bandQTyped(b); });
        connect(r, &EqRow::frequencyEntered, this, [this, b] { bandFrequencyEntered(b); });
    }
    auto *flat = new QPushButton("Flat", box);
    flat->setObjectName("CnSpeedButton1");
    paintFace(flat, kSkyBlue);
    m_allBypass = new QPushButton("ALLBypass", box);
    m_allBypass->setObjectName("BitBtn_ALL");
    // Flat spans columns 1 and 2 of the last row, and ALLBypass spans columns 4 to 6.
    grid->addWidget(flat, 9, 1, 1, 2);
    grid->addWidget(m_allBypass, 9, 4, 1, 3);
    connect(flat, &QPushButton::released, this, &TLine_Array::flatClicked);
    connect(m_allBypass, &QPushButton::released, this, &TLine_Array::allBypassClicked);
    return box;
}

// The crossover box sits at the top; under it is a strip of Gain, Delay and the two meter boxes,
// then a stretch.
QWidget *TLine_Array::buildSide()
{
    auto *side = new QWidget(this);
    auto *column = new QVBoxLayout(side);
    column->setContentsMargins(0, 0, 0, 0);

    // Crossover.
    auto *xover = new QGroupBox("XOver", side);
    auto *xg = new QGridLayout(xover);
    // Filter 0 is the high pass and filter 1 the low pass; their object names end in 1 and 2.
    for (int f = 0; f < 2; ++f) {
        const QString n = QString::number(f + 1);
        xg->addWidget(new QLabel(f == 0 ? "High Pass" : "Low Pass", xover), f, 0);
        auto *type = new QComboBox(xover);
        type->setObjectName("ComboBox_XOver" + n);
        for (std::string_view t : kCrossoverTypes)
            type->addItem(QString::fromLatin1(t.data(), qsizetype(t.size())));
        xg->addWidget(type, f, 1);
        // The typed frequency is at most 5 characters and is applied only on Enter; the up-down
        // runs from 0 to 20000.
        auto *freq = makeEdit(xover, "Edit_XOver" + n, 56);
        freq->setMaxLength(5);
        acceptDigitsOnly(freq);
        xg->addWidget(freq, f, 2);
        auto *ud = makeUpDown(xover, "UpDown_XOver" + n, 0, 20000);
        xg->addWidget(ud, f, 3);
        connect(type, &QComboBox::activated, this, [this, f](int i) { crossoverTypeChosen(f, i); });
        // While m_refreshing is set, value changes made by the form itself are not sent back as
        // edits.
        connect(ud, &QSpinBox::valueChanged, this, [this, f](int v) {
            if (!m_refreshing)
                crossoverFrequencyStep(f, v);
        });
        connect(freq, &QLineEdit::returnPressed, this, [this, f] { crossoverFrequencyEntered(f); });
    }
    m_xoverBypass = new QPushButton("Bypass", xover);
    m_xoverBypass->setObjectName("XORBYPASS");
    xg->addWidget(m_xoverBypass, 2, 1);
    connect(m_xoverBypass, &QPushButton::released, this, &TLine_Array::crossoverBypassClicked);
    column->addWidget(xover);

    // Gain, delay and the meters side by side.
    auto *strip = new QHBoxLayout;
    // Sliders run from 1 to max. The height is the 16-pixel thumb, plus max × ratio rounded, plus
    // 4; with max 100 and ratio 1.7 that is 16 + 170 + 4 = 190. The event filter passes the
    // slider's events through this window first.
    auto makeSlider = [&](const char *name, int tag, int max, double ratio) {
        auto *s = new delay_button(side);
        s->setObjectName(name);
        s->setProperty("tag", tag);
        s->SetImage(pictures::sliderThumb({30, 16}));
        s->SetMin(1);
        s->SetRatio(ratio);
        s->SetMax(max);
        s->setFixedSize(46, 16 + int(std::lround(max * ratio)) + 4);
        s->installEventFilter(this);
        return s;
    };
    // A slider over its up-down and its read-only value text, in a box of the strip; a step
    // of the up-down is an edit through `step`.
    struct SliderParts
    {
        const char *title, *slider;
        int tag, max;
        double ratio;
        const char *upDown, *text;
        int textWidth;
        const char *shown;
        Qt::Alignment textAlign;
    };
    // Returns the box's layout so the caller can add more under the text, as Delay does with its
    // unit list; the up-down's changes call `step` through the member pointer, except while
    // m_refreshing is set.
    const auto sliderBox = [&](const SliderParts &parts, delay_button *&slider, QSpinBox *&upDown,
                               QLineEdit *&text, void (TLine_Array::*step)(int)) {
        auto *box = new QGroupBox(parts.title, side);
        auto *l = new QVBoxLayout(box);
        slider = makeSlider(parts.slider, parts.tag, parts.max, parts.ratio);
        upDown = makeUpDown(box, parts.upDown, 0, parts.max);
        text = makeEdit(box, parts.text, parts.textWidth);
        text->setReadOnly(true);
        // It takes no keys, and looks it: no frame, the window colour behind, no focus.
        text->setFrame(false);
        text->setFocusPolicy(Qt::NoFocus);
        QPalette flat = text->palette();
        flat.setColor(QPalette::Base, flat.color(QPalette::Window));
        text->setPalette(flat);
        text->setText(parts.shown);
        l->addWidget(slider, 0, Qt::AlignHCenter);
        l->addWidget(upDown, 0, Qt::AlignHCenter);
        l->addWidget(text, 0, parts.textAlign);
        connect(upDown, &QSpinBox::valueChanged, this, [this, step](int v) {
            if (!m_refreshing)
                (this->*step)(v);
        });
        strip->addWidget(box);
        return l;
    };
    // Gain has tag 2 and centred text; Delay has tag 1 and left-aligned text, because of the empty
    // alignment.
    sliderBox({"Gain", "GainSlider2", 2, kMaxGainStep, 1.7, "UpDown_Gain", "Label_dB", 62, "0dB",
                  Qt::AlignHCenter},
        m_gainSlider, m_gainUpDown, m_gainText, &TLine_Array::gainStep);
    QVBoxLayout *dl = sliderBox({"Delay", "DelaySlider1", 1, kMaxDelaySteps, 0.006913,
                                    "UpDown_Delay_", "DelayText", 80, "0ms", {}},
        m_delaySlider, m_delayUpDown, m_delayText, &TLine_Array::delayStep);
    // The delay box's layout belongs to that box, so parentWidget() is the box, and the unit list
    // goes under the delay text.
    m_delayUnit = new QComboBox(dl->parentWidget());
    m_delayUnit->setObjectName("DelayUnitBox");
    m_delayUnit->addItems({"ms", "meter", "feet"});
    dl->addWidget(m_delayUnit);
    connect(m_delayUnit, &QComboBox::activated, this, &TLine_Array::delayUnitChosen);

    // Box 0 is LPF and box 1 is HPF. Each meter has 40 steps with no clip or limit segments; a
    // scale sits beside it and a limit lamp below.
    for (int p = 0; p < 2; ++p) {
        auto *box = new QGroupBox(p == 0 ? "LPF" : "HPF", side);
        auto *ml = new QVBoxLayout(box);
        m_meters[p] = new CMeter(box);
        m_meters[p]->setObjectName(QStringLiteral("pntmtr_Vol%1").arg(p));
        m_meters[p]->SetMax(40);
        m_meters[p]->setSegmentGap(1);
        m_meters[p]->setClipSegNum(0);
        m_meters[p]->setLimiSegNum(0);
        // 40 segments of 3 pixels and a 1-pixel gap; the lit ones line up with the unlit ones.
        m_meters[p]->setFixedSize(18, 40 * 4 + 2 * 2 - 1);
        // A second meter per box is created hidden, so it takes no room in the layout.
        auto *hidden = new CMeter(box);
        hidden->setObjectName(QStringLiteral("pntmtr_Lim%1").arg(p));
        hidden->hide();
        m_limitLamps[p] = new TCnSpeedButton(box);
        m_limitLamps[p]->setObjectName(QStringLiteral("CnHLPF_Limte%1").arg(p));
        m_limitLamps[p]->setFixedSize(20, 10);
        auto *levels = new QHBoxLayout;
        levels->setSpacing(2);
        levels->addWidget(new MeterScale(m_meters[p], box), 0, Qt::AlignVCenter);
        levels->addWidget(m_meters[p], 0, Qt::AlignVCenter);
        ml->addLayout(levels);
        ml->addWidget(new QLabel("Limit", box), 0, Qt::AlignHCenter);
        ml->addWidget(m_limitLamps[p], 0, Qt::AlignHCenter);
        // The mute button is hidden but still wired, so a click on it still reaches
        // pathMuteClicked.
        m_pathMute[p] = new QPushButton("MUTE", box);
        m_pathMute[p]->setObjectName(QStringLiteral("BitBtn_Mute%1").arg(p));
        m_pathMute[p]->hide();
        connect(m_pathMute[p], &QPushButton::released, this, [this, p] { pathMuteClicked(p); });
        strip->addWidget(box);
    }
    column->addLayout(strip);

    column->addStretch(1);
    return side;
}

// Polarity, mute, group and files.
QGridLayout *TLine_Array::buildCabinetControls()
{
    auto *controls = new QGridLayout;
    m_polarity = new QPushButton("normal", this);
    m_polarity->setObjectName("BitBtn_INA");
    m_mute = new QPushButton("Mute", this);
    m_mute->setObjectName("xbuttx_GMute");
    m_group = new QComboBox(this);
    m_group->setObjectName("cbb_GRoup");
    // Index 0 is "Select", and indexes 1 to 15 are the groups A to O.
    m_group->addItems(
        {"Select", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O"});
    m_swatch = new xbuttx(this);
    m_swatch->setObjectName("xbtx_Group_color");
    m_swatch->setFixedSize(24, 22);
    auto *save = new QPushButton("SAVE", this);
    save->setObjectName("SAVE");
    auto *load = new QPushButton("LOAD", this);
    load->setObjectName("LOAD");
    auto *factoryBox = new QGroupBox(this);
    factoryBox->setObjectName("GroupBox2");
    auto *factory = new QPushButton("Factory", factoryBox);
    factory->setObjectName("CnButton11");
    // Connection state, line and device id are read at the moment of the click.
    connect(factory, &QPushButton::clicked, this,
        [this] { emit factoryRequested(m_m.connected(), m_m.line, m_m.deviceId); });
    (new QHBoxLayout(factoryBox))->addWidget(factory);
    // The factory box and ACK are hidden, but their clicks stay wired.
    factoryBox->hide();
    auto *ack = new QPushButton("ACK", this);
    ack->setObjectName("BitBtn2");
    ack->hide();
    for (QPushButton *b : {save, load})
        paintFace(b, kSkyBlue);
    controls->addWidget(m_polarity, 0, 0);
    controls->addWidget(m_mute, 0, 1);
    controls->addWidget(m_group, 0, 2);
    controls->addWidget(m_swatch, 0, 3);
    controls->addWidget(save, 1, 0);
    controls->addWidget(load, 1, 1);
    controls->addWidget(factoryBox, 1, 2, 1, 2);
    int column = 0;
    for (QPushButton *b : buildHistoryButtons(this))
        controls->addWidget(b, 2, column++);

    connect(m_polarity, &QPushButton::clicked, this, &TLine_Array::polarityClicked);
    connect(m_mute, &QPushButton::released, this, &TLine_Array::cabinetMuteClicked);
    connect(m_group, &QComboBox::activated, this, &TLine_Array::groupChosen);
    connect(ack, &QPushButton::clicked, this, [this] { m_m.SendPoll(); });
    // Built and wired in one statement: settings files matching "*.LUse" go to saveFile and
    // loadFile, and the last callback shows this window again.
    FileButtons {platform::Remembered::FileKind::Settings, "*.LUse", "*.LUse",
        [this](const QString &f) { saveFile(f); }, [this](const QString &f) { loadFile(f); },
        [this] { show(); }}
        .connect(save, load, this);
    return controls;
}
