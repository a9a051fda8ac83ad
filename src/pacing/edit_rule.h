#pragma once

#include "history/blocks.h"
#include "protocol/cabinet_address.h"
#include "protocol/clock.h"
#include "protocol/parameter.h"
#include "protocol/transport.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pacing {
class Pacer;
}

namespace edit {

// A frame's bytes as the history keeps settings.
inline QByteArray frameBytes(protocol::ByteView b)
{
    return QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size()));
}

// A block of `kind` edited at `pace` (at any pace when unset) has its frames spaced by lane
// `lane`.
struct PaceRule
{
    int kind = 0;
    std::optional<Pace> pace;
    int lane = 0;
};

// What the two editors' edit rules differ in.
struct EditRuleParameters
{
    // The spacing on the wire of each lane's frames.
    std::vector<int> laneSpacingMs;
    // The first rule that matches a block and pace names its lane; none: sent at once.
    std::vector<PaceRule> paceRules;
    // The key of a block's frame: while waiting, a frame replaces the older one of its key,
    // and echoes are counted per key. -1: never paced, sent at once, no echo awaited.
    std::function<int(const BlockId &block, protocol::ByteView frame)> frameKey;
    // The key of a frame from the link, as frameKey keys what was sent; unset: no echo is
    // ever held back.
    std::function<int(protocol::ByteView frame)> echoKey;
    // Echoes of a block that has not answered for this long are no longer waited for.
    int echoWaitMs = 1000;
};

// An editor's blocks as the rule uses them: its processors and snapshot, a snapshot into
// processors and back, a block's value stored, the processor that sends a block and the send
// of the block's frame.
template<class P, class S, void (*Load)(const S &, P &), void (*Capture)(S &, const P &),
    void (*Store)(P &, const BlockId &, const BlockValue &),
    protocol::Processor &(*ProcessorOf)(P &, const BlockId &),
    void (*SendFrame)(P &, const BlockId &)>
struct BlockOps
{
    using Processors = P;
    using Snapshot = S;
    static constexpr auto load = Load;
    static constexpr auto capture = Capture;
    static constexpr auto store = Store;
    static constexpr auto processor = ProcessorOf;
    static constexpr auto sendFrame = SendFrame;
};

// The rule both editors send their edits by: the lane that paces a block's frames, the echo
// gate that decides whether a frame from the link may show, and the keys of frames sent to
// another cabinet or group than the one edited, which neither replace the edited cabinet's
// waiting frames nor count as its awaited echoes.
class EditRule
{
public:
    // `online` tells whether frames go out; `write` sends one.
    EditRule(EditRuleParameters parameters, std::function<bool()> online,
        std::function<void(protocol::ByteView)> write, QObject *parent,
        protocol::Clock clock = protocol::steadyMs);
    ~EditRule();

    // The lane that paces a block edited at `pace`; -1: sent at once.
    int laneFor(const BlockId &block, Pace pace) const;
    // The key range of the frames to another cabinet than the edited one.
    static constexpr int kForeignKeys = 1024;
    static int foreignKeys(const EditAddress &a);

    // Sends a block's frame (already frozen) edited at `pace`; `keyOffset` as foreignKeys.
    void send(const BlockId &block, protocol::ByteView frame, Pace pace, int keyOffset = 0);
    // The frame `sendFrame` makes `processor` send, frozen now and sent as above.
    template<class Send>
    void sendBlock(const BlockId &block, protocol::Processor &processor, Send sendFrame, Pace pace,
        int keyOffset = 0)
    {
        const protocol::Bytes frame = protocol::frozenFrame(processor, sendFrame);
        if (!frame.empty())
            send(block, frame, pace, keyOffset);
    }

    // The key of the block being dragged (as echoKey keys it), or -1.
    std::function<int()> draggedKey;
    // Whether a frame from the link must not show: its block is being dragged, has a frame
    // waiting, or has later frames on the way whose echoes will follow.
    bool heldBack(protocol::ByteView frame);

    // Sends the frame of a block of the cabinet shown, as `p` holds it.
    template<class Blocks>
    void sendShown(typename Blocks::Processors &p, const BlockId &block, Pace pace)
    {
        sendBlock(
            block, Blocks::processor(p, block), [&] { Blocks::sendFrame(p, block); }, pace);
    }
    // Edits a block of another cabinet or group than the one shown, from its stored
    // snapshot `slot`: the slot takes the value and the block's frame goes to that cabinet,
    // under that cabinet's keys. `Blocks` is the editor's BlockOps.
    template<class Blocks>
    void editStored(const EditAddress &a, const BlockId &block, const BlockValue &value,
        typename Blocks::Snapshot &slot, protocol::Client *client)
    {
        typename Blocks::Processors other;
        Blocks::load(slot, other);
        other.rebind(client);
        other.setAddress(protocol::CabinetAddress::lineByteOf(a.line), a.device);
        other.setGroup(a.group);
        Blocks::store(other, block, value);
        sendBlock(
            block, Blocks::processor(other, block), [&] { Blocks::sendFrame(other, block); },
            Pace::Dragged, foreignKeys(a));
        Blocks::capture(slot, other);
    }

    // A block set as the history replays it: the cabinet shown through `applyShown`, another
    // cabinet or group from its snapshot in `stored` (see editStored).
    template<class Blocks, class Slots, class Apply>
    void replay(const EditAddress &a, const EditAddress &shown, const BlockId &block,
        const BlockValue &value, Slots &stored, protocol::Client *client, Apply applyShown)
    {
        if (a == shown)
            applyShown();
        else
            editStored<Blocks>(a, block, value, stored.at(a.line, a.group), client);
    }

private:
    void write(int key, const QByteArray &frame);

    struct Echoes
    {
        int outstanding = 0;
        std::int64_t since = 0; // last send or echo
    };

    EditRuleParameters m_p;
    std::function<bool()> m_online;
    std::function<void(protocol::ByteView)> m_write;
    protocol::Clock m_clock;
    std::vector<std::unique_ptr<pacing::Pacer>> m_lanes;
    std::map<int, Echoes> m_echoes; // frames sent and not yet echoed, per key
};

} // namespace edit
