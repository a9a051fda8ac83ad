#pragma once

#include "dsp/frequency_grid.h"
#include "edit/shared_blocks.h"
#include "history/blocks.h"
#include "protocol/reply_scope.h"
#include "protocol/snapshot.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>

// Delay in steps as the editor shows it: "ms" (shortest decimal), "meter" or "feet" (three
// decimals, " mt" / " ft").
std::string delayText(int steps, int unit);
// The editor's gain edits: the 0.5 dB grid index at or below `db` (0..46), 48 from 11.5 dB up.
int LEQSort(double db);
// A Q typed into a band's Q box: the index of the table's nearest Q (of equal entries the one
// at `current` when it holds that Q, else the first; of two as near, the lower); nothing when
// the value, to the hundredth, lies outside the table, kLowestQ to kHighestQ.
std::optional<int> typedQIndex(double q, int current);
inline constexpr char kLowestQ[] = "0.40", kHighestQ[] = "24.00";
// The block a frame sets, as command × 16 + band or filter, for the blocks the editor drags
// (EQ bands, crossover filters, output gain, delay); −1 for any other frame.
int blockKey(protocol::ByteView frame);

// The blocks of settings the device editor changes, each sent in one frame.
enum DeviceBlock {
    BlockEqBand = edit::EqBandBlock, // index: band; type, frequency, gain index, Q index, bypass
    BlockCrossover = edit::CrossoverBlock, // index: filter; type index, frequency
    BlockGain = edit::GainBlock, // step
    BlockDelay = edit::DelayBlock, // steps
    BlockPolarity = edit::PolarityBlock, // 1 inverted
    BlockEqBypass = edit::kSharedBlocks,
    BlockCrossoverBypass,
    BlockPathMute, // index: path; 1 muted
    BlockCabinetMute, // 1 sound on
};
// A block's value as the processors hold it.
edit::BlockValue readBlock(const protocol::ProcessorSet &p, const edit::BlockId &block);
// Stores a block's value through the processors' clamping setters; an EQ band or a filter
// is recomputed.
void storeBlock(protocol::ProcessorSet &p, const edit::BlockId &block, const edit::BlockValue &v);
// The processor that sends a block, and the send of its frame (channel 0).
protocol::Processor &blockProcessor(protocol::ProcessorSet &p, const edit::BlockId &block);
void sendBlockFrame(protocol::ProcessorSet &p, const edit::BlockId &block);
// What changed from `from` to `to`, for the history: "EQ 3 gain +2.0 dB".
std::string describeBlock(
    const edit::BlockId &block, const edit::BlockValue &from, const edit::BlockValue &to);

// The command whose frame sets a block (-1 for an unknown kind).
int blockCommand(const edit::BlockId &block);

// What changed in the editor's model, for the window to show: the command whose frame
// changes it (-1: nothing; kAllSettings: every setting at once) and the band, filter, path
// or group it names. An edit sent online whose echo is still to confirm it is
// `awaitingEcho`: the curve may follow at once, the controls wait for the echo.
struct EditorChange
{
    static constexpr int kAllSettings = 256;
    int command = -1;
    int index = 0;
    bool awaitingEcho = false;
};

// The state of the device editor that the panel drives and the editor window shows: the
// processor set bound to the link, the group snapshots, the edited cabinet and the flags
// the panel reads and clears.
// Every change of what the editor shows is told by `changed`, whoever made it: an edit, a
// frame from the link, a group chosen, a file, the panel or the history.
class EditorModel : public QObject
{
    Q_OBJECT
public:
    static constexpr int kNoTarget = 255;
    EditorModel();

    protocol::ProcessorSet processors;
    protocol::GroupSnapshots snapshots;
    std::array<std::array<int, 16>, 5> allMuted {}; // per (line, group): 1 when all muted

    // The edited cabinet.
    int line = 0, deviceId = 0, group = 0, shownDevice = 0;
    // Status poll target; 255/255 while no cabinet is open.
    int pollLineAddress = kNoTarget, pollDeviceId = kNoTarget;
    int unansweredPolls = 0;
    int cabinetMute = 1; // 1 sound on
    int lastCommand = -1; // index into the status-text table

    // The group of each cabinet, as the panel knows it: echoes of the edited group count.
    protocol::GroupLookup groupOf;
    // Whether a reply is for this editor: a recall answer from the addressed cabinet, an echo
    // from it or from another cabinet of the edited group.
    bool takesReply(protocol::ByteView frame) const
    {
        // Meters, like a recall, come only from the cabinet addressed: the status polls
        // name other cabinets in turn, and each named cabinet sends its own meters.
        const int command = protocol::frameCommand(frame);
        return protocol::meantFor(frame,
            command == protocol::CmdRecall || command == protocol::CmdMeter, line, deviceId, group,
            groupOf);
    }
    // A frame from the link: false when it is too long, has no command or is another
    // cabinet's reply; its command is recorded as the last one either way.
    bool receivable(protocol::ByteView frame);
    // Decodes a frame into the processors (a recall reply with the cabinet mute its group's
    // mutes give, and into the group's snapshot too) and tells what changed.
    EditorChange take(protocol::ByteView frame);
    // A frame from the link taken (see take) unless it is not receivable or `heldBack`
    // holds it back (an older value of a block the operator is still setting).
    void receive(protocol::ByteView frame,
        const std::function<bool(protocol::ByteView)> &heldBack = nullptr);
    // Flat: EQ and crossover of the channel to their defaults, both bypasses off.
    void resetChannel(int channel);

    // An edit of the edited cabinet's block: the processors take the value with the edited
    // group and its frame goes out through `sendEdit`; the group's snapshot follows except
    // for the two bypasses. A cabinet mute becomes the group's mute.
    void edit(const edit::BlockId &block, const edit::BlockValue &value, edit::Pace pace);
    // How an edit's frame goes out: at once while online (sendAtOnce), or as the editor's
    // path paces it.
    std::function<void(const edit::BlockId &, edit::Pace)> sendEdit;
    static std::function<void(const edit::BlockId &, edit::Pace)> sendAtOnce(EditorModel &m);
    // A block of the edited group set from outside the editor (the history through the
    // centre): the processors take it.
    void takeBlock(const edit::BlockId &block, const edit::BlockValue &value);
    // The cabinet mute the panel gives the edited group (1 sound on).
    void takeCabinetMute(int audioOn);
    // A mute of cabinets of (line, group) made outside the editor (the panel, the remote
    // control, Mute all, the history): `audioOn` is their new state, `groupMuted` whether
    // every cabinet of the group on the line is now muted; the all-muted store takes it. While
    // a session is open (see open) its cabinet, group and address are not the mute's to
    // change: only a mute of the line and group it shows reaches its mute. With none open,
    // `takeGroup` (a mute of one cabinet or of a line) makes the muted cabinet's group the one
    // shown. The shown mute follows when the mute woke the group or silenced the last of it;
    // returns whether it did.
    bool takeGroupMute(int line, int group, int audioOn, int groupMuted, bool takeGroup);

    bool groupChanged = false, pushPending = false, groupMuteSync = false;

    // The session opened on cabinet `device` of `line` in `group`, whose cabinets are all muted
    // when `groupMuted`: the status polls name it, and the next addressing asks it for a recall.
    void open(int line, int device, int group, int groupMuted);
    // The session closed: the status polls name no cabinet.
    void close();
    // Whether a snapshot echo of (line, device) answers the group snapshot this session pushed;
    // the push is answered then.
    bool takeOwnPushEcho(int line, int device);

    // The link: processors rebound to `client`, online while it is connected.
    void bind(protocol::Client *client);
    void setConnected(bool up) { m_connected = up; }
    bool connected() const { return m_connected && m_client && m_client->isConnected(); }

    // One status poll to the poll target (command 31).
    void SendPoll();
    // Names the cabinet of each timed status poll, given the poll target (255/255: none), as
    // (line address, device ID); unset, the timed polls name the poll target.
    std::function<std::pair<int, int>(int lineAddress, int deviceId)> pollTurn;
    // The timer's status poll: to the cabinet whose turn it is.
    void SendTimedPoll();
    // Addresses the editor's frames to cabinet `target` of the line, pushing the group
    // snapshot and asking for a recall when those are pending. The group frame goes to
    // `current`, the cabinet being edited.
    void SendData(int lineAddress, int target, int group, int current);
    // Applies the stored settings of (line, group) to the processors.
    void applyGroupSnapshot(int line, int group);
    // The group chosen for the edited cabinet (1..15): the processors take that group's
    // stored settings and the group number; online the group frame goes out and the group's
    // snapshot is pushed with the next addressing. False, changing nothing, for another value.
    bool chooseGroup(int g);

    // Files. A save refreshes the snapshot of the edited line and group and writes it; false
    // with the reason in `why`.
    bool saveFile(const QString &name, QString *why = nullptr);
    // Reads a settings file into `out`, to be taken (see takeSettings); Loaded only when it is
    // one, and when its check byte matches or `acceptUnsealed` is true.
    enum class LoadResult { Loaded, NotASettingsFile, Unsealed };
    LoadResult readFile(
        const QString &name, bool acceptUnsealed, protocol::PresetParameter &out) const;
    // Settings of a file for the edited cabinet: what goes out is rebuilt from the processors,
    // so it carries what the controls show, never a value of the file that they refused or
    // cannot show. The group's slot takes it; online it is sent.
    void takeSettings(const protocol::PresetParameter &stored);
    // Refreshes the snapshot of the edited line and group from the processors.
    void refreshSnapshot();
    protocol::Client *client() const { return m_client; }
    // Sends a one-off frame through the editor's transport (nothing while offline).
    void sendFrame(protocol::Parameter &frame);
    // Sends a frame already built and sealed (nothing while offline).
    void sendBytes(protocol::ByteView frame);

    // The curve of a channel: output gain + EQ sum (unless EQ bypass) + crossover sum
    // (unless crossover bypass), in dB.
    dsp::Curve composeCurve(int channel) const;
    double gainDb() const { return protocol::gainStepDb(processors.gain.gain(0)); }
    // Level of an EQ band's handle: output gain plus the band's gain.
    double bandHandleDb(int band) const;

signals:
    void changed(const EditorChange &change);

private:
    EditorChange tell(const EditorChange &change)
    {
        if (change.command >= 0)
            emit changed(change);
        return change;
    }
    EditorChange decode(protocol::ByteView frame);
    void clearChannel(int channel);
    void sendPollTo(int lineAddress, int device);
    // A recall reply into the processors, with the cabinet mute the group's mutes give, and
    // into the group's snapshot; false when it is too short.
    bool takeRecall(protocol::ByteView frame);

    protocol::Client *m_client = nullptr;
    bool m_connected = false;
    bool m_open = false, m_sendRecall = false, m_ownPushPending = false;
    protocol::GetAddrParam m_poll;
};
