/*
 * Sends each block frame either at once or through one of the Pacer lanes built from the lane
 * spacings. It also counts the frames written per key, so heldBack can hide incoming frames that
 * echo edits still on the way. send picks the key with frameKey and the lane with the first
 * matching pace rule. The lanes call back into write, which is where echoes are counted.
 */
#include "edit_rule.h"

#include "pacer.h"

namespace edit {

EditRule::EditRule(EditRuleParameters parameters, std::function<bool()> online,
    std::function<void(protocol::ByteView)> write, QObject *parent, protocol::Clock clock)
    : m_p(std::move(parameters))
    , m_online(std::move(online))
    , m_write(std::move(write))
    , m_clock(std::move(clock))
{
    // Lanes are made in the order of laneSpacingMs, so a PaceRule's lane is an index into m_lanes.
    for (int spacing : m_p.laneSpacingMs)
        m_lanes.push_back(std::make_unique<pacing::Pacer>(
            spacing, [this](int key, const QByteArray &frame) { this->write(key, frame); },
            parent));
}

EditRule::~EditRule() = default;

int EditRule::laneFor(const BlockId &block, Pace pace) const
{
    for (const PaceRule &r : m_p.paceRules)
        if (r.kind == block.kind && (!r.pace || *r.pace == pace))
            return r.lane;
    return -1;
}

int EditRule::foreignKeys(const EditAddress &a)
{
    // Above every block key of the edited cabinet, one range per other cabinet.
    return (1 + a.line * 256 + a.device) * kForeignKeys;
}

void EditRule::send(const BlockId &block, protocol::ByteView frame, Pace pace, int keyOffset)
{
    const QByteArray bytes(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size()));
    int key = m_p.frameKey(block, frame);
    // A negative key bypasses lanes and echo counting; the frame is still dropped while offline.
    if (key < 0) {
        if (m_online())
            m_write(frame);
        return;
    }
    // The offset is added after the negative check, so a frame keyed -1 goes out at once even for
    // another cabinet.
    key += keyOffset;
    if (const int lane = laneFor(block, pace); lane >= 0)
        m_lanes[std::size_t(lane)]->request(key, bytes);
    else
        write(key, bytes);
}

void EditRule::write(int key, const QByteArray &frame)
{
    if (!m_online())
        return;
    // Frames under a foreignKeys offset have keys of at least kForeignKeys, so they are never
    // awaited as echoes.
    if (m_p.echoKey && key < kForeignKeys) {
        Echoes &e = m_echoes[key];
        ++e.outstanding;
        e.since = m_clock();
    }
    m_write(protocol::ByteView(
        reinterpret_cast<const protocol::Byte *>(frame.constData()), std::size_t(frame.size())));
}

bool EditRule::heldBack(protocol::ByteView frame)
{
    if (!m_p.echoKey)
        return false;
    const int key = m_p.echoKey(frame);
    if (key < 0)
        return false;
    // A frame is held whenever its key is being dragged or a lane still holds a frame of that key,
    // even with no echo awaited.
    bool held = draggedKey && key == draggedKey();
    for (const auto &lane : m_lanes)
        held = held || lane->pending(key);
    const auto it = m_echoes.find(key);
    if (it != m_echoes.end()) {
        Echoes &e = it->second;
        const std::int64_t now = m_clock();
        // With echoWaitMs 1000 and a send at t=0, an echo at t=1500 clears the count, while an
        // echo at t=200 with 2 outstanding leaves 1 and stays held.
        if (now - e.since > m_p.echoWaitMs)
            e.outstanding = 0; // lost on the way: stop waiting
        else if (e.outstanding > 0)
            --e.outstanding;
        e.since = now;
        held = held || e.outstanding > 0;
        // Dropping spent entries keeps the map to keys whose echoes are still awaited.
        if (e.outstanding == 0)
            m_echoes.erase(it);
    }
    return held;
}

} // namespace edit
