/*
 * Carries out checked remote commands on one control centre and tells clients what the centre
 * does. take answers state at once, starts show sends, and parks mutes and group edits in
 * m_waiting under a key per target; the pacer then calls send, which runs mute or editGroup and
 * answers every asker, all but the latest as superseded. Group edits then wait in m_checks for
 * their echo frame (receiveFrame), after which checkNext recalls one cabinet at a time to verify
 * the setting, while tick times out missing echoes. Signals of the centre mark the cached state
 * snapshot stale and publish cabinet, line, group, link and event changes over JSON and OSC.
 */
#include "remote_control.h"
#include "protocol/cabinet_address.h"

#include "centre/control_centre.h"
#include "centre/show_send.h"
#include "editor/editor_model.h"
#include "events/event.h"
#include "pacing/pacer.h"
#include "protocol/commands.h"
#include "protocol/snapshot.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <set>

namespace remote {

using namespace protocol;
using centre::MuteConfirmation;

namespace {

// Keys of the pacer: one per cabinet mute, line mute and block of a group.
int cabinetMuteKey(int line, int id)
{
    // Each kind of key has its own base (0x10000, 0x20000, 0x30000), so a cabinet mute, a line
    // mute and a block edit of one line wait in separate entries.
    return 0x10000 + CabinetAddress::lineByteOf(line) + id;
}
int lineMuteKey(int line)
{
    return 0x20000 + line;
}
int blockKey(int line, int group, const edit::BlockId &b)
{
    return 0x30000 + line * 0x1000 + group * 0x100 + b.kind * 0x10 + b.index;
}

// The command of the frame a block travels in.
int commandOf(const edit::BlockId &b)
{
    // Any block that is neither gain nor delay is taken to travel in an EQ frame.
    switch (b.kind) {
    case BlockGain:
        return CmdGain;
    case BlockDelay:
        return CmdDelay;
    default:
        return CmdEQ;
    }
}

// The block a group command sets, and its value changed as the command asks.
std::pair<edit::BlockId, edit::BlockValue> blockOf(
    const Action &a, edit::BlockValue current, int *line, int *group)
{
    // Writes the command's line and group through the pointers. Gain and delay set the first
    // value; an EQ band overwrites only the fields the client named and keeps the rest of current.
    if (const auto *g = std::get_if<GroupGain>(&a)) {
        *line = g->line;
        *group = g->group;
        current[0] = g->gainStep;
        return {{BlockGain, 0, 0}, current};
    }
    if (const auto *d = std::get_if<GroupDelay>(&a)) {
        *line = d->line;
        *group = d->group;
        current[0] = d->delaySteps;
        return {{BlockDelay, 0, 0}, current};
    }
    // std::get throws for any action other than the three group commands, so the action must be
    // one of them.
    const auto &e = std::get<GroupEqBand>(a);
    *line = e.line;
    *group = e.group;
    current[0] = e.type.value_or(current[0]);
    current[1] = e.frequency.value_or(current[1]);
    current[2] = e.gainIndex.value_or(current[2]);
    current[3] = e.qIndex.value_or(current[3]);
    // bypass is written only when named, as 0 or 1.
    current[4] = e.bypass ? int(*e.bypass) : current[4];
    return {{BlockEqBand, 0, e.band}, current};
}

// The block's value in a group's stored settings or in a recall's answer.
edit::BlockValue blockIn(const PresetParameter &settings, const edit::BlockId &block)
{
    // Applies the whole snapshot to a fresh processor set and reads the one block back.
    ProcessorSet p;
    applySnapshot(settings, p);
    return readBlock(p, block);
}

QLatin1String lampName(Lamp lamp)
{
    static const char *const names[] = {"silver", "lime", "yellow", "red"};
    return QLatin1String(names[std::size_t(lamp)]);
}

// The fold key of a client's event in the log: successes of one key fold into one event, a
// failure stands alone (0).
int foldKey(int key, const QString &outcome)
{
    static const QStringList folded {QStringLiteral("sent"), QStringLiteral("unchanged"),
        QStringLiteral("confirmed"), QStringLiteral("verified")};
    // Only the four success outcomes fold: key 0x20001 with "confirmed" (index 2) gives 0x80006,
    // and any other outcome gives 0, which note never folds.
    const qsizetype at = folded.indexOf(outcome);
    return at < 0 ? 0 : key * 4 + int(at);
}

// Runs of edits and events end after the merge time; past a few hundred, those that ended
// are forgotten.
template<class Runs> void forgetEnded(Runs &runs, std::int64_t now, int mergeMs)
{
    // Pruning starts only at 256 runs, and then drops every run whose last use is older than
    // mergeMs.
    if (runs.size() < 256)
        return;
    std::erase_if(runs, [&](const auto &r) { return now - r.second.at > mergeMs; });
}

// A show of the folder by its name ("Main hall" or "Main hall.LShow"), or why there is none.
std::optional<QString> showFile(const QString &folder, const QString &name, QString *why)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        *why = QStringLiteral("no show folder is set on the Remote control page");
        return std::nullopt;
    }
    const QString extension = QLatin1String(show::kShowExtension);
    // The extension is added unless the name already ends in it, compared without case.
    const QString file = name.endsWith(extension, Qt::CaseInsensitive) ? name : name + extension;
    const QFileInfo info(QDir(folder).filePath(file));
    // A link to somewhere outside the folder is no show of the folder.
    const QString inside = QDir(folder).canonicalPath() + QLatin1Char('/');
    // canonicalFilePath resolves links, and the trailing '/' keeps out a sibling folder whose name
    // merely begins with the folder's name.
    if (!info.isFile() || !info.canonicalFilePath().startsWith(inside)) {
        *why = QStringLiteral("the show folder holds no show %1").arg(file);
        return std::nullopt;
    }
    return info.canonicalFilePath();
}

// A cabinet's outcome in an answer.
QJsonObject outcomeJson(const show::SendOutcome &o)
{
    QJsonArray fields;
    for (const show::Difference &d : o.differences)
        fields.append(d.label.isEmpty() ? d.field : d.label);
    QJsonObject cabinet {{QStringLiteral("line"), lineLetter(o.line)},
        {QStringLiteral("cabinet"), o.id}, {QStringLiteral("outcome"), show::statusText(o.status)}};
    if (!fields.isEmpty())
        cabinet.insert(QStringLiteral("fields"), fields);
    if (!o.reason.isEmpty())
        cabinet.insert(QStringLiteral("reason"), o.reason);
    return cabinet;
}

// A show send's answer: `differs` when a cabinet holds other settings than the show or could
// not be sent them, `no answer` when one did not answer, else `verified`.
QString sendOutcome(const centre::ShowSendReport &report)
{
    const auto any = [&](std::initializer_list<show::SendOutcome::Status> states) {
        return std::any_of(report.outcomes.begin(), report.outcomes.end(), [&](const auto &o) {
            return std::find(states.begin(), states.end(), o.status) != states.end();
        });
    };
    // Checked in order of weight: one differing or unsent cabinet outweighs any that stayed
    // silent.
    if (report.outcomes.empty())
        return QStringLiteral("no answer");
    if (any({show::SendOutcome::Differs, show::SendOutcome::NotSent}))
        return QStringLiteral("differs");
    if (any({show::SendOutcome::NoAnswer, show::SendOutcome::NotVerified}))
        return QStringLiteral("no answer");
    return QStringLiteral("verified");
}

QString mutedText(bool muted)
{
    return muted ? QStringLiteral("mute") : QStringLiteral("unmute");
}

// While alive, the centre's undo history names the peer in every step it records (and merges
// its block edits by `gesture`).
class StepSource
{
public:
    // Tags the history for this object's lifetime; gesture 0 is passed when none is given.
    StepSource(edit::EditHistory &history, const QString &who, quint64 gesture = 0)
        : m_history(history)
    {
        m_history.setSource(who, gesture);
    }
    // Clearing the source on destruction keeps later steps, such as the laptop's own, from being
    // credited to the peer.
    ~StepSource() { m_history.setSource({}); }

private:
    edit::EditHistory &m_history;
};

} // namespace

RemoteControl::RemoteControl(
    centre::ControlCentre &centre, RemoteServer &server, protocol::Clock clock, QObject *parent)
    : QObject(parent)
    , m_centre(centre)
    , m_server(server)
    , m_clock(std::move(clock))
    , m_mutes(std::make_unique<MuteConfirmation>(centre, m_clock))
    , m_pacer(std::make_unique<pacing::Pacer>(
          kPaceMs, [this](int key, const QByteArray &frame) { send(key, frame); }))
{
    // The lines as they stand are known to every client from the state snapshot.
    for (int line = 1; line <= kLines; ++line)
        m_toldLines[line] = lineTold(line);
    // Whatever the state snapshot holds: it is written again at the next request.
    const auto stale = [this] { m_stateStale = true; };
    connect(&m_centre, &centre::ControlCentre::cabinetChanged, this, stale);
    connect(&m_centre, &centre::ControlCentre::lineChanged, this, stale);
    connect(&m_centre, &centre::ControlCentre::layoutChanged, this, stale);
    connect(&m_centre, &centre::ControlCentre::presenceReset, this, stale);
    connect(&m_centre, &centre::ControlCentre::cabinetSettingsKept, this, stale);
    connect(&m_centre, &centre::ControlCentre::groupSettingsChanged, this, stale);
    connect(&m_centre, &centre::ControlCentre::linkStateChanged, this, stale);
    connect(&m_centre, &centre::ControlCentre::edited, this, stale);
    connect(&m_centre.history().stack(), &QUndoStack::indexChanged, this, stale);
    connect(&m_centre.eventLog(), &events::EventLog::recorded, this, stale);
    connect(&m_centre.eventLog(), &events::EventLog::updated, this, stale);
    // Events logged before this object existed are fed to m_alarms first, then each new one as it
    // is recorded.
    for (const events::Event &e : m_centre.eventLog().events())
        m_alarms.take(e);
    connect(&m_centre.eventLog(), &events::EventLog::recorded, this,
        [this](const events::Event &e) { m_alarms.take(e); });
    // The ticker runs only while edits wait for their check: editGroup starts it and tick stops it
    // when none are left.
    m_ticker.setInterval(MuteConfirmation::kTickMs);
    connect(&m_ticker, &QTimer::timeout, this, &RemoteControl::tick);
    connect(&m_centre.link(), &ControlCentreLink::frameReceived, this, [this](const QByteArray &f) {
        receiveFrame(ByteView(reinterpret_cast<const Byte *>(f.constData()), f.size()));
    });
    connect(
        &m_centre, &centre::ControlCentre::cabinetChanged, this, &RemoteControl::publishCabinet);
    connect(&m_centre, &centre::ControlCentre::lineChanged, this, &RemoteControl::publishLine);
    connect(&m_centre, &centre::ControlCentre::groupSettingsChanged, this,
        [this](int line, int group) { publishGroup(line, group); });
    // A step of the laptop's editor, or an undo of any step: its group is told.
    connect(&m_centre.history().stack(), &QUndoStack::indexChanged, this, [this](int index) {
        // Undone: the step at the new index; recorded or redone: the one before it (a full
        // history drops its oldest step as it records, and the index stays).
        const int changed = index < m_historyIndex ? index : index - 1;
        // The index is kept so the next change can tell an undo from a record or redo: from 5 to 4
        // the step at 4 was undone, from 4 to 5 the step at 4 was recorded or redone.
        m_historyIndex = index;
        // Only recorded steps that name a group lead to a group message; other commands of the
        // stack are skipped.
        const auto *step
            = dynamic_cast<const edit::RecordedStep *>(m_centre.history().stack().command(changed));
        // Told once the step's stored settings are refreshed, after the step returns.
        if (step && step->address().group > 0)
            QTimer::singleShot(
                0, this, [this, a = step->address()] { publishGroup(a.line, a.group); });
    });
    connect(&m_centre, &centre::ControlCentre::linkStateChanged, this,
        [this](centre::LinkState, const QString &reason) {
            // Every link change goes to TopicLink subscribers with the centre's name and, when
            // there is one, the reason.
            QJsonObject link = linkJson();
            link.insert(QStringLiteral("type"), QStringLiteral("link"));
            link.insert(QStringLiteral("centre"), m_name);
            if (!reason.isEmpty())
                link.insert(QStringLiteral("reason"), reason);
            m_server.publish(TopicLink, link, m_key);
        });
    connect(
        &m_centre.eventLog(), &events::EventLog::recorded, this, [this](const events::Event &e) {
            QJsonObject o = eventJson(e);
            o.insert(QStringLiteral("type"), QStringLiteral("event"));
            m_server.publish(TopicEvents, o, m_key);
            // Every event is published as an event; only non-Info ones go out again as an alarm,
            // without their kind.
            if (e.severity == events::Severity::Info)
                return;
            o.insert(QStringLiteral("type"), QStringLiteral("alarm"));
            o.remove(QStringLiteral("kind"));
            m_server.publish(TopicAlarms, o, m_key);
        });
}

RemoteControl::~RemoteControl()
{
    // The recall's done callback captures this, so a recall still pending is cancelled before the
    // object goes.
    if (m_recall)
        m_recall->cancel();
}

void RemoteControl::setIdentity(int key, const QString &name, const QByteArray &oscPrefix)
{
    m_key = key;
    m_name = name;
    m_oscPrefix = oscPrefix;
    // The state snapshot carries the centre's name, so a new identity makes it stale.
    m_stateStale = true;
}

QByteArray RemoteControl::oscLine(int line) const
{
    return m_oscPrefix + "/colonnade/line/" + lineLetter(line).toLatin1();
}

QJsonObject RemoteControl::eventJson(const events::Event &e) const
{
    return {{QStringLiteral("time"), events::timeText(e.time)},
        {QStringLiteral("severity"), events::severityName(e.severity)},
        {QStringLiteral("cabinet"), e.cabinetText()},
        {QStringLiteral("kind"), events::kindName(e.kind)},
        {QStringLiteral("words"), e.wordsText()}, {QStringLiteral("centre"), m_name}};
}

void RemoteControl::take(const RemoteCommand &command, const Peer &peer)
{
    const Asker asker {peer, command.id, command.oscAddress};
    // A state request is served even while the centre is not connected, as it comes before the
    // connection check.
    if (std::holds_alternative<StateRequest>(command.action)) {
        if (peer.kind == Peer::WebSocket) {
            // The cached text begins with '{'; mid(1) drops it so the id is written in front: id 7
            // gives {"id":7, followed by the rest of the snapshot.
            const QString &text = stateText();
            // The id goes first into the object as written: `{"id":N,...`.
            m_server.sendText(peer,
                command.id ? QStringLiteral("{\"id\":%1,").arg(*command.id) + text.mid(1) : text);
            return;
        }
        // An OSC sender gets the state as mute messages instead: each line's mute, then each
        // cabinet's, 1 for muted.
        for (int line = 1; line <= kLines; ++line) {
            const QByteArray prefix = oscLine(line);
            m_server.sendOsc(
                peer, prefix + "/mute", {m_centre.panel().line(line).muted == 1 ? 1 : 0});
            for (int id = 0; id < m_centre.panel().line(line).count; ++id)
                m_server.sendOsc(peer, prefix + "/cabinet/" + QByteArray::number(id) + "/mute",
                    {m_centre.panel().device(line, id).audioOn ? 0 : 1});
        }
        return;
    }
    if (!m_centre.connected()) {
        answer({asker}, QStringLiteral("refused"),
            QStringLiteral("the program is not connected to the control centre %1").arg(m_name));
        return;
    }
    // Show sends bypass the pacer and start at once.
    if (const auto *send = std::get_if<SendShow>(&command.action)) {
        sendShow(*send, asker);
        return;
    }
    int key = 0;
    if (const auto *m = std::get_if<Mute>(&command.action)) {
        key = m->cabinet ? cabinetMuteKey(m->line, *m->cabinet) : lineMuteKey(m->line);
    } else {
        int line = 1, group = 1;
        const auto [block, value] = blockOf(command.action, {}, &line, &group);
        key = blockKey(line, group, block);
    }
    // The latest request of a block goes out at the editor's pace; those it replaced hear
    // what became of it.
    Waiting &w = m_waiting[key];
    // Only the last command of a key is kept, while askers pile up in arrival order; supersede
    // later answers all but the last.
    w.command = command;
    w.askers.push_back(asker);
    // The pacer gets an empty frame; send ignores it and acts on m_waiting.
    m_pacer->request(key, {});
}

void RemoteControl::send(int key, const QByteArray &)
{
    const auto found = m_waiting.find(key);
    if (found == m_waiting.end())
        return;
    // Moved out and erased before acting, so a request arriving during the action opens a new
    // entry instead of joining one already handled.
    const Waiting w = std::move(found->second);
    m_waiting.erase(found);
    // The link may have dropped while the request waited for its turn.
    if (!m_centre.connected()) {
        answer(w.askers, QStringLiteral("refused"), QStringLiteral("the link was lost"));
        return;
    }
    // Only a Mute goes to mute; every other waiting command is treated as a group edit.
    if (const auto *m = std::get_if<Mute>(&w.command.action))
        mute(*m, w.askers);
    else
        editGroup(w.command, w.askers);
}

void RemoteControl::mute(const Mute &m, const std::vector<Asker> &askers)
{
    PanelModel &panel = m_centre.panel();
    // The wire holds audioOn, the opposite of muted: muting sends 0.
    const int audioOn = m.muted ? 0 : 1;
    std::vector<MuteConfirmation::Cabinet> cabinets;
    bool changed = false;
    QString what;
    if (m.cabinet) {
        const int id = *m.cabinet;
        what = QStringLiteral("%1 cabinet %2/%3").arg(mutedText(m.muted)).arg(m.line).arg(id);
        // A cabinet not laid out on the panel is refused before anything changes.
        if (!panel.laidOut(m.line, id)) {
            answer(askers, QStringLiteral("refused"),
                QStringLiteral("line %1 has no cabinet %2 on the panel")
                    .arg(lineLetter(m.line))
                    .arg(id));
            return;
        }
        // Toggled only when the cabinet is not already as asked; otherwise the answer is
        // "unchanged", yet the cabinet still goes to confirmation below.
        if (panel.device(m.line, id).audioOn != audioOn) {
            // The step is credited to the latest asker, and quick repeats on the same target merge
            // into one gesture.
            const StepSource source(m_centre.history(), askers.back().peer.who(),
                gestureFor(askers.back(), cabinetMuteKey(m.line, id)));
            m_centre.toggleCabinetMute(m.line, id);
            changed = true;
        }
        cabinets.push_back({m.line, id});
    } else {
        what = QStringLiteral("%1 line %2").arg(mutedText(m.muted)).arg(lineLetter(m.line));
        if ((panel.line(m.line).muted == 1) != m.muted) {
            const StepSource source(m_centre.history(), askers.back().peer.who(),
                gestureFor(askers.back(), lineMuteKey(m.line)));
            m_centre.toggleLineMute(m.line);
            // The line is read again after the toggle; if it is still not as asked the toggle did
            // not take, and the askers are refused.
            changed = (panel.line(m.line).muted == 1) == m.muted;
            if (!changed) {
                answer(askers, QStringLiteral("refused"),
                    QStringLiteral("no cabinet of line %1 answers").arg(lineLetter(m.line)));
                return;
            }
        }
        // Only cabinets that are online are awaited for confirmation.
        for (int id = 0; id < panel.line(m.line).count; ++id)
            if (panel.device(m.line, id).online)
                cabinets.push_back({m.line, id});
    }
    const QString sent = changed ? QStringLiteral("sent") : QStringLiteral("unchanged");
    const int key = m.cabinet ? cabinetMuteKey(m.line, *m.cabinet) : lineMuteKey(m.line);
    // Earlier askers hear "superseded"; only the latest hears the outcome and is named in the log.
    const std::vector<Asker> latest = supersede(askers, what);
    answer(latest, sent, what);
    note(latest.front(), m.line, m.cabinet.value_or(-1), what + QStringLiteral(": ") + sent,
        foldKey(key, sent));
    // With no cabinet online, the sent or unchanged answer is followed by "no answer" and nothing
    // is awaited.
    if (cabinets.empty()) {
        answer(latest, QStringLiteral("no answer"),
            QStringLiteral("no cabinet of line %1 answers").arg(lineLetter(m.line)));
        return;
    }
    // The callback runs when confirmation ends, with its own copies of the askers and text, and
    // answers and logs the outcome folded under the same key.
    m_mutes->sent(std::move(cabinets), audioOn,
        [this, latest, what, key, line = m.line, id = m.cabinet.value_or(-1)](
            const MuteConfirmation::Outcome &o) {
            answer(latest, o.outcome, o.detail);
            note(latest.front(), line, id, what + QStringLiteral(": ") + o.outcome,
                foldKey(key, o.outcome));
        });
}

void RemoteControl::editGroup(const RemoteCommand &command, const std::vector<Asker> &askers)
{
    int line = 1, group = 1;
    // This first call, with an empty value, only yields the block, line and group.
    const edit::BlockId block = blockOf(command.action, {}, &line, &group).first;
    const int device = m_centre.panel().groupTarget(line, group, -1);
    // A negative device is answered as the group having no cabinet on that line.
    if (device < 0) {
        answer(askers, QStringLiteral("refused"),
            QStringLiteral("line %1 has no cabinet in group %2")
                .arg(lineLetter(line), groupLetter(group)));
        return;
    }
    const PresetParameter &stored = m_centre.groupSettings().snapshots.at(line, group);
    // The new value starts from the stored settings, so an EQ edit naming only freq keeps the
    // band's other fields.
    const edit::BlockValue before = blockIn(stored, block);
    const edit::BlockValue value = blockOf(command.action, before, &line, &group).second;
    const int key = blockKey(line, group, block);
    {
        // Scoped so the peer's source is cleared right after the edit is recorded.
        const StepSource source(
            m_centre.history(), askers.back().peer.who(), gestureFor(askers.back(), key));
        m_centre.editGroupBlock({line, device, group}, block, value);
    }
    // The description compares before with value, so the answer names what changed.
    const QString what = QStringLiteral("Group %1 line %2: %3")
                             .arg(groupLetter(group))
                             .arg(line)
                             .arg(QString::fromStdString(describeBlock(block, before, value)));
    const std::vector<Asker> latest = supersede(askers, what);
    answer(latest, QStringLiteral("sent"), what);
    note(latest.front(), line, device, what + QStringLiteral(": sent"),
        foldKey(key, QStringLiteral("sent")));
    // Once kMaxChecks checks wait, an edit is still sent but not verified.
    if (m_checks.size() >= kMaxChecks) {
        answer(latest, QStringLiteral("sent"), QStringLiteral("not checked: too many edits wait"));
        return;
    }
    // The check starts unechoed with the current time; tick drops it after kEchoMs without an
    // echo.
    m_checks.push_back({line, device, group, block, value, latest, m_clock(), false});
    m_ticker.start();
}

void RemoteControl::sendShow(const SendShow &send, const Asker &asker)
{
    QString why;
    // m_showFolder may be unset; the empty folder then makes showFile give the reason.
    const std::optional<QString> file
        = showFile(m_showFolder ? m_showFolder() : QString(), send.name, &why);
    // A reader message that begins with the full path loses the path and the two characters after
    // it.
    show::ShowDocument doc;
    // The answer names the show alone, never where the folder is.
    if (file && !show::readShowFile(*file, doc, &why))
        why = QStringLiteral("the show %1 cannot be read: %2")
                  .arg(send.name, why.startsWith(*file) ? why.mid(file->size() + 2) : why);
    // The send starts only when a file was found, read without fault, and accepted by the centre;
    // a refusal of the centre fills why.
    const bool started = file && why.isEmpty()
        && m_centre.sendShow(
            {doc, QFileInfo(*file).fileName(), {}, asker.peer.who(), {},
                [this, asker](const centre::ShowSendReport &report) {
                    // Runs when the send ends: the asker hears the overall outcome, the summary
                    // and one entry per cabinet.
                    QJsonArray cabinets;
                    for (const show::SendOutcome &o : report.outcomes)
                        cabinets.append(outcomeJson(o));
                    m_server.answer(asker.peer,
                        {asker.id, sendOutcome(report), report.summary(), asker.address, m_name},
                        cabinets);
                    // An OSC sender hears every cabinet that failed.
                    if (asker.peer.kind == Peer::Osc)
                        for (const show::SendOutcome &o : report.outcomes)
                            if (centre::failedOutcome(o))
                                answer({asker}, show::statusText(o.status), centre::outcomeText(o));
                }},
            &why);
    if (!started) {
        answer({asker}, QStringLiteral("refused"), why);
        note(asker, 0, -1, QStringLiteral("show %1 not sent: %2").arg(send.name, why));
        return;
    }
    // This first answer only says the send began; the report answers again when it ends.
    answer({asker}, QStringLiteral("sent"),
        QStringLiteral("show %1: compared with the cabinets, sent where it differs")
            .arg(QFileInfo(*file).fileName()));
}

void RemoteControl::receiveFrame(ByteView frame)
{
    const int command = frameCommand(frame);
    // Every unechoed check of the same command, line and device is marked, not just the first; for
    // an EQ band, byte 11 must also hold the band's index.
    for (Check &c : m_checks)
        if (!c.echoed && command == commandOf(c.block) && frameLine(frame) == c.line
            && frameDevice(frame) == c.device
            && (c.block.kind != BlockEqBand || (frame.size() > 11 && frame[11] == c.block.index)))
            c.echoed = true;
    // An echo may free the front of the queue for its recall.
    checkNext();
}

void RemoteControl::tick()
{
    const std::int64_t now = m_clock();
    for (auto it = m_checks.begin(); it != m_checks.end();) {
        const bool front = it == m_checks.begin();
        // The front check is kept while a recall runs, since the recall's done callback pops the
        // front and must find its own check there.
        if (!it->echoed && now - it->sentAt >= kEchoMs && !(front && m_recall)) {
            answer(it->askers, QStringLiteral("no answer"),
                QStringLiteral("cabinet %1/%2 did not echo the setting")
                    .arg(it->line)
                    .arg(it->device));
            note(
                it->askers.front(), it->line, it->device, QStringLiteral("no echo of the setting"));
            it = m_checks.erase(it);
        } else {
            ++it;
        }
    }
    checkNext();
    // The ticker stops once no check is left; editGroup restarts it.
    if (m_checks.empty())
        m_ticker.stop();
}

void RemoteControl::checkNext()
{
    // One recall at a time and in order: an echoed check behind an unechoed front waits until the
    // front echoes or times out.
    if (m_recall || m_checks.empty() || !m_checks.front().echoed)
        return;
    // A copy, as the front is popped inside done.
    const Check c = m_checks.front();
    // The centre's reader recalls the cabinet once the reads asked before have ended.
    const auto done = [this, c](const std::vector<show::CabinetReading> &readings) {
        m_recall = nullptr;
        m_checks.pop_front();
        // An empty reading, or one without settings, counts as no answer.
        if (readings.empty() || !readings.front().settings) {
            answer(c.askers, QStringLiteral("no answer"),
                QStringLiteral("cabinet %1/%2 did not answer the recall")
                    .arg(c.line)
                    .arg(c.device));
            note(c.askers.front(), c.line, c.device, QStringLiteral("no answer to the recall"));
        } else {
            const edit::BlockValue held = blockIn(*readings.front().settings, c.block);
            const bool same = held == c.sent;
            // On a mismatch the first description goes from sent to held and the second from held
            // to sent, so both values appear.
            const QString detail = same
                ? QString::fromStdString(describeBlock(c.block, {}, c.sent))
                : QStringLiteral("the cabinet holds %1, sent %2")
                      .arg(QString::fromStdString(describeBlock(c.block, c.sent, held)),
                          QString::fromStdString(describeBlock(c.block, held, c.sent)));
            const QString outcome = same ? QStringLiteral("verified") : QStringLiteral("differs");
            answer(c.askers, outcome, detail);
            note(c.askers.front(), c.line, c.device, outcome + QStringLiteral(": ") + detail,
                foldKey(blockKey(c.line, c.group, c.block), outcome));
        }
        // Starts the recall of the next check if it has echoed.
        checkNext();
    };
    // The handle blocks further recalls until done clears it.
    m_recall = m_centre.reader().read({show::CabinetRef {c.line, c.device, c.group}}, done);
}

std::vector<RemoteControl::Asker> RemoteControl::supersede(
    const std::vector<Asker> &askers, const QString &what)
{
    // askers must not be empty: all but the last hear "superseded" with the latest request's text,
    // and only the last is returned.
    answer({askers.begin(), askers.end() - 1}, QStringLiteral("superseded"),
        QStringLiteral("a later request went instead: %1").arg(what));
    return {askers.back()};
}

void RemoteControl::noteRefusal(const QString &who, const QString &why)
{
    const std::int64_t now = m_clock();
    const auto run = m_refusals.find({who, why});
    // The same reason from the same peer within kRefusalFoldMs folds into its earlier event and
    // extends the run.
    if (run != m_refusals.end() && now - run->second.at <= kRefusalFoldMs) {
        m_centre.eventLog().fold(std::size_t(run->second.number));
        run->second.at = now;
        return;
    }
    forgetEnded(m_refusals, now, kRefusalFoldMs);
    if (m_refusals.size() >= 1024) // a flood from ever new addresses: forget the oldest runs
        m_refusals.clear();
    events::Event e;
    e.time = QDateTime::currentDateTime();
    // id -1 marks an event that names no cabinet.
    e.id = -1;
    e.kind = events::Kind::Remote;
    e.severity = events::Severity::Warning;
    e.words = who + QStringLiteral(": refused: ") + why;
    // The log's index of the event is kept so later repeats can fold into it.
    m_refusals[{who, why}] = {m_centre.eventLog().record(e), now};
}

void RemoteControl::answer(
    const std::vector<Asker> &askers, const QString &outcome, const QString &detail)
{
    // Each asker is answered on its own peer with its own id and address and this centre's name.
    for (const Asker &a : askers)
        m_server.answer(a.peer, {a.id, outcome, detail, a.address, m_name});
}

quint64 RemoteControl::gestureFor(const Asker &asker, int key)
{
    const std::int64_t now = m_clock();
    forgetEnded(m_gestures, now, kMergeMs);
    Run &run = m_gestures[{asker.peer.who(), key}];
    // A new gesture is taken when the run is new or its last use is older than kMergeMs; the time
    // updates on every call, so a steady stream of the peer's edits of this key stays one undo
    // gesture.
    if (run.number == 0 || now - run.at > kMergeMs)
        run.number = m_centre.history().newGesture();
    run.at = now;
    return run.number;
}

void RemoteControl::note(const Asker &asker, int line, int id, const QString &words, int fold)
{
    const std::int64_t now = m_clock();
    const std::pair<QString, int> runKey {asker.peer.who(), fold};
    // fold 0 never folds; otherwise the same peer and fold key within kMergeMs fold into the
    // earlier event.
    if (fold != 0) {
        const auto run = m_folds.find(runKey);
        if (run != m_folds.end() && now - run->second.at <= kMergeMs) {
            m_centre.eventLog().fold(std::size_t(run->second.number));
            run->second.at = now;
            return;
        }
    }
    events::Event e;
    e.time = QDateTime::currentDateTime();
    e.line = line;
    e.id = id;
    // A cabinet's name is added only for a real cabinet: line above 0 and id 0 or more.
    if (line > 0 && id >= 0)
        e.name = QString::fromStdString(m_centre.panel().device(line, id).name).trimmed();
    e.kind = events::Kind::Remote;
    e.words = asker.peer.who() + QStringLiteral(": ") + words;
    const std::size_t index = m_centre.eventLog().record(e);
    // Only foldable events start a run.
    if (fold != 0) {
        forgetEnded(m_folds, now, kMergeMs);
        m_folds[runKey] = {index, now};
    }
}

QJsonObject RemoteControl::cabinetJson(int line, int slot) const
{
    const PanelDevice &d = m_centre.panel().device(line, slot);
    // muted is audioOn 0; group is null for a cabinet in no group.
    QJsonObject o {{QStringLiteral("line"), lineLetter(line)}, {QStringLiteral("cabinet"), slot},
        {QStringLiteral("name"), QString::fromStdString(d.name).trimmed()},
        {QStringLiteral("muted"), d.audioOn == 0}, {QStringLiteral("online"), d.online},
        {QStringLiteral("group"), d.group > 0 ? QJsonValue(groupLetter(d.group)) : QJsonValue()}};
    // The temperature appears only when the cabinet has reported one.
    if (d.temperature)
        o.insert(QStringLiteral("temperature"), *d.temperature);
    // The lamps' colours depend on whether the link is up.
    const CabinetLook look
        = m_centre.panel().look(line, slot, m_centre.linkState() == centre::LinkState::Up);
    o.insert(QStringLiteral("lamps"),
        QJsonObject {{QStringLiteral("status"), lampName(look.status)},
            {QStringLiteral("signal"), lampName(look.signal)},
            {QStringLiteral("limit"), lampName(look.limit)}});
    return o;
}

QJsonObject RemoteControl::groupJson(int line, int group) const
{
    const PresetParameter &s = m_centre.groupSettings().snapshots.at(line, group);
    // The stored snapshot's bytes are the cache key: the JSON is rebuilt only when they differ
    // from those last written or nothing was written yet.
    const QByteArray stored(reinterpret_cast<const char *>(s.data()), s.length());
    auto &[written, json] = m_groupJson[GroupSnapshots::slotIndex(line, group)];
    if (written != stored || json.isEmpty()) {
        written = stored;
        json = writeGroupJson(line, group, s);
    }
    return json;
}

QJsonObject RemoteControl::writeGroupJson(int line, int group, const PresetParameter &s)
{
    QJsonArray bands;
    for (int b = 0; b < kEqBands; ++b) {
        const edit::BlockValue v = blockIn(s, {BlockEqBand, 0, b});
        static const char *const kinds[] = {"Peak", "Low", "High"};
        // Bands are numbered from 1 for clients; kind and Q index are clamped into their tables,
        // so an out-of-range stored value still yields a name and a Q.
        bands.append(QJsonObject {{QStringLiteral("band"), b + 1},
            {QStringLiteral("kind"), QLatin1String(kinds[std::clamp(v[0], 1, 3) - 1])},
            {QStringLiteral("freq"), v[1]}, {QStringLiteral("db"), eqGainDb(v[2])},
            {QStringLiteral("q"),
                kQHundredths[std::size_t(std::clamp(v[3], 0, kUserQCount - 1))] / 100.0},
            {QStringLiteral("bypass"), v[4] != 0}});
    }
    // Delay is steps times 0.0208 ms: 481 steps give 10.0048 ms.
    return {{QStringLiteral("line"), lineLetter(line)},
        {QStringLiteral("group"), groupLetter(group)},
        {QStringLiteral("db"), gainStepDb(blockIn(s, {BlockGain, 0, 0})[0])},
        {QStringLiteral("ms"), blockIn(s, {BlockDelay, 0, 0})[0] * 0.0208},
        {QStringLiteral("eq"), bands}};
}

const QString &RemoteControl::stateText()
{
    // Built once per staleness; the constructor's signals and setIdentity set m_stateStale.
    if (m_stateStale) {
        m_stateText = QString::fromUtf8(QJsonDocument(state()).toJson(QJsonDocument::Compact));
        m_stateStale = false;
    }
    return m_stateText;
}

QJsonArray RemoteControl::groupsJson(int line) const
{
    // A set keeps each group once and in ascending order; numbers outside 1 to kGroups are
    // skipped.
    std::set<int> groups;
    for (int slot = 0; slot < m_centre.panel().line(line).count; ++slot)
        if (const int g = m_centre.panel().device(line, slot).group; g >= 1 && g <= kGroups)
            groups.insert(g);
    QJsonArray array;
    for (const int g : groups)
        array.append(groupJson(line, g));
    return array;
}

QJsonObject RemoteControl::linkJson() const
{
    static const char *const states[] = {"offline", "connecting", "up", "lost", "failed"};
    // Indexed by the link state's enumerator value, in the order of the names.
    return {{QStringLiteral("state"), QLatin1String(states[std::size_t(m_centre.linkState())])},
        {QStringLiteral("address"), m_centre.address()}};
}

QJsonObject RemoteControl::state() const
{
    QJsonArray lines;
    for (int line = 1; line <= kLines; ++line) {
        QJsonArray cabinets;
        for (int slot = 0; slot < m_centre.panel().line(line).count; ++slot)
            cabinets.append(cabinetJson(line, slot));
        lines.append(QJsonObject {{QStringLiteral("line"), lineLetter(line)},
            {QStringLiteral("muted"), m_centre.panel().line(line).muted == 1},
            {QStringLiteral("cabinets"), cabinets}, {QStringLiteral("groups"), groupsJson(line)}});
    }
    const auto &log = m_centre.eventLog().events();
    QJsonArray latest;
    // Only the last kStateEvents events, or all of them when there are fewer.
    for (auto e = log.size() > kStateEvents ? log.end() - kStateEvents : log.begin();
         e != log.end(); ++e)
        latest.append(eventJson(*e));
    QJsonArray alarms;
    for (const events::Event &e : m_alarms.standing())
        alarms.append(eventJson(e));
    return {{QStringLiteral("type"), QStringLiteral("state")}, {QStringLiteral("centre"), m_name},
        {QStringLiteral("alarms"), alarms}, {QStringLiteral("link"), linkJson()},
        {QStringLiteral("lines"), lines}, {QStringLiteral("events"), latest}};
}

void RemoteControl::publishCabinet(int line, int slot, unsigned what)
{
    // Positions outside the panel's lines and cabinets are ignored.
    if (line < 1 || line > kLines || slot < 0 || slot >= kCabinetsPerLine)
        return;
    QJsonObject o = cabinetJson(line, slot);
    o.insert(QStringLiteral("type"), QStringLiteral("cabinet"));
    o.insert(QStringLiteral("centre"), m_name);
    m_server.publish(TopicCabinets, o, m_key);
    // OSC hears the cabinet only when its mute changed, 1 for muted.
    if (what & centre::CabinetMute)
        m_server.publishOsc(oscLine(line) + "/cabinet/" + QByteArray::number(slot) + "/mute",
            {m_centre.panel().device(line, slot).audioOn ? 0 : 1});
}

std::pair<bool, int> RemoteControl::lineTold(int line) const
{
    return {m_centre.panel().line(line).muted == 1, m_centre.panel().line(line).count};
}

void RemoteControl::publishLine(int line)
{
    if (line < 1 || line > kLines)
        return;
    const std::pair<bool, int> told = lineTold(line);
    // std::exchange stores the new pair and returns the old, so a lineChanged that leaves muted
    // and count as they were sends nothing.
    if (std::exchange(m_toldLines[line], told) == told)
        return;
    const bool muted = told.first;
    m_server.publish(TopicLines,
        {{QStringLiteral("type"), QStringLiteral("line")},
            {QStringLiteral("line"), lineLetter(line)}, {QStringLiteral("muted"), muted},
            {QStringLiteral("count"), m_centre.panel().line(line).count},
            {QStringLiteral("centre"), m_name}},
        m_key);
    m_server.publishOsc(oscLine(line) + "/mute", {muted ? 1 : 0});
}

void RemoteControl::publishGroup(int line, int group)
{
    if (line < 1 || line > kLines || group < 1 || group > kGroups)
        return;
    QJsonObject o = groupJson(line, group);
    o.insert(QStringLiteral("type"), QStringLiteral("group"));
    o.insert(QStringLiteral("centre"), m_name);
    m_server.publish(TopicGroups, o, m_key);
    const QByteArray prefix = oscLine(line) + "/group/" + groupLetter(group).toLatin1();
    // OSC gets the group's gain and delay from the JSON just built; the EQ goes to JSON
    // subscribers only.
    m_server.publishOsc(prefix + "/gain", {o.value(QStringLiteral("db")).toDouble()});
    m_server.publishOsc(prefix + "/delay", {o.value(QStringLiteral("ms")).toDouble()});
}

} // namespace remote
