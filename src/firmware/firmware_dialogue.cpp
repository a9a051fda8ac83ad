/*
 * Builds the frames of a firmware update and runs one target's update dialogue as a state machine.
 * After a file is loaded, `program` either sends the start frame (normal mode) or starts the
 * repeating block requests at once (bad-ROM mode). In normal mode, the target's echo of the start
 * frame starts those requests. A block reply stops them, and after that each segment request from
 * the target is queued and sent at least `segmentSpacingMs` after the previous one. Sending the
 * last segment moves the state to Restarting, and the target's finished frame ends the dialogue.
 * The stall watch runs only while Transferring, and counts from the target's latest request.
 */
#include "firmware_dialogue.h"

#include "protocol/commands.h"

#include <chrono>

namespace firmware {

using namespace protocol;

namespace {

// Start and leave frames are 13 bytes. A block request adds one byte at offset 11 for the segment
// count. A segment frame carries its data from offset 13.
constexpr int kShortFrame = 13, kBlockRequestLength = 14, kSegmentFrameLength = 1039;

// Gives an addressed frame that is not yet sealed; callers set their payload bytes first and seal
// last.
Parameter addressed(int length, int command, int lineAddress, int deviceId)
{
    Parameter f(length, command);
    f.setLineAddress(lineAddress);
    f.setDeviceId(deviceId);
    return f;
}

Parameter sealed(Parameter f)
{
    f.seal();
    return f;
}

} // namespace

// A cabinet follows the line address it is given, answers command 33 and keeps the third log. Both
// kinds start in bad-ROM mode.
TargetKind TargetKind::cabinet()
{
    return {FwStart, FwBlocks, false, true, true, FirmwareDialogue::BadRomMode};
}

TargetKind TargetKind::centre()
{
    return {FwCentreStart, FwCentreBlocks, true, false, false, FirmwareDialogue::BadRomMode};
}

Parameter startFrame(const TargetKind &kind, int lineAddress, int deviceId)
{
    return sealed(addressed(kShortFrame, kind.startCommand, lineAddress, deviceId));
}

Parameter blockRequestFrame(const TargetKind &kind, int lineAddress, int deviceId, int segmentCount)
{
    Parameter f = addressed(kBlockRequestLength, kind.blockCommand, lineAddress, deviceId);
    // Only the low 8 bits of the count go out, so 300 segments are sent as 44.
    f.setByte(11, segmentCount & 0xFF);
    return sealed(f);
}

Parameter segmentFrame(int lineAddress, int deviceId, int k, ByteView data)
{
    Parameter f = addressed(kSegmentFrameLength, FwSegment, lineAddress, deviceId);
    // For k = 0 the bytes are 01 FE. For k = 255, n wraps to 00, followed by FF.
    const int n = (k + 1) & 0xFF;
    f.setByte(11, n);
    f.setByte(12, 255 - n);
    // No more than one segment's bytes are copied; a shorter block fills only the front of the
    // data area.
    const std::size_t count = std::min<std::size_t>(data.size(), FirmwareImage::kSegmentBytes);
    std::copy_n(data.begin(), count, f.data() + 13);
    return sealed(f);
}

Parameter leaveFrame(int lineAddress, int deviceId)
{
    return sealed(addressed(kShortFrame, FwLeave, lineAddress, deviceId));
}

namespace {

QString bytesText(ByteView frame, const char *after)
{
    QString s;
    // Reserving three characters per byte suits a one-character separator; longer separators
    // simply grow the string.
    s.reserve(int(frame.size()) * 3);
    for (Byte b : frame)
        s += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper() + QLatin1String(after);
    return s;
}

} // namespace

QString hexText(ByteView frame)
{
    return bytesText(frame, " ");
}

QString incompleteText(int covered, int count)
{
    return QStringLiteral("incomplete: %1 of %2 segments").arg(covered).arg(count);
}

// The block timer repeats until it is stopped. The re-enumeration and segment timers fire once.
// Unless a test replaces it, the clock is `steadyMs`. `setTiming` applies the default intervals.
FirmwareDialogue::FirmwareDialogue(TargetKind kind, QObject *parent)
    : QObject(parent)
    , m_kind(kind)
    , m_mode(kind.initialMode)
{
    connect(&m_blockTimer, &QTimer::timeout, this, &FirmwareDialogue::sendBlockRequest);
    m_reenumerate.setSingleShot(true);
    connect(&m_reenumerate, &QTimer::timeout, this, [this] {
        if (m_connected && m_client)
            m_client->send(kEnumerateRequest.data(), int(kEnumerateRequest.size()));
    });
    m_segmentTimer.setSingleShot(true);
    m_segmentTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_segmentTimer, &QTimer::timeout, this, &FirmwareDialogue::sendDueSegments);
    m_clock = protocol::steadyMs;
    m_stallWatch.setInterval(kStallCheckMs);
    connect(&m_stallWatch, &QTimer::timeout, this, &FirmwareDialogue::checkStall);
    setTiming(m_timing);
}

void FirmwareDialogue::setTiming(const Timing &timing)
{
    m_timing = timing;
    m_blockTimer.setInterval(timing.blockRequestMs);
    m_reenumerate.setInterval(timing.reenumerateDelayMs);
}

void FirmwareDialogue::setConnected(bool connected)
{
    // Only a drop from connected to not connected does anything; the image and the counters stay,
    // so Program can be pressed again.
    const bool lost = m_connected && !connected;
    m_connected = connected;
    if (!lost)
        return;
    if (m_state == State::Started || m_state == State::Requesting
        || m_state == State::Transferring) {
        log(Log::Process, QStringLiteral("The link is down: the update stopped."));
        stopTransfer();
        setState(State::Loaded);
    }
}

void FirmwareDialogue::setTarget(int lineAddress, int deviceId)
{
    if (m_kind.fixedAddress)
        return;
    // The values are kept to 8 bits, so 511 becomes 255. A control centre keeps 0 and 0.
    m_lineAddress = lineAddress & 0xFF;
    m_deviceId = deviceId & 0xFF;
}

void FirmwareDialogue::unload()
{
    stopTransfer();
    m_sent.clear();
    m_covered = 0;
    // The gauge is reset only when there was a file to forget.
    if (m_image) {
        m_image.reset();
        emit progressChanged(0, 0);
    }
    setState(State::Idle);
}

FirmwareImage::Refusal FirmwareDialogue::loadFile(const QString &path)
{
    // Unloading first means that a refused file leaves nothing loaded.
    unload();
    FirmwareImage::Refusal refusal = FirmwareImage::Refusal::None;
    std::optional<FirmwareImage> image = FirmwareImage::load(path, &refusal);
    if (!image) {
        log(Log::Process, FirmwareImage::refusalText(refusal));
        return refusal;
    }
    load(std::move(*image));
    log(Log::Process, path);
    return refusal;
}

void FirmwareDialogue::load(FirmwareImage image)
{
    unload();
    log(Log::Receive, QStringLiteral("file data len is :%1").arg(image.size()));
    log(Log::Receive, QStringLiteral("clen is :%1").arg(image.segmentCount()));
    m_image = std::move(image);
    setState(State::Loaded);
    emit progressChanged(0, m_image->segmentCount());
}

FirmwareDialogue::ProgramResult FirmwareDialogue::program()
{
    // The checks run in this order: no file, then offline, then any mode other than 0 or 1.
    if (!m_image)
        return ProgramResult::NoFile;
    if (!m_connected) {
        log(Log::Process, QStringLiteral("Please connect the device firstly"));
        return ProgramResult::Offline;
    }
    log(Log::Receive, QStringLiteral("active pro type is %1").arg(m_mode));
    if (m_mode != NormalMode && m_mode != BadRomMode)
        return ProgramResult::NoSuchMode;
    // A new start forgets whatever the last attempt left in flight.
    stopTransfer();
    m_segmentsSent = 0;
    m_lastSent = -1;
    // Marks one entry per segment of the file, so `complete()` can tell whether every index went
    // out in this attempt.
    m_sent.assign(std::size_t(m_image->segmentCount()), false);
    m_covered = 0;
    emit progressChanged(0, m_image->segmentCount());
    if (m_mode == NormalMode) {
        const Parameter f = startFrame(m_kind, m_lineAddress, m_deviceId);
        send(f);
        log(Log::Receive, QStringLiteral("send to ") + hexText(f.bytes()));
        setState(State::Started);
    } else {
        log(Log::Receive, QStringLiteral("check and program as bad rom program"));
        // `start()` waits one interval, so the first block request goes out `blockRequestMs`
        // later.
        m_blockTimer.start();
        setState(State::Requesting);
    }
    return ProgramResult::Started;
}

void FirmwareDialogue::leave()
{
    if (m_connected)
        send(leaveFrame(m_lineAddress, m_deviceId));
    unload();
}

qint64 FirmwareDialogue::timeLeftMs() const
{
    if (!m_image)
        return 0;
    // Before any segment has gone out, `m_lastSent` is -1 and every segment counts as remaining.
    const int remaining = m_image->segmentCount() - (m_lastSent + 1);
    qint64 per = m_timing.segmentSpacingMs;
    // Uses the measured pace when it is slower than the spacing. For example, 11 segments sent
    // over 1500 ms gives 150 ms each, so 40 remaining segments give 6000 ms.
    if (m_segmentsSent > 1)
        per = std::max<qint64>(per, m_sinceFirst.elapsed() / (m_segmentsSent - 1));
    return std::max(0, remaining) * per;
}

bool FirmwareDialogue::fromTarget(ByteView frame) const
{
    // Bytes 7 and 8 carry the sender's line address and device ID; a frame of 8 bytes or fewer
    // never matches.
    return frame.size() > 8 && frame[7] == m_lineAddress && frame[8] == m_deviceId;
}

void FirmwareDialogue::send(const Parameter &frame)
{
    // Frames are dropped without notice while offline or when no client is set.
    if (m_connected && m_client)
        m_client->send(frame.data(), frame.length());
}

void FirmwareDialogue::setState(State s)
{
    // Setting the same state again neither restarts the stall watch nor emits a signal.
    if (s == m_state)
        return;
    m_state = s;
    // The target drives a transfer; the watch tells when it stops asking.
    if (s == State::Transferring) {
        // Entering Transferring counts the stall time from the start of the transfer.
        m_lastRequestMs = m_clock();
        m_stallReported = false;
        m_stallWatch.start();
    } else {
        m_stallWatch.stop();
    }
    emit stateChanged(s);
}

void FirmwareDialogue::sendBlockRequest()
{
    // The request carries the loaded file's segment count, so with no file nothing is sent.
    if (!m_connected || !m_image)
        return;
    const Parameter f = blockRequestFrame(m_kind, m_lineAddress, m_deviceId, segmentCount());
    send(f);
    log(Log::Send, hexText(f.bytes()));
}

void FirmwareDialogue::receiveFrame(ByteView frame)
{
    const int command = frameCommand(frame);
    log(Log::Receive, QStringLiteral(" receive---- :") + hexText(frame));
    // Command 33 is handled before the sender check, so it is answered whichever cabinet sends it.
    if (command == FwReenumerate) {
        if (!m_kind.reenumerateOn33)
            return;
        log(Log::Process, QStringLiteral("GETADDR-------------"));
        if (!m_reenumerate.isActive()) // several requests within the second: one answer
            m_reenumerate.start();
        return;
    }
    // Every other command of the dialogue concerns only the target being updated.
    if (!fromTarget(frame))
        return;
    if (command == FwLeave) {
        // Echo only while a dialogue runs, and end it, so that two peers that both echo the
        // leave frame do not bounce it back and forth for ever.
        if (m_state == State::Idle || m_state == State::Loaded)
            return;
        const Parameter f = leaveFrame(m_lineAddress, m_deviceId);
        send(f);
        log(Log::Send, bytesText(f.bytes(), "xxx"));
        if (m_kind.hasRecever)
            log(Log::Recever, QStringLiteral("xxxxxxxxxxxxxxxxxxxxxxx"));
        stopTransfer();
        setState(State::Loaded);
    } else if (command == m_kind.startCommand) {
        if (m_state != State::Started)
            return; // only the answer to our own start begins the block requests
        m_blockTimer.start();
        if (m_kind.hasRecever)
            log(Log::Recever, QStringLiteral("NormModel"));
        setState(State::Requesting);
    } else if (command == m_kind.blockCommand) {
        log(Log::Receive, QStringLiteral("receive ready to program ..."));
        m_blockTimer.stop();
        if (m_state == State::Requesting)
            setState(State::Transferring);
    } else if (command == FwSegment) {
        segmentRequested(frame);
    } else if (command == FwFinished) {
        log(Log::Process, QStringLiteral("has finished to update firmware sucessly"));
        setState(m_image ? State::Finished : State::Idle);
        emit finished();
    }
}

void FirmwareDialogue::segmentRequested(ByteView frame)
{
    // Requests are served only while a file is loaded and "Program" started this dialogue.
    const bool serving = m_image && m_state != State::Loaded && m_state != State::Idle;
    if (!serving || frame.size() < 12)
        return;
    // The requested index is the 0-based byte at offset 11. The stall clock and the gauge are
    // refreshed even for an index beyond the file.
    const int k = frame[11];
    const int count = m_image->segmentCount();
    m_lastRequestMs = m_clock();
    m_stallReported = false;
    emit progressChanged(k + 1, count);
    log(Log::Receive,
        QStringLiteral("recelve data of segment :%1 /totoal sgmt: %2").arg(k).arg(count));
    if (k >= count)
        return; // the cabinet asks for more than the file holds: nothing to send
    // A segment request that arrives before any block reply also starts the transfer.
    if (m_state == State::Requesting)
        setState(State::Transferring);
    queueSegment(k);
}

void FirmwareDialogue::queueSegment(int k)
{
    // Each request is answered in order; a peer that floods requests cannot make the queue
    // grow past one pass of the file.
    if (int(m_queue.size()) >= FirmwareImage::kMaxSegments)
        return;
    m_queue.push_back(k);
    // While a paced send is waiting, the timer's next run empties the queue; otherwise sending
    // starts now.
    if (!m_segmentTimer.isActive())
        sendDueSegments();
}

void FirmwareDialogue::sendDueSegments()
{
    while (!m_queue.empty()) {
        if (!m_connected || !m_image) {
            m_queue.clear();
            return;
        }
        const qint64 spacingNs = qint64(m_timing.segmentSpacingMs) * 1000000;
        // After each send the spacing restarts, so each pass of the loop sends at most one frame
        // and then waits. The wait is rounded up to whole ms: 62.8 ms remaining becomes 63.
        if (m_sinceSegment.isValid() && m_sinceSegment.nsecsElapsed() < spacingNs) {
            const qint64 waitNs = spacingNs - m_sinceSegment.nsecsElapsed();
            m_segmentTimer.start(int((waitNs + 999999) / 1000000));
            return;
        }
        const int k = m_queue.front();
        m_queue.pop_front();
        const Bytes data = m_image->segment(k);
        send(segmentFrame(m_lineAddress, m_deviceId, k, data));
        // The first segment starts the clock that `timeLeftMs` divides.
        if (m_segmentsSent++ == 0)
            m_sinceFirst.start();
        m_lastSent = k;
        // A segment asked for again counts only once towards `m_covered`.
        if (std::size_t(k) < m_sent.size() && !m_sent[std::size_t(k)]) {
            m_sent[std::size_t(k)] = true;
            ++m_covered;
        }
        emit segmentSent(k);
        // The spacing counts from after the frame and whatever its watchers did, so that the
        // next frame is never closer to this one, wherever it is observed after the write.
        m_sinceSegment.start();
        log(Log::Send, QStringLiteral("send do program with seindex :-------------%1").arg(k + 1));
        // Sending index count - 1 is taken as the end of the file and moves the state to
        // Restarting.
        if (k + 1 == m_image->segmentCount()) {
            setState(State::Restarting);
            emit restartStarted();
        }
    }
}

void FirmwareDialogue::checkStall()
{
    // Reports once per pause: the flag is cleared by the next request, or when Transferring is
    // entered again. The report gives 12 seconds.
    if (m_stallReported || m_clock() - m_lastRequestMs < kStallMs)
        return;
    m_stallReported = true;
    emit stalled(kStallMs / 1000);
}

void FirmwareDialogue::stopTransfer()
{
    // The stall watch is left to `setState`, and a pending re-enumeration still runs.
    m_blockTimer.stop();
    m_segmentTimer.stop();
    m_queue.clear();
}

} // namespace firmware
