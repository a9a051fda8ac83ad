/*
 * Ties one control centre's link to its panel model, its editors, its history and its cabinet
 * reader. Frames from the link come in through receiveFrame, which decodes enumeration, status and
 * online replies into the panel and emits change signals for the windows. Two timers drive the
 * online check and the status polls, and holds such as one from a firmware batch pause both. The
 * operator's actions (mutes, names, groups, block edits, pastes) change the panel, send frames
 * while connected and record history steps whose callbacks apply them again. GroupStore and
 * FactoryStore are the targets those block steps write back through.
 */
#include "control_centre.h"

#include "factory/factory_frames.h"
#include "group_check.h"
#include "show_send.h"

#include "history/edit_commands.h"
#include "protocol/cabinet_address.h"
#include "protocol/commands.h"
#include "protocol/trace.h"

#include <algorithm>
#include <tuple>

using namespace protocol;

namespace centre {

namespace {

// The line mutes are judged this long after the first enumeration reply, when the others
// have come in.
constexpr int kLineMuteCheckMs = 1000;
// Each tick of the online check either asks who answers or judges who did not.
constexpr int kOnlineCheckMs = 3000;

} // namespace

// The group settings as the history sets them back and again: the stored settings of the
// step's line and group take the block, and its frame goes to the step's cabinet; the edited
// cabinet's processors follow when the step is theirs.
class ControlCentre::GroupStore : public edit::BlockTarget
{
public:
    explicit GroupStore(ControlCentre &centre)
        : m_centre(centre)
    {
    }

    void setBlock(
        const edit::EditAddress &a, const edit::BlockId &block, const edit::BlockValue &v) override
    {
        // Builds a throwaway processor set from the stored slot, stores the block in it, sends its
        // frame while connected and writes it back into the slot. This way the stored settings of
        // any line and group change without going through the editor's own processors, unless it
        // shows that group.
        EditorModel &m = m_centre.m_editor;
        ProcessorSet other;
        PresetParameter &slot = m.snapshots.at(a.line, a.group);
        applySnapshot(slot, other);
        // The set is bound to the client only while connected; offline only the slot changes.
        other.rebind(m.connected() ? m.client() : nullptr);
        other.setAddress(CabinetAddress::lineByteOf(a.line), a.device);
        other.setGroup(a.group);
        storeBlock(other, block, v);
        if (m.connected())
            sendBlockFrame(other, block);
        fillSnapshot(slot, other);
        if (a.line == m.line && a.group == m.group)
            m.takeBlock(block, v);
        emit m_centre.groupSettingsChanged(a.line, a.group, {blockCommand(block), block.index});
    }

    void setSettings(const edit::EditAddress &a, const QByteArray &bytes) override
    {
        PresetParameter stored;
        stored.assign(ByteView(reinterpret_cast<const Byte *>(bytes.constData()), bytes.size()));
        ProcessorSet other;
        EditorModel &m = m_centre.m_editor;
        PresetParameter &slot = m.snapshots.at(a.line, a.group);
        // The whole stored frame is rebuilt for the step's line, device and group and then sent,
        // and the change is reported as a recall of the group.
        slot = storedSettingsFrame(
            stored, other, CabinetAddress::lineByteOf(a.line), a.device, a.group);
        m.sendFrame(slot);
        emit m_centre.groupSettingsChanged(a.line, a.group, {CmdRecall, 0});
    }

    QString describe(const edit::BlockId &block, const edit::BlockValue &from,
        const edit::BlockValue &to) const override
    {
        return QString::fromStdString(describeBlock(block, from, to));
    }

    QString placeText(const edit::EditAddress &a) const override { return edit::addressText(a); }

private:
    ControlCentre &m_centre;
};

// A cabinet's factory settings as the history sets them back and again: its slot takes the
// block and, while connected, its frame goes to the cabinet; the factory processors follow
// when they edit that cabinet.
class ControlCentre::FactoryStore : public edit::BlockTarget
{
public:
    explicit FactoryStore(ControlCentre &centre)
        : m_centre(centre)
    {
    }

    void setBlock(
        const edit::EditAddress &a, const edit::BlockId &block, const edit::BlockValue &v) override
    {
        factory::FactoryEditorModel &m = m_centre.m_factory;
        factory::FactoryProcessorSet other;
        factory::FPresetParameter &slot = m.snapshots.at(a.line, a.group);
        factory::applyFactorySnapshot(slot, other);
        other.rebind(m.online() ? m.client() : nullptr);
        other.setAddress(CabinetAddress::lineByteOf(a.line), a.device);
        other.setGroup(a.group);
        factory::storeFactoryBlock(other, block, v);
        if (m.online())
            factory::sendFactoryBlockFrame(other, block);
        factory::captureFactorySnapshot(slot, other);
        // Unlike the group store, this matches the device too, because factory settings belong to
        // one cabinet.
        if (edited(a))
            m.takeBlock(block, v);
        emit m_centre.factorySettingsChanged(a.line, a.device);
    }

    void setSettings(const edit::EditAddress &a, const QByteArray &bytes) override
    {
        factory::FPresetParameter stored;
        stored.assign(ByteView(reinterpret_cast<const Byte *>(bytes.constData()), bytes.size()));
        m_centre.m_factory.takeSettings(stored, a.line, a.device, a.group);
        emit m_centre.factorySettingsChanged(a.line, a.device);
    }

    QString describe(const edit::BlockId &block, const edit::BlockValue &from,
        const edit::BlockValue &to) const override
    {
        return QString::fromStdString(factory::describeFactoryBlock(block, from, to));
    }

    QString placeText(const edit::EditAddress &a) const override
    {
        return QStringLiteral("Factory line %1 cabinet %2").arg(a.line).arg(a.device);
    }

private:
    bool edited(const edit::EditAddress &a) const
    {
        const factory::FactoryEditorModel &m = m_centre.m_factory;
        return a.line == m.line && a.device == m.deviceId && a.group == m.group;
    }

    ControlCentre &m_centre;
};

ControlCentre::ControlCentre(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_client(m_link.socket())
    , m_history(this)
    , m_watcher(m_eventLog, [this] { return m_options.eventClock(); })
    , m_groupStore(std::make_unique<GroupStore>(*this))
    , m_factoryStore(std::make_unique<FactoryStore>(*this))
    , m_batch(m_client)
    , m_reader(std::make_unique<CabinetReader>(m_link))
    , m_groupCheck(std::make_unique<GroupCheck>(*this))
{
    m_link.setReceiver(ControlCentreLink::Centre, this);
    m_editor.bind(&m_client);
    m_editorFeed = std::make_unique<EditorFeed>(m_editor, m_link, this);
    // Both editors take echoes from every cabinet of the group they edit, as the panel shows it.
    m_editor.groupOf = [this](int line, int device) {
        return PanelModel::valid(line, device) ? m_panel.device(line, device).group : -1;
    };
    m_editor.pollTurn
        = [this](int lineAddress, int device) { return pollTurn(lineAddress, device); };
    m_factory.groupOf = m_editor.groupOf;
    // The batch sees every frame, before any part that asked for one takes it.
    connect(&m_link, &ControlCentreLink::frameReceived, &m_batch, [this](const QByteArray &f) {
        m_batch.receiveFrame(
            ByteView(reinterpret_cast<const Byte *>(f.constData()), std::size_t(f.size())));
    });
    connect(&m_batch, &show::FirmwareBatch::rowsChanged, this, [this] {
        // The row states are kept so that logBatchRow can tell which row changed state.
        m_batchStates.clear();
        for (const show::BatchRow &r : m_batch.rows())
            m_batchStates.push_back(r.state);
        holdPollingForBatch();
    });
    connect(&m_batch, &show::FirmwareBatch::rowChanged, this, &ControlCentre::logBatchRow);
    connect(&m_batch, &show::FirmwareBatch::finished, this, &ControlCentre::holdPollingForBatch);
    connect(&m_copy, &CopySession::finished, this, [this](bool success) {
        m_watcher.note(events::Kind::Copy,
            success ? events::Severity::Info : events::Severity::Alarm,
            success ? QStringLiteral("copy pasted and confirmed")
                    : QStringLiteral("copy paste failed: not confirmed"));
    });
    connect(&m_link, &ControlCentreLink::linkUp, this, &ControlCentre::onLinkUp);
    connect(&m_link, &ControlCentreLink::linkDown, this, [this] {
        // The link counts as lost when it had been up and this end did not ask to close it. A
        // close right after coming up is reported with the closed-at-once text instead.
        const bool lost = m_wasUp && !m_leaving;
        onLinkEnded(refusedAtOnce() ? closedAtOnceText(m_options.serviceStateFile, m_host, m_port)
                : lost              ? QStringLiteral("closed by the other end")
                                    : QStringLiteral("ended here"),
            false);
    });
    connect(&m_link, &ControlCentreLink::linkError, this, [this](const QString &reason) {
        onLinkEnded(
            refusedAtOnce() ? closedAtOnceText(m_options.serviceStateFile, m_host, m_port) : reason,
            true);
    });
    // Every line is on the panel until a panel file says otherwise.
    for (int n = 1; n <= 4; ++n)
        m_panel.line(n).present = n;
    m_onlineTimer.setObjectName("Timer_ACK");
    m_onlineTimer.setInterval(kOnlineCheckMs);
    connect(&m_onlineTimer, &QTimer::timeout, this, &ControlCentre::onlineTick);
    m_statusTimer.setObjectName("tmr_GetAddr");
    m_statusTimer.setInterval(kStatusPollMs);
    connect(&m_statusTimer, &QTimer::timeout, this, &ControlCentre::statusTick);
    m_checkmute.setSingleShot(true);
    m_checkmute.setInterval(kLineMuteCheckMs);
    connect(&m_checkmute, &QTimer::timeout, this, &ControlCentre::checkLineMutes);
    m_lastDevice.fill(0);
}

ControlCentre::~ControlCentre()
{
    // The link's last signals (its socket closes as it goes) no longer reach this centre, and
    // the steps, which refer to the group store, go first.
    disconnect(&m_link, nullptr, this, nullptr);
    m_link.setReceiver(ControlCentreLink::Centre, nullptr);
    m_history.barrier(QStringLiteral("Closed"));
}

QString ControlCentre::address() const
{
    return QStringLiteral("%1:%2").arg(m_host).arg(m_port);
}

std::vector<std::pair<int, int>> ControlCentre::presentCabinets() const
{
    std::vector<std::pair<int, int>> present;
    for (int line = 1; line <= 4; ++line)
        for (int slot = 0; slot < PanelModel::kSlots; ++slot)
            if (m_panel.answers(line, slot))
                present.emplace_back(line, slot);
    return present;
}

int ControlCentre::lastDeviceId(int line) const
{
    return line >= 0 && line < 5 ? m_lastDevice[std::size_t(line)] : -1;
}

// --- the link -------------------------------------------------------------------------------

void ControlCentre::connectTo(const QString &host, quint16 port)
{
    // While the link is active the same call disconnects it, so connectTo toggles the link.
    if (m_link.isActive()) {
        disconnectLink();
        return;
    }
    m_host = host;
    m_port = port;
    m_state = LinkState::Connecting;
    emit linkStateChanged(m_state, {});
    m_link.toggle(host, port);
}

void ControlCentre::disconnectLink()
{
    if (!m_link.isActive())
        return;
    // Marks the end as asked for here, so the linkDown handler reports "ended here" rather than a
    // loss.
    m_leaving = true;
    m_link.disconnectLink();
}

void ControlCentre::onLinkUp()
{
    // The first enumeration reply after this resets the panel's presence.
    m_firstReport = true;
    m_editor.setConnected(true);
    m_factory.goOnline(&m_client);
    // Everything is read again from the cabinets.
    m_history.barrier(edit::kConnectBarrier);
    m_link.send(kEnumerateRequest);
    m_wasUp = true;
    m_leaving = false;
    m_upAt = m_options.linkClock();
    m_heard = false;
    m_state = LinkState::Up;
    // Status polls start only when no hold is in place; resumePolling starts them once the last
    // hold goes.
    if (!pollingHeld())
        m_statusTimer.start();
    emit linkStateChanged(m_state, {});
    noteAlarmsWatched();
    // Logged once the windows show the link up: the log's file trouble, if any, has the
    // last word on the status line.
    m_watcher.linkUp(address());
}

bool ControlCentre::refusedAtOnce() const
{
    // A link that was up, not being left, has heard nothing and ended within kRefusedLinkMs of
    // coming up was closed at once by the other end.
    return m_wasUp && !m_leaving && !m_heard && m_options.linkClock() - m_upAt < kRefusedLinkMs;
}

void ControlCentre::onLinkEnded(const QString &reason, bool error)
{
    // Taken before m_wasUp and m_leaving are reset below.
    m_lastEndWasLoss = m_wasUp && !m_leaving;
    const bool lost = error || m_lastEndWasLoss;
    m_watcher.linkDown(address(), reason, lost);
    m_checkmute.stop();
    m_statusTimer.stop();
    m_editor.setConnected(false);
    m_factory.goOffline();
    m_acceptOnline = false;
    m_absent.clear(); // the next connection reports its own absentees
    if (!error)
        m_onlineCheck.restart();
    for (int n = 1; n <= 4; ++n)
        m_panel.line(n).reporting = false;
    // Ended here: a line's mute stays usable while it holds cabinets.
    if (m_leaving)
        m_panel.keepLineMutesOfLaidOutLines();
    // An error gives Failed, an unasked end of a live link gives Lost, and anything else gives
    // Offline.
    m_state = error ? LinkState::Failed : lost ? LinkState::Lost : LinkState::Offline;
    m_wasUp = false;
    m_leaving = false;
    emit linkStateChanged(m_state, reason);
    noteAlarmsWatched();
}

// --- converToData ---------------------------------------------------------------------------

void ControlCentre::receiveFrame(ByteView frame)
{
    // Any frame counts as heard, so a link that answered is never taken as refused at once.
    m_heard = true;
    const int command = frameCommand(frame);
    const int line = frameLine(frame), device = frameDevice(frame);
    if (statusTextIndex(command) >= 0)
        m_lastCommand = statusTextIndex(command);
    // The factory path sees every frame, even those for places the panel lacks.
    m_factoryPath.receive(frame); // the factory editor's frames, at the link's dispatch
    // Lines above 4 and devices above 12 stop here, before any panel lookup.
    if (line > 4 || device > 12)
        return; // no such place on the panel
    // The replies the panel shows, each decoded here once.
    struct Taker
    {
        ControlCentre &centre;
        void enumerated(const CabinetReport &r) { centre.takeEnumeration(r); }
        void statusReported(const StatusReply &r) { centre.takeStatus(r); }
        void answered(int l, int d) { centre.takeOnlineReply(l, d); }
    } taker {*this};
    // takeReply calls whichever Taker member fits the frame. A frame it took is done; the others
    // may be snapshot echoes.
    if (takeReply(frame, taker))
        return;
    if (command == CmdSnapshot || command == CmdFactorySnapshot)
        takeSnapshotEcho(command, line, device);
}

void ControlCentre::takeEnumeration(const CabinetReport &reply)
{
    m_watcher.enumerated(reply);
    CabinetReport r = reply;
    const int n = r.line, d = r.id;
    m_lastDevice[std::size_t(n)] = d;
    // The group shown goes through m_heldGroups, which assignGroup gave the operator's choice.
    r.group = m_heldGroups.shown(n, d, r.group);
    // Only the first reply after link-up resets presence, and the exchange clears the flag so
    // later replies add to it.
    if (std::exchange(m_firstReport, false)) {
        m_panel.resetPresence();
        emit presenceReset();
    }
    m_panel.applyEnumeration(r);
    m_panel.line(n).reporting = true;
    m_editor.processors.faceMute.setMute(n, d, r.mute);
    m_editor.lastCommand = statusTextIndex(CmdEnumerate);
    if (!m_checkmute.isActive()) // a later reply does not put the check off
        m_checkmute.start();
    emit cabinetChanged(n, d, CabinetReported | CabinetMute | CabinetGroup | CabinetName);
    emit lineChanged(n);
    // Any enumeration reply starts the online polling, unless it is held.
    enablePolling(true);
}

void ControlCentre::takeStatus(const StatusReply &reply)
{
    m_watcher.statusReported(reply);
    StatusReply r = reply;
    m_lastDevice[std::size_t(r.line)] = r.deviceId;
    r.group = m_heldGroups.shown(r.line, r.deviceId, r.group);
    m_panel.applyStatus(r);
    m_panel.line(r.line).reporting = true;
    // Each status reply takes one off the unanswered polls, never going below zero.
    m_editor.unansweredPolls = std::max(0, m_editor.unansweredPolls - 1);
    emit cabinetChanged(r.line, r.deviceId, CabinetStatus | CabinetGroup | CabinetPresence);
    emit lineChanged(r.line);
}

void ControlCentre::takeOnlineReply(int line, int device)
{
    m_watcher.answered(line, device);
    // Replies count only after askOnline or judgeOnline has opened the check, and never after the
    // link ended.
    if (!m_acceptOnline)
        return;
    PanelDevice &rec = m_panel.device(line, device);
    rec.online = true;
    ++m_panel.line(line).onlineReplies;
    qCDebug(lcTrace).noquote().nospace() << "receive lineNum : " << line << "   machindex is : "
                                         << " " << device;
    // The online-check reply carries no group: ask a cabinet we lost track of for its status.
    if (rec.missed && !pollingHeld()) {
        GetAddrParam poll;
        poll.setTarget(CabinetAddress::lineByteOf(line), device);
        m_editor.sendFrame(poll);
    }
}

void ControlCentre::takeSnapshotEcho(int command, int line, int device)
{
    // The echo of the editor's own push goes no further; other snapshot echoes may confirm a copy
    // and reach the windows.
    if (command == CmdSnapshot && m_editor.takeOwnPushEcho(line, device))
        return;
    m_copy.confirmation(command, line, device);
    emit snapshotEchoed(command, line, device);
}

void ControlCentre::enablePolling(bool on)
{
    // The cadence restarts on every call, held or not. Turning polling on while it is held leaves
    // the timer stopped.
    m_onlineCheck.restart();
    if (on && pollingHeld())
        return;
    if (!on)
        m_onlineTimer.stop();
    else if (!m_onlineTimer.isActive())
        m_onlineTimer.start();
}

void ControlCentre::pausePolling()
{
    enablePolling(false);
    m_statusTimer.stop();
}

void ControlCentre::resumePolling()
{
    if (pollingHeld())
        return;
    enablePolling(true);
    if (m_editor.connected())
        m_statusTimer.start();
}

void ControlCentre::holdPolling(bool held)
{
    // Holds nest: each hold adds one, each release takes one off (never below zero). resumePolling
    // does nothing while pollingHeld still says held.
    m_pollHolds = held ? m_pollHolds + 1 : std::max(0, m_pollHolds - 1);
    if (held)
        pausePolling();
    else
        resumePolling();
}

void ControlCentre::askWhoAnswers()
{
    // The file gives the layout; which cabinets answer, their lamps and the line mutes come
    // from the replies.
    m_link.send(kEnumerateRequest);
    // With polling on, the online check ticks at once instead of waiting for its timer.
    if (pollingEnabled())
        onlineTick();
}

void ControlCentre::onlineTick()
{
    // The cadence chooses per tick: Ask sends the online request, the judging step marks who did
    // not answer, and Idle does nothing.
    const OnlineCheckCadence::Step step = m_onlineCheck.tick(m_editor.connected());
    if (step == OnlineCheckCadence::Step::Idle)
        return;
    qCDebug(lcTrace) << "begin send onLine check now in sonFormx below...";
    if (step == OnlineCheckCadence::Step::Ask) {
        askOnline();
        return;
    }
    qCDebug(lcTrace) << "begin process in sonFormx below...";
    judgeOnline();
}

void ControlCentre::askOnline()
{
    // The online flags are cleared first, so only replies to this request set them again.
    m_panel.clearOnline();
    // Replies to this very request count, so that a cabinet that answers is never judged
    // absent at the first evaluation.
    m_acceptOnline = true;
    m_link.send(kOnlineCheckRequest);
    m_watcher.onlineCheckAsked();
}

void ControlCentre::judgeOnline()
{
    std::vector<std::pair<int, int>> absent = m_panel.judgeAbsent();
    // Replies are still taken after judging.
    m_acceptOnline = true;
    for (const auto &[line, slot] : absent)
        emit cabinetChanged(line, slot, CabinetPresence | CabinetGroup);
    // A line's Mute follows what this check found: unusable while none of its cabinets answers.
    checkLineMutes();
    reportAbsent(std::move(absent));
    m_watcher.onlineCheckJudged();
}

void ControlCentre::reportAbsent(std::vector<std::pair<int, int>> absent)
{
    // Raised when a cabinet is absent that was not at the check before: the first check after
    // connecting, or one that dropped out since. The same absentees again say nothing new.
    const bool news = std::any_of(absent.begin(), absent.end(), [this](const auto &cabinet) {
        return std::find(m_absent.begin(), m_absent.end(), cabinet) == m_absent.end();
    });
    // The list is kept even without news, so a cabinet that comes back and drops out again is news
    // once more.
    m_absent = std::move(absent);
    if (!news)
        return;
    QStringList where;
    for (const auto &[line, device] : m_absent)
        where << QStringLiteral("%1/%2").arg(line).arg(device);
    emit alarmRaised(QStringLiteral("Not answering (line/cabinet): ") + where.join(", "));
}

void ControlCentre::checkLineMutes()
{
    m_panel.judgeLineMutes();
    for (int n = 1; n <= 4; ++n)
        emit lineChanged(n);
}

void ControlCentre::statusTick()
{
    if (!m_editor.connected())
        return;
    m_editor.SendTimedPoll();
    noteAlarmsWatched();
}

void ControlCentre::setWatchEveryCabinet(bool on)
{
    m_watchEvery = on;
    noteAlarmsWatched();
}

bool ControlCentre::alarmsWatched() const
{
    // Offline counts as watched. Connected, the alarms are watched either when every cabinet is
    // polled in turn or when the editor polls a target.
    return !m_editor.connected() || m_watchEvery || m_editor.pollDeviceId != EditorModel::kNoTarget;
}

void ControlCentre::noteAlarmsWatched()
{
    // The signal fires only when the answer changes.
    if (const bool watched = alarmsWatched(); watched != m_alarmsWatched)
        emit alarmsWatchedChanged(m_alarmsWatched = watched);
}

std::pair<int, int> ControlCentre::pollTurn(int lineAddress, int device)
{
    // Without watch-every, the editor's own target is polled each time. With it, m_pollTurns picks
    // the next turn among the cabinets now online.
    if (!m_watchEvery)
        return {lineAddress, device};
    std::vector<events::PollTurns::Cabinet> online;
    for (int n = 1; n <= 4; ++n)
        for (int d = 0; d < PanelModel::kMaxDevices; ++d)
            if (m_panel.device(n, d).online)
                online.emplace_back(CabinetAddress::lineByteOf(n), d);
    return m_pollTurns.next(online, {lineAddress, device});
}

// --- the operator's actions -----------------------------------------------------------------

void ControlCentre::markEdited()
{
    const bool was = m_panel.edited();
    m_panel.markEdited();
    // unsavedChanged fires only on the first edit since the last save, while edited fires on every
    // edit.
    if (!was)
        emit unsavedChanged();
    emit edited();
}

void ControlCentre::markSaved()
{
    m_panel.markSaved();
    emit unsavedChanged();
}

bool ControlCentre::layOutLine(int line, int count)
{
    // Lines can be laid out only offline and only when present. The count is clamped to 0 to
    // kMaxDevices, and the line mute is usable once a cabinet is laid out.
    if (connected() || line < 1 || line > 4 || !m_panel.line(line).present)
        return false;
    PanelLine &l = m_panel.line(line);
    l.count = std::clamp(count, 0, PanelModel::kMaxDevices);
    l.muteUsable = l.count > 0;
    markEdited();
    emit lineChanged(line);
    return true;
}

void ControlCentre::layOutAsReported()
{
    for (int n = 1; n <= 4; ++n) {
        PanelLine &l = m_panel.line(n);
        // A line grows to hold its highest reported cabinet: lastReported 5 with count 3 or 5
        // gives count 6, while count 6 or more is left alone.
        if (!l.present || !l.reporting || l.count > l.lastReported)
            continue;
        l.count = std::min(l.lastReported + 1, int(PanelModel::kMaxDevices));
        markEdited();
        emit lineChanged(n);
    }
}

void ControlCentre::rename(int line, int slot, const QString &name)
{
    if (!m_panel.laidOut(line, slot))
        return;
    // The name before the change, trimmed, is what undo sends back.
    const QString before = QString::fromStdString(m_panel.device(line, slot).name).trimmed();
    renameCabinet(line, slot, name);
    m_history.record(new edit::PanelStep(
        QStringLiteral("Line %1 cabinet %2: name \"%3\"").arg(line).arg(slot).arg(name),
        [this, line, slot, before, name](
            bool again) { renameCabinet(line, slot, again ? name : before); }));
}

void ControlCentre::renameCabinet(int n, int d, const QString &name)
{
    DeviceParameter command;
    // The frame carries at most the first 16 characters, while the panel keeps the full name.
    command.setName(name.left(16).toStdString());
    command.setLineAddress(CabinetAddress::lineByteOf(n));
    command.setDeviceId(d);
    command.setGroup(m_panel.device(n, d).group);
    m_editor.sendFrame(command);
    m_panel.device(n, d).name = name.toStdString();
    markEdited();
    m_watcher.operatorRenamed(n, d, name);
    emit cabinetChanged(n, d, CabinetName);
}

void ControlCentre::toggleCabinetMute(int n, int f)
{
    if (!m_panel.laidOut(n, f))
        return;
    // audioOn flips between 0 and 1, and undo applies 1 - v.
    const int v = 1 - m_panel.device(n, f).audioOn;
    setCabinetMute(n, f, v);
    m_history.record(new edit::PanelStep(
        QStringLiteral("Line %1 cabinet %2: %3").arg(n).arg(f).arg(v ? "unmute" : "mute"),
        [this, n, f, v](bool again) { setCabinetMute(n, f, again ? v : 1 - v); }));
}

void ControlCentre::setCabinetMute(int n, int f, int v)
{
    // Places not laid out are ignored, so a step replayed after the layout changed does nothing
    // there.
    if (m_panel.laidOut(n, f))
        applyCabinetMute(n, f, v);
}

void ControlCentre::applyCabinetMute(int n, int f, int v)
{
    PanelDevice &rec = m_panel.device(n, f);
    rec.audioOn = v;
    markEdited();
    m_watcher.operatorMute(n, f, v == 1);
    // The group is clamped to 0 to 15 before it addresses the frame.
    const int g = std::clamp(rec.group, 0, 15);
    MIFaceMuteProce &faceMute = m_editor.processors.faceMute;
    faceMute.setMute(n, f, v);
    faceMute.setAddress(CabinetAddress::lineByteOf(n), f);
    faceMute.setGroup(g);
    if (m_editor.connected())
        faceMute.sendCabinetMute(n, f);
    emit cabinetChanged(n, f, CabinetMute);
    // The group's mute follows, told whether every cabinet of the group is now muted.
    mirrorMute(n, g, v, true);
    m_panel.refreshLineMute(n, m_editor.connected());
    emit lineChanged(n);
}

void ControlCentre::mirrorMute(int line, int group, int v, bool takeGroup)
{
    if (m_editor.takeGroupMute(line, group, v, m_panel.allMuted(line, group), takeGroup))
        emit groupSettingsChanged(line, group, {CmdCabinetMute, 0});
}

void ControlCentre::toggleLineMute(int n)
{
    if (n < 1 || n > 4)
        return;
    // Line mutes have no echo, so the button shows the state last sent: with no cabinet of the
    // line online there is nobody to send it to, and the button must not change either.
    if (m_editor.connected() && !m_panel.anyOnline(n))
        return;
    // A line with muted 1 gives v 1, audio on, so the toggle unmutes it; muted 0 gives v 0 and
    // mutes it.
    const int v = m_panel.line(n).muted == 1 ? 1 : 0;
    // Undone, every cabinet takes back its own mute: those the line mute changed.
    std::vector<std::pair<int, int>> before;
    for (int f = 0; f < m_panel.line(n).count; ++f) {
        const PanelDevice &rec = m_panel.device(n, f);
        // Only the cabinets this line mute changes are remembered: online ones while connected,
        // every laid-out one offline, and only where audioOn differs from v.
        if ((rec.online || !m_editor.connected()) && rec.audioOn != v)
            before.emplace_back(f, rec.audioOn);
    }
    setLineMute(n, v);
    m_history.record(new edit::PanelStep(
        QStringLiteral("Line %1: %2").arg(n).arg(v ? "unmute line" : "mute line"),
        [this, n, v, before](bool again) {
            if (again) {
                setLineMute(n, v);
                return;
            }
            // Undo gives each remembered cabinet its own mute back, then recomputes the line mute.
            for (auto [f, audioOn] : before)
                setCabinetMute(n, f, audioOn);
            m_panel.refreshLineMute(n, m_editor.connected());
            emit lineChanged(n);
        }));
}

void ControlCentre::setLineMute(int n, int v)
{
    m_panel.line(n).muted = v == 0 ? 1 : 0;
    markEdited();
    m_watcher.operatorLineMute(n, v == 1);
    MIFaceMuteProce &faceMute = m_editor.processors.faceMute;
    bool handled = false;
    for (int f = 0; f < m_panel.line(n).count; ++f) {
        PanelDevice &rec = m_panel.device(n, f);
        // While connected only online cabinets take the mute; offline every laid-out cabinet of
        // the line does.
        if (!rec.online && m_editor.connected())
            continue;
        const int g = std::clamp(rec.group, 0, 15);
        rec.audioOn = v;
        faceMute.setMute(n, f, v);
        faceMute.setGroup(g);
        faceMute.setAddress(CabinetAddress::lineByteOf(n), f);
        emit cabinetChanged(n, f, CabinetMute);
        mirrorMute(n, g, v, true);
        handled = true;
    }
    emit lineChanged(n);
    // The frame object still holds the address of whatever it last muted, which may be
    // another line: without a cabinet of this line handled there is nothing to send.
    if (handled && m_editor.connected())
        faceMute.sendLineMute(v);
}

std::vector<std::pair<int, int>> ControlCentre::muteAll(int v)
{
    // Offline nothing is muted, and the empty list tells the caller so.
    if (!m_editor.connected())
        return {};
    const std::vector<std::pair<int, int>> reached = presentCabinets();
    if (reached.empty())
        return {};
    std::vector<std::tuple<int, int, int>> before;
    for (const auto &[n, f] : reached)
        before.emplace_back(n, f, m_panel.device(n, f).audioOn);
    setMutes(reached, v);
    // Undone, each cabinet takes back its own mute.
    m_history.record(
        new edit::PanelStep(v ? QStringLiteral("Unmute all") : QStringLiteral("Mute all"),
            [this, reached, before, v](bool again) {
                if (again) {
                    setMutes(reached, v);
                    return;
                }
                // Undo touches only cabinets whose mute the step changed.
                for (const auto &[n, f, audioOn] : before)
                    if (audioOn != v)
                        applyCabinetMute(n, f, audioOn);
            }));
    return reached;
}

void ControlCentre::setMutes(const std::vector<std::pair<int, int>> &cabinets, int v)
{
    markEdited();
    MIFaceMuteProce &faceMute = m_editor.processors.faceMute;
    for (int n = 1; n <= 4; ++n) {
        int last = -1;
        // The groups met on this line, so each one's mute is mirrored once.
        std::array<bool, 16> groups {};
        for (const auto &[line, f] : cabinets) {
            if (line != n)
                continue;
            PanelDevice &rec = m_panel.device(n, f);
            rec.audioOn = v;
            faceMute.setMute(n, f, v);
            groups[std::size_t(std::clamp(rec.group, 0, 15))] = true;
            emit cabinetChanged(n, f, CabinetMute);
            last = std::max(last, f);
        }
        // A line without any listed cabinet sends nothing.
        if (last < 0)
            continue;
        m_watcher.operatorLineMute(n, v == 1);
        // One line mute reaches every cabinet of the line, whatever the panel lays out; it is
        // addressed to the line's highest cabinet that answers.
        faceMute.setAddress(CabinetAddress::lineByteOf(n), last);
        faceMute.sendLineMute(v);
        for (int g = 0; g < 16; ++g)
            if (groups[std::size_t(g)])
                mirrorMute(n, g, v, false);
        m_panel.refreshLineMute(n, true);
        emit lineChanged(n);
    }
}

void ControlCentre::editGroupBlock(
    const edit::EditAddress &address, const edit::BlockId &block, const edit::BlockValue &v)
{
    ProcessorSet stored;
    // The block's value is read from the stored slot before and after the store's setBlock, so the
    // step records what the slot holds afterwards rather than the value asked for.
    applySnapshot(m_editor.snapshots.at(address.line, address.group), stored);
    const edit::BlockValue before = readBlock(stored, block);
    m_groupStore->setBlock(address, block, v);
    applySnapshot(m_editor.snapshots.at(address.line, address.group), stored);
    m_history.recordBlock(*m_groupStore, address, block, before, readBlock(stored, block));
}

void ControlCentre::editFactoryBlock(
    const edit::EditAddress &address, const edit::BlockId &block, const edit::BlockValue &v)
{
    factory::FactoryProcessorSet stored;
    const factory::FPresetParameter &slot = m_factory.snapshots.at(address.line, address.group);
    factory::applyFactorySnapshot(slot, stored);
    const edit::BlockValue before = factory::readFactoryBlock(stored, block);
    m_factoryStore->setBlock(address, block, v);
    factory::applyFactorySnapshot(slot, stored);
    m_history.recordBlock(
        *m_factoryStore, address, block, before, factory::readFactoryBlock(stored, block));
}

// --- the firmware of many cabinets ---------------------------------------------------------

bool ControlCentre::startFirmwareBatch()
{
    // The batch is refused offline, and while one already runs or enumerates.
    if (!connected() || m_batch.running() || m_batch.enumerating())
        return false;
    m_batch.start();
    holdPollingForBatch();
    return true;
}

void ControlCentre::holdPollingForBatch()
{
    const bool busy = m_batch.running() || m_batch.enumerating();
    // A hold is taken or released only when the busy state changes, so holds stay balanced however
    // many rows change.
    if (busy != m_batchHolds)
        holdPolling(m_batchHolds = busy);
}

void ControlCentre::logBatchRow(int row)
{
    using show::BatchRow;
    holdPollingForBatch();
    const auto &rows = m_batch.rows();
    // When rows were added or removed, the states are taken afresh and nothing is logged for this
    // change.
    if (m_batchStates.size() != rows.size()) {
        m_batchStates.clear();
        for (const BatchRow &r : rows)
            m_batchStates.push_back(r.state);
        return;
    }
    const BatchRow &r = rows[std::size_t(row)];
    // A row whose state did not change logs nothing.
    if (std::exchange(m_batchStates[std::size_t(row)], r.state) == r.state)
        return;
    const QString what
        = r.target.centre() ? QStringLiteral("control centre") : QStringLiteral("cabinet");
    if (r.state == BatchRow::State::Updating)
        m_watcher.note(events::Kind::Firmware, events::Severity::Info,
            what + " firmware update started", r.target.line, r.target.id);
    else if (r.state == BatchRow::State::Done && r.result != BatchRow::Result::None)
        m_watcher.note(events::Kind::Firmware,
            r.failed() ? events::Severity::Alarm : events::Severity::Info,
            what + " firmware update: " + r.resultText, r.target.line, r.target.id);
}

// --- copy and paste -------------------------------------------------------------------------

factory::FPresetParameter &ControlCentre::factorySlot(int line, int slot)
{
    return m_factory.snapshots.atIndex(show::factorySlotOf(line, slot));
}

bool ControlCentre::copyGroupSettings(int n, int d)
{
    if (!m_panel.laidOut(n, d))
        return false;
    const int g = m_panel.device(n, d).group;
    // A cabinet without a group has no group settings to copy.
    if (g <= 0)
        return false;
    // Connected, the source is asked for its settings by a recall; offline, the editor takes the
    // stored group snapshot.
    if (m_editor.connected()) {
        m_editor.deviceId = d;
        m_editor.line = n;
        m_editor.group = g;
        RecallParameter recall;
        recall.setLineAddress(CabinetAddress::lineByteOf(n));
        recall.setDeviceId(d);
        recall.setGroup(g);
        m_editor.sendFrame(recall);
    } else {
        m_editor.applyGroupSnapshot(n, g);
    }
    m_copy.start(CopySession::Mode::Group, {n, d, g});
    return true;
}

bool ControlCentre::copyFactorySettings(int n, int d)
{
    if (!m_panel.laidOut(n, d))
        return false;
    const int g = m_panel.device(n, d).group;
    if (m_factory.online()) {
        m_factory.bindAddress(n, d, g);
        m_factory.requestRecall();
    } else {
        m_factory.applySnapshot(factorySlot(n, d));
        emit factorySettingsChanged(n, d);
    }
    m_copy.start(CopySession::Mode::Factory, {n, d, g});
    return true;
}

bool ControlCentre::paste(int n, int d)
{
    if (!m_panel.laidOut(n, d))
        return false;
    const int g = m_panel.device(n, d).group;
    switch (m_copy.mode()) {
    case CopySession::Mode::Group:
        return pasteGroup(n, d, g);
    case CopySession::Mode::Factory:
        return pasteFactory(n, d, g);
    default:
        return false;
    }
}

bool ControlCentre::pasteGroup(int n, int d, int g)
{
    if (g <= 0)
        return false;
    // One paste per mode: a later click (the second half of a double click) opens, not pastes.
    m_copy.end();
    PresetParameter &snap = m_editor.snapshots.at(n, g);
    // The editor's processors, which hold the copied settings, are written into the target group's
    // slot.
    fillSnapshot(snap, m_editor.processors);
    const bool online = m_editor.connected();
    // pasteTarget picks which cabinet of the group the frame is addressed to.
    const int target = m_panel.pasteTarget(n, g, d);
    if (online) {
        snap.setLineAddress(CabinetAddress::lineByteOf(n));
        snap.setDeviceId(target);
        snap.setGroupByte(g);
        m_editor.sendFrame(snap);
    }
    // The paste is not recorded as a step; a paste barrier goes into the history instead.
    m_history.barrier(edit::kPasteBarrier);
    m_copy.pasted(CopySession::Mode::Group, online, n, target);
    emit edited(); // the show keeps the group settings; the panel file does not
    return true;
}

bool ControlCentre::pasteFactory(int n, int d, int g)
{
    // Online a paste overwrites every factory setting of the target: it goes only with
    // settings read from the source cabinet (or loaded from a file), never with defaults.
    if (!m_factoryPath.wholeSnapshotRefusal().isEmpty())
        return false;
    const bool online = m_factory.online();
    m_copy.end();
    // The target's own slot takes the copy, online as offline, so no other cabinet's stored
    // factory settings are overwritten.
    factory::FPresetParameter &snap = factorySlot(n, d);
    // The factory editor's current settings are captured into the target's slot, which is then
    // addressed to the target cabinet when online.
    m_factory.captureInto(snap);
    if (online) {
        snap.setLineAddress(CabinetAddress::lineByteOf(n));
        snap.setDeviceId(d);
        snap.setByte(144, g);
        snap.seal();
        m_factory.sendFrame(snap);
    }
    m_history.barrier(edit::kPasteBarrier);
    m_copy.pasted(CopySession::Mode::Factory, online, n, d);
    emit edited();
    return true;
}

void ControlCentre::assignGroup(int n, int d, int g)
{
    if (!m_panel.laidOut(n, d))
        return;
    // The group's settings go to its highest cabinet, and "no group" cannot be sent back.
    m_history.barrier(edit::kGroupBarrier);
    // Out-of-range groups are clamped: 20 becomes 15, and -1 becomes 0.
    g = std::clamp(g, 0, 15);
    markEdited();
    m_currentLine = n;
    m_currentSlot = d;
    // A cabinet leaving its group keeps what the group gave it.
    if (const int left = m_panel.device(n, d).group; g == 0 && left != 0)
        m_own.keep(n, d, m_editor.snapshots.at(n, left));
    m_panel.device(n, d).group = g;
    m_watcher.operatorGroup(n, d, g);
    emit cabinetChanged(n, d, CabinetGroup);
    if (g == 0)
        return;
    m_editor.group = g;
    m_editor.applyGroupSnapshot(n, g);
    // Set while the group goes out, so that syncEditorAddress writes the new group onto the panel;
    // cleared again at the end.
    m_editor.groupChanged = true;
    if (m_editor.connected()) {
        m_editor.pushPending = true;
        GroupProcessor &gp = m_editor.processors.group;
        gp.setAddress(CabinetAddress::lineByteOf(n), d);
        gp.setGroupNumber(g);
        gp.send();
        m_heldGroups.hold(n, d, g);
        syncEditorAddress();
        m_editor.pollLineAddress = CabinetAddress::lineByteOf(n);
        m_editor.pollDeviceId = d;
    } else {
        m_editor.processors.group.setGroupNumber(g);
    }
    emit groupSettingsChanged(n, g, {CmdGroup, g});
    m_editor.groupChanged = false;
}

const PresetParameter *ControlCentre::cabinetSettings(int line, int slot) const
{
    if (!PanelModel::valid(line, slot))
        return nullptr;
    const int g = m_panel.device(line, slot).group;
    // Grouped cabinets share their group's slot. An ungrouped one gives its own kept settings, or
    // nullptr when none were kept.
    return g > 0 ? &m_editor.snapshots.at(line, g) : m_own.find(line, slot);
}

void ControlCentre::keepCabinetSettings(int line, int slot, const PresetParameter &settings)
{
    m_own.keep(line, slot, settings);
    emit cabinetSettingsKept(line, slot);
}

void ControlCentre::takeVerifiedGroupSettings(int line, int group, const PresetParameter &settings)
{
    // The line is checked with slot 0, and only groups 1 to 15 are taken.
    if (!PanelModel::valid(line, 0) || group < 1 || group > 15)
        return;
    m_editor.snapshots.at(line, group) = settings;
    if (line == m_editor.line && group == m_editor.group)
        m_editor.applyGroupSnapshot(line, group);
    emit groupSettingsChanged(line, group, {CmdRecall, 0});
}

void ControlCentre::setCurrentCabinet(int line, int slot)
{
    m_currentLine = line;
    m_currentSlot = slot;
}

void ControlCentre::syncEditorAddress()
{
    // Works on the current cabinet, as set by setCurrentCabinet, assignGroup or openEditor.
    const int n = m_currentLine, d = m_currentSlot, a = CabinetAddress::lineByteOf(n);
    const int g = m_editor.group;
    if (m_editor.groupMuteSync) {
        // A loaded settings file set the group's mute: every cabinet of the group takes it.
        for (int s = 0; s < PanelModel::kSlots; ++s) {
            PanelDevice &rec = m_panel.device(n, s);
            if (rec.group != g || !m_panel.laidOut(n, s))
                continue;
            rec.audioOn = m_editor.cabinetMute;
            m_editor.processors.faceMute.setMute(n, s, rec.audioOn);
            emit cabinetChanged(n, s, CabinetMute);
        }
    } else {
        if (m_editor.groupChanged) {
            m_panel.device(n, d).group = g;
            emit cabinetChanged(n, d, CabinetGroup);
        }
        // The frame goes to the cabinet that groupTarget picks for the group, while d stays the
        // one shown.
        const int target = m_panel.groupTarget(n, g, d);
        m_editor.SendData(a, target, g, d);
        emit editorAddressed(n, target, g);
    }
    m_editor.shownDevice = d;
    m_editor.groupChanged = false;
    m_editor.groupMuteSync = false;
}

// --- panel files ----------------------------------------------------------------------------

Load_AllParameter ControlCentre::panelImage() const
{
    Load_AllParameter image;
    m_panel.fill(image);
    for (int s = 0; s < 5; ++s) {
        image.setHomeSlot(s, m_home.homeSlots[std::size_t(s)]);
        image.setHomeName(s, m_home.names[std::size_t(s)]);
    }
    return image;
}

bool ControlCentre::savePanelFile(const QString &file, QString *why)
{
    bool ok = false;
    QString reason;
    // The file is written inside withPollingStopped. A negative result from writePanelFile counts
    // as failure, and its reason goes to the log and to `why`.
    withPollingStopped([&] { ok = writePanelFile(file, panelImage(), &reason) >= 0; });
    if (!ok) {
        m_watcher.note(events::Kind::File, events::Severity::Alarm,
            QStringLiteral("panel file not saved: %1 (%2)").arg(file, reason));
        if (why)
            *why = reason;
        return false;
    }
    // A saved file is kept under its name with the panel file extension, while a loaded one keeps
    // its name as given.
    m_panelFile = withExtension(file, kPanelFileExtension);
    markSaved();
    m_watcher.note(events::Kind::File, events::Severity::Info, "panel file saved: " + m_panelFile);
    return true;
}

bool ControlCentre::loadPanelFile(const QString &file)
{
    Load_AllParameter image;
    bool ok = false;
    withPollingStopped([&] { ok = readPanelFile(file, image) >= 0; });
    if (!ok) {
        m_watcher.note(
            events::Kind::File, events::Severity::Alarm, "panel file not loaded: " + file);
        return false;
    }
    openLayout(image);
    m_panelFile = file;
    markSaved();
    m_watcher.note(events::Kind::File, events::Severity::Info, "panel file loaded: " + file);
    return true;
}

void ControlCentre::openLayout(
    const Load_AllParameter &image, const std::vector<protocol::CabinetTexts> &texts)
{
    withPollingStopped([&] {
        // The panel, its texts, the home slots and the editor's mutes are all replaced inside one
        // withPollingStopped call.
        m_panel.takeApart(image);
        m_panel.setTexts(texts);
        for (int s = 0; s < 5; ++s) {
            m_home.homeSlots[std::size_t(s)] = image.homeSlot(s);
            m_home.names[std::size_t(s)] = image.homeName(s);
        }
        for (int n = 1; n <= 4; ++n)
            for (int j = 0; j < PanelModel::kSlots; ++j)
                m_editor.processors.faceMute.setMute(n, j, m_panel.device(n, j).audioOn);
        emit layoutChanged();
    });
    // Connected, the cabinets are asked again at once, because the file gives only the layout.
    if (m_editor.connected())
        askWhoAnswers();
}

// --- the prediction's responses at seats ----------------------------------------------------

void ControlCentre::setPredictedSeats(std::vector<tuning::Response> seats)
{
    m_predictedSeats = std::move(seats);
    emit predictedSeatsChanged();
}

// --- the device editor ----------------------------------------------------------------------

bool ControlCentre::openEditor(int n, int d)
{
    if (!PanelModel::valid(n, d))
        return false;
    setCurrentCabinet(n, d);
    PanelDevice &rec = m_panel.device(n, d);
    // A cabinet with a bad ROM or without a group does not open, though it still becomes the
    // current cabinet.
    if (rec.badRom || rec.group <= 0)
        return false;
    const int g = std::clamp(rec.group, 0, 15);
    rec.group = g;
    m_editor.open(n, d, g, m_panel.allMuted(n, g));
    // The editor is addressed and then polled. Offline, it shows the stored group snapshot
    // instead.
    syncEditorAddress();
    m_editor.SendPoll();
    if (!m_editor.connected())
        m_editor.applyGroupSnapshot(n, g);
    return true;
}

} // namespace centre
