/*
 * Builds the Predict window: band choices on top, a side view that paints the predicted level over
 * the plane with the cabinets and seats, a plot of level along the audience line, per-band drop
 * labels, seat text, a scrollable Geometry panel and a separate Tune page. Each change of input
 * (setLive, setShow, band boxes, geometry edits) goes through resubmit, which sends a map job to
 * one BackgroundPredictor and then a seats-only job to a second one. Their callbacks are queued
 * onto this window's thread, and take and takeSeats drop any result whose generation is no longer
 * the newest submitted. Map and seat answers share m_shown, where each keeps the other's part, and
 * m_seatsKept records how many seats already shown a seat job extends.
 */
#include "predict_window.h"

#include "geometry_panel.h"
#include "predict_tips.h"
#include "tune_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace predict_view {

namespace {

constexpr int kScaleWidth = 70; // the colour scale right of the side view
// The reach is measured in screen pixels after snapping, so a click near the audience line needs
// the same reach at any window size or plane scale.
constexpr double kSeatReachPixels = 12;
// Curve c is drawn in kCurveColours[c % 4] and drop label i takes colour i directly, so a label
// and its curve share a colour. The window therefore needs no more drop labels than there are
// colours.
const QColor kCurveColours[]
    = {QColor(200, 30, 30), QColor(30, 80, 200), QColor(20, 140, 40), QColor(160, 40, 170)};

} // namespace

// Projects p onto each segment, clamps the projection to the segment's ends and keeps the closest
// result; on a tie the earlier segment wins because the comparison is strict. Example: segment
// (0,0)-(10,0) and p=(4,3) gives t=0.4, q=(4,0) and a distance of 3. A line with one point returns
// that point.
std::pair<predict::PlanePoint, double> nearestOnPolyline(
    const std::vector<predict::PlanePoint> &line, predict::PlanePoint p)
{
    // An empty line returns p itself at distance 0; callers such as mousePressEvent test for an
    // empty line before they call.
    predict::PlanePoint best = line.empty() ? p : line.front();
    double bestDistance = std::hypot(best.x - p.x, best.z - p.z);
    for (std::size_t i = 1; i < line.size(); ++i) {
        const predict::PlanePoint a = line[i - 1], b = line[i];
        const double dx = b.x - a.x, dz = b.z - a.z, l2 = dx * dx + dz * dz;
        // A segment whose two ends coincide has l2=0, so t is 0 and the point compared is simply
        // its start a.
        const double t
            = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.z - a.z) * dz) / l2, 0.0, 1.0) : 0.0;
        const predict::PlanePoint q {a.x + t * dx, a.z + t * dz};
        const double d = std::hypot(q.x - p.x, q.z - p.z);
        if (d < bestDistance) {
            best = q;
            bestDistance = d;
        }
    }
    return {best, bestDistance};
}

SideView::SideView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName("SideView");
    setMinimumSize(600, 260);
}

void SideView::show(const predict::PredictResult &r,
    const std::vector<predict::PlacedCabinet> &cabinets, const ColourScale &scale)
{
    // Seat results come from the seat worker, not the map, so a new map must not wipe them: the
    // seats shown are moved aside and put back after r is copied in.
    std::vector<predict::SeatResult> seats = std::move(m_result.seats);
    m_result = r;
    m_result.seats = std::move(seats);
    m_cabinets = cabinets;
    m_scale = scale;
    update();
}

void SideView::setSeats(const std::vector<predict::SeatResult> &seats)
{
    m_result.seats = seats;
    update();
}

QRectF SideView::viewRect() const
{
    // Leaves 34 px on the left for the height labels, 8 px at the top, the colour scale plus 8 px
    // on the right, and 22 px below for the metre labels.
    return QRectF(34, 8, width() - 34 - kScaleWidth - 8, height() - 30);
}

SideViewTransform SideView::transform() const
{
    // Built again for every paint and every click from the current plane and size, so a click maps
    // through the same transform as the last picture drawn.
    return SideViewTransform(m_result.plane, viewRect());
}

void SideView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const SideViewTransform t = transform();
    paintSideView(p, t, m_result, m_cabinets, m_scale);
    // Metres along both axes, every 5 m (every 10 m past 60 m).
    p.setPen(palette().windowText().color());
    const QRectF plane = t.planeRect();
    for (const double x : roundTicks(m_result.plane.x0, m_result.plane.x1)) {
        const QPointF s = t.toScreen({x, m_result.plane.z0});
        p.drawLine(s, s + QPointF(0, 4));
        p.drawText(
            QRectF(s.x() - 30, s.y() + 4, 60, 16), Qt::AlignCenter, QStringLiteral("%1 m").arg(x));
    }
    // Heights count from the floor at 0 in 5 m steps up to the plane's top z1, with each tick at
    // the plane's left edge x0.
    for (double z = 0; z <= m_result.plane.z1; z += 5) {
        const QPointF s = t.toScreen({m_result.plane.x0, z});
        p.drawLine(s, s - QPointF(4, 0));
        p.drawText(QRectF(0, s.y() - 8, plane.left() - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
            QStringLiteral("%1").arg(z));
    }
    // Each seat's number beside it.
    for (std::size_t i = 0; i < m_result.seats.size(); ++i) {
        const QPointF s = t.toScreen(m_result.seats[i].at);
        p.drawText(QRectF(s.x() - 10, s.y() - 24, 20, 16), Qt::AlignCenter, QString::number(i + 1));
    }
    // When nothing sounds, the reason is written over the middle of the plane instead of leaving
    // an unexplained empty map.
    if (!m_result.silence.empty())
        p.drawText(
            plane, Qt::AlignCenter | Qt::TextWordWrap, QString::fromStdString(m_result.silence));
    // The scale, its steps labelled (its unit is written above the view).
    const QRectF bar(width() - kScaleWidth + 4, 24, 18, height() - 56);
    paintScaleBar(p, bar, m_scale);
    p.setPen(palette().windowText().color());
    // The number of colour steps the scale spans; only every second step is labelled, counting
    // down from the top. Example: a range of 10 steps gives labels at i=0,2,...,10, the first
    // reading m_scale.top.
    const int steps = int(std::lround(m_scale.range / ColourScale::kStepDb));
    for (int i = 0; i <= steps; i += 2) {
        const double y = bar.top() + bar.height() * i / steps;
        p.drawText(QRectF(bar.right() + 3, y - 8, kScaleWidth - 24, 16),
            Qt::AlignLeft | Qt::AlignVCenter,
            QString::number(m_scale.top - i * ColourScale::kStepDb));
    }
}

void SideView::mousePressEvent(QMouseEvent *e)
{
    // Only left clicks place seats, and only once an audience line exists to snap to.
    if (e->button() != Qt::LeftButton || m_result.audience.empty())
        return;
    const SideViewTransform t = transform();
    // The click is mapped into the plane, snapped to the nearest point of the audience line and
    // mapped back, so the reach test below runs in pixels; the plane-space distance is not used.
    const auto [at, distance] = nearestOnPolyline(m_result.audience, t.toPlane(e->position()));
    const QPointF s = t.toScreen(at);
    if (std::hypot(s.x() - e->position().x(), s.y() - e->position().y()) <= kSeatReachPixels)
        emit audienceClicked(at);
}

AudiencePlot::AudiencePlot(QWidget *parent)
    : QWidget(parent)
{
    setObjectName("AudiencePlot");
    setMinimumHeight(170);
}

void AudiencePlot::show(const std::vector<predict::PlanePoint> &along,
    const std::vector<std::vector<double>> &curves, const QStringList &names)
{
    m_along = along;
    m_curves = curves;
    m_names = names;
    update();
}

void AudiencePlot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QRectF area(50, 8, width() - 76, height() - 30);
    p.setPen(Qt::gray);
    p.drawRect(area);
    if (m_along.size() < 2 || m_curves.empty())
        return;
    // top starts far below any level so that the first value raises it.
    double top = -1e9, x0 = m_along.front().x, x1 = m_along.back().x;
    for (const auto &c : m_curves)
        for (double v : c)
            top = std::max(top, v);
    // Rounds the highest level up to a multiple of 6 and adds 3, then spans 42 dB. Example: a peak
    // of 10.2 dB gives ceil(1.7)=2, so top=15 and bottom=-27, with grid lines at 12, 6, …, -24.
    top = std::ceil(top / 6) * 6 + 3;
    const double bottom = top - 42;
    // An audience line whose last point is not right of its first gets a 1 m span so the x mapping
    // never divides by zero; points are placed by their x alone.
    if (x1 <= x0)
        x1 = x0 + 1;
    // Levels are clamped into [bottom, top], so a value outside the 42 dB span runs flat along the
    // plot's edge instead of leaving the area.
    const auto toScreen = [&](double x, double db) {
        return QPointF(area.left() + (x - x0) / (x1 - x0) * area.width(),
            area.top() + (top - std::clamp(db, bottom, top)) / (top - bottom) * area.height());
    };
    p.setPen(Qt::black);
    for (double db = top - 3; db > bottom; db -= 6) {
        const QPointF s = toScreen(x0, db);
        p.setPen(QColor(225, 225, 225));
        p.drawLine(s, QPointF(area.right(), s.y()));
        p.setPen(Qt::black);
        p.drawText(QRectF(0, s.y() - 8, area.left() - 4, 16), Qt::AlignRight | Qt::AlignVCenter,
            QStringLiteral("%1 dB").arg(db));
    }
    for (const double x : roundTicks(x0, x1)) {
        const QPointF s = toScreen(x, bottom);
        p.drawLine(s, s - QPointF(0, 4));
        p.drawText(
            QRectF(s.x() - 30, s.y() + 2, 60, 16), Qt::AlignCenter, QStringLiteral("%1 m").arg(x));
    }
    p.setRenderHint(QPainter::Antialiasing);
    for (std::size_t c = 0; c < m_curves.size(); ++c) {
        QPolygonF line;
        // Stops at the shorter of the curve and the point list, so a curve with fewer values than
        // points is drawn only as far as it goes.
        for (std::size_t i = 0; i < m_curves[c].size() && i < m_along.size(); ++i)
            line << toScreen(m_along[i].x, m_curves[c][i]);
        p.setPen(QPen(kCurveColours[c % std::size(kCurveColours)], 2));
        p.drawPolyline(line);
    }
}

} // namespace predict_view

using namespace predict_view;

// Builds every widget first and creates the workers last. Nothing may call resubmit before the
// workers exist, which is why the first band fill runs with the boxes' signals blocked.
PredictWindow::PredictWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName("PredictWindow");
    setWindowTitle("Predict");
    resize(1320, 700);

    auto *top = new QHBoxLayout;
    m_fraction = new QComboBox(this);
    m_fraction->setObjectName("cbb_Fraction");
    m_fraction->addItems({"1/1 octave", "1/3 octave", "1/6 octave"});
    // Index 1 is one-third octave: fraction() maps it to 3.
    m_fraction->setCurrentIndex(1);
    m_mapBand = new QComboBox(this);
    m_mapBand->setObjectName("cbb_MapBand");
    m_liveVsShow = new QCheckBox("Live vs show", this);
    m_liveVsShow->setObjectName("chk_LiveVsShow");
    // Stays disabled until setShow supplies a show to compare against.
    m_liveVsShow->setEnabled(false);
    m_liveVsShow->setToolTip(
        "The map of the difference between the live settings and the open show's");
    auto *clearSeats = new QPushButton("Clear seats", this);
    clearSeats->setObjectName("btn_ClearSeats");
    m_seatsToEditor = new QPushButton("Seats in editor", this);
    m_seatsToEditor->setObjectName("btn_SeatsToEditor");
    m_seatsToEditor->setCheckable(true);
    auto *geometry = new QPushButton("Geometry", this);
    geometry->setObjectName("btn_Geometry");
    geometry->setCheckable(true);
    geometry->setChecked(true);
    m_state = new QLabel(this);
    m_state->setObjectName("lbl_PredictState");
    m_state->setWordWrap(true);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName("bar_MapProgress");
    m_progress->setRange(0, 100);
    m_progress->setFormat("Map %p%");
    m_progress->setMaximumWidth(160);
    m_progress->hide();
    m_scaleUnit = new QLabel(this);
    m_scaleUnit->setObjectName("lbl_ScaleUnit");
    top->addWidget(new QLabel("Bands", this));
    top->addWidget(m_fraction);
    top->addWidget(new QLabel("Map", this));
    top->addWidget(m_mapBand);
    for (std::size_t i = 0; i < m_curveBands.size(); ++i) {
        m_curveBands[i] = new QComboBox(this);
        m_curveBands[i]->setObjectName(QStringLiteral("cbb_CurveBand%1").arg(i + 1));
        top->addWidget(m_curveBands[i]);
    }
    top->addWidget(m_liveVsShow);
    top->addWidget(clearSeats);
    top->addWidget(m_seatsToEditor);
    top->addWidget(geometry);
    auto *tune = new QPushButton("Tune", this);
    tune->setObjectName("btn_Tune");
    top->addStretch(1);
    top->addWidget(m_progress);
    top->addWidget(m_scaleUnit);

    m_view = new SideView(this);
    m_plot = new AudiencePlot(this);
    auto *drops = new QVBoxLayout;
    for (std::size_t i = 0; i < m_drops.size(); ++i) {
        m_drops[i] = new QLabel(this);
        m_drops[i]->setObjectName(QStringLiteral("lbl_Drop%1").arg(i + 1));
        m_drops[i]->setStyleSheet(
            QStringLiteral("color: %1; font-weight: bold;").arg(kCurveColours[i].name()));
        drops->addWidget(m_drops[i]);
    }
    m_seatText = new QLabel(this);
    m_seatText->setObjectName("lbl_Seats");
    m_seatText->setWordWrap(true);
    m_seatText->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    drops->addWidget(m_seatText, 1);
    drops->addWidget(m_state);
    drops->addWidget(tune, 0, Qt::AlignLeft);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_plot, 3);
    bottom->addLayout(drops, 2);

    auto *left = new QVBoxLayout;
    left->addLayout(top);
    left->addWidget(m_view, 3);
    left->addLayout(bottom, 2);

    m_geometry = new GeometryPanel;
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName("GeometryScroll");
    scroll->setWidget(m_geometry);
    scroll->setWidgetResizable(true);
    scroll->setFixedWidth(290);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 6, 6);
    row->addLayout(left, 1);
    row->addWidget(scroll);

    const auto fillBands = [this] {
        const predict::BandPlan plan(fraction());
        // Refills one box for the new band plan and keeps the user's choice by frequency. was is
        // the selected item's data, -1 for the leading entry, or wantHz on the first fill when
        // nothing is selected yet. A negative was selects the leading entry; any other value
        // selects the new plan's band nearest it.
        const auto refill = [&](QComboBox *box, const QString &first, double wantHz) {
            // Blocking signals stops each refill from firing a resubmit of its own; the caller
            // sends one resubmit after all the boxes are refilled.
            const QSignalBlocker block(box);
            const double was
                = box->currentData().isValid() ? box->currentData().toDouble() : wantHz;
            box->clear();
            if (!first.isEmpty())
                box->addItem(first, -1.0);
            for (int b = 0; b < plan.count(); ++b)
                box->addItem(QString::fromStdString(plan.name(b)), plan.centre(b));
            box->setCurrentIndex(was < 0 ? 0 : box->findData(plan.centre(plan.nearest(was))));
        };
        refill(m_mapBand, "Broadband (pink)", -1);
        // Starting choices for the curve boxes; the last one starts at "none". This array needs at
        // least as many entries as m_curveBands.
        const double defaults[] = {125, 1000, 4000, -1};
        for (std::size_t i = 0; i < m_curveBands.size(); ++i)
            refill(m_curveBands[i], "none", defaults[i]);
    };
    fillBands();
    // fillBands is captured by copy, so the lambda stays valid after the constructor returns.
    connect(m_fraction, &QComboBox::currentIndexChanged, this, [this, fillBands] {
        fillBands();
        resubmit();
    });
    connect(m_mapBand, &QComboBox::currentIndexChanged, this, &PredictWindow::resubmit);
    for (QComboBox *b : m_curveBands)
        connect(b, &QComboBox::currentIndexChanged, this, &PredictWindow::resubmit);
    connect(m_liveVsShow, &QCheckBox::toggled, this, &PredictWindow::resubmit);
    connect(geometry, &QPushButton::toggled, scroll, &QWidget::setVisible);
    // The Tune page is a child of this window but shows as its own top-level window; the Tune
    // button shows it, raises it and focuses it.
    m_tune = new TunePage(this);
    m_tune->setWindowFlag(Qt::Window);
    m_tune->resize(1280, 680);
    connect(tune, &QPushButton::clicked, this, [this] {
        m_tune->show();
        m_tune->raise();
        m_tune->activateWindow();
    });
    connect(m_seatsToEditor, &QPushButton::toggled, this, [this](bool on) {
        // Switching on sends the seat responses shown now; switching off sends an empty list.
        emit seatResponses(on ? m_shown.seats : std::vector<predict::SeatResult> {});
    });
    connect(clearSeats, &QPushButton::clicked, this, [this] {
        // With no seats left, resubmitSeats keeps none and sends a job with no seats, which also
        // makes any seat answer still running count as stale.
        m_seats.clear();
        emit seatsChanged();
        resubmitSeats();
    });
    connect(m_view, &SideView::audienceClicked, this, &PredictWindow::placeSeat);
    connect(m_geometry, &GeometryPanel::geometryEdited, this, [this](const predict::Geometry &g) {
        // The show request gets the edited geometry too, so that live vs show compares only
        // cabinets, settings and sounding; setShow keeps this by copying the live geometry.
        m_live.geometry = g;
        if (m_show)
            m_show->geometry = g;
        emit geometryEdited(g);
        resubmit();
    });
    // The window starts from a default geometry until the first setLive supplies one.
    m_live.geometry = predict::defaultGeometry();
    platform::applyToolTips(this, predictWindowToolTips());
    // Wraps a member that takes a JobResult in a callback that any thread may call: the result is
    // moved into a queued call, so the member runs later in this window's thread. Qt drops the
    // queued call if the window is already destroyed.
    const auto toWindow = [this](void (PredictWindow::*take)(predict::JobResult)) {
        return [this, take](predict::JobResult r) {
            QMetaObject::invokeMethod(
                this, [this, take, r = std::move(r)]() mutable { (this->*take)(std::move(r)); },
                Qt::QueuedConnection);
        };
    };
    m_worker = std::make_unique<predict::BackgroundPredictor>(
        toWindow(&PredictWindow::take), [this](std::uint64_t generation, double done) {
            QMetaObject::invokeMethod(
                this, [this, generation, done] { progressed(generation, done); },
                Qt::QueuedConnection);
        });
    // Seats get their own predictor, so a seat placed on the line is answered without waiting for
    // the map that is still computing.
    m_seatWorker
        = std::make_unique<predict::BackgroundPredictor>(toWindow(&PredictWindow::takeSeats));
}

void PredictWindow::setMapGate(std::function<void()> gate)
{
    // The gate goes only to the map worker; the seat worker is never given one.
    m_worker->setGate(std::move(gate));
}

PredictWindow::~PredictWindow()
{
    // No result arrives after this.
    m_seatWorker.reset();
    // Both workers are reset in the destructor body, so they stop before any widget they report to
    // is destroyed.
    m_worker.reset();
}

namespace {

// Whether two requests hold the same installation (what the picture is computed from).
bool sameInstallation(const predict::PredictRequest &a, const predict::PredictRequest &b)
{
    // centreNames, the band fraction and the band choices are not compared; a request that differs
    // only in those counts as the same installation.
    return a.geometry == b.geometry && a.cabinets == b.cabinets && a.settings == b.settings
        && a.sounding == b.sounding;
}

} // namespace

void PredictWindow::setLive(const predict::PredictRequest &inputs)
{
    // The Tune page gets every scene, including refreshes that return early below.
    m_tune->model().setScene(inputs);
    // A refresh that changes nothing (a status reply) lets the running computation finish.
    if (m_submitted > 0 && sameInstallation(inputs, m_live))
        return;
    // The panel is handed the geometry only when it has changed, so a refresh carrying the same
    // geometry does not reset the panel's fields.
    const bool newGeometry = !(inputs.geometry == m_live.geometry);
    m_live.geometry = inputs.geometry;
    m_live.cabinets = inputs.cabinets;
    m_live.settings = inputs.settings;
    m_live.sounding = inputs.sounding;
    m_live.centreNames = inputs.centreNames;
    m_geometry->setCentreNames(inputs.centreNames);
    if (newGeometry)
        m_geometry->setGeometry(inputs.geometry);
    std::vector<std::string> models;
    // Collects each model once, in the order the cabinets first report it, for the panel's list of
    // models without a kind.
    for (const predict::CabinetRef &c : inputs.cabinets)
        if (std::find(models.begin(), models.end(), c.model) == models.end())
            models.push_back(c.model);
    m_geometry->setModels(models);
    resubmit();
}

void PredictWindow::setShow(const predict::PredictRequest &inputs)
{
    predict::PredictRequest show = inputs;
    // The show takes the live geometry, so the comparison below and the difference map depend only
    // on what the cabinets hold.
    show.geometry = m_live.geometry;
    if (m_show && sameInstallation(show, *m_show))
        return;
    m_show = std::move(show);
    m_liveVsShow->setEnabled(true);
    // A new show changes the picture only while the difference map is shown.
    if (m_liveVsShow->isChecked())
        resubmit();
}

int PredictWindow::fraction() const
{
    const int fractions[] = {1, 3, 6};
    // Indices 0, 1 and 2 give 1, 3 and 6 bands per octave. The clamp maps an empty box's -1 to
    // octaves.
    return fractions[std::clamp(m_fraction->currentIndex(), 0, 2)];
}

std::vector<int> PredictWindow::curveBands() const
{
    std::vector<int> out;
    const predict::BandPlan plan(fraction());
    for (QComboBox *b : m_curveBands)
        if (b->currentData().toDouble() > 0)
            out.push_back(plan.nearest(b->currentData().toDouble()));
    return out;
}

void PredictWindow::resubmit()
{
    const predict::BandPlan plan(fraction());
    predict::PredictJob job;
    job.live = m_live;
    job.live.fraction = fraction();
    const double mapHz = m_mapBand->currentData().toDouble();
    // The "Broadband (pink)" item carries -1, which selects the pink-noise sum instead of a band.
    job.live.mapBand = mapHz > 0 ? plan.nearest(mapHz) : predict::kPinkNoise;
    job.live.curveBands = curveBands();
    if (m_liveVsShow->isChecked() && m_show) {
        // The reference keeps the live geometry and band choices but takes the show's cabinets,
        // settings and sounding, so both maps cover the same plane and bands.
        predict::PredictRequest reference = job.live;
        reference.cabinets = m_show->cabinets;
        reference.settings = m_show->settings;
        reference.sounding = m_show->sounding;
        job.reference = std::move(reference);
    }
    // Until the first map arrives, the frame: the audience line takes seats at once.
    if (m_picture.audience.empty()) {
        m_picture = predict::frameOf(job.live);
        m_view->show(m_picture, predict::placeCabinets(m_live.geometry, m_live.cabinets), {});
    }
    m_state->setText("Computing the map...");
    m_progress->setValue(0);
    m_progress->show();
    // Only this newest generation is accepted by take and progressed; older results and progress
    // are ignored.
    m_submitted = m_worker->submit(std::move(job));
    // A new map job means the installation may have changed, so every seat is computed again.
    m_seatsCurrent = false;
    resubmitSeats();
}

void PredictWindow::resubmitSeats()
{
    // Seats are only added or cleared: those answered for this installation stay.
    m_seatsKept = m_seatsCurrent ? std::min(m_shown.seats.size(), m_seats.size()) : 0;
    predict::PredictJob job;
    job.live = m_live;
    job.live.fraction = fraction();
    // withMap is false, so the seat worker answers only the seats and computes no map.
    job.live.withMap = false;
    job.live.seats.assign(m_seats.begin() + std::ptrdiff_t(m_seatsKept), m_seats.end());
    m_seatsSubmitted = m_seatWorker->submit(std::move(job));
}

void PredictWindow::progressed(std::uint64_t generation, double done)
{
    if (generation == m_submitted)
        m_progress->setValue(int(std::lround(100 * done)));
}

void PredictWindow::take(predict::JobResult r)
{
    if (r.generation != m_submitted)
        return; // a newer job is on its way
    const predict::BandPlan plan(fraction());
    // Seat results come from the other worker, so they are set aside and put back after the map's
    // result is copied in.
    std::vector<predict::SeatResult> seats = std::move(m_shown.seats);
    m_shown = r.live;
    m_shown.seats = std::move(seats);
    predict::PredictResult picture = r.live;
    ColourScale scale = ColourScale::fitting(picture.mapDb);
    m_scaleUnit->setText("dB re one cabinet at 1 m");
    if (r.reference) {
        // The difference, live less show, on a scale around 0 dB.
        const auto less = [](std::vector<double> &a, const std::vector<double> &b) {
            for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
                a[i] -= b[i];
        };
        // Subtracts element by element over the shorter of the two lists, leaving any extra live
        // values as they are.
        less(picture.mapDb, r.reference->mapDb);
        for (std::size_t c = 0; c < picture.curvesDb.size() && c < r.reference->curvesDb.size();
             ++c)
            less(picture.curvesDb[c], r.reference->curvesDb[c]);
        scale = {15, 30};
        m_scaleUnit->setText("dB, live - show");
    }
    // Once m_picture holds an audience line, resubmit stops drawing the bare frame.
    m_picture = picture;
    m_view->show(picture, predict::placeCabinets(m_live.geometry, m_live.cabinets), scale);
    const std::vector<int> bands = curveBands();
    QStringList names;
    for (std::size_t i = 0; i < m_drops.size(); ++i) {
        // Labels without a chosen band or without a curve are cleared. A label's drop is the
        // curve's last value less its first, so with live vs show it is a drop in the difference.
        if (i >= bands.size() || i >= picture.curvesDb.size() || picture.audience.empty()) {
            m_drops[i]->clear();
            continue;
        }
        const std::vector<double> &c = picture.curvesDb[i];
        names << QString::fromStdString(plan.name(bands[i]));
        m_drops[i]->setText(QString::fromStdString(predict::dropText(plan.name(bands[i]),
            c.back() - c.front(), picture.audience.front().x, picture.audience.back().x)));
    }
    m_plot->show(picture.audience, picture.curvesDb, names);
    m_progress->hide();
    // Shows the reason nothing sounds when there is one, otherwise that the map is current.
    m_state->setText(
        picture.silence.empty() ? "Up to date" : QString::fromStdString(picture.silence));
    emit predictionShown();
}

namespace {

// A number and its unit stay on one line: "3.1 dB", "30.0 m", "58.3 ms", "4 kHz".
QString unitsKept(QString text)
{
    static const QRegularExpression beforeUnit(QStringLiteral("(\\d) (dB|ms|m|Hz|kHz)\\b"));
    return text.replace(beforeUnit, QStringLiteral("\\1\u00a0\\2"));
}

} // namespace

void PredictWindow::takeSeats(predict::JobResult r)
{
    // A seat answer for an older job is dropped, because a newer job covers its seats.
    if (r.generation != m_seatsSubmitted)
        return;
    // Keeps the m_seatsKept seats fixed when this job was submitted and appends the newly computed
    // ones after them, in placing order.
    m_shown.seats.resize(m_seatsKept);
    m_shown.seats.insert(m_shown.seats.end(), r.live.seats.begin(), r.live.seats.end());
    m_seatsCurrent = true;
    m_view->setSeats(m_shown.seats);
    showSeatText();
    if (m_seatsToEditor->isChecked())
        emit seatResponses(m_shown.seats);
    emit seatsShown();
}

void PredictWindow::showSeatText()
{
    const predict::BandPlan plan(fraction());
    const std::vector<int> bands = curveBands();
    const std::vector<predict::PlacedCabinet> placed
        = predict::placeCabinets(m_live.geometry, m_live.cabinets);
    const bool silent = !predict::silenceOf(m_live).empty();
    QStringList seatLines;
    for (std::size_t s = 0; s < m_shown.seats.size(); ++s) {
        const predict::SeatResult &seat = m_shown.seats[s];
        QString levels;
        // A seat inside a cabinet's box gets no level. The cabinet is named by its line and id,
        // with the centre's name in front only when the site has more than one centre.
        if (seat.inside >= 0 && std::size_t(seat.inside) < placed.size()) {
            const predict::PlacedCabinet &c = placed[std::size_t(seat.inside)];
            levels = QStringLiteral("at cabinet %1%2/%3, no level")
                         .arg(m_live.centreNames.size() > 1 ? QString::fromStdString(
                                  m_live.centreNames[std::size_t(c.centreIndex)] + " ")
                                                            : QString())
                         .arg(c.line)
                         .arg(c.id);
        } else if (silent || seat.bandDb.empty()) {
            levels = "no level, nothing sounds";
        } else {
            QStringList each;
            // bandDb is indexed by band number in the current plan and written with one decimal.
            for (int b : bands)
                each << QStringLiteral("%1 %2 dB")
                            .arg(QString::fromStdString(plan.name(b)))
                            .arg(seat.bandDb[std::size_t(b)], 0, 'f', 1);
            levels = each.join(", ");
        }
        // Seats are numbered from 1 in the order they were placed, and their position is given to
        // 0.1 m.
        QString line = QStringLiteral("Seat %1 (%2 m, %3 m): %4")
                           .arg(s + 1)
                           .arg(seat.at.x, 0, 'f', 1)
                           .arg(seat.at.z, 0, 'f', 1)
                           .arg(levels);
        const std::string arrivals = predict::arrivalsText(seat.arrivals, m_live.centreNames);
        if (!arrivals.empty())
            line += QStringLiteral("\nArrivals: ") + QString::fromStdString(arrivals);
        seatLines << unitsKept(line);
    }
    m_seatText->setText(seatLines.isEmpty()
            ? QStringLiteral("Click the audience line to place a seat (up to 8).")
            : seatLines.join('\n'));
}

void PredictWindow::placeSeat(predict::PlanePoint at)
{
    if (m_seats.size() >= std::size_t(predict::kMaxSeats)) {
        m_state->setText("At most 8 seats: clear them first");
        return;
    }
    // The new seat is appended, so resubmitSeats keeps the seats already answered and computes
    // only the new one.
    m_seats.push_back(at);
    emit seatsChanged();
    resubmitSeats();
}
