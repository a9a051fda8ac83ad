/*
 * Holds the state of the Tune page (scene, target, locks, the current plan, the phase and a status
 * text) and runs plans on a `TuneWorker`. `compute` submits a request and records its generation.
 * The worker's callbacks run on its own thread and are queued to this object's thread, where
 * results and progress are accepted only for the newest generation while computing. Every phase
 * change goes through `setState`, which emits `changed` for the page to redraw. `send` and `undo`
 * only emit requests, and `sendFinished` reports back to move to Sent or Undone.
 */
#include "tune_page_model.h"

#include "tuning/response_file.h"
#include "tuning/text_file.h"

#include <QMetaObject>

#include <algorithm>

namespace {

QString text(const std::string &s)
{
    return QString::fromStdString(s);
}

QString db(double v)
{
    return QString::number(v, 'f', 1);
}

} // namespace

TunePageModel::TunePageModel(QObject *parent)
    : QObject(parent)
    , m_worker(std::make_unique<zone_tuning::TuneWorker>(
          [this](std::uint64_t generation, bool finished, zone_tuning::TunePlan plan) {
              // On the worker's thread: handed to the window's thread (dropped once this
              // object is gone).
              QMetaObject::invokeMethod(
                  this,
                  [this, generation, finished, plan = std::move(plan)]() mutable {
                      // Runs on this object's thread, where `take` filters out stale and partial
                      // plans.
                      take(generation, finished, std::move(plan));
                  },
                  Qt::QueuedConnection);
          },
          [this](std::uint64_t generation, double share) {
              QMetaObject::invokeMethod(
                  this,
                  [this, generation, share] {
                      // Progress from an older job, or arriving after a cancel, is dropped.
                      if (generation == m_submitted && m_phase == Phase::Computing) {
                          m_progress = share;
                          setState(Phase::Computing,
                              QStringLiteral("Computing… %1%").arg(int(share * 100)));
                      }
                  },
                  Qt::QueuedConnection);
          }))
{
}

TunePageModel::~TunePageModel() = default;

void TunePageModel::setScene(const predict::PredictRequest &scene)
{
    m_scene = scene;
}

std::vector<std::pair<zone_tuning::ZoneKey, QString>> TunePageModel::zones() const
{
    std::vector<zone_tuning::ZoneKey> keys;
    for (const predict::CabinetRef &c : m_scene.cabinets)
        keys.push_back(c.group > 0 ? zone_tuning::ZoneKey {c.centre, c.line, c.group, -1}
                                   : zone_tuning::ZoneKey {c.centre, c.line, 0, c.id});
    // Sorting and then `unique` remove the duplicates, so six cabinets of one group give a single
    // zone, and zones come out in key order.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<std::pair<zone_tuning::ZoneKey, QString>> out;
    for (const zone_tuning::ZoneKey &k : keys)
        out.push_back({k, text(zone_tuning::zoneName(m_scene.centreNames, k))});
    return out;
}

QString TunePageModel::readHouseCurve(const QString &path)
{
    std::string content;
    // Each failure is returned as text, and an empty string means success; `target.house` is
    // replaced only when a curve with levels was read.
    if (const auto fault = tuning::readTextFile(path.toStdString(), content))
        return text(*fault);
    tuning::Response response;
    if (const auto problem = tuning::readResponse(content, response))
        return QStringLiteral("line %1: %2").arg(problem->line).arg(text(problem->reason));
    auto house = zone_tuning::houseCurveOf(response);
    if (house.empty())
        return QStringLiteral("it holds no levels");
    target.house = std::move(house);
    return {};
}

bool TunePageModel::compute()
{
    // A refused Compute keeps a plan already held sendable by returning to Planned, and otherwise
    // goes to Idle, with the reason as the state text.
    if (const std::string fault = target.fault(); !fault.empty()) {
        setState(m_plan ? Phase::Planned : Phase::Idle, text(fault));
        return false;
    }
    if (m_scene.cabinets.empty()) {
        setState(m_plan ? Phase::Planned : Phase::Idle, QStringLiteral("No cabinets to tune"));
        return false;
    }
    zone_tuning::TuneRequest request;
    request.scene = m_scene;
    // Tuning needs the seats' levels only, so no map is computed.
    request.scene.withMap = false;
    // One empty left-out entry per cabinet, in the scene's cabinet order.
    request.leftOut.assign(m_scene.cabinets.size(), {});
    request.target = target;
    request.locks = locks;
    request.neverAboveCurrent = neverAboveCurrent;
    m_progress = 0;
    // The generation returned here is the only one `take` and the progress callback accept, so a
    // newer Compute makes all earlier results stale.
    m_submitted = m_worker->submit(std::move(request));
    setState(Phase::Computing, QStringLiteral("Computing…"));
    return true;
}

void TunePageModel::cancel()
{
    if (m_phase != Phase::Computing)
        return;
    // Leaving Computing also makes `take` ignore any result the cancelled job still delivers.
    m_worker->cancel();
    setState(m_plan ? Phase::Planned : Phase::Idle, QStringLiteral("Cancelled"));
}

void TunePageModel::take(std::uint64_t generation, bool finished, zone_tuning::TunePlan plan)
{
    // Intermediate plans (`finished` false) are ignored; only the final one is shown.
    if (generation != m_submitted || m_phase != Phase::Computing || !finished)
        return;
    if (!plan.fault.empty()) {
        // A failed plan leaves the phase Idle; any earlier plan stays stored but cannot be sent,
        // since `canSend` needs Planned or Undone.
        setState(Phase::Idle, text(plan.fault));
        return;
    }
    const auto changing = std::count_if(plan.zones.begin(), plan.zones.end(),
        [](const zone_tuning::ZonePlan &z) { return z.changed(); });
    m_plan = std::move(plan);
    // The send text of an earlier plan no longer applies to the new one.
    m_sendText.clear();
    // The state counts changing zones, for example "Plan ready: 2 of 5 zones change".
    setState(Phase::Planned,
        changing == 0 ? QStringLiteral("Plan ready: nothing changes")
                      : QStringLiteral("Plan ready: %1 of %2 zones change")
                            .arg(changing)
                            .arg(m_plan->zones.size()));
}

void TunePageModel::setState(Phase phase, const QString &state)
{
    m_phase = phase;
    m_state = state;
    emit changed();
}

QStringList TunePageModel::planLines() const
{
    QStringList lines;
    if (!m_plan)
        return lines;
    for (const zone_tuning::ZonePlan &z : m_plan->zones) {
        if (!z.changed())
            continue;
        lines << text(z.name);
        for (const std::string &change : z.changes())
            lines << QStringLiteral("  ") + text(change);
    }
    // A plan in which no zone changes still says so, rather than showing an empty box.
    if (lines.isEmpty())
        lines << QStringLiteral("Nothing changes");
    return lines;
}

QStringList TunePageModel::figureLines() const
{
    QStringList lines;
    if (!m_plan)
        return lines;
    const zone_tuning::Figures &b = m_plan->before, &a = m_plan->after;
    // Octaves are paired by index, up to the shorter of the two figure lists.
    for (std::size_t i = 0; i < a.octaves.size() && i < b.octaves.size(); ++i)
        lines << QStringLiteral("%1: spread %2 -> %3 dB, std %4 -> %5 dB")
                     .arg(text(a.octaves[i].band), db(b.octaves[i].spreadDb),
                         db(a.octaves[i].spreadDb), db(b.octaves[i].stdDb), db(a.octaves[i].stdDb));
    lines << QStringLiteral("From the target at the seats: %1 -> %2 dB rms, largest %3 -> %4 dB")
                 .arg(db(b.rmsDeviationDb), db(a.rmsDeviationDb), db(b.maxDeviationDb),
                     db(a.maxDeviationDb));
    lines << QStringLiteral("Mean level: %1 -> %2 dB").arg(db(b.meanDb), db(a.meanDb));
    return lines;
}

QStringList TunePageModel::limitLines() const
{
    QStringList lines;
    if (!m_plan)
        return lines;
    for (const std::string &l : m_plan->limits)
        lines << text(l);
    for (const std::string &l : m_plan->leftOut)
        lines << QStringLiteral("left out: ") + text(l);
    return lines;
}

TunePageModel::SeatCurves TunePageModel::seatCurves(int seat) const
{
    SeatCurves c;
    if (!m_plan || seat < 0)
        return c;
    // `targetDb` holds the seats' targets one after another, n values per seat: with 31 bands,
    // seat 2 takes indices 62 to 92.
    const std::size_t s = std::size_t(seat), n = m_plan->thirdHz.size();
    const auto &before = m_plan->before.seatBandsDb, &after = m_plan->after.seatBandsDb;
    // Any size that does not fit returns empty curves, which the plot shows as its placeholder.
    if (s >= before.size() || s >= after.size() || before[s].size() != n || after[s].size() != n
        || m_plan->targetDb.size() < (s + 1) * n)
        return c;
    c.hz = m_plan->thirdHz;
    c.before = before[s];
    c.after = after[s];
    c.target.assign(m_plan->targetDb.begin() + std::ptrdiff_t(s * n),
        m_plan->targetDb.begin() + std::ptrdiff_t((s + 1) * n));
    return c;
}

std::vector<int> TunePageModel::coveredSeats() const
{
    std::vector<int> out;
    if (m_plan)
        for (std::size_t i = 0; i < m_plan->covered.size(); ++i)
            if (m_plan->covered[i])
                out.push_back(int(i));
    return out;
}

bool TunePageModel::canSend() const
{
    // Sending needs a plan that changes at least one zone, in Planned or Undone; after Sent, the
    // same plan cannot be sent again.
    return m_plan && (m_phase == Phase::Planned || m_phase == Phase::Undone)
        && std::any_of(m_plan->zones.begin(), m_plan->zones.end(),
            [](const zone_tuning::ZonePlan &z) { return z.changed(); });
}

void TunePageModel::send()
{
    if (!canSend())
        return;
    m_sendText = QStringLiteral("Sending…");
    setState(Phase::Sending, m_sendText);
    // The plan goes out with the request; the outcome comes back through `sendFinished`.
    emit sendRequested(*m_plan);
}

void TunePageModel::undo()
{
    if (!canUndo())
        return;
    m_sendText = QStringLiteral("Undoing…");
    setState(Phase::Undoing, m_sendText);
    emit undoRequested();
}

void TunePageModel::sendFinished(bool verified, const QString &what)
{
    const bool undoing = m_phase == Phase::Undoing;
    m_sendText = undoing ? QStringLiteral("Undone: ") + what : what;
    // An undo that did not restore every cabinet may be tried again.
    const Phase next = undoing ? (verified ? Phase::Undone : Phase::Sent) : Phase::Sent;
    setState(next, m_sendText);
}
