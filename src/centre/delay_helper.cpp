/*
 * Works out the delay a tower needs from distance, air temperature and offset, and sends it to
 * groups of a centre. delayFigures checks each input in turn and converts the travel time into
 * whole delay steps. delayGroups and groupMembers pick the answering cabinets from the centre's
 * panel. DelayHelper::send sets the helper busy, makes one group edit per group and queues a
 * recall of every member in the centre's reader. readBack then judges each member, logs the result
 * with the watcher, clears busy and emits finished.
 */
#include "delay_helper.h"

#include "control_centre.h"
#include "show_send.h"

#include "editor/editor_model.h"
#include "predict/air.h"
#include "protocol/commands.h"
#include "protocol/snapshot.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace centre {

namespace {

// The air temperatures the helper takes, in degrees Celsius.
constexpr double kColdest = -50, kWarmest = 60;

// One decimal only, so 174.824 ms reads "174.8 ms".
QString msText(double ms)
{
    return QString::number(ms, 'f', 1) + QStringLiteral(" ms");
}

// Two delays at the fewest decimals (1 to 4) that tell them apart.
std::pair<QString, QString> msTexts(double a, double b)
{
    // Adds decimals while the two texts match, e.g. 174.84 and 174.80 are both "174.8" at one
    // decimal, so the loop stops at two: "174.84 ms" and "174.80 ms". At four decimals it stops
    // even if they still match.
    int decimals = 1;
    while (decimals < 4 && QString::number(a, 'f', decimals) == QString::number(b, 'f', decimals))
        ++decimals;
    return {QString::number(a, 'f', decimals) + QStringLiteral(" ms"),
        QString::number(b, 'f', decimals) + QStringLiteral(" ms")};
}

QString stepsText(int steps)
{
    // For example, 8405 steps gives 8405 × 0.0208 = 174.824, shown as "8405 steps (174.8 ms)".
    return QStringLiteral("%1 steps (%2)").arg(steps).arg(msText(steps * kDelayStepMs));
}

} // namespace

DelayFigures delayFigures(double distanceM, double temperatureC, double offsetMs)
{
    DelayFigures f;
    f.distanceM = distanceM;
    f.temperatureC = temperatureC;
    f.offsetMs = offsetMs;
    // The first failing check wins and returns at once, leaving speed, neededMs and steps at 0, so
    // ms() is 0 for a faulty figure.
    if (!std::isfinite(distanceM) || distanceM < 0) {
        f.fault = QStringLiteral("The distance must be 0 m or more.");
        return f;
    }
    if (!std::isfinite(temperatureC) || temperatureC < kColdest || temperatureC > kWarmest) {
        f.fault = QStringLiteral("The air temperature must lie between %1 and %2 \u00B0C.")
                      .arg(kColdest)
                      .arg(kWarmest);
        return f;
    }
    if (!std::isfinite(offsetMs) || offsetMs < 0) {
        f.fault = QStringLiteral("The offset must be 0 ms or more.");
        return f;
    }
    f.speed = predict::speedOfSound(temperatureC);
    // For example, 60 m at 343.2 m/s with no offset is 174.825 ms; divided by 0.0208 this is
    // 8405.05, which rounds to 8405 steps.
    f.neededMs = distanceM / f.speed * 1000.0 + offsetMs;
    const double steps = std::round(f.neededMs / kDelayStepMs);
    // The limit is tested on the rounded step count, so a need a fraction of a step above the
    // largest delay that rounds down is still accepted.
    if (steps > protocol::kMaxDelaySteps) {
        const double largest = protocol::kMaxDelaySteps * kDelayStepMs;
        // Reach is the distance the largest delay still covers once the offset is taken off,
        // floored to 0.1 m. An offset above the largest delay gives 0 m.
        const double reach = std::max(0.0, largest - offsetMs) / 1000.0 * f.speed;
        const auto [needed, most] = msTexts(f.neededMs, largest);
        f.fault = QStringLiteral("%1 m needs %2 (%3 steps): more than the largest delay, %4 "
                                 "(%5 steps; at most %6 m at %7 \u00B0C)")
                      .arg(QString::number(distanceM), needed, QString::number(steps, 'f', 0), most,
                          QString::number(protocol::kMaxDelaySteps),
                          QString::number(std::floor(reach * 10) / 10, 'f', 1),
                          QString::number(temperatureC, 'f', 1));
        return f;
    }
    // At this point steps lies in 0..kMaxDelaySteps, because every input was checked to be 0 or
    // more.
    f.steps = int(steps);
    return f;
}

QString figuresText(const DelayFigures &f)
{
    if (!f.ok())
        return f.fault;
    // Shows ms(), the rounded steps times the step, which is what is sent rather than neededMs.
    return QStringLiteral("%1 (%2 steps) at %3 m/s")
        .arg(msText(f.ms()))
        .arg(f.steps)
        .arg(QString::number(f.speed, 'f', 1));
}

QString DelayMemberOutcome::text(int steps) const
{
    // Prefixes the member as "line/id: ".
    const QString where = QStringLiteral("%1/%2: ").arg(line).arg(id);
    switch (status) {
    case Verified:
        return where + QStringLiteral("verified, ") + stepsText(heldSteps);
    case Differs:
        return where + QStringLiteral("holds ") + stepsText(heldSteps)
            + QStringLiteral(", not %1").arg(steps);
    // NoAnswer falls out of the switch into the text after it, as any other status value would.
    case NoAnswer:
        break;
    }
    return where + QStringLiteral("no answer to the recall");
}

DelayHelper::DelayHelper(ControlCentre &centre, QObject *parent)
    : QObject(parent)
    , m_centre(centre)
{
}

DelayHelper::~DelayHelper()
{
    // The read's callback captures this helper, so a read still pending is cancelled. The QPointer
    // is null once the read object is gone.
    if (m_read)
        m_read->cancel();
}

std::vector<GroupOnLine> delayGroups(const ControlCentre &centre)
{
    std::vector<GroupOnLine> out;
    // Only groups 1 to 15 are listed, each once, however many members it has; cabinets with any
    // other group value are skipped.
    for (const auto &[line, slot] : centre.presentCabinets()) {
        const GroupOnLine g {line, centre.panel().device(line, slot).group};
        if (g.group >= 1 && g.group <= 15 && std::find(out.begin(), out.end(), g) == out.end())
            out.push_back(g);
    }
    // Sorted by line, then by group.
    std::sort(out.begin(), out.end(), [](const GroupOnLine &a, const GroupOnLine &b) {
        return std::pair(a.line, a.group) < std::pair(b.line, b.group);
    });
    return out;
}

std::vector<int> groupMembers(const ControlCentre &centre, const GroupOnLine &group)
{
    std::vector<int> out;
    // Members come in the order presentCabinets gives them.
    for (const auto &[line, slot] : centre.presentCabinets())
        if (line == group.line && centre.panel().device(line, slot).group == group.group)
            out.push_back(slot);
    return out;
}

QString groupOnLineText(const ControlCentre &centre, const GroupOnLine &group)
{
    // The count is of cabinets answering when this is called.
    const auto n = groupMembers(centre, group).size();
    return QStringLiteral("Line %1, group %2: %3 %4")
        .arg(group.line)
        .arg(QString::fromStdString(groupText(group.group)))
        .arg(n)
        .arg(n == 1 ? QStringLiteral("cabinet") : QStringLiteral("cabinets"));
}

bool DelayHelper::send(const std::vector<GroupOnLine> &groups, int steps, QString *why)
{
    const auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    // Refusals are checked in this order, so only the first reason reaches `why`.
    if (!m_centre.connected())
        return refuse(QStringLiteral("The control centre is not connected."));
    if (m_busy)
        return refuse(QStringLiteral("A delay is being sent."));
    if (m_centre.showSend().busy())
        return refuse(QStringLiteral("A show is being sent to this control centre."));
    if (steps < 0 || steps > protocol::kMaxDelaySteps)
        return refuse(
            QStringLiteral("The delay lies outside 0..%1 steps.").arg(protocol::kMaxDelaySteps));
    std::vector<show::CabinetRef> members;
    for (const GroupOnLine &g : groups)
        for (int slot : groupMembers(m_centre, g))
            members.push_back({g.line, slot, g.group});
    if (members.empty())
        return refuse(QStringLiteral("Choose a group that has cabinets answering."));
    // The state is taken before any edit goes out, so readBack later compares against these steps
    // and members.
    m_busy = true;
    m_steps = steps;
    m_groups = groups;
    m_members = members;
    m_outcomes.clear();
    // One group edit per group, addressed to its highest member that answers: every cabinet
    // of the group on that line takes it.
    const edit::BlockId delay {BlockDelay, 0, 0};
    for (const GroupOnLine &g : groups) {
        const std::vector<int> ids = groupMembers(m_centre, g);
        if (ids.empty())
            continue;
        // For example, members 2, 3 and 7 address the edit to slot 7.
        const int target = *std::max_element(ids.begin(), ids.end());
        m_centre.editGroupBlock({g.line, target, g.group}, delay, {steps});
    }
    // The recalls leave after the delay frames on the same link, once the reads asked before
    // have ended.
    m_read = m_centre.reader().read(
        m_members, [this](const std::vector<show::CabinetReading> &r) { readBack(r); });
    return true;
}

void DelayHelper::readBack(const std::vector<show::CabinetReading> &readings)
{
    // Readings that arrive when no send is running are ignored.
    if (!m_busy)
        return;
    const edit::BlockId delay {BlockDelay, 0, 0};
    for (const show::CabinetRef &m : m_members) {
        DelayMemberOutcome o;
        o.line = m.line;
        o.id = m.id;
        const auto r = std::find_if(readings.begin(), readings.end(),
            [&](const show::CabinetReading &r) { return r.line == m.line && r.id == m.id; });
        // A member with no reading, or a reading without settings, keeps status NoAnswer and
        // heldSteps 0.
        if (r != readings.end() && r->settings) {
            protocol::ProcessorSet held;
            // The recalled settings are applied to an empty processor set. The delay block's first
            // value is then the steps the cabinet holds.
            protocol::applySnapshot(*r->settings, held);
            o.heldSteps = readBlock(held, delay)[0];
            o.status = o.heldSteps == m_steps ? DelayMemberOutcome::Verified
                                              : DelayMemberOutcome::Differs;
        }
        m_outcomes.push_back(o);
    }
    QStringList where;
    for (const GroupOnLine &g : m_groups)
        where << QStringLiteral("line %1 group %2")
                     .arg(g.line)
                     .arg(QString::fromStdString(groupText(g.group)));
    // The event is logged as Info only when every member verified; otherwise it is logged as a
    // Warning.
    m_centre.watcher().note(events::Kind::Group,
        verified() ? events::Severity::Info : events::Severity::Warning,
        QStringLiteral("delay %1 to %2: %3").arg(stepsText(m_steps), where.join(", "), summary()));
    m_busy = false;
    emit finished();
}

bool DelayHelper::verified() const
{
    // No outcomes counts as not verified.
    return !m_outcomes.empty()
        && std::all_of(m_outcomes.begin(), m_outcomes.end(),
            [](const DelayMemberOutcome &o) { return o.status == DelayMemberOutcome::Verified; });
}

QString DelayHelper::summary() const
{
    // For example, 4 of 5 verified gives "4 of 5 verified; 1/3: holds 0 steps (0.0 ms), not 8405",
    // with one part for each member that did not verify.
    const auto good = std::count_if(m_outcomes.begin(), m_outcomes.end(),
        [](const DelayMemberOutcome &o) { return o.status == DelayMemberOutcome::Verified; });
    QStringList parts {QStringLiteral("%1 of %2 verified").arg(good).arg(m_outcomes.size())};
    for (const DelayMemberOutcome &o : m_outcomes)
        if (o.status != DelayMemberOutcome::Verified)
            parts << o.text(m_steps);
    return parts.join(QStringLiteral("; "));
}

} // namespace centre
