/*
 * Reads, compares and sends a show's cabinet settings over a control-centre link, and checks every
 * send by reading the cabinet back. Each request goes through `request`, which keeps a pending
 * entry with its own timer until `receiveFrame` matches an answer by line, ID, command and length,
 * or the timer or `linkDown` ends it with no reply. Reads run several at once through `read` and
 * `readNext` and end in `m_afterRead`. Sends take one queued target after another through
 * `sendNext`: a lone cabinet through `sendOne`, a group through the chain from `sendGroup` to
 * `reportGroup`. Every run ends in `finish`, which releases the port and emits `finished`.
 */
#include "show_engine.h"
#include "protocol/cabinet_address.h"

#include "group_agreement.h"

#include "link/link.h"

#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <set>

namespace show {

using namespace protocol;

LinkPort::LinkPort(ControlCentreLink &link)
    : m_link(&link)
{
}

// Returns false without asking while the link is down, so the engine can end the request at once
// instead of waiting for its timeout; otherwise the link gets the request with `asker` to take its
// answer.
bool LinkPort::ask(ByteView request, FrameReceiver *asker)
{
    if (!up())
        return false;
    m_link->askAlone(request, asker);
    return true;
}

// Both `release` and `watch` do nothing when there is no link, so the engine may call them
// whatever the link's state.
void LinkPort::release(FrameReceiver *asker)
{
    if (m_link)
        m_link->forget(asker);
}

void LinkPort::watch(int line, int id, FrameReceiver *asker)
{
    if (m_link)
        m_link->watch(line, id, asker);
}

bool LinkPort::up() const
{
    return m_link && m_link->isConnected();
}

// The texts the reports show; the empty string after the switch is only reached by a value outside
// the enumeration.
QString statusText(CabinetComparison::Status status)
{
    switch (status) {
    case CabinetComparison::Same:
        return QStringLiteral("same");
    case CabinetComparison::Differs:
        return QStringLiteral("differs");
    case CabinetComparison::NoAnswer:
        return QStringLiteral("no answer");
    case CabinetComparison::NotInShow:
        return QStringLiteral("not in the show");
    case CabinetComparison::NotReadInShow:
        return QStringLiteral("no settings in the show");
    }
    return {};
}

QString statusText(SendOutcome::Status status)
{
    switch (status) {
    case SendOutcome::Unchanged:
        return QStringLiteral("unchanged");
    case SendOutcome::Verified:
        return QStringLiteral("verified");
    case SendOutcome::Differs:
        return QStringLiteral("differs");
    case SendOutcome::NoAnswer:
        return QStringLiteral("no answer");
    case SendOutcome::NothingToSend:
        return QStringLiteral("nothing to send");
    case SendOutcome::NotSent:
        return QStringLiteral("not sent");
    case SendOutcome::NotVerified:
        return QStringLiteral("not verified");
    }
    return {};
}

namespace {

// The answers and echoes the engine asks for: what a cabinet may send late or twice.
bool answerCommand(int command)
{
    return command == CmdRecall || command == CmdSnapshot || command == factory::FCmdRecall
        || command == factory::FCmdSnapshot;
}

// Builds an outcome for c's line and ID; the group carried in `c` is not part of it.
SendOutcome outcomeOf(const CabinetRef &c, SendOutcome::Status status, const QString &reason = {},
    std::vector<Difference> differences = {})
{
    return {status, c.line, c.id, std::move(differences), reason};
}

} // namespace

ShowEngine::ShowEngine(ShowPort &port, QObject *parent)
    : QObject(parent)
    , m_port(port)
    , m_quiet(std::make_unique<QTimer>())
{
    // Single-shot: each quiet wait runs its continuation once, and `waitQuiet` or `receiveFrame`
    // must start it again.
    m_quiet->setSingleShot(true);
    connect(m_quiet.get(), &QTimer::timeout, this, [this] {
        // The continuation is taken out before it runs, so one that starts a new wait can set a
        // new `then` without losing it, and a timeout after `cancel` or `finish` finds nothing.
        if (auto then = std::exchange(m_listen.then, nullptr))
            then();
    });
}

ShowEngine::~ShowEngine()
{
    // Drops this engine as receiver at the port so no frame reaches it after it is gone.
    m_port.release(this);
}

void ShowEngine::request(const Parameter &request, int command, std::size_t length, Reply done)
{
    // The answer is recognised by the line and device the request itself is addressed to, its
    // command and the least length a full answer has.
    Pending &p
        = m_pending.emplace_back(Pending {frameLine(request.bytes()), frameDevice(request.bytes()),
            command, length, std::move(done), std::make_unique<QTimer>()});
    // The entry's place is kept for its timeout handler, which erases exactly this entry even when
    // others were added or ended since.
    const auto it = std::prev(m_pending.end());
    p.timer->setSingleShot(true);
    connect(p.timer.get(), &QTimer::timeout, this, [this, it] {
        Reply done = std::move(it->done);
        // The timer is still emitting this signal, so it is handed to the event loop to delete
        // instead of being destroyed with the entry.
        it->timer.release()->deleteLater(); // not deleted while it emits
        m_pending.erase(it);
        done(std::nullopt);
    });
    // A link that is down answers nothing: the request ends at once, on the next turn.
    const bool asked = m_port.ask(request.bytes(), this);
    m_linkLost = m_linkLost || !asked;
    // With `asked` false the timer runs out on the next turn of the event loop, so `done` always
    // comes after `request` returns, never inside it.
    p.timer->start(asked ? m_timeoutMs : 0);
}

void ShowEngine::receiveFrame(ByteView frame)
{
    const int line = frameLine(frame), id = frameDevice(frame), command = frameCommand(frame);
    const auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](const Pending &p) {
        // The first pending request for the same cabinet and command takes the frame; a shorter
        // frame of that command is not its answer.
        return p.line == line && p.id == id && p.command == command && frame.size() >= p.length;
    });
    if (it == m_pending.end()) {
        if (line == m_listen.line && id == m_listen.id && answerCommand(command)) {
            // A frame no request waits for, from the cabinet being listened to, is kept for
            // `inconsistent`: it may be a late or second answer.
            m_listen.heard.emplace_back(frame.begin(), frame.end());
            // Not quiet yet: the wait starts again, up to the timeout in all.
            if (m_quiet->isActive() && ++m_listen.restarts * m_quietMs < m_timeoutMs)
                m_quiet->start(m_quietMs);
        }
        return;
    }
    // The entry is erased, and its timer with it, before `done` runs, so the timeout cannot fire
    // as well and `done` may start new requests.
    Reply done = std::move(it->done);
    m_pending.erase(it);
    done(Bytes(frame.begin(), frame.end()));
}

// Every waiting request ends on the next turn with no reply, and `m_linkLost` lets the
// continuations tell a lost link from a silent cabinet.
void ShowEngine::linkDown()
{
    m_linkLost = true;
    for (Pending &p : m_pending)
        p.timer->start(0);
    if (m_quiet->isActive())
        m_quiet->start(0);
}

bool ShowEngine::cancel()
{
    // Only a read or compare can be cancelled; a send, once begun, always runs to its report.
    if (!m_busy || m_sending)
        return false;
    m_toRead.clear();
    m_reading = 0;
    m_afterRead = nullptr;
    // Clearing the pending requests destroys their timers, so none of their continuations run;
    // `m_afterRead` is cleared too, which stops a queued empty read and any reading already under
    // way.
    m_pending.clear();
    m_quiet->stop();
    m_listen = Listening {};
    // `finished` is not emitted: a cancelled run reports nothing.
    m_port.release(this);
    m_busy = false;
    return true;
}

void ShowEngine::recall(const CabinetRef &c, std::function<void(CabinetReading)> done)
{
    RecallParameter r;
    r.setLineAddress(CabinetAddress::lineByteOf(c.line));
    r.setDeviceId(c.id);
    r.setGroup(c.group);
    r.seal();
    request(r, CmdRecall, PresetParameter::kLength,
        [this, c, done = std::move(done)](std::optional<Bytes> reply) {
            // The reading starts empty; no user settings in it means the cabinet did not answer
            // the recall.
            CabinetReading reading {c.line, c.id, {}, {}};
            if (reply) {
                reading.settings.emplace();
                reading.settings->assign(*reply);
            }
            // The factory recall is only asked after a user answer and only while factory settings
            // are handled, so a reading with factory settings always has user settings too.
            if (!reply || !m_factory) {
                done(reading);
                return;
            }
            factory::FRecallParameter f;
            f.setLineAddress(CabinetAddress::lineByteOf(c.line));
            f.setDeviceId(c.id);
            f.setGroup(c.group);
            f.seal();
            request(f, factory::FCmdRecall, factory::FPresetParameter::kLength,
                [reading, done](std::optional<Bytes> reply) mutable {
                    if (reply) {
                        reading.factory.emplace();
                        reading.factory->assign(*reply);
                    }
                    done(reading);
                });
        });
}

void ShowEngine::read(const std::vector<CabinetRef> &cabinets)
{
    m_busy = true;
    m_linkLost = false;
    m_readings.clear();
    m_toRead.assign(cabinets.begin(), cabinets.end());
    // `compare` sets its own continuation before calling `read`; a plain read ends in `finish`.
    if (!m_afterRead)
        m_afterRead = [this] { finish(); };
    // Starts up to `m_parallel` recalls at once; each one's continuation starts the next, so no
    // more than that many are ever in flight.
    for (int i = 0; i < m_parallel; ++i)
        readNext();
    // With nothing to read no recall continuation will ever end the run, so the continuation is
    // queued to run on the next turn instead.
    if (m_toRead.empty() && m_reading == 0) // nothing to read
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (auto then = std::exchange(m_afterRead, nullptr)) // none once cancelled
                    then();
            },
            Qt::QueuedConnection);
}

void ShowEngine::readNext()
{
    if (m_toRead.empty())
        return;
    const CabinetRef c = m_toRead.front();
    m_toRead.pop_front();
    ++m_reading;
    // Requests always answer asynchronously, so the count and queue are both updated before this
    // continuation can run.
    recall(c, [this](CabinetReading r) {
        --m_reading;
        m_readings.push_back(std::move(r));
        emit cabinetDone(m_readings.back().line, m_readings.back().id);
        // A slot connected to `cabinetDone` may have called `cancel`, which clears `m_afterRead`;
        // the run then stops here.
        if (!m_afterRead)
            return; // cancelled by who heard it
        readNext();
        if (m_toRead.empty() && m_reading == 0) {
            // Readings come back in the order cabinets answer; they are sorted by line, then ID,
            // before the continuation sees them.
            std::sort(m_readings.begin(), m_readings.end(), [](const auto &a, const auto &b) {
                return std::pair(a.line, a.id) < std::pair(b.line, b.id);
            });
            std::exchange(m_afterRead, nullptr)();
        }
    });
}

std::vector<Difference> ShowEngine::differencesOf(
    const ShowCabinet &show, const CabinetReading &answer, bool withFactory)
{
    std::vector<Difference> out;
    // A cabinet that did not answer has no differences: callers tell that case apart by the
    // reading itself.
    if (!answer.settings)
        return out;
    if (show.settings) { // else factory settings alone
        // The group is compared apart, since it is reported by its letter ("none", "A".."O") under
        // the field "group".
        const int group = answer.settings->groupByte();
        if (group != show.group) {
            const QString inShow = groupText(show.group), atCabinet = groupText(group);
            out.push_back({QStringLiteral("group"), inShow, atCabinet, QStringLiteral("Group"),
                inShow, atCabinet});
        }
        // What the cabinet holds, byte for byte: a value no control can show is a difference.
        for (const Difference &d : differences(Layout::User, *show.settings, *answer.settings))
            out.push_back(d);
    }
    // Factory differences are only counted when both the show and the answer hold factory
    // settings; their fields and labels are prefixed so `isFactory` and the reports can tell them
    // apart.
    if (withFactory && show.factory && answer.factory) {
        for (Difference d : differences(Layout::Factory, *show.factory, *answer.factory)) {
            d.field = "factory." + d.field;
            d.label = "Factory " + d.label;
            out.push_back(d);
        }
    }
    return out;
}

namespace {
bool holds(const std::vector<CabinetRef> &list, int line, int id)
{
    return std::any_of(list.begin(), list.end(),
        [&](const CabinetRef &c) { return c.line == line && c.id == id; });
}
} // namespace

std::vector<CabinetComparison> ShowEngine::comparisonOf(const ShowDocument &show,
    const std::vector<CabinetRef> &present, const std::vector<CabinetReading> &readings,
    bool withFactory)
{
    std::vector<CabinetComparison> out;
    for (const ShowCabinet &c : show.cabinets) {
        CabinetComparison r {CabinetComparison::NoAnswer, c.line, c.id, {}};
        const auto answer = std::find_if(readings.begin(), readings.end(),
            [&](const CabinetReading &a) { return a.line == c.line && a.id == c.id; });
        // A reading counts as an answer only when it holds user settings and, where the show holds
        // factory settings and they are compared, factory settings too.
        const bool answered = answer != readings.end() && answer->settings
            && (!withFactory || !c.factory || answer->factory);
        // A show entry without user settings is reported as such even when the cabinet answered.
        if (!c.settings) {
            r.status = CabinetComparison::NotReadInShow;
        } else if (answered) {
            r.differences = differencesOf(c, *answer, withFactory);
            r.status = r.differences.empty() ? CabinetComparison::Same : CabinetComparison::Differs;
        }
        out.push_back(r);
    }
    // Cabinets that answered the enumeration but are absent from the show are listed too, with no
    // reading asked of them.
    for (const CabinetRef &c : present)
        if (!show.find(c.line, c.id))
            out.push_back({CabinetComparison::NotInShow, c.line, c.id, {}});
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) {
        return std::pair(a.line, a.id) < std::pair(b.line, b.id);
    });
    return out;
}

void ShowEngine::compare(const ShowDocument &show, const std::vector<CabinetRef> &present)
{
    m_comparison.clear();
    std::vector<CabinetRef> toRead;
    // Only cabinets both present and named by the show are read; the rest are settled by
    // `comparisonOf` without a recall.
    for (const CabinetRef &c : present)
        if (show.find(c.line, c.id))
            toRead.push_back(c);
    // The show is copied because the comparison runs later, when the caller's document may be gone
    // or changed.
    m_show = show;
    m_afterRead = [this, present] {
        m_comparison = comparisonOf(m_show, present, m_readings, m_factory);
        finish();
    };
    read(toRead);
}

namespace {
bool inGroup(const ShowCabinet &c)
{
    return c.group >= 1 && c.group <= 15;
}
} // namespace

// Lists the cabinets a send of `targets` touches: a target outside any group alone, a grouped one
// with every show cabinet on its line with its group; targets the show does not name are left out,
// and each cabinet appears once.
std::vector<CabinetRef> ShowEngine::sendCovers(
    const ShowDocument &show, const std::vector<CabinetRef> &targets)
{
    std::vector<CabinetRef> out;
    auto add = [&](const ShowCabinet &c) {
        if (!holds(out, c.line, c.id))
            out.push_back({c.line, c.id, c.group});
    };
    for (const CabinetRef &t : targets) {
        const ShowCabinet *c = show.find(t.line, t.id);
        if (!c)
            continue;
        if (!inGroup(*c))
            add(*c);
        else
            for (const ShowCabinet &member : show.cabinets)
                if (member.line == c->line && member.group == c->group)
                    add(member);
    }
    return out;
}

void ShowEngine::send(const ShowDocument &show, const std::vector<CabinetRef> &present,
    const std::vector<CabinetRef> &targets)
{
    m_busy = true;
    m_sending = true;
    m_linkLost = false;
    m_show = show;
    m_present = present;
    m_outcomes.clear();
    m_toSend.clear();
    std::set<std::pair<int, int>> groups; // (line, group) queued
    for (const CabinetRef &t : targets) {
        const ShowCabinet *c = show.find(t.line, t.id);
        if (!c)
            continue; // nothing goes to a cabinet the show does not name
        if (inGroup(*c) && !m_alone) { // its group's turn checks every cabinet of it
            // Only the first target of each (line, group) queues an entry; the others are covered
            // by that group's turn.
            if (groups.insert({c->line, c->group}).second)
                m_toSend.push_back({c->line, c->id, c->group});
            continue;
        }
        const QString refused = unsendable(*c);
        // Checks run in order: no settings to send, then values out of range, then absence from
        // the enumeration; only the first that applies is reported.
        if (!c->settings && !(m_factory && c->factory))
            m_outcomes.push_back(outcomeOf(t, SendOutcome::NothingToSend,
                QStringLiteral("the show holds no settings for it")));
        else if (!refused.isEmpty())
            m_outcomes.push_back(outcomeOf(t, SendOutcome::NotSent, refused));
        else if (!holds(present, t.line, t.id))
            m_outcomes.push_back(outcomeOf(
                t, SendOutcome::NoAnswer, QStringLiteral("it did not answer the enumeration")));
        else
            m_toSend.push_back(*std::find_if(present.begin(), present.end(),
                [&](const CabinetRef &p) { return p.line == t.line && p.id == t.id; }));
    }
    // Queued so that `send` returns, and the caller sees the engine busy, before the first cabinet
    // is handled.
    QMetaObject::invokeMethod(this, &ShowEngine::sendNext, Qt::QueuedConnection);
}

// Returns an empty text when every stored value of the user settings, and of the factory settings
// when those are sent, is in range; otherwise names each bad field with its bytes.
QString ShowEngine::unsendable(const ShowCabinet &c) const
{
    std::vector<OutOfRange> bad;
    if (c.settings)
        bad = outOfRange(Layout::User, *c.settings);
    if (m_factory && c.factory)
        for (OutOfRange o : outOfRange(Layout::Factory, *c.factory)) {
            o.label = "Factory " + o.label;
            bad.push_back(o);
        }
    QStringList named;
    for (const OutOfRange &o : bad)
        named << QStringLiteral("%1 (%2)").arg(o.label, o.bytes);
    return named.isEmpty()
        ? QString()
        : "the show holds values out of range: " + named.join(QStringLiteral(", "));
}

// Each cabinet's or group's report calls back here, so the queue is worked one entry at a time
// until it is empty.
void ShowEngine::sendNext()
{
    if (m_toSend.empty()) {
        std::sort(m_outcomes.begin(), m_outcomes.end(), [](const auto &a, const auto &b) {
            return std::pair(a.line, a.id) < std::pair(b.line, b.id);
        });
        finish();
        return;
    }
    const CabinetRef target = m_toSend.front();
    m_toSend.pop_front();
    // Only show cabinets are queued, so the entry is always found in the engine's own copy of the
    // show.
    const ShowCabinet &c = *m_show.find(target.line, target.id);
    if (inGroup(c) && !m_alone)
        return sendGroup(c.line, c.group);
    sendOne(target);
}

void ShowEngine::sendOne(const CabinetRef &target)
{
    // Copied because the continuations below capture it by value and run after this call returns.
    const ShowCabinet show = *m_show.find(target.line, target.id);
    auto report = [this](const SendOutcome &o) {
        m_outcomes.push_back(o);
        emit cabinetDone(o.line, o.id);
        sendNext();
    };
    const QString linkLostText = QStringLiteral("link lost");
    // The link is checked before recalling, so a lost link reports every remaining cabinet at
    // once.
    if (linkLost())
        return report(outcomeOf(target, SendOutcome::NotSent, linkLostText));
    const bool needFactory = m_factory && show.factory;
    // The cabinet is read first and only the parts that differ from the show are sent; an
    // unchanged cabinet gets nothing.
    recall(target, [=, this](CabinetReading before) {
        if (!before.settings || (needFactory && !before.factory))
            return report(linkLost() ? outcomeOf(target, SendOutcome::NotSent, linkLostText)
                                     : outcomeOf(target, SendOutcome::NoAnswer,
                                         QStringLiteral("no answer to the recall")));
        const std::vector<Difference> diff = differencesOf(show, before, m_factory);
        if (diff.empty())
            return report(outcomeOf(target, SendOutcome::Unchanged));
        const bool factoryDiffers = std::any_of(diff.begin(), diff.end(),
            [](const Difference &d) { return d.field.startsWith("factory."); });
        const bool userDiffers = std::any_of(diff.begin(), diff.end(),
            [](const Difference &d) { return !d.field.startsWith("factory."); });
        // A missing echo: no answer, or the link went down with the settings on their way.
        auto noEcho = [=, this](const QString &what) {
            report(linkLost() ? outcomeOf(
                       target, SendOutcome::NotVerified, QStringLiteral("link lost after sending"))
                              : outcomeOf(target, SendOutcome::NoAnswer, what));
        };
        auto sendFactory = [=, this] {
            factory::FactoryProcessorSet p;
            const factory::FPresetParameter frame = factory::storedFactoryFrame(
                *show.factory, p, CabinetAddress::lineByteOf(show.line), show.id, show.group);
            request(frame, factory::FCmdSnapshot, factory::FPresetParameter::kLength,
                [=, this](std::optional<Bytes> echo) {
                    if (!echo)
                        return noEcho(QStringLiteral("no echo of the factory settings"));
                    verify(show, target, report);
                });
        };
        auto afterSettings
            = [=, this] { factoryDiffers ? sendFactory() : verify(show, target, report); };
        // When only factory settings differ the user snapshot is skipped.
        if (!userDiffers)
            return sendFactory();
        // Sent alone, a grouped cabinet's snapshot carries group 0 so it reaches this cabinet
        // alone, and a group command afterwards puts it back in its group.
        const bool alone = m_alone && show.group != 0;
        ProcessorSet p;
        const PresetParameter frame = storedSettingsFrame(*show.settings, p,
            CabinetAddress::lineByteOf(show.line), show.id, alone ? 0 : show.group);
        request(frame, CmdSnapshot, PresetParameter::kLength, [=, this](std::optional<Bytes> echo) {
            if (!echo)
                return noEcho(QStringLiteral("no echo of the settings"));
            if (!alone)
                return afterSettings();
            // The group command restores the cabinet's group from the show after its settings
            // arrived under group 0.
            GroupParam g;
            g.setLineAddress(CabinetAddress::lineByteOf(show.line));
            g.setDeviceId(show.id);
            g.setGroup(show.group);
            g.seal();
            request(g, CmdGroup, std::size_t(g.length()), [=](std::optional<Bytes> echo) {
                echo ? afterSettings() : noEcho(QStringLiteral("no echo of the group"));
            });
        });
    });
}

// --- a group's send -----------------------------------------------------------------------

namespace {

constexpr char kCabinetMuteField[] = "sound_on.cabinet";

bool isFactory(const Difference &d)
{
    return d.field.startsWith("factory.");
}

// A difference the group's snapshot mends for every member alike: a user setting other than
// the cabinet mute (the panel mutes single cabinets), or the group.
bool groupWide(const std::vector<Difference> &d)
{
    return std::any_of(d.begin(), d.end(),
        [](const Difference &x) { return !isFactory(x) && x.field != kCabinetMuteField; });
}

} // namespace

// Runs `step` for indices from..n-1 one after another: each step gets a `next` that starts the
// following index, and `then` runs after the last; a step that never calls `next` stops the chain.
void ShowEngine::inTurn(std::size_t from, std::size_t n, Step step, std::function<void()> then)
{
    if (from >= n)
        return then();
    step(from, [this, from, n, step, then] { inTurn(from + 1, n, step, then); });
}

// The group's settings as one snapshot addressed to `id` and stamped with the group;
// `sendGroupMutes` builds it with id 0 only to read the mute it carries.
PresetParameter ShowEngine::groupSnapshot(int id) const
{
    ProcessorSet p;
    return storedSettingsFrame(
        *m_group.settings, p, CabinetAddress::lineByteOf(m_group.line), id, m_group.group);
}

void ShowEngine::noEcho(Member &m, const QString &what)
{
    m.outcome = linkLost()
        ? outcomeOf(m.ref, SendOutcome::NotVerified, QStringLiteral("link lost after sending"))
        : outcomeOf(m.ref, SendOutcome::NoAnswer, what);
}

void ShowEngine::sendGroup(int line, int group)
{
    // The send starts with no member addressed, nothing sent and no second round.
    m_group = GroupSend {line, group, groupSettings(m_show, line, group), {}, false, false};
    for (const ShowCabinet &c : m_show.cabinets) {
        if (c.line != line || c.group != group)
            continue;
        Member m;
        m.ref = {line, c.id, group};
        m.entry = c;
        if (m_group.settings) {
            // Every member is held to the group's settings, addressed to itself and sealed; only
            // its mute is its own, since the panel mutes single cabinets.
            PresetParameter s = keptSettings(*m_group.settings, line, c.id, group);
            if (c.settings)
                s.setCabinetMute(c.settings->cabinetMute());
            s.seal();
            // Marks a member whose own show entry holds other settings than the group's, so its
            // report can say what it was compared with.
            m.ownDiffers = c.settings && !differences(Layout::User, *c.settings, s).empty();
            m.entry.settings = s;
        }
        const QString refused = unsendable(m.entry);
        if (!m.entry.settings && !(m_factory && m.entry.factory))
            m.outcome = outcomeOf(m.ref, SendOutcome::NothingToSend,
                QStringLiteral("the show holds no settings for its group"));
        else if (!refused.isEmpty())
            m.outcome = outcomeOf(m.ref, SendOutcome::NotSent, refused);
        else if (!holds(m_present, line, c.id))
            m.outcome = outcomeOf(
                m.ref, SendOutcome::NoAnswer, QStringLiteral("it did not answer the enumeration"));
        m_group.members.push_back(std::move(m));
    }
    recallMembers();
}

void ShowEngine::recallMembers()
{
    inTurn(
        0, m_group.members.size(),
        [this](std::size_t i, std::function<void()> next) {
            Member &m = m_group.members[i];
            if (m.outcome)
                return next();
            if (linkLost()) {
                m.outcome = outcomeOf(m.ref, SendOutcome::NotSent, QStringLiteral("link lost"));
                return next();
            }
            recall(m.ref, [this, i, next](CabinetReading r) {
                Member &m = m_group.members[i];
                // A member counts as read only with user settings and, where factory settings are
                // sent, factory settings too; otherwise it gets its outcome here and is left out
                // of the later steps.
                if (r.settings && (!m_factory || !m.entry.factory || r.factory))
                    m.before = std::move(r);
                else
                    m.outcome = linkLost()
                        ? outcomeOf(m.ref, SendOutcome::NotSent, QStringLiteral("link lost"))
                        : outcomeOf(m.ref, SendOutcome::NoAnswer,
                            QStringLiteral("no answer to the recall"));
                next();
            });
        },
        [this] { sendGroupSnapshot(); });
}

void ShowEngine::sendGroupSnapshot()
{
    // Once, to the highest member that answered, when any member holds other settings.
    std::optional<std::size_t> highest;
    bool differs = false;
    for (std::size_t i = 0; i < m_group.members.size(); ++i) {
        const Member &m = m_group.members[i];
        if (!active(m))
            continue;
        highest = i;
        // Only user differences other than the cabinet mute decide whether the group snapshot is
        // needed.
        differs = differs || groupWide(differencesOf(m.entry, *m.before, false));
    }
    // Without group settings no snapshot can be built; mutes, factory settings and checks still
    // follow.
    if (!differs || !m_group.settings)
        return sendGroupMutes();
    if (linkLost()) {
        for (Member &m : m_group.members)
            if (active(m))
                m.outcome = outcomeOf(m.ref, SendOutcome::NotSent, QStringLiteral("link lost"));
        return reportGroup();
    }
    const std::size_t to = *highest;
    // The addressed member is remembered so `resendToMissed` does not send to it again.
    m_group.addressed = to;
    request(groupSnapshot(m_group.members[to].ref.id), CmdSnapshot, PresetParameter::kLength,
        [this, to](std::optional<Bytes> echo) {
            // The rest may have taken it all the same: their read-back tells.
            m_group.sent = true;
            if (!echo)
                noEcho(m_group.members[to], QStringLiteral("no echo of the settings"));
            sendGroupMutes();
        });
}

void ShowEngine::sendGroupMutes()
{
    // -1 matches no mute, so before any snapshot only the member's own mute as read decides.
    const int sentMute = m_group.sent ? groupSnapshot(0).cabinetMute() : -1;
    // On the second round factory settings went out already, so the chain goes straight to the
    // check.
    inTurn(
        0, m_group.members.size(),
        [this, sentMute](std::size_t i, std::function<void()> next) {
            Member &m = m_group.members[i];
            if (!active(m) || !m.entry.settings)
                return next();
            // After the snapshots addressed to the members that missed the group's, every
            // member holds the snapshot's mute; before, one that missed it holds its own.
            const int wanted = m.entry.settings->cabinetMute();
            // Example: a snapshot carrying mute 1 to a member that wants 0 needs a mute command;
            // on the first round a member that read 1 and wants 0 needs one too, since it may have
            // missed the snapshot.
            const bool off = (m_group.sent && wanted != sentMute)
                || (!m_group.again && wanted != m.before->settings->cabinetMute());
            if (!off)
                return next();
            Gain_MuteParameter f; // group byte 0: this cabinet alone
            f.setLineAddress(CabinetAddress::lineByteOf(m.ref.line));
            f.setDeviceId(m.ref.id);
            f.setMute(wanted);
            f.seal();
            m.changed = true;
            request(f, CmdCabinetMute, std::size_t(f.length()),
                [this, i, next](std::optional<Bytes> echo) {
                    if (!echo)
                        noEcho(m_group.members[i], QStringLiteral("no echo of the cabinet sound"));
                    next();
                });
        },
        [this] { m_group.again ? verifyMembers() : sendGroupFactory(); });
}

void ShowEngine::sendGroupFactory()
{
    inTurn(
        0, m_group.members.size(),
        [this](std::size_t i, std::function<void()> next) {
            Member &m = m_group.members[i];
            if (!active(m) || !m_factory || !m.entry.factory)
                return next();
            const std::vector<Difference> d = differencesOf(m.entry, *m.before, true);
            // Factory settings go out only to members whose read factory settings differ from the
            // show, each addressed to the member alone with the group's stamp.
            if (std::none_of(d.begin(), d.end(), isFactory))
                return next();
            factory::FactoryProcessorSet p;
            const factory::FPresetParameter frame = factory::storedFactoryFrame(*m.entry.factory, p,
                CabinetAddress::lineByteOf(m.ref.line), m.ref.id, m_group.group);
            m.changed = true;
            request(frame, factory::FCmdSnapshot, factory::FPresetParameter::kLength,
                [this, i, next](std::optional<Bytes> echo) {
                    if (!echo)
                        noEcho(
                            m_group.members[i], QStringLiteral("no echo of the factory settings"));
                    next();
                });
        },
        [this] { verifyMembers(); });
}

void ShowEngine::verifyMembers()
{
    inTurn(
        0, m_group.members.size(),
        [this](std::size_t i, std::function<void()> next) {
            Member &m = m_group.members[i];
            if (!active(m))
                return next();
            // With no snapshot sent and nothing changed, the recall already showed the member
            // matches, so it is reported unchanged without a read-back.
            if (!m_group.sent && !m.changed) {
                m.outcome = outcomeOf(m.ref, SendOutcome::Unchanged);
                return next();
            }
            verify(m.entry, m.ref, [this, i, next](SendOutcome o) {
                m_group.members[i].outcome = std::move(o);
                next();
            });
        },
        [this] { resendToMissed(); });
}

void ShowEngine::resendToMissed()
{
    GroupSend &g = m_group;
    std::vector<std::size_t> missed;
    for (std::size_t i = 0; i < g.members.size(); ++i) {
        const std::optional<SendOutcome> &o = g.members[i].outcome;
        // A member other than the addressed one that still differs in a group-wide setting is
        // taken to have missed the snapshot.
        if (i != g.addressed && o && o->status == SendOutcome::Differs && groupWide(o->differences))
            missed.push_back(i);
    }
    // Only one second round is made, only after a snapshot went out, and only when a member missed
    // it.
    if (g.again || !g.sent || missed.empty())
        return reportGroup();
    // Outcomes of members that were read and checked are dropped, so the later steps take them up
    // again.
    g.again = true;
    // Each snapshot reaches the whole group again: every member is verified again.
    for (Member &m : g.members)
        if (m.before && m.outcome
            && (m.outcome->status == SendOutcome::Verified
                || m.outcome->status == SendOutcome::Differs))
            m.outcome.reset();
    inTurn(
        0, missed.size(),
        [this, missed](std::size_t k, std::function<void()> next) {
            const std::size_t i = missed[k];
            request(groupSnapshot(m_group.members[i].ref.id), CmdSnapshot, PresetParameter::kLength,
                [this, i, next](std::optional<Bytes> echo) {
                    if (!echo)
                        noEcho(m_group.members[i], QStringLiteral("no echo of the settings"));
                    next();
                });
        },
        [this] { sendGroupMutes(); });
}

void ShowEngine::reportGroup()
{
    for (const Member &m : m_group.members) {
        // A member without an outcome is reported as not answering.
        SendOutcome o = m.outcome.value_or(outcomeOf(m.ref, SendOutcome::NoAnswer));
        const bool compared = o.status == SendOutcome::Verified
            || o.status == SendOutcome::Unchanged || o.status == SendOutcome::Differs;
        // Only results that compared settings get the note, and a reason already given is kept.
        if (m.ownDiffers && compared && o.reason.isEmpty())
            o.reason = QStringLiteral("compared with the show's settings of group %1, not its "
                                      "own entry")
                           .arg(groupText(m_group.group));
        m_outcomes.push_back(o);
        emit cabinetDone(o.line, o.id);
    }
    sendNext();
}

// --- the check after a send ---------------------------------------------------------------

void ShowEngine::waitQuiet(const CabinetRef &c, std::function<void()> then)
{
    // Listening to a new cabinet starts a fresh list of heard frames; for the same cabinet the
    // list is kept.
    if (m_listen.line != c.line || m_listen.id != c.id) {
        m_listen = Listening {c.line, c.id, {}, 0, {}};
        m_port.watch(c.line, c.id, this);
    }
    m_listen.restarts = 0;
    m_listen.then = std::move(then);
    m_quiet->start(m_quietMs);
}

// True when any late recall answer from the listened cabinet disagrees with the reading taken, in
// its group or any compared user field, or in the factory settings; snapshot echoes and short
// frames are not weighed.
bool ShowEngine::inconsistent(const CabinetReading &taken) const
{
    return std::any_of(m_listen.heard.begin(), m_listen.heard.end(), [&](const Bytes &f) {
        const int command = frameCommand(f);
        if (command == CmdRecall && taken.settings && f.size() >= PresetParameter::kLength) {
            PresetParameter other;
            other.assign(f);
            return other.groupByte() != taken.settings->groupByte()
                || !differences(Layout::User, other, *taken.settings).empty();
        }
        if (command == factory::FCmdRecall && taken.factory
            && f.size() >= factory::FPresetParameter::kLength) {
            factory::FPresetParameter other;
            other.assign(f);
            return !differences(Layout::Factory, other, *taken.factory).empty();
        }
        return false;
    });
}

void ShowEngine::verify(const ShowCabinet &show, const CabinetRef &target, Verdict done)
{
    const bool needFactory = m_factory && show.factory;
    // Waits first for the cabinet to go quiet after the send, so late echoes do not pass for the
    // recall's answer.
    waitQuiet(target, [=, this] {
        m_listen.heard.clear(); // it came before the recall: no answer to it
        recall(target, [=, this](CabinetReading after) {
            if (!after.settings || (needFactory && !after.factory))
                return done(linkLost()
                        ? outcomeOf(target, SendOutcome::NotVerified,
                            QStringLiteral("link lost after sending"))
                        : outcomeOf(target, SendOutcome::NoAnswer,
                            QStringLiteral("no answer to the recall after sending")));
            // A second answer to the same recall may still be on its way.
            waitQuiet(target, [=, this] {
                // Answers that disagree mean the cabinet's state is unsure, so the send is
                // reported as differing whatever this reading shows.
                if (inconsistent(after))
                    return done(outcomeOf(
                        target, SendOutcome::Differs, QStringLiteral("inconsistent answers")));
                // Compared with the show's entry for the cabinet, with factory settings when those
                // are handled.
                std::vector<Difference> left = differencesOf(show, after, m_factory);
                const auto status = left.empty() ? SendOutcome::Verified : SendOutcome::Differs;
                done(outcomeOf(target, status, {}, std::move(left)));
            });
        });
    });
}

// Ends a read, compare or send alike: the listening and its timer are dropped and the port
// released before `finished`, so a slot may start a new run at once.
void ShowEngine::finish()
{
    m_sending = false;
    m_quiet->stop();
    m_listen = Listening {};
    m_port.release(this);
    m_busy = false;
    emit finished();
}

} // namespace show
