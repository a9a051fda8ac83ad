#pragma once

#include "dsp/frequency_grid.h"
#include "edit/shared_blocks.h"
#include "factory_snapshot.h"
#include "history/blocks.h"
#include "protocol/reply_scope.h"

#include <QObject>
#include <QString>

#include <functional>

namespace factory {

// The blocks of factory settings the factory editor changes, each sent in one frame.
enum FactoryBlock {
    FBlockEqBand = edit::EqBandBlock, // path, index: band; type, frequency, gain index, Q, bypass
    FBlockCrossover = edit::CrossoverBlock, // path, index: filter; type index, frequency
    FBlockGain = edit::GainBlock, // path; step
    FBlockDelay = edit::DelayBlock, // path; steps
    FBlockPolarity = edit::PolarityBlock, // path; 1 inverted
    FBlockMute = edit::kSharedBlocks, // path; the mute value
    FBlockCompressor, // path; threshold, ratio, attack, decay, level
    FBlockLimiterBypass, // path
    FBlockClipLed, // step
};
// A block's value as the processors hold it.
edit::BlockValue readFactoryBlock(const FactoryProcessorSet &p, const edit::BlockId &block);
// Stores a block's value through the processors' setters; an EQ band or a filter is
// recomputed.
void storeFactoryBlock(
    FactoryProcessorSet &p, const edit::BlockId &block, const edit::BlockValue &v);
// The processor that sends a block, the send of its frame, and the key its frames are paced
// under (-1: never paced).
FProcessor &factoryBlockProcessor(FactoryProcessorSet &p, const edit::BlockId &block);
void sendFactoryBlockFrame(FactoryProcessorSet &p, const edit::BlockId &block);
int factoryBlockKey(const edit::BlockId &block);
// The command whose frame sets a block (-1 for an unknown kind).
int factoryBlockCommand(const edit::BlockId &block);
// What changed from `from` to `to`, for the history: "HPF EQ 3 gain +2.0 dB".
std::string describeFactoryBlock(
    const edit::BlockId &block, const edit::BlockValue &from, const edit::BlockValue &to);

// What changed in the factory editor's model, for the window to show: the command whose
// frame changes it (-1: nothing; FCmdRecall: every setting at once), and the path and the
// band or filter it names. An edit sent online is `awaitingEcho`: its echo shows it.
struct FactoryChange
{
    int command = -1;
    int path = 0;
    int index = 0;
    bool awaitingEcho = false;
};

// The state of the factory editor without its window: the factory processors bound to the
// link, the 80 snapshot slots, the edited cabinet and the operations the window, the panel's
// copy of factory settings and the tests use. Every change of what the editor shows is told by
// `changed`, whoever made it.
class FactoryEditorModel : public QObject
{
    Q_OBJECT
public:
    FactoryEditorModel();

    FactoryProcessorSet processors;
    FactorySnapshots snapshots;

    // The edited cabinet: line 0..4, device ID and group value.
    int line = 0, deviceId = 0, group = 0;
    int currentPath = 1; // 0 LPF, 1 HPF
    // The group of each cabinet, as the panel knows it: echoes of the edited group count.
    protocol::GroupLookup groupOf;
    // Whether a reply is for this editor: a recall answer from the addressed cabinet, an echo
    // from it or from another cabinet of the edited group.
    bool takesReply(protocol::ByteView frame) const
    {
        return protocol::meantFor(
            frame, protocol::frameCommand(frame) == FCmdRecall, line, deviceId, group, groupOf);
    }
    // Decodes a frame from the link into the processors (a recall reply into the current slot
    // too) and tells what changed: nothing for another code, a frame too short for its fields
    // or another cabinet's reply.
    FactoryChange take(protocol::ByteView frame);

    // An edit of a block of the edited cabinet: its path becomes the current one (the clip LED
    // has none), the processors take the value with the group value, its frame goes out
    // through `sendEdit` and the slot follows.
    void edit(const edit::BlockId &block, const edit::BlockValue &value, edit::Pace pace);
    // How an edit's frame goes out: at once while online, or as the window's paced edit rule
    // sends it.
    std::function<void(const edit::BlockId &, edit::Pace)> sendEdit;
    // A block of the edited cabinet set from outside the editor (the history through the
    // centre): the processors take it.
    void takeBlock(const edit::BlockId &block, const edit::BlockValue &value);

    // The link: every processor rebound to `client`; online while it is connected.
    void goOnline(protocol::Client *client);
    void goOffline() { m_online = false; }
    bool online() const { return m_online && m_client && m_client->isConnected(); }
    protocol::Client *client() const { return m_client; }

    // Addresses every factory frame to (line, device ID) and keeps the group value.
    void bindAddress(int line, int deviceId, int group);
    // The same at opening without the link: the group value becomes device ID + 1, and the
    // processors take the settings of that slot.
    void bindAddressAtOpening(int line, int deviceId);

    // The slot of the edited line and group value (line * 16 + group, kept inside the table).
    FPresetParameter &currentSlot() { return snapshots.at(line, group); }
    // Slot <- processors (the slot's header, address and checksum stay as they are).
    void captureInto(FPresetParameter &slot) const { captureFactorySnapshot(slot, processors); }
    void captureSlot() { captureInto(currentSlot()); }
    // Processors <- snapshot, every curve recomputed; values no control can show are fitted
    // onto what the controls show, so they are never sent on. The processors then hold
    // stored settings, not settings read from a cabinet.
    void applySnapshot(const FPresetParameter &snap);
    // A cabinet's answer to the recall: applied as above, captured into the current slot.
    void applyRecallReply(const FPresetParameter &snap);
    // True while the processors hold settings read from a cabinet or loaded from a factory
    // file (edits on them included): the only settings that may go to a cabinet as a whole
    // snapshot. Defaults, stored slots and a recall still unanswered do not count.
    bool holdsReadSettings() const { return m_read; }

    // Asks the cabinet for its factory settings (command 27; group value in byte 11).
    void requestRecall();
    // Sends a whole frame through the editor's transport; nothing while offline.
    void sendFrame(const protocol::Parameter &frame);
    void sendBytes(protocol::ByteView frame);

    // Files. A save captures the processors into the current slot and writes it.
    bool saveFile(const QString &name, QString *why = nullptr);
    // Reads a factory file, applies it, and puts the frame rebuilt from the processors,
    // addressed and sealed, into the current slot; online, sends it. Nothing changes when
    // the file is not one, or when its check byte does not match and `acceptUnsealed` is
    // false.
    enum class LoadResult { Loaded, NotAFactoryFile, Unsealed };
    LoadResult loadFile(const QString &name, bool acceptUnsealed);
    // Settings of a file (or put back by the history) for the cabinet at (line, device ID,
    // group): fitted and rebuilt from the processors into that slot, sent online. The edited
    // cabinet's processors take them; another's settings change only in its slot.
    void takeSettings(const FPresetParameter &stored, int line, int deviceId, int group);

    // Takes the path mutes and group of a settings file the device editor loaded.
    void takePathMutes(int mute0, int mute1, int group);

    // What the curve of a path shows: gain + EQ sum + crossover sum, in dB.
    dsp::Curve composeCurve(int path) const;
    double pathGainDb(int path) const;

signals:
    void changed(const factory::FactoryChange &change);

private:
    FactoryChange decode(protocol::ByteView frame);
    // A snapshot into the processors, as applySnapshot and applyRecallReply do, untold.
    void load(const FPresetParameter &snap);
    void loadRecall(const FPresetParameter &snap);
    FactoryChange tell(const FactoryChange &change)
    {
        if (change.command >= 0)
            emit changed(change);
        return change;
    }
    void tellAll() { tell({FCmdRecall}); }

    protocol::Client *m_client = nullptr;
    bool m_online = false;
    bool m_read = false;
};

} // namespace factory
