#pragma once

#include "show_engine.h"

#include "firmware/firmware_dialogue.h"
#include "firmware/firmware_image.h"
#include "protocol/clock.h"
#include "protocol/frame_assembler.h"
#include "protocol/transport.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace show {

// One target of a firmware batch: a cabinet as its enumeration reply describes it, or the
// control centre (line 0, ID 0).
struct FirmwareTarget : protocol::CabinetReport
{
    bool online = true; // answered the latest enumeration

    bool centre() const { return line == 0; }
    QString address() const; // "2/3", or "control centre"
    static FirmwareTarget controlCentre();
};

// A firmware number as a cabinet reports it, as a number: digits and nothing else ("119"
// reads 119).
std::optional<int> firmwareNumberValue(const QString &text);
// A version the operator types, as a firmware number: read as the panel shows versions (the
// number is the shown text times 100), so "1.2" is 120 and "1.19" is 119; without a dot the
// firmware number itself ("119"). Nothing, with the reason in `why`, for anything else.
std::optional<int> typedVersionValue(const QString &text, QString *why);
// "119" as "1.19"; anything else as it stands.
QString firmwareVersionText(const QString &number);

enum class VersionOrder { Older, NotOlder, CannotCompare };
VersionOrder compareVersion(const FirmwareTarget &t, int wanted);

// An image chosen for the batch, read whole when chosen, with what the report names.
struct BatchImage
{
    QString path;
    std::optional<firmware::FirmwareImage> image;
    firmware::FirmwareImage::Refusal refusal = firmware::FirmwareImage::Refusal::None;
    QString sha256; // lower-case hexadecimal

    static BatchImage read(const QString &path);
    QString fileName() const;
    // Why no image can be sent from this file ("" when one can).
    QString refusalText() const;
};

// The extension an image for `centre` (or a cabinet) must carry: ".bin" or ".LMCU".
QString imageExtension(bool centre);

// One row of the batch: the target, whether it is picked, the check before sending and how
// its update went.
struct BatchRow
{
    enum class State { Idle, Waiting, Reading, Updating, Restarting, Verifying, SendingBack, Done };
    enum class Result {
        None,
        Updated, // finished; with the re-enumeration: reports another version than before
        NotVerified, // finished; the version was not read again
        StillOld, // finished, but still reports the version it had (a failure)
        Incomplete, // reported finished before every segment went out (a failure)
        // finished, but after the restart another name or model answers, or a bad ROM is still
        // reported (a failure)
        NotTheSame,
        SettingsNotTaken, // updated, but the settings sent back did not take (a failure)
        NoAnswerAfterRestart,
        Stalled,
        StoppedByOperator,
        Skipped, // not started after an earlier failure
        Failed, // could not start, or the link went down
    };

    FirmwareTarget target;
    bool picked = false;
    QString note; // what a selection rule says about the row ("cannot compare ...")

    // The check before sending.
    int mode = firmware::FirmwareDialogue::NormalMode;
    int segments = 0;
    qint64 estimatedMs = 0;
    QString refusal; // why it will not be sent; empty when it will

    // The run.
    State state = State::Idle;
    Result result = Result::None;
    QString resultText;
    int segmentsSent = 0;
    qint64 timeLeftMs = 0;
    QString versionAfter; // firmware number from the re-enumeration
    QDateTime started, ended;
    qint64 startedMs = 0; // on the batch's clock
    bool inRun = false; // a target of the last run (picked when it started)
    bool settingsRead = false;
    bool settingsSentBack = false;
    QString settingsNote; // why settings were not sent back
    std::optional<protocol::PresetParameter> settingsBefore;
    std::optional<factory::FPresetParameter> factoryBefore;

    static bool isFailure(Result result);
    bool failed() const { return isFailure(result); }
    bool runnable() const { return picked && refusal.isEmpty(); }
};

// "normal" or "bad-ROM".
QString modeText(int mode);
// "about 45 s", "about 2 min 5 s"
QString durationText(qint64 ms);
// What a row's last column says: the note or refusal before a run, the step and progress
// ("segment 3 of 12, 1 s left") during it, the result after it.
QString rowStatusText(const BatchRow &r);

// Updates the firmware of many targets, one at a time, through the one firmware dialogue:
// reads each target's settings first when they are to be sent back, sends the image as the
// target asks for it, waits while it restarts, enumerates again to read the version it now
// reports, and sends the settings back when asked to. Every wait is measured on the clock
// given, checked by a timer, so tests set the time instead of waiting for it. Nothing but
// the update's own frames, recalls, settings and enumerations goes out: no status poll and
// no online check. The caller hands every frame of the link to `receiveFrame`.
class FirmwareBatch : public QObject, public protocol::FrameReceiver, private ShowPort
{
    Q_OBJECT
public:
    struct Timing
    {
        firmware::FirmwareDialogue::Timing dialogue;
        // A target that asks for nothing this long has stalled (the one limit of the window
        // and the command-line tool).
        int stallMs = firmware::FirmwareDialogue::kGiveUpMs;
        int restartLimitMs = 60000; // from the last segment to the finished report
        int enumerateQuietMs = 500; // quiet period that ends an enumeration
        int readTimeoutMs = 2000; // one recall or echo
        int checkMs = 250; // how often the waits look at the clock
        int restartWaitMs = 5000; // what the restart window counts down, for the estimate
    };
    enum class OnFailure { GoOn, SkipRest };

    explicit FirmwareBatch(protocol::Client &client, QObject *parent = nullptr);
    ~FirmwareBatch() override;

    void setTiming(const Timing &t);
    const Timing &timing() const { return m_timing; }
    void setClock(protocol::Clock clock) { m_clock = std::move(clock); }

    // Sends the enumeration request and, once the replies have stopped, sets the rows to the
    // cabinets that answered (after the control-centre row when `withCentre`).
    void enumerate(bool withCentre);
    void setTargets(const std::vector<FirmwareTarget> &targets);
    const std::vector<BatchRow> &rows() const { return m_rows; }
    int rowOf(int line, int id) const; // -1 when there is none

    // Selection.
    void pickAll(bool on);
    void pickLine(int line);
    void pickGroup(int group);
    // Picks the cabinets whose firmware number is below `version`; rows whose number cannot
    // be compared are left as they were with a note. False when `version` is not a version
    // (why in `why`).
    bool pickOlderThan(const QString &version, QString *why = nullptr);
    // Picks the rows whose last update failed, and no other.
    void pickFailed();
    void setPicked(int row, bool on);

    // Images and options.
    void setImage(const QString &path) { m_image = BatchImage::read(path); }
    void setCentreImage(const QString &path) { m_centreImage = BatchImage::read(path); }
    const BatchImage &image() const { return m_image; }
    const BatchImage &centreImage() const { return m_centreImage; }
    void setCentreMode(int mode) { m_centreMode = mode; }
    int centreMode() const { return m_centreMode; }
    void setVerify(bool on) { m_verify = on; }
    void setSendBack(bool on) { m_sendBack = on; }
    void setFactory(bool on) { m_factory = on; }
    void setOnFailure(OnFailure f) { m_onFailure = f; }

    // The check before sending: mode, segments, estimated time and refusal of every picked
    // row. Returns how many rows would be updated.
    int check();
    // Enumerates again and puts the rows that answer in place, each picked if it was; the
    // results of the last run go. Ends with `enumerated`.
    void reread();
    // Checks, then updates every runnable row in turn. Rows left from an earlier run are read
    // again first, so that a run starts from what the cabinets report now.
    void start();
    // The same for the rows whose last update failed, and no other.
    void retryFailed();
    // The operator's question before a run: how many targets, which go in bad-ROM mode, the
    // estimated total time and the wait after which a silent cabinet is reported. Call after
    // check(). Empty when nothing would be updated.
    QString startQuestion() const;
    // During a run: which target of how many, and the total time left.
    QString progressText() const;
    qint64 totalTimeLeftMs() const;
    // After a run: "Done: 2 updated, 1 failed", counting only that run's targets.
    QString summaryText() const;
    // Ends the update in progress (224 is sent) and starts no other.
    void stop();
    bool running() const { return m_running; }
    bool enumerating() const { return m_enumerating; }

    // The report of the last run (its targets only): the images, and per row before, after,
    // result, times.
    QJsonObject reportJson() const;
    QString reportText() const;
    // Written through the atomic writer: JSON when the name ends in ".json", text otherwise.
    bool writeReport(const QString &path, QString *error) const;

    void receiveFrame(protocol::ByteView frame) override;

signals:
    void rowsChanged();
    void rowChanged(int row);
    // A run has ended (every row it took is Done).
    void finished();
    // An enumeration has ended and the rows are those that answered.
    void enumerated();

private:
    // The show engine's port: its requests go out on the client, the replies come back
    // through receiveFrame.
    bool ask(protocol::ByteView request, protocol::FrameReceiver *asker) override;
    void release(protocol::FrameReceiver *asker) override;

    // The dialogue's client: frames go out on the batch's client, and an enumeration request
    // (the dialogue's answer to a command 33) starts the collection of replies.
    class DialogueClient;

    // Enumerates and sets the rows that answer (the control centre's first when `withCentre`),
    // picking those at `picked`; then `then`.
    void enumerateThen(
        bool withCentre, std::set<std::pair<int, int>> picked, std::function<void()> then);
    // Starts from fresh rows: rereads first when the rows are left from a run.
    void runFresh(bool failedOnly);
    // Checks, then updates the runnable picked rows.
    void runPicked();
    // Settles a verified update: what the cabinet reports after its restart against before.
    void judge(const FirmwareTarget &after);
    void next();
    void readSettings();
    void update();
    void afterFinished();
    // Collects enumeration replies until they stop; sends the request first when `ask`.
    void startEnumeration(bool ask, std::function<void()> done);
    // The dialogue has sent the enumeration request that answers a command 33.
    void dialogueEnumerated();
    void verify();
    // Settles the result of a finished update: sends the settings back first when asked to.
    void conclude(BatchRow::Result result, const QString &text);
    void sendBack(BatchRow::Result result, const QString &text);
    void stopWaiting();
    void end(BatchRow::Result result, const QString &text);
    void tick();
    void changed();
    BatchRow &current() { return m_rows[std::size_t(m_current)]; }
    const BatchImage &imageFor(const BatchRow &r) const
    {
        return r.target.centre() ? m_centreImage : m_image;
    }
    std::vector<FirmwareTarget> targetsOf(const std::vector<protocol::Bytes> &replies) const;

    protocol::Client &m_client;
    std::unique_ptr<DialogueClient> m_dialogueClient;
    Timing m_timing;
    protocol::Clock m_clock = protocol::steadyMs;
    std::vector<BatchRow> m_rows;
    BatchImage m_image, m_centreImage;
    int m_centreMode = firmware::FirmwareDialogue::BadRomMode;
    bool m_verify = true, m_sendBack = false, m_factory = false;
    OnFailure m_onFailure = OnFailure::GoOn;

    bool m_running = false, m_enumerating = false;
    bool m_stale = false; // the rows carry the results of a run
    std::vector<int> m_queue; // rows still to update, in order
    int m_current = -1;
    std::unique_ptr<firmware::FirmwareDialogue> m_dialogue;
    std::unique_ptr<ShowEngine> m_engine;
    protocol::FrameReceiver *m_asker = nullptr;

    // The one wait in progress, on m_clock: its deadline, and what happens when it passes.
    QTimer m_ticker;
    qint64 m_deadline = -1;
    std::function<void()> m_onDeadline;
    qint64 m_lastHeardMs = 0; // the target's last frame during the dialogue

    // An enumeration in progress: its replies and what follows it.
    std::vector<protocol::Bytes> m_replies;
    std::function<void()> m_afterEnumeration;
    bool m_collecting = false;
    bool m_awaitingEnumeration = false; // after the finished report, until one goes out
};

} // namespace show
