/*
 * Builds the Tune window and the curve plot it uses. `BandCurvePlot` draws named curves over
 * evenly spaced, labelled bands, with a dB grid fitted to the values and a legend. `TunePage` lays
 * out three columns (target and locks, the plan texts, the plots and Send), passes each button to
 * its `TunePageModel`, and refills every widget in `redraw` whenever the model emits `changed` or
 * the tonal choice or the seat changes. Compute first copies the form and the lock tree into the
 * model. The lock tree is rebuilt only when the model's zone list changes, so the operator's ticks
 * survive redraws.
 */
#include "tune_page.h"

#include "predict_tips.h"

#include "platform/platform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace predict_view {

BandCurvePlot::BandCurvePlot(QWidget *parent)
    : QWidget(parent)
{
    setMinimumSize(260, 150);
}

void BandCurvePlot::show(const QStringList &bands, std::vector<Curve> curves)
{
    m_bands = bands;
    // The curves are moved in; `update` schedules the repaint that reads them.
    m_curves = std::move(curves);
    update();
}

void BandCurvePlot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    p.setPen(palette().text().color());
    const QFontMetrics fm = p.fontMetrics();
    const int n = int(m_bands.size());
    // The bounds start crossed, so `lo > hi` still holds afterwards when no curve has a finite
    // value, and that case shows the placeholder text.
    double lo = 1e9, hi = -1e9;
    for (const Curve &c : m_curves)
        for (double v : c.db)
            if (std::isfinite(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
    // Fewer than two bands would also make `x` divide by zero through `n - 1`.
    if (n < 2 || lo > hi) {
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Compute a plan to see it here"));
        return;
    }
    // Whole 3 dB steps around the curves, 12 dB at least.
    lo = std::floor(lo / 3) * 3;
    // Levels from 83.2 to 91 dB give an axis from 81 to 93 dB; levels from 85 to 86 dB give 84 to
    // 96 dB, because of the 12 dB minimum.
    hi = std::max(std::ceil(hi / 3) * 3, lo + 12);
    // Room at the left for the levels, at the right for half the last band's name.
    const int left = fm.horizontalAdvance(QStringLiteral("-100 dB")) + 6;
    const int right = fm.horizontalAdvance(m_bands.back()) / 2 + 6;
    const QRectF area(
        left, fm.height() + 4, width() - left - right, height() - 2 * fm.height() - 10);
    // Band 0 sits on the left edge of the area and band n - 1 on its right edge, evenly apart.
    const auto x = [&](int i) { return area.left() + area.width() * i / (n - 1); };
    const auto y = [&](double db) { return area.bottom() - area.height() * (db - lo) / (hi - lo); };
    p.setPen(palette().mid().color());
    for (double v = lo; v <= hi + 1e-9; v += 3) {
        p.drawLine(QPointF(area.left(), y(v)), QPointF(area.right(), y(v)));
        // Grid lines fall every 3 dB, but only multiples of 6 get a label; rounding first keeps
        // floating drift in `v` from skipping a label. Negative levels such as -6 also give a
        // remainder of 0.
        if (int(std::lround(v)) % 6 == 0) {
            p.setPen(palette().text().color());
            p.drawText(QRectF(0, y(v) - fm.height() / 2.0, area.left() - 4, fm.height()),
                Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1 dB").arg(v, 0, 'f', 0));
            p.setPen(palette().mid().color());
        }
    }
    p.setPen(palette().text().color());
    // An empty band name leaves that band unlabelled, which the seat plot uses to name only every
    // third band.
    for (int i = 0; i < n; ++i)
        if (!m_bands[i].isEmpty())
            p.drawText(
                QRectF(x(i) - 40, area.bottom() + 2, 80, fm.height()), Qt::AlignCenter, m_bands[i]);
    double legend = area.left() + 4;
    p.setRenderHint(QPainter::Antialiasing);
    for (const Curve &c : m_curves) {
        QPen pen(c.colour, 2);
        if (c.dashed)
            pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        QPainterPath path;
        bool started = false;
        // Stops at whichever is shorter, the bands or the curve's values.
        for (int i = 0; i < n && i < int(c.db.size()); ++i) {
            // A non-finite value breaks the line: the next finite point starts a new subpath
            // instead of joining across the gap.
            if (!std::isfinite(c.db[std::size_t(i)])) {
                started = false;
                continue;
            }
            const QPointF at(x(i), y(c.db[std::size_t(i)]));
            started ? path.lineTo(at) : path.moveTo(at);
            started = true;
        }
        p.drawPath(path);
        // The legend sample uses the curve's pen, dashes included; the next entry starts 30 px
        // plus the name's width further right.
        p.drawLine(
            QPointF(legend, fm.height() / 2.0 + 2), QPointF(legend + 16, fm.height() / 2.0 + 2));
        p.setPen(palette().text().color());
        p.drawText(QPointF(legend + 20, fm.ascent() + 2), c.name);
        legend += 30 + fm.horizontalAdvance(c.name);
    }
}

} // namespace predict_view

namespace {

QString zoneKeyText(const zone_tuning::ZoneKey &k)
{
    // Zones are compared by this text, both in the lock tree's item data and in the signature that
    // decides whether the tree is rebuilt.
    return QStringLiteral("%1/%2/%3/%4").arg(k.centre).arg(k.line).arg(k.group).arg(k.id);
}

QString hzText(double hz)
{
    // Values from 1 kHz up are written in kHz with two significant digits, so 4000 gives "4k" and
    // 16000 gives "16k"; lower values are whole hertz, such as "630".
    return hz >= 1000 ? QStringLiteral("%1k").arg(hz / 1000, 0, 'g', 2)
                      : QString::number(hz, 'f', 0);
}

// Read-only and unwrapped, so long plan lines scroll sideways instead of breaking.
QPlainTextEdit *textBox(QWidget *parent, const char *name)
{
    auto *box = new QPlainTextEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    return box;
}

} // namespace

TunePage::TunePage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName("TunePage");
    setWindowTitle(QStringLiteral("Tune"));

    // --- the target and the locks ---
    auto *targetForm = new QFormLayout;
    m_drop = new QDoubleSpinBox(this);
    m_drop->setObjectName("spn_TuneDrop");
    m_drop->setRange(-30, 30);
    m_drop->setDecimals(1);
    m_drop->setSuffix(QStringLiteral(" dB"));
    targetForm->addRow(QStringLiteral("Back less front"), m_drop);
    m_tonal = new QComboBox(this);
    m_tonal->setObjectName("cbb_TuneTonal");
    m_tonal->addItems(
        {QStringLiteral("Flat"), QStringLiteral("Tilt"), QStringLiteral("House curve")});
    targetForm->addRow(QStringLiteral("Tonal target"), m_tonal);
    m_tilt = new QDoubleSpinBox(this);
    m_tilt->setObjectName("spn_TuneTilt");
    m_tilt->setRange(-12, 12);
    m_tilt->setDecimals(1);
    m_tilt->setSuffix(QStringLiteral(" dB/decade"));
    targetForm->addRow(QStringLiteral("Tilt"), m_tilt);
    auto *houseRow = new QHBoxLayout;
    m_house = new QPushButton(QStringLiteral("House curve…"), this);
    m_house->setObjectName("btn_TuneHouse");
    m_houseName = new QLabel(QStringLiteral("none"), this);
    m_houseName->setObjectName("lbl_TuneHouse");
    houseRow->addWidget(m_house);
    houseRow->addWidget(m_houseName, 1);
    targetForm->addRow(houseRow);
    m_lowHz = new QDoubleSpinBox(this);
    m_lowHz->setObjectName("spn_TuneLowHz");
    m_highHz = new QDoubleSpinBox(this);
    m_highHz->setObjectName("spn_TuneHighHz");
    for (QDoubleSpinBox *hz : {m_lowHz, m_highHz}) {
        hz->setRange(20, 20000);
        hz->setDecimals(0);
        hz->setSuffix(QStringLiteral(" Hz"));
    }
    // The band limits start at the model's own target defaults, so an untouched form changes
    // nothing when it is read back.
    m_lowHz->setValue(m_model.target.lowHz);
    m_highHz->setValue(m_model.target.highHz);
    auto *range = new QHBoxLayout;
    range->addWidget(m_lowHz);
    range->addWidget(new QLabel(QStringLiteral("to"), this));
    range->addWidget(m_highHz);
    targetForm->addRow(QStringLiteral("Bands"), range);
    m_neverAbove = new QCheckBox(QStringLiteral("Never above current gain"), this);
    m_neverAbove->setObjectName("chk_TuneNeverAbove");
    targetForm->addRow(m_neverAbove);
    m_locks = new QTreeWidget(this);
    m_locks->setObjectName("tree_TuneLocks");
    m_locks->setHeaderLabel(QStringLiteral("Locked: left as they are"));
    auto *computeRow = new QHBoxLayout;
    m_compute = new QPushButton(QStringLiteral("Compute"), this);
    m_compute->setObjectName("btn_TuneCompute");
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName("btn_TuneCancel");
    computeRow->addWidget(m_compute);
    computeRow->addWidget(m_cancel);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName("bar_TuneProgress");
    m_progress->setRange(0, 100);
    m_state = new QLabel(this);
    m_state->setObjectName("lbl_TuneState");
    m_state->setWordWrap(true);
    auto *left = new QVBoxLayout;
    left->addLayout(targetForm);
    left->addWidget(m_locks, 1);
    left->addLayout(computeRow);
    left->addWidget(m_progress);
    left->addWidget(m_state);

    // --- the plan, its limits and figures ---
    m_plan = textBox(this, "txt_TunePlan");
    m_limits = textBox(this, "txt_TuneLimits");
    m_figures = textBox(this, "txt_TuneFigures");
    auto *middle = new QVBoxLayout;
    middle->addWidget(new QLabel(QStringLiteral("Plan (old -> new)"), this));
    middle->addWidget(m_plan, 3);
    middle->addWidget(new QLabel(QStringLiteral("What limits it"), this));
    middle->addWidget(m_limits, 1);
    middle->addWidget(new QLabel(QStringLiteral("Figures (before -> after)"), this));
    middle->addWidget(m_figures, 2);

    // --- the plots, the seat and the send ---
    m_bandPlot = new predict_view::BandCurvePlot(this);
    m_bandPlot->setObjectName("plot_TuneBands");
    m_seatPlot = new predict_view::BandCurvePlot(this);
    m_seatPlot->setObjectName("plot_TuneSeat");
    m_seat = new QSpinBox(this);
    m_seat->setObjectName("spn_TuneSeat");
    m_seat->setPrefix(QStringLiteral("seat "));
    // Only one seat is offered until a plan exists; `redraw` widens the range to the plan's seats.
    m_seat->setRange(1, 1);
    auto *seatRow = new QHBoxLayout;
    seatRow->addWidget(new QLabel(QStringLiteral("Response at"), this));
    seatRow->addWidget(m_seat);
    seatRow->addStretch(1);
    auto *sendRow = new QHBoxLayout;
    m_send = new QPushButton(QStringLiteral("Send"), this);
    m_send->setObjectName("btn_TuneSend");
    m_undo = new QPushButton(QStringLiteral("Undo"), this);
    m_undo->setObjectName("btn_TuneUndo");
    sendRow->addWidget(m_send);
    sendRow->addWidget(m_undo);
    sendRow->addStretch(1);
    m_sent = new QLabel(this);
    m_sent->setObjectName("lbl_TuneSent");
    m_sent->setWordWrap(true);
    m_sent->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Audience level per octave"), this));
    right->addWidget(m_bandPlot, 1);
    right->addLayout(seatRow);
    right->addWidget(m_seatPlot, 1);
    right->addLayout(sendRow);
    right->addWidget(m_sent);

    // The columns share the width in the ratio 2 : 3 : 3.
    auto *row = new QHBoxLayout(this);
    row->addLayout(left, 2);
    row->addLayout(middle, 3);
    row->addLayout(right, 3);

    // The form is read only at Compute, so edits made while a plan is shown do not reach the model
    // until the next Compute.
    connect(m_compute, &QPushButton::clicked, this, [this] {
        readTarget();
        readLocks();
        m_model.compute();
    });
    // Cancel, Send and Undo go straight to the model, which ignores each of them outside the
    // phases where it applies.
    connect(m_cancel, &QPushButton::clicked, &m_model, &TunePageModel::cancel);
    connect(m_send, &QPushButton::clicked, &m_model, &TunePageModel::send);
    connect(m_undo, &QPushButton::clicked, &m_model, &TunePageModel::undo);
    connect(m_house, &QPushButton::clicked, this, &TunePage::chooseHouse);
    // A change of tonal target redraws so that the tilt box is enabled only for "Tilt".
    connect(m_tonal, &QComboBox::currentIndexChanged, this, &TunePage::redraw);
    connect(m_seat, &QSpinBox::valueChanged, this, &TunePage::redraw);
    connect(&m_model, &TunePageModel::changed, this, &TunePage::redraw);
    platform::applyToolTips(this, predictWindowToolTips());
    // Fills every widget from the still empty model, so the plots start with their placeholder
    // text.
    redraw();
}

void TunePage::readTarget()
{
    zone_tuning::Target &t = m_model.target;
    t.dropDb = m_drop->value();
    // Index 1 is "Tilt"; any other choice sends a tilt of 0 whatever the box holds.
    t.tiltDbPerDecade = m_tonal->currentIndex() == 1 ? m_tilt->value() : 0;
    // Any choice other than "House curve" drops a loaded curve from the target, so it must be
    // loaded again to use it.
    if (m_tonal->currentIndex() != 2)
        t.house.clear();
    t.lowHz = m_lowHz->value();
    t.highHz = m_highHz->value();
    m_model.neverAboveCurrent = m_neverAbove->isChecked();
}

void TunePage::chooseHouse()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("House curve"), {},
        QStringLiteral("Measured responses (*.txt *.frd *.csv);;All files (*)"));
    // A cancelled dialog returns an empty path and leaves everything as it was.
    if (path.isEmpty())
        return;
    // The model keeps its previous house curve when reading fails, so only the message is shown
    // and the name label stays as it was.
    if (const QString fault = m_model.readHouseCurve(path); !fault.isEmpty()) {
        platform::showMessage(this, QStringLiteral("House curve %1: %2").arg(path, fault));
        return;
    }
    m_houseName->setText(QFileInfo(path).fileName());
    // Choosing a curve also selects "House curve", which redraws through the combo box's signal.
    m_tonal->setCurrentIndex(2);
}

void TunePage::rebuildLocks()
{
    const auto zones = m_model.zones();
    QStringList keys;
    // The signature is each zone's key text followed by its name, one zone per line; an unchanged
    // signature leaves the tree, and the operator's unsaved ticks, untouched.
    for (const auto &[key, name] : zones)
        keys << zoneKeyText(key) + name;
    if (keys.join('\n') == m_lockedZones)
        return;
    m_lockedZones = keys.join('\n');
    m_locks->clear();
    for (const auto &[key, name] : zones) {
        auto *zone = new QTreeWidgetItem(m_locks, {name});
        zone->setData(0, Qt::UserRole, zoneKeyText(key));
        // Ticks start from the model's locks, which `readLocks` wrote at the last Compute.
        zone->setCheckState(0, m_model.locks.zone(key) ? Qt::Checked : Qt::Unchecked);
        // Every zone gets eight EQ bands; each child holds its band index, 0 to 7, for
        // `readLocks`.
        for (int b = 0; b < 8; ++b) {
            auto *band = new QTreeWidgetItem(zone, {QStringLiteral("EQ %1").arg(b + 1)});
            band->setData(0, Qt::UserRole, b);
            band->setCheckState(0, m_model.locks.band(key, b) ? Qt::Checked : Qt::Unchecked);
        }
    }
}

void TunePage::readLocks()
{
    // Built from scratch and swapped in whole, so an unticked item clears its lock.
    zone_tuning::Locks locks;
    const auto zones = m_model.zones();
    for (int i = 0; i < m_locks->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_locks->topLevelItem(i);
        // Tree items are matched to the current zones by key text; an item whose zone has gone
        // from the scene is skipped.
        const auto it = std::find_if(zones.begin(), zones.end(), [&](const auto &z) {
            return zoneKeyText(z.first) == item->data(0, Qt::UserRole).toString();
        });
        if (it == zones.end())
            continue;
        if (item->checkState(0) == Qt::Checked)
            locks.zones.push_back(it->first);
        for (int b = 0; b < item->childCount(); ++b)
            if (item->child(b)->checkState(0) == Qt::Checked)
                locks.bands.push_back({it->first, item->child(b)->data(0, Qt::UserRole).toInt()});
    }
    m_model.locks = std::move(locks);
}

void TunePage::redraw()
{
    // Rebuilt first so that the lock tree follows the model's scene before anything is drawn.
    rebuildLocks();
    using Phase = TunePageModel::Phase;
    const Phase phase = m_model.phase();
    const bool computing = phase == Phase::Computing;
    const bool sending = phase == Phase::Sending || phase == Phase::Undoing;
    m_tilt->setEnabled(m_tonal->currentIndex() == 1);
    // Compute stays enabled while computing; a new Compute replaces the running one in the model.
    m_compute->setEnabled(!sending);
    m_cancel->setEnabled(computing);
    // The model reports progress as a share from 0 to 1, while the bar runs from 0 to 100.
    m_progress->setValue(computing ? int(m_model.progress() * 100) : 0);
    m_state->setText(m_model.state());
    m_send->setEnabled(m_model.canSend());
    m_undo->setEnabled(m_model.canUndo());
    m_sent->setText(m_model.sendText());
    m_plan->setPlainText(m_model.planLines().join('\n'));
    m_limits->setPlainText(m_model.limitLines().join('\n'));
    m_figures->setPlainText(m_model.figureLines().join('\n'));

    const auto &plan = m_model.plan();
    QStringList octaves;
    std::vector<double> before, after;
    // Octaves are paired by index, up to the shorter of the before and after figures.
    if (plan)
        for (std::size_t i = 0; i < plan->after.octaves.size() && i < plan->before.octaves.size();
             ++i) {
            octaves << QString::fromStdString(plan->after.octaves[i].band);
            before.push_back(plan->before.octaves[i].meanDb);
            after.push_back(plan->after.octaves[i].meanDb);
        }
    m_bandPlot->show(octaves,
        {{QStringLiteral("before"), QColor(140, 140, 140), before},
            {QStringLiteral("after"), QColor(0, 110, 200), after}});

    const std::vector<int> covered = m_model.coveredSeats();
    // The range runs from 1 to the plan's seat count, never below 1; the spin box is 1-based while
    // the model's seat index is 0-based.
    m_seat->setRange(1, std::max<int>(1, int(plan ? plan->seats.size() : 1)));
    const int seat = m_seat->value() - 1;
    const TunePageModel::SeatCurves c = m_model.seatCurves(seat);
    QStringList bands;
    for (std::size_t i = 0; i < c.hz.size(); ++i)
        bands << (i % 3 == 1 ? hzText(c.hz[i]) : QString());
    // The suffix shows the seat's x in metres to one decimal, and marks a seat missing from the
    // model's covered list.
    if (plan && std::size_t(seat) < plan->seats.size())
        m_seat->setSuffix(QStringLiteral(" (%1 m%2)")
                              .arg(plan->seats[std::size_t(seat)].x, 0, 'f', 1)
                              .arg(std::find(covered.begin(), covered.end(), seat) == covered.end()
                                      ? QStringLiteral(", not covered")
                                      : QString()));
    // The target is the dashed curve, told apart from the measured before and after.
    m_seatPlot->show(bands,
        {{QStringLiteral("before"), QColor(140, 140, 140), c.before},
            {QStringLiteral("after"), QColor(0, 110, 200), c.after},
            {QStringLiteral("target"), QColor(200, 60, 0), c.target, true}});
}
