#pragma once

#include "firmware_image.h"
#include "protocol/clock.h"
#include "protocol/frame_assembler.h"
#include "protocol/transport.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace firmware {

enum Command {
    FwReenumerate = 33,
    FwLeave = 224,
    FwCentreStart = 236,
    FwCentreBlocks = 237,
    FwStart = 238,
    FwBlocks = 239,
    FwSegment = 240,
    FwFinished = 241,
};

// What differs between the update of a cabinet and of the control centre.
struct TargetKind
{
    int startCommand; // start of normal programming
    int blockCommand; // block request
    bool fixedAddress; // the control centre: line address 0, device ID 0, always
    bool reenumerateOn33; // answer a cabinet's command 33 by enumerating again
    bool hasRecever; // keeps the third diagnostic log
    int initialMode;

    static TargetKind cabinet();
    static TargetKind centre();
};

// Frames of the dialogue, sealed. `n` of a segment is k + 1 in 8 bits, followed by 255 - n.
protocol::Parameter startFrame(const TargetKind &kind, int lineAddress, int deviceId);
protocol::Parameter blockRequestFrame(
    const TargetKind &kind, int lineAddress, int deviceId, int segmentCount);
protocol::Parameter segmentFrame(int lineAddress, int deviceId, int k, protocol::ByteView data);
protocol::Parameter leaveFrame(int lineAddress, int deviceId);

// "01 20 03 ..." : two upper-case digits and a space per byte.
QString hexText(protocol::ByteView frame);
// What an update that reported finished before every segment went out is: "incomplete: 1 of
// 5 segments".
QString incompleteText(int covered, int count);

// The update dialogue of one target, without windows: the file, the frames it sends, its
// reaction to received frames and the pacing of segments on the wire. The cabinet drives
// it: after the start (normal mode) or at once (bad-ROM mode) block requests go out every
// 500 ms until the target is ready, then it asks for each segment in turn.
class FirmwareDialogue : public QObject, public protocol::FrameReceiver
{
    Q_OBJECT
public:
    // How the dialogue paces itself; tests shorten these to run a transfer quickly.
    struct Timing
    {
        int blockRequestMs = 500;
        int segmentSpacingMs = 100; // least time between two segment frames
        int reenumerateDelayMs = 1000; // from a command 33 to the enumeration request
    };
    // A transfer whose target has asked for nothing this long is reported as waiting.
    static constexpr int kStallMs = 12000;
    static constexpr int kStallCheckMs = 1000;
    // A target that has asked for nothing this long is given up (224 sent) by whatever runs
    // the dialogue unattended: the batch window and the command-line tool share this limit.
    static constexpr int kGiveUpMs = 30000;

    enum Mode { NormalMode = 0, BadRomMode = 1 };
    enum class State { Idle, Loaded, Started, Requesting, Transferring, Restarting, Finished };
    // The logs of the forms: the process log and the diagnostic memos.
    enum class Log { Process, Receive, Send, Recever };
    enum class ProgramResult { Started, NoFile, Offline, NoSuchMode };

    explicit FirmwareDialogue(TargetKind kind, QObject *parent = nullptr);

    const TargetKind &kind() const { return m_kind; }
    void setTiming(const Timing &timing);
    const Timing &timing() const { return m_timing; }
    // The client frames go out through (not owned) and whether the link is connected.
    void setClient(protocol::Client *client) { m_client = client; }
    // Going offline stops everything in flight; the file stays loaded.
    void setConnected(bool connected);
    bool connected() const { return m_connected; }

    // Milliseconds of a monotonic clock, for the stall watch (tests put their own in place).
    void setClock(protocol::Clock clock) { m_clock = std::move(clock); }

    // Target cabinet; ignored for the control centre.
    void setTarget(int lineAddress, int deviceId);
    int lineAddress() const { return m_lineAddress; }
    int deviceId() const { return m_deviceId; }
    void setMode(int mode) { m_mode = mode; }
    int mode() const { return m_mode; }

    // Forgets any file (before the file dialog opens, and when the form is shown).
    void unload();
    // Reads `path` whole; on refusal nothing is loaded and the reason is returned.
    FirmwareImage::Refusal loadFile(const QString &path);
    // Takes an image already read.
    void load(FirmwareImage image);
    bool loaded() const { return m_image.has_value(); }
    int segmentCount() const { return m_image ? m_image->segmentCount() : 0; }

    // "Program": the start frame (normal mode) or block requests at once (bad-ROM mode).
    ProgramResult program();
    // The form closes: 224 when connected, block requests stopped, no file loaded.
    void leave();

    void receiveFrame(protocol::ByteView frame) override;

    State state() const { return m_state; }
    bool blockRequestsRunning() const { return m_blockTimer.isActive(); }
    // Milliseconds until the enumeration request answering a command 33 goes out; -1 if none
    // is due.
    int reenumerateDueInMs() const
    {
        return m_reenumerate.isActive() ? m_reenumerate.remainingTime() : -1;
    }
    int segmentsSent() const { return m_segmentsSent; }
    // How many different segments of the file went out in this attempt; the update is complete
    // only when every one of them did before the target reported finished.
    int segmentsCovered() const { return m_covered; }
    bool complete() const { return m_image && m_covered == m_image->segmentCount(); }
    int lastSegmentSent() const { return m_lastSent; } // 0-based, -1 before the first
    // Estimated time until the last segment has gone out, from the pace so far.
    qint64 timeLeftMs() const;

signals:
    void logged(firmware::FirmwareDialogue::Log log, const QString &line);
    // The gauge: position of maximum (maximum is the segment count; 0 when no file is loaded).
    void progressChanged(int position, int maximum);
    void stateChanged(firmware::FirmwareDialogue::State state);
    // The last segment has gone out: the target restarts now.
    void restartStarted();
    // The target reported the update finished (see complete() for whether it had everything).
    void finished();
    // The target has asked for no segment for `seconds` during a transfer (once per pause).
    void stalled(int seconds);
    // A segment frame has gone out (k is 0-based); the next one follows at least the spacing
    // after this signal has returned.
    void segmentSent(int k);

private:
    bool fromTarget(protocol::ByteView frame) const;
    void send(const protocol::Parameter &frame);
    void setState(State s);
    void sendBlockRequest();
    void segmentRequested(protocol::ByteView frame);
    void queueSegment(int k);
    void sendDueSegments();
    void stopTransfer();
    void checkStall();
    void log(Log l, const QString &text) { emit logged(l, text); }

    TargetKind m_kind;
    Timing m_timing;
    protocol::Client *m_client = nullptr;
    bool m_connected = false;
    int m_lineAddress = 0, m_deviceId = 0;
    int m_mode;
    std::optional<FirmwareImage> m_image;
    State m_state = State::Idle;

    QTimer m_blockTimer; // ntimer
    QTimer m_reenumerate; // single shot after a command 33
    QTimer m_segmentTimer; // single shot: next paced segment
    QTimer m_stallWatch; // runs while transferring
    protocol::Clock m_clock;
    qint64 m_lastRequestMs = 0; // on m_clock: the target's last request, or the transfer's start
    bool m_stallReported = false;
    QElapsedTimer m_sinceSegment; // since the last segment frame went out
    QElapsedTimer m_sinceFirst; // since the first segment of this transfer
    std::deque<int> m_queue; // segments asked for and not yet sent, in order
    int m_segmentsSent = 0;
    int m_lastSent = -1;
    std::vector<bool> m_sent; // per segment: gone out at least once in this attempt
    int m_covered = 0;
};

} // namespace firmware
