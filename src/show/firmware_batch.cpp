/*
 * Updates the firmware of enumerated cabinets, and optionally of the control centre, one target at
 * a time over one client link, and reports how each update ended. Enumeration fills the rows, the
 * pick calls choose among them, and check() sets each row's mode, time estimate and any refusal. A
 * run queues the runnable rows, and next() takes each one through an optional settings read, the
 * update dialogue, an optional re-enumeration to verify it, and an optional send-back of its
 * settings before end() queues the next row. One deadline with its callback, checked by the
 * ticker, drives every wait. receiveFrame hands each incoming frame to the engine's asker, to the
 * enumeration collector and to the dialogue.
 */
#include "firmware_batch.h"
#include "protocol/cabinet_address.h"

#include "protocol/atomic_file.h"
#include "protocol/commands.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>

#include <algorithm>
#include <map>

namespace show {

using namespace protocol;
using firmware::FirmwareDialogue;
using firmware::FirmwareImage;

QString FirmwareTarget::address() const
{
    return centre() ? QStringLiteral("control centre") : QStringLiteral("%1/%2").arg(line).arg(id);
}

FirmwareTarget FirmwareTarget::controlCentre()
{
    // Every field but the name keeps its default; reread and runFresh find this row with rowOf(0,
    // 0).
    FirmwareTarget t;
    t.name = QStringLiteral("Control centre");
    return t;
}

namespace {

bool allDigits(const QString &text)
{
    return !text.isEmpty()
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

} // namespace

std::optional<int> firmwareNumberValue(const QString &text)
{
    // Up to three digits, with blanks around them ignored: " 119 " gives 119, while "1190" and
    // "1.19" give none.
    const QString digits = text.trimmed();
    if (!allDigits(digits) || digits.size() > 3)
        return std::nullopt;
    return digits.toInt();
}

std::optional<int> typedVersionValue(const QString &text, QString *why)
{
    QString dummy;
    // A null `why` points at a local string, so the body can write reasons without checking.
    why = why ? why : &dummy;
    const QString t = text.trimmed();
    const qsizetype dot = t.indexOf('.');
    // Without a dot, up to three digits are taken as a firmware number: "119" gives 119.
    if (dot < 0) {
        if (allDigits(t) && t.size() <= 3)
            return t.toInt();
        *why = QStringLiteral("type a version such as 1.19 or a firmware number such as 119");
        return std::nullopt;
    }
    const QString whole = t.left(dot), decimals = t.mid(dot + 1);
    // One digit before the dot and at least one after it: "12.1" and "1." are refused.
    if (!allDigits(whole) || !allDigits(decimals) || whole.size() > 1) {
        *why = QStringLiteral("type a version such as 1.19 or a firmware number such as 119");
        return std::nullopt;
    }
    if (decimals.size() > 2) {
        *why = QStringLiteral("a version has at most two decimals, as the panel shows it");
        return std::nullopt;
    }
    // The shown text times 100: "1.2" is 1.20.
    return whole.toInt() * 100 + decimals.leftJustified(2, '0').toInt();
}

QString firmwareVersionText(const QString &number)
{
    const QString n = number.trimmed();
    // Only a valid three-digit number gets a dot: "119" becomes "1.19", while "12" or "1.19" come
    // back trimmed but unchanged.
    if (n.size() == 3 && firmwareNumberValue(n))
        return n.left(1) + '.' + n.mid(1);
    return n;
}

VersionOrder compareVersion(const FirmwareTarget &t, int wanted)
{
    // Example: "118" against 119 is Older, "119" is NotOlder, and "1.19" or "" cannot be compared.
    const std::optional<int> have = firmwareNumberValue(t.firmwareNumber);
    if (t.firmwareNumber.contains('.') || !have)
        return VersionOrder::CannotCompare;
    return *have < wanted ? VersionOrder::Older : VersionOrder::NotOlder;
}

BatchImage BatchImage::read(const QString &path)
{
    BatchImage b;
    b.path = path;
    // When load refuses the file, `refusal` holds the reason and sha256 stays empty.
    b.image = FirmwareImage::load(path, &b.refusal);
    if (b.image) {
        const QByteArray bytes(
            reinterpret_cast<const char *>(b.image->bytes().data()), b.image->size());
        b.sha256 = QString::fromLatin1(
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }
    return b;
}

QString BatchImage::fileName() const
{
    return QFileInfo(path).fileName();
}

QString BatchImage::refusalText() const
{
    // An empty text means the image can be used.
    if (path.isEmpty())
        return QStringLiteral("no image chosen");
    return image ? QString() : FirmwareImage::refusalText(refusal);
}

QString imageExtension(bool centre)
{
    return centre ? QStringLiteral(".bin") : QStringLiteral(".LMCU");
}

bool BatchRow::isFailure(Result result)
{
    // Results not listed here, such as Updated, NotVerified and Skipped, are not failures.
    switch (result) {
    case Result::StillOld:
    case Result::Incomplete:
    case Result::NotTheSame:
    case Result::SettingsNotTaken:
    case Result::NoAnswerAfterRestart:
    case Result::Stalled:
    case Result::StoppedByOperator:
    case Result::Failed:
        return true;
    default:
        return false;
    }
}

// Frames of the dialogue go out on the batch's client; the enumeration request that answers
// a command 33 is the re-enumeration the batch waits for after a finished update.
class FirmwareBatch::DialogueClient : public Client
{
public:
    explicit DialogueClient(FirmwareBatch &batch)
        : m_batch(batch)
    {
    }
    // Only send() does anything; the dialogue's incoming frames arrive from
    // FirmwareBatch::receiveFrame, not through receive().
    void setAddress(std::string_view) override { }
    std::string host() const override { return m_batch.m_client.host(); }
    void open() override { }
    void close() override { }
    int send(const Byte *data, int count) override
    {
        const int sent = m_batch.m_client.send(data, count);
        // Only a frame that matches the enumeration request byte for byte reports to the batch,
        // and the batch acts on it only while it waits for one.
        if (std::equal(data, data + count, kEnumerateRequest.begin(), kEnumerateRequest.end()))
            m_batch.dialogueEnumerated();
        return sent;
    }
    int receive(Byte *, int) override { return 0; }
    bool isConnected() const override { return m_batch.m_client.isConnected(); }

private:
    FirmwareBatch &m_batch;
};

FirmwareBatch::FirmwareBatch(Client &client, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_dialogueClient(std::make_unique<DialogueClient>(*this))
{
    connect(&m_ticker, &QTimer::timeout, this, &FirmwareBatch::tick);
    // Gives the ticker the default check interval before any timing is set from outside.
    setTiming(m_timing);
}

FirmwareBatch::~FirmwareBatch()
{
    // Both refer back to the batch: the engine releases its port, the dialogue sends.
    m_engine.reset();
    m_dialogue.reset();
}

void FirmwareBatch::setTiming(const Timing &t)
{
    m_timing = t;
    m_ticker.setInterval(t.checkMs);
}

void FirmwareBatch::enumerate(bool withCentre)
{
    enumerateThen(withCentre, {}, nullptr);
}

void FirmwareBatch::reread()
{
    // Picks are kept by line and id because the rows are rebuilt from the new replies; the
    // centre's row is kept when it was there.
    std::set<std::pair<int, int>> picked;
    for (const BatchRow &r : m_rows)
        if (r.picked)
            picked.insert({r.target.line, r.target.id});
    enumerateThen(rowOf(0, 0) >= 0, std::move(picked), nullptr);
}

void FirmwareBatch::enumerateThen(
    bool withCentre, std::set<std::pair<int, int>> picked, std::function<void()> then)
{
    // A call while a run or an enumeration is going is dropped without notice.
    if (m_running || m_enumerating)
        return;
    m_enumerating = true;
    startEnumeration(true, [this, withCentre, picked, then] {
        std::vector<FirmwareTarget> targets = targetsOf(m_replies);
        if (withCentre)
            targets.insert(targets.begin(), FirmwareTarget::controlCentre());
        m_enumerating = false;
        // The ticker was started only for the enumeration's deadline, so it stops here until a run
        // starts.
        m_ticker.stop();
        setTargets(targets);
        // A picked target that no longer answers has no row, so its pick is lost.
        for (BatchRow &r : m_rows)
            r.picked = picked.count({r.target.line, r.target.id}) > 0;
        // The rows now match the link; a finished run marks them stale, so the next run enumerates
        // again first.
        m_stale = false;
        emit rowsChanged();
        emit enumerated();
        if (then)
            then();
    });
}

void FirmwareBatch::setTargets(const std::vector<FirmwareTarget> &targets)
{
    m_rows.clear();
    for (const FirmwareTarget &t : targets) {
        BatchRow r;
        r.target = t;
        m_rows.push_back(std::move(r));
    }
    emit rowsChanged();
}

std::vector<FirmwareTarget> FirmwareBatch::targetsOf(const std::vector<Bytes> &replies) const
{
    // Replies that do not decode, or that name a line outside 1..4, are dropped. The map keeps the
    // last reply for each line and id and orders the targets by line, then id.
    std::map<std::pair<int, int>, FirmwareTarget> found;
    for (const Bytes &f : replies) {
        FirmwareTarget t;
        if (!CabinetReport::decode(f, t) || t.line < 1 || t.line > 4)
            continue;
        found[{t.line, t.id}] = t;
    }
    std::vector<FirmwareTarget> out;
    for (const auto &[key, t] : found)
        out.push_back(t);
    return out;
}

int FirmwareBatch::rowOf(int line, int id) const
{
    // -1 when no row has that line and id.
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].target.line == line && m_rows[i].target.id == id)
            return int(i);
    return -1;
}

void FirmwareBatch::pickAll(bool on)
{
    for (BatchRow &r : m_rows) {
        r.picked = on;
        r.note.clear();
    }
    emit rowsChanged();
}

void FirmwareBatch::pickLine(int line)
{
    for (BatchRow &r : m_rows) {
        // The control centre is never picked by line or group.
        r.picked = !r.target.centre() && r.target.line == line;
        r.note.clear();
    }
    emit rowsChanged();
}

void FirmwareBatch::pickGroup(int group)
{
    for (BatchRow &r : m_rows) {
        r.picked = !r.target.centre() && r.target.group == group;
        r.note.clear();
    }
    emit rowsChanged();
}

bool FirmwareBatch::pickOlderThan(const QString &version, QString *why)
{
    // An unreadable version returns false with `why` and leaves every row as it was.
    const std::optional<int> wanted = typedVersionValue(version, why);
    if (!wanted)
        return false;
    for (BatchRow &r : m_rows) {
        r.note.clear();
        r.picked = false;
        if (r.target.centre())
            continue;
        switch (compareVersion(r.target, *wanted)) {
        case VersionOrder::Older:
            r.picked = true;
            break;
        case VersionOrder::NotOlder:
            break;
        case VersionOrder::CannotCompare:
            // The note shows as the row's status while it is idle; picking the row by hand clears
            // it.
            r.note = QStringLiteral("cannot compare its version \"%1\" with %2")
                         .arg(r.target.firmwareNumber.trimmed(), version.trimmed());
            break;
        }
    }
    emit rowsChanged();
    return true;
}

void FirmwareBatch::pickFailed()
{
    for (BatchRow &r : m_rows) {
        r.picked = r.failed();
        r.note.clear();
    }
    emit rowsChanged();
}

void FirmwareBatch::setPicked(int row, bool on)
{
    if (row < 0 || row >= int(m_rows.size()))
        return;
    // Picking by hand is the operator's decision over whatever a rule noted.
    m_rows[std::size_t(row)].picked = on;
    m_rows[std::size_t(row)].note.clear();
    emit rowChanged(row);
}

int FirmwareBatch::check()
{
    int runnable = 0;
    for (BatchRow &r : m_rows) {
        const bool centre = r.target.centre();
        const BatchImage &image = imageFor(r);
        // The centre takes whatever m_centreMode holds, so the mode test below can still refuse
        // it.
        r.mode = centre
            ? m_centreMode
            : (r.target.badRom ? FirmwareDialogue::BadRomMode : FirmwareDialogue::NormalMode);
        r.segments = image.image ? image.image->segmentCount() : 0;
        const FirmwareDialogue::Timing &d = m_timing.dialogue;
        // Example: 100 segments at 50 ms, a 1000 ms block request, a 5000 ms restart wait, and,
        // with verify, 2000 + 1000 ms for enumeration give 5000 + 1000 + 1000 (normal mode) + 5000
        // + 3000 = 15000 ms.
        r.estimatedMs = qint64(r.segments) * d.segmentSpacingMs + d.blockRequestMs
            + (r.mode == FirmwareDialogue::NormalMode ? d.blockRequestMs : 0)
            + m_timing.restartWaitMs
            + (m_verify && !centre ? d.reenumerateDelayMs + m_timing.enumerateQuietMs : 0);
        r.refusal.clear();
        if (!r.picked)
            continue;
        // Mode and estimate are set for every row, refusals only for picked ones. The first reason
        // that applies wins: note, offline, image, file kind, mode.
        if (!r.note.isEmpty())
            r.refusal = r.note;
        else if (!r.target.online)
            r.refusal = QStringLiteral("not online: it did not answer the enumeration");
        else if (!image.refusalText().isEmpty())
            r.refusal = image.refusalText();
        else if (!image.fileName().endsWith(imageExtension(centre), Qt::CaseInsensitive))
            r.refusal
                = QStringLiteral("wrong kind of image: %1 takes %2 files")
                      .arg(centre ? "the control centre" : "a cabinet", imageExtension(centre));
        else if (r.mode != FirmwareDialogue::NormalMode && r.mode != FirmwareDialogue::BadRomMode)
            r.refusal = QStringLiteral("no such programming mode");
        if (r.refusal.isEmpty())
            ++runnable;
    }
    emit rowsChanged();
    return runnable;
}

void FirmwareBatch::start()
{
    runFresh(false);
}

void FirmwareBatch::retryFailed()
{
    runFresh(true);
}

void FirmwareBatch::runFresh(bool failedOnly)
{
    if (m_running || m_enumerating)
        return;
    // A retry first picks only the rows that failed.
    if (failedOnly)
        pickFailed();
    // Stale rows are enumerated again, keeping the picks, before runPicked runs.
    if (!m_stale)
        return runPicked();
    std::set<std::pair<int, int>> picked;
    for (const BatchRow &r : m_rows)
        if (r.picked)
            picked.insert({r.target.line, r.target.id});
    enumerateThen(rowOf(0, 0) >= 0, std::move(picked), [this] { runPicked(); });
}

void FirmwareBatch::runPicked()
{
    // Checked again so refusals and estimates match the rows as they are now.
    check();
    std::vector<int> rows;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        BatchRow &r = m_rows[i];
        // Whatever an earlier run left on a row is not this run's.
        r.inRun = r.picked;
        // Rows that check refused stay Idle and stay out of the queue.
        r.state = r.runnable() ? BatchRow::State::Waiting : BatchRow::State::Idle;
        if (r.runnable())
            rows.push_back(int(i));
        r.result = BatchRow::Result::None;
        r.resultText.clear();
        r.segmentsSent = 0;
        r.timeLeftMs = 0;
        r.versionAfter.clear();
        r.started = r.ended = {};
        r.settingsRead = r.settingsSentBack = false;
        r.settingsNote.clear();
        r.settingsBefore.reset();
        r.factoryBefore.reset();
    }
    emit rowsChanged();
    m_queue = std::move(rows);
    m_running = true;
    m_ticker.start();
    // Queued, so the caller returns before the first row starts.
    QMetaObject::invokeMethod(this, &FirmwareBatch::next, Qt::QueuedConnection);
}

void FirmwareBatch::next()
{
    // What the last row used is done with; nothing of it is on the call stack any more.
    m_dialogue.reset();
    m_engine.reset();
    // m_current is -1 whenever no row is being worked on, which tick and stop test for.
    m_current = -1;
    if (m_queue.empty()) {
        m_running = false;
        m_stale = true;
        m_ticker.stop();
        emit finished();
        return;
    }
    m_current = m_queue.front();
    m_queue.erase(m_queue.begin());
    BatchRow &r = current();
    r.started = QDateTime::currentDateTimeUtc();
    r.startedMs = m_clock();
    // A down link fails this row; end() then queues the next, which fails the same way unless
    // SkipRest empties the queue.
    if (!m_client.isConnected())
        return end(BatchRow::Result::Failed, QStringLiteral("not updated: the link is down"));
    // Settings are read, and later sent back, only for cabinets and only when sending back is on.
    if (m_sendBack && !r.target.centre())
        readSettings();
    else
        update();
}

void FirmwareBatch::readSettings()
{
    BatchRow &r = current();
    r.state = BatchRow::State::Reading;
    emit rowChanged(m_current);
    // The batch itself is the engine's port: requests go out through ask() and answers come back
    // through receiveFrame.
    m_engine = std::make_unique<ShowEngine>(static_cast<ShowPort &>(*this));
    m_engine->setTimeoutMs(m_timing.readTimeoutMs);
    m_engine->setFactory(m_factory);
    connect(m_engine.get(), &ShowEngine::finished, this, [this] {
        BatchRow &r = current();
        const std::vector<CabinetReading> &read = m_engine->readings();
        // The first reading must hold settings, and factory settings too when m_factory asks for
        // them.
        const bool answered
            = !read.empty() && read.front().settings && (!m_factory || read.front().factory);
        if (!answered)
            return end(BatchRow::Result::Failed,
                QStringLiteral("not updated: its settings could not be read"));
        r.settingsRead = true;
        r.settingsBefore = read.front().settings;
        r.factoryBefore = read.front().factory;
        update();
    });
    m_engine->read({{r.target.line, r.target.id, r.target.group}});
}

void FirmwareBatch::update()
{
    BatchRow &r = current();
    const bool centre = r.target.centre();
    m_dialogue = std::make_unique<FirmwareDialogue>(
        centre ? firmware::TargetKind::centre() : firmware::TargetKind::cabinet());
    FirmwareDialogue &d = *m_dialogue;
    d.setTiming(m_timing.dialogue);
    // Through DialogueClient the dialogue's frames use the batch's link, and its enumeration
    // request reaches dialogueEnumerated.
    d.setClient(m_dialogueClient.get());
    d.setConnected(m_client.isConnected());
    d.setTarget(CabinetAddress::lineByteOf(r.target.line), r.target.id);
    d.setMode(r.mode);
    d.load(*imageFor(r).image);
    connect(&d, &FirmwareDialogue::segmentSent, this, [this](int) {
        BatchRow &r = current();
        r.segmentsSent = m_dialogue->segmentsSent();
        r.timeLeftMs = m_dialogue->timeLeftMs();
        emit rowChanged(m_current);
    });
    connect(&d, &FirmwareDialogue::restartStarted, this, [this] {
        // If nothing clears this deadline within restartLimitMs, the row ends
        // NoAnswerAfterRestart; afterFinished clears it through stopWaiting.
        m_deadline = m_clock() + m_timing.restartLimitMs;
        m_onDeadline = [this] {
            end(BatchRow::Result::NoAnswerAfterRestart, QStringLiteral("no answer after restart"));
        };
        current().state = BatchRow::State::Restarting;
        emit rowChanged(m_current);
    });
    connect(&d, &FirmwareDialogue::finished, this, &FirmwareBatch::afterFinished);
    r.state = BatchRow::State::Updating;
    emit rowChanged(m_current);
    // The stall clock starts here; frames from the target, seen in receiveFrame, reset it.
    m_lastHeardMs = m_clock();
    if (d.program() != FirmwareDialogue::ProgramResult::Started)
        end(BatchRow::Result::Failed, QStringLiteral("the update could not start"));
}

void FirmwareBatch::afterFinished()
{
    stopWaiting();
    BatchRow &r = current();
    // A dialogue that ends short of every segment ends the row as Incomplete, for the centre too.
    if (!m_dialogue->complete())
        return end(BatchRow::Result::Incomplete,
            firmware::incompleteText(m_dialogue->segmentsCovered(), m_dialogue->segmentCount()));
    // The centre is neither verified nor given settings back.
    if (r.target.centre())
        return end(BatchRow::Result::Updated, QStringLiteral("updated"));
    // Without verification, conclude still sends the settings back when they were read.
    if (!m_verify)
        return conclude(
            BatchRow::Result::NotVerified, QStringLiteral("updated; version not read again"));
    r.state = BatchRow::State::Verifying;
    emit rowChanged(m_current);
    // The cabinet asks to be enumerated again once it runs; the dialogue answers that. If
    // no such request comes, the batch enumerates itself.
    m_awaitingEnumeration = true;
    // Example: 2000 ms re-enumeration delay and 1000 ms quiet mean the batch asks for an
    // enumeration itself 3000 ms after the update, unless the cabinet's request comes first.
    m_deadline = m_clock() + m_timing.dialogue.reenumerateDelayMs + m_timing.enumerateQuietMs;
    m_onDeadline = [this] {
        m_awaitingEnumeration = false;
        startEnumeration(true, [this] { verify(); });
    };
}

void FirmwareBatch::dialogueEnumerated()
{
    if (!m_awaitingEnumeration)
        return;
    // The dialogue has already sent the request, so the batch only collects the replies.
    m_awaitingEnumeration = false;
    startEnumeration(false, [this] { verify(); });
}

void FirmwareBatch::startEnumeration(bool ask, std::function<void()> done)
{
    m_replies.clear();
    m_collecting = true;
    // Each reply moves the deadline on, so collection ends only after enumerateQuietMs with no
    // reply.
    m_afterEnumeration = std::move(done);
    m_deadline = m_clock() + m_timing.enumerateQuietMs;
    m_onDeadline = [this] {
        m_collecting = false;
        // The callback is taken out before it runs, so it can start a new wait of its own.
        std::exchange(m_afterEnumeration, nullptr)();
    };
    m_ticker.start();
    if (ask)
        m_client.send(kEnumerateRequest.data(), int(kEnumerateRequest.size()));
}

void FirmwareBatch::verify()
{
    BatchRow &r = current();
    const std::vector<FirmwareTarget> answered = targetsOf(m_replies);
    const auto it = std::find_if(answered.begin(), answered.end(),
        [&](const FirmwareTarget &t) { return t.line == r.target.line && t.id == r.target.id; });
    // A target missing from the replies counts as not answering after its restart.
    if (it == answered.end())
        return end(
            BatchRow::Result::NoAnswerAfterRestart, QStringLiteral("no answer after restart"));
    judge(*it);
}

void FirmwareBatch::judge(const FirmwareTarget &after)
{
    BatchRow &r = current();
    // Copied because r.target.badRom is overwritten below, and the old values are compared after
    // that.
    const FirmwareTarget before = r.target;
    r.versionAfter = after.firmwareNumber;
    r.target.badRom = after.badRom;
    const QString now = firmwareVersionText(r.versionAfter);
    // The same cabinet answers only with the same name and model.
    QStringList other;
    if (after.name != before.name)
        other << QStringLiteral("name \"%1\" (was \"%2\")")
                     .arg(after.name.trimmed(), before.name.trimmed());
    // Compared through modelText, so any part of the version text that it leaves out may change.
    if (modelText(after.versionText) != modelText(before.versionText))
        other << QStringLiteral("version text \"%1\" (was \"%2\")")
                     .arg(after.versionText.trimmed(), before.versionText.trimmed());
    if (!other.isEmpty()) {
        // Whatever answers there now, it is not the cabinet whose settings were read.
        if (m_sendBack && r.settingsBefore)
            r.settingsNote = QStringLiteral("not sent back: another cabinet answers there");
        return end(BatchRow::Result::NotTheSame,
            QStringLiteral("not the same cabinet after the restart: ") + other.join("; "));
    }
    // Checked in order: another cabinet ends the row at once with no send-back, a bad ROM or an
    // unchanged number still go through conclude, and anything else is Updated. Example: "118"
    // before and "119" after gives "updated, now 1.19".
    if (after.badRom)
        return conclude(BatchRow::Result::NotTheSame,
            QStringLiteral("still reports a bad ROM after the restart (now %1)").arg(now));
    if (r.versionAfter == before.firmwareNumber)
        return conclude(
            BatchRow::Result::StillOld, QStringLiteral("updated but still reports %1").arg(now));
    conclude(BatchRow::Result::Updated, QStringLiteral("updated, now %1").arg(now));
}

void FirmwareBatch::conclude(BatchRow::Result result, const QString &text)
{
    // Sent back only when sending back is on and the settings were read before the update.
    if (m_sendBack && current().settingsBefore)
        return sendBack(result, text);
    end(result, text);
}

namespace {

// Why settings sent back did not take: the fields that still differ, or what went wrong.
QString settingsProblem(const std::vector<SendOutcome> &outcomes)
{
    // No outcome reads as no answer; only the first outcome counts. With Differs, each field
    // appears as "<field> sent <show value>, holds <cabinet value>".
    if (outcomes.empty())
        return statusText(SendOutcome::NoAnswer);
    const SendOutcome &o = outcomes.front();
    if (o.status != SendOutcome::Differs)
        return statusText(o.status) + (o.reason.isEmpty() ? QString() : ": " + o.reason);
    QStringList fields;
    for (const Difference &d : o.differences)
        fields << QStringLiteral("%1 sent %2, holds %3").arg(d.field, d.show, d.cabinet);
    return QStringLiteral("it still differs in ") + fields.join(", ");
}

} // namespace

void FirmwareBatch::sendBack(BatchRow::Result result, const QString &text)
{
    BatchRow &r = current();
    r.state = BatchRow::State::SendingBack;
    emit rowChanged(m_current);
    const int line = r.target.line, id = r.target.id;
    ShowDocument doc;
    // The document holds this one cabinet only, with its group taken from the snapshot that was
    // read.
    ShowCabinet &c = doc.cabinet(line, id);
    c.group = r.settingsBefore->groupByte();
    // Fitted to what the controls show: a value no snapshot should carry goes back as the
    // nearest one that it can, rather than the cabinet keeping what the update left.
    protocol::ProcessorSet user;
    c.settings = storedSettingsFrame(
        *r.settingsBefore, user, CabinetAddress::lineByteOf(line), id, c.group);
    if (r.factoryBefore) {
        factory::FactoryProcessorSet fac;
        c.factory = factory::storedFactoryFrame(
            *r.factoryBefore, fac, CabinetAddress::lineByteOf(line), id, 0);
    }
    m_engine = std::make_unique<ShowEngine>(static_cast<ShowPort &>(*this));
    m_engine->setTimeoutMs(m_timing.readTimeoutMs);
    m_engine->setFactory(m_factory);
    m_engine->setAlone(true); // its own settings: the rest of its group keeps theirs
    connect(m_engine.get(), &ShowEngine::finished, this, [this, result, text] {
        BatchRow &r = current();
        const std::vector<SendOutcome> &o = m_engine->outcomes();
        const SendOutcome::Status status = o.empty() ? SendOutcome::NoAnswer : o.front().status;
        // Sent back only when the recall afterwards matches what was read before.
        r.settingsSentBack = status == SendOutcome::Verified;
        if (status == SendOutcome::Unchanged)
            r.settingsNote = QStringLiteral("it kept its settings; nothing sent");
        else if (!r.settingsSentBack)
            r.settingsNote = QStringLiteral("not taken back: ") + settingsProblem(o);
        // Lost means neither verified nor unchanged. Only a result that is not a failure turns
        // into SettingsNotTaken, e.g. "updated, now 1.19; settings not taken back: …"; a failure
        // keeps its own result.
        const bool lost = !r.settingsSentBack && status != SendOutcome::Unchanged;
        if (lost && !BatchRow::isFailure(result))
            return end(BatchRow::Result::SettingsNotTaken,
                text + QStringLiteral("; settings ") + r.settingsNote);
        end(result, text);
    });
    const CabinetRef ref {line, id, c.group};
    m_engine->send(doc, {ref}, {ref});
}

void FirmwareBatch::stopWaiting()
{
    // Every wait is cleared, so a late deadline or enumeration reply cannot act on the next row.
    m_deadline = -1;
    m_onDeadline = nullptr;
    m_awaitingEnumeration = false;
    m_collecting = false;
}

void FirmwareBatch::end(BatchRow::Result result, const QString &text)
{
    stopWaiting();
    BatchRow &r = current();
    if (m_dialogue) {
        // As the update form does when it closes: the target leaves programming (224).
        disconnect(m_dialogue.get(), nullptr, this, nullptr);
        m_dialogue->leave();
    }
    if (m_engine)
        disconnect(m_engine.get(), nullptr, this, nullptr);
    m_asker = nullptr;
    r.state = BatchRow::State::Done;
    r.result = result;
    r.resultText = text;
    r.ended = QDateTime::currentDateTimeUtc();
    emit rowChanged(m_current);
    // After a failure, SkipRest marks every queued row Skipped and empties the queue, so the
    // following next() ends the batch.
    if (r.failed() && m_onFailure == OnFailure::SkipRest) {
        for (int i : m_queue) {
            BatchRow &s = m_rows[std::size_t(i)];
            s.state = BatchRow::State::Done;
            s.result = BatchRow::Result::Skipped;
            s.resultText
                = QStringLiteral("skipped after the failure of %1").arg(r.target.address());
            emit rowChanged(i);
        }
        m_queue.clear();
    }
    QMetaObject::invokeMethod(this, &FirmwareBatch::next, Qt::QueuedConnection);
}

void FirmwareBatch::stop()
{
    if (!m_running)
        return;
    for (int i : m_queue) {
        BatchRow &s = m_rows[std::size_t(i)];
        s.state = BatchRow::State::Done;
        s.result = BatchRow::Result::Skipped;
        s.resultText = QStringLiteral("not started: the batch was stopped");
        emit rowChanged(i);
    }
    m_queue.clear();
    // A row already Done has its next() queued, and that next() now finds the queue empty and
    // finishes the batch.
    if (m_current >= 0 && current().state != BatchRow::State::Done)
        end(BatchRow::Result::StoppedByOperator, QStringLiteral("stopped by the operator"));
}

void FirmwareBatch::tick()
{
    const qint64 now = m_clock();
    // The stall test applies only while updating. Example: stallMs 10000 gives "stopped: no
    // request for 10 s".
    if (m_current >= 0 && m_dialogue && current().state == BatchRow::State::Updating
        && now - m_lastHeardMs >= m_timing.stallMs)
        return end(BatchRow::Result::Stalled,
            QStringLiteral("stopped: no request for %1 s").arg(m_timing.stallMs / 1000));
    if (m_deadline >= 0 && now >= m_deadline) {
        m_deadline = -1;
        // The callback is taken out before it runs, so it may set a new deadline.
        std::exchange(m_onDeadline, nullptr)();
    }
}

bool FirmwareBatch::ask(ByteView request, FrameReceiver *asker)
{
    if (!m_client.isConnected())
        return false;
    // The newest asker replaces any earlier one; false when the link is down or fewer bytes went
    // out than the request holds.
    m_asker = asker;
    return m_client.send(request.data(), int(request.size())) == int(request.size());
}

void FirmwareBatch::release(FrameReceiver *asker)
{
    if (m_asker == asker)
        m_asker = nullptr;
}

void FirmwareBatch::receiveFrame(ByteView frame)
{
    if (m_asker)
        m_asker->receiveFrame(frame);
    // While collecting, every enumeration reply is kept, whoever asked for it.
    if (m_collecting && frameCommand(frame) == CmdEnumerate) {
        m_replies.emplace_back(frame.begin(), frame.end());
        m_deadline = m_clock() + m_timing.enumerateQuietMs; // more may follow
    }
    if (!m_dialogue || m_current < 0)
        return;
    const FirmwareTarget &t = current().target;
    // Bytes 7 and 8 hold the line byte and id; a frame of nine bytes or fewer never resets the
    // stall clock.
    if (frame.size() > 8 && frame[7] == CabinetAddress::lineByteOf(t.line) && frame[8] == t.id)
        m_lastHeardMs = m_clock();
    m_dialogue->receiveFrame(frame);
}

QString modeText(int mode)
{
    return mode == FirmwareDialogue::NormalMode ? QStringLiteral("normal")
                                                : QStringLiteral("bad-ROM");
}

QString durationText(qint64 ms)
{
    // Rounds up to whole seconds: 1 ms gives "about 1 s", 61000 ms "about 1 min 1 s", and a
    // negative value 0 s.
    const qint64 seconds = (std::max<qint64>(ms, 0) + 999) / 1000;
    if (seconds < 60)
        return QStringLiteral("about %1 s").arg(seconds);
    return QStringLiteral("about %1 min %2 s").arg(seconds / 60).arg(seconds % 60);
}

QString FirmwareBatch::startQuestion() const
{
    int cabinets = 0;
    bool centre = false;
    qint64 total = 0;
    QStringList badRom;
    // Uses what check() last set; an empty text means nothing would run.
    for (const BatchRow &r : m_rows) {
        if (!r.runnable())
            continue;
        total += r.estimatedMs;
        if (r.target.centre()) {
            centre = true;
            continue;
        }
        ++cabinets;
        if (r.mode == FirmwareDialogue::BadRomMode)
            badRom << QStringLiteral("%1 \"%2\"").arg(r.target.address(), r.target.name.trimmed());
    }
    if (!cabinets && !centre)
        return {};
    QStringList whom;
    if (cabinets)
        whom << (cabinets == 1 ? QStringLiteral("1 cabinet")
                               : QStringLiteral("%1 cabinets").arg(cabinets));
    if (centre)
        whom << QStringLiteral("the control centre");
    return QStringLiteral("Update the firmware of %1, one after another?\n"
                          "In bad-ROM mode: %2.\n"
                          "Estimated total time: %3.\n"
                          "A target that does not report back within %4 s of its restart is "
                          "reported as not answering.")
        .arg(whom.join(QStringLiteral(" and ")),
            badRom.isEmpty() ? QStringLiteral("none") : badRom.join(", "), durationText(total))
        .arg(m_timing.restartLimitMs / 1000);
}

qint64 FirmwareBatch::totalTimeLeftMs() const
{
    qint64 left = 0;
    for (int i : m_queue)
        left += m_rows[std::size_t(i)].estimatedMs;
    if (m_current >= 0) {
        const BatchRow &r = m_rows[std::size_t(m_current)];
        // The current row counts the larger of its estimate less the time spent and the dialogue's
        // own figure: estimate 15000, 4000 spent and 12000 left gives 12000.
        left += std::max(r.estimatedMs - (m_clock() - r.startedMs), r.timeLeftMs);
    }
    return left;
}

QString FirmwareBatch::progressText() const
{
    int targets = 0, done = 0;
    for (const BatchRow &r : m_rows) {
        if (!r.inRun || !r.runnable())
            continue;
        ++targets;
        // The row shown is the one after those done, so 2 done of 5 reads "Updating 3 of 5",
        // capped at the total.
        done += r.state == BatchRow::State::Done;
    }
    return QStringLiteral("Updating %1 of %2, %3 left in all")
        .arg(std::min(done + 1, targets))
        .arg(targets)
        .arg(durationText(totalTimeLeftMs()));
}

QString FirmwareBatch::summaryText() const
{
    int updated = 0, failed = 0;
    for (const BatchRow &r : m_rows) {
        if (!r.inRun)
            continue;
        // A result that was not verified still counts as updated.
        updated
            += r.result == BatchRow::Result::Updated || r.result == BatchRow::Result::NotVerified;
        failed += r.failed();
    }
    return QStringLiteral("Done: %1 updated, %2 failed").arg(updated).arg(failed);
}

QString rowStatusText(const BatchRow &r)
{
    using State = BatchRow::State;
    switch (r.state) {
    case State::Idle:
        if (!r.refusal.isEmpty())
            return QStringLiteral("refused: ") + r.refusal;
        return r.note;
    case State::Waiting:
        return QStringLiteral("waiting");
    case State::Reading:
        return QStringLiteral("reading its settings");
    case State::Updating:
        if (r.segmentsSent == 0)
            return QStringLiteral("starting");
        // Seconds round up, so 1500 ms left shows "2 s left".
        return QStringLiteral("segment %1 of %2, %3 s left")
            .arg(r.segmentsSent)
            .arg(r.segments)
            .arg((r.timeLeftMs + 999) / 1000);
    case State::Restarting:
        return QStringLiteral("restarting");
    case State::Verifying:
        return QStringLiteral("enumerating again");
    case State::SendingBack:
        return QStringLiteral("sending its settings back");
    case State::Done:
        return r.resultText
            + (r.settingsSentBack ? QStringLiteral("; settings sent back") : QString());
    }
    return {};
}

namespace {

QJsonObject imageJson(const QString &role, const BatchImage &image)
{
    return {{"for", role}, {"file", image.fileName()},
        {"bytes", image.image ? image.image->size() : 0}, {"sha256", image.sha256}};
}

QString timeText(const QDateTime &t)
{
    return t.isValid() ? t.toString(Qt::ISODateWithMs) : QString();
}

} // namespace

QJsonObject FirmwareBatch::reportJson() const
{
    QJsonArray images;
    if (!m_image.path.isEmpty())
        images.append(imageJson(QStringLiteral("cabinets"), m_image));
    if (!m_centreImage.path.isEmpty())
        images.append(imageJson(QStringLiteral("control centre"), m_centreImage));
    QJsonArray targets;
    for (const BatchRow &r : m_rows) {
        // Only rows from the last run are reported; a refused row shows "refused: …" and counts as
        // failed.
        if (!r.inRun)
            continue;
        QJsonObject o {{"target", r.target.address()}, {"name", r.target.name.trimmed()},
            {"mode", modeText(r.mode)}, {"segments", r.segments},
            {"before", firmwareVersionText(r.target.firmwareNumber)},
            {"after", firmwareVersionText(r.versionAfter)},
            {"result",
                r.refusal.isEmpty() ? r.resultText : QStringLiteral("refused: ") + r.refusal},
            {"failed", r.failed() || !r.refusal.isEmpty()}, {"started", timeText(r.started)},
            {"ended", timeText(r.ended)},
            {"seconds",
                r.started.isValid() && r.ended.isValid() ? r.started.msecsTo(r.ended) / 1000.0
                                                         : 0.0},
            {"settingsSentBack", r.settingsSentBack}, {"settings", r.settingsNote}};
        targets.append(o);
    }
    return {{"report", QStringLiteral("Colonnade firmware update")}, {"images", images},
        {"targets", targets}};
}

QString FirmwareBatch::reportText() const
{
    // Built from the JSON report, so the text and JSON forms carry the same fields.
    const QJsonObject j = reportJson();
    QString s = QStringLiteral("Colonnade firmware update\n");
    for (const QJsonValue &v : j["images"].toArray())
        s += QStringLiteral("Image for %1: %2, %3 bytes, SHA-256 %4\n")
                 .arg(v["for"].toString(), v["file"].toString())
                 .arg(v["bytes"].toInteger())
                 .arg(v["sha256"].toString());
    for (const QJsonValue &v : j["targets"].toArray()) {
        s += QStringLiteral("%1 \"%2\": %3 (before %4, after %5, %6 mode, %7 to %8, %9 s)")
                 .arg(v["target"].toString(), v["name"].toString(), v["result"].toString(),
                     v["before"].toString(), v["after"].toString(), v["mode"].toString(),
                     v["started"].toString(), v["ended"].toString())
                 .arg(v["seconds"].toDouble(), 0, 'f', 1);
        if (v["settingsSentBack"].toBool())
            s += QStringLiteral("; settings sent back");
        else if (!v["settings"].toString().isEmpty())
            s += QStringLiteral("; settings: ") + v["settings"].toString();
        s += '\n';
    }
    return s;
}

bool FirmwareBatch::writeReport(const QString &path, QString *error) const
{
    // A path ending in ".json", in any case, gets indented JSON; any other path gets the text
    // report.
    const QByteArray bytes = path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive)
        ? QJsonDocument(reportJson()).toJson(QJsonDocument::Indented)
        : reportText().toUtf8();
    return replaceFileContents(path,
        ByteView(reinterpret_cast<const Byte *>(bytes.constData()), std::size_t(bytes.size())),
        error);
}

} // namespace show
