/*
 * Plays the cabinets and the control centre for one client, answering each frame that receiveFrame
 * gets. Discovery (enumerate, online check, status poll) is answered by every cabinet that
 * answers. A setting or snapshot is applied to the addressed cabinet and to the answering members
 * of its group on that line, and only the addressed cabinet echoes it. A recall is answered from
 * that cabinet's processors. Firmware frames drive one FirmwareSession per target through start,
 * block count, segments and a timed restart. Cabinet flags such as restarting, group and name are
 * changed in the shared Installation. resetSession must run between clients.
 */
#include "rig_peer.h"

#include "factory/factory_snapshot.h"
#include "firmware/firmware_dialogue.h"
#include "protocol/snapshot.h"

#include <cmath>

namespace rig {

using namespace protocol;
using namespace firmware;

namespace {

// The name fills bytes 13..28 and the version text 29..38, so the group lands at 39 = 42 - 3.
constexpr int kEnumerationReplyLength = 42; // bytes 0..38, group at L-3
constexpr int kStatusReplyLength = 20;
// Segment data starts at byte 13, after the segment number at 11 and its complement at 12, so 1024
// data bytes end at 1036 in a 1039-byte frame.
constexpr int kSegmentBytes = 1024, kSegmentFrameLength = 1039;

// Where the group byte stands in a frame that every cabinet of its group takes (user settings
// and the user snapshot); 0 for a frame that reaches only the cabinet it addresses.
std::size_t groupByteOffset(int command)
{
    // The offset follows each command's payload. Example: a gain frame with byte 12 = 3 also
    // reaches every answering group-3 cabinet of its line.
    switch (command) {
    case CmdFlat:
        return 11;
    case CmdGain:
    case CmdInvert:
    case CmdCrossoverBypass:
    case CmdEQBypass:
    case CmdCabinetMute:
        return 12;
    case CmdDelay:
    case CmdPathMute:
        return 13;
    case CmdCrossover:
        return 16;
    case CmdEQ:
        return 18;
    case CmdSnapshot:
        return 76;
    default:
        return 0;
    }
}

// A reply frame from one address.
Parameter reply(int length, int command, int lineAddress, int id)
{
    // Stamps the replying cabinet's line byte and id, so the client can tell which cabinet sent
    // the reply.
    Parameter f(length, command);
    f.setLineAddress(lineAddress);
    f.setDeviceId(id);
    return f;
}

} // namespace

RigPeer::RigPeer(Installation &installation, Output output, QObject *parent)
    : QObject(parent)
    , m_in(installation)
    , m_output(std::move(output))
{
    connect(&m_meterTimer, &QTimer::timeout, this, &RigPeer::sendMeters);
    // Meters run at 10 frames a second until setMeterRate is called again.
    setMeterRate(10);
}

void RigPeer::setMeterRate(int hz)
{
    if (hz <= 0) {
        m_meterTimer.stop();
        return;
    }
    // The rate becomes a period, 10 Hz giving 100 ms. Above 1000 Hz, 1000 / hz is 0, so the period
    // is held at 1 ms.
    m_meterTimer.start(std::max(1, 1000 / hz));
}

// Drops the polled cabinet, unfinished firmware dialogues and pending second answers. m_flashed
// and m_lateNumber stay. A late-answer timer that fires afterwards finds nothing and sends
// nothing.
void RigPeer::resetSession()
{
    m_meterSource = nullptr;
    m_firmware.clear();
    m_lateAnswers.clear();
}

// The image of the last completed transfer to that target, kept across sessions, or nullptr when
// there is none.
const protocol::Bytes *RigPeer::flashed(int line, int id) const
{
    const auto it = m_flashed.find({line, id});
    return it == m_flashed.end() ? nullptr : &it->second;
}

const FirmwareSession *RigPeer::firmware(int line, int id) const
{
    const auto it = m_firmware.find({line, id});
    return it == m_firmware.end() ? nullptr : &it->second;
}

void RigPeer::receiveFrame(ByteView frame)
{
    const int command = frameCommand(frame);
    const int line = frameLine(frame), id = frameDevice(frame);
    // Discovery commands are answered for every cabinet, whatever address the frame carries.
    switch (command) {
    case CmdEnumerate:
        enumerate();
        return;
    case CmdOnlineCheck:
        onlineCheck();
        return;
    case CmdStatus:
        statusPoll(frame);
        return;
    // The centre's own start and block frames count only when addressed to 0/0; any other address
    // drops them.
    case FwCentreStart:
    case FwCentreBlocks:
        if (line == 0 && id == 0)
            firmwareFrame(0, 0, false, command, frame);
        return;
    default:
        break;
    }

    // Segment and leave codes are shared with cabinets, so only the 0/0 address routes them to the
    // centre's session, which never has a bad ROM.
    if (line == 0 && id == 0 && (command == FwSegment || command == FwLeave)) {
        firmwareFrame(0, 0, false, command, frame);
        return;
    }
    Cabinet *c = m_in.find(line, id);
    // Group members take the frame before the addressed cabinet is checked, so a frame addressed
    // to a missing or silent cabinet still reaches its group.
    deliverToGroup(c, line, command, frame);
    if (!c || !c->answers())
        return; // nobody there answers
    switch (command) {
    case CmdSnapshot:
        takeSnapshot(*c, frame);
        // Echoes the frame as received, even when refusesSettings or keepsGain left the cabinet's
        // state different.
        if (!m_in.faults.swallowConfirmations && !c->swallowEchoes)
            echo(frame);
        return;
    case factory::FCmdSnapshot: {
        factory::FPresetParameter s;
        s.assign(frame);
        // A refusing cabinet keeps its factory settings but still echoes.
        if (!c->refusesSettings)
            factory::applyFactorySnapshot(s, *c->factory);
        if (!m_in.faults.swallowConfirmations && !c->swallowEchoes)
            echo(frame);
        return;
    }
    case CmdRecall:
        recall(*c);
        return;
    case factory::FCmdRecall:
        factoryRecall(*c);
        return;
    case CmdPanelMute:
        // A panel mute is decoded straight into cabinetMute and never echoed, unlike
        // CmdCabinetMute, which goes through applyUserSetting.
        if (!c->ignoresMutes)
            c->user->cabinetMute.decode(frame);
        return;
    case CmdLineMute:
        // Reaches every cabinet of the line, silent or restarting ones too, since answers() is not
        // checked; nothing is echoed.
        for (auto &other : m_in.cabinets()) {
            if (other->line == line && !other->ignoresMutes)
                other->user->cabinetMute.decode(frame);
        }
        return;
    case FwStart:
    case FwBlocks:
    case FwSegment:
    case FwLeave:
        // The bad-ROM flag lets a cabinet take a block count without a start frame.
        firmwareFrame(line, id, c->badRom != 0, command, frame);
        return;
    default:
        break;
    }
    // The user processors get the frame first; the factory set decodes it only if they did not
    // take it. It is echoed only when one of them took it, and an unknown command is dropped
    // without a word.
    if ((applyUserSetting(*c, command, frame) || c->factory->decode(frame))
        && !c->swallowSettingEchoes)
        echo(frame);
}

void RigPeer::deliverToGroup(const Cabinet *addressed, int line, int command, ByteView frame)
{
    const std::size_t at = groupByteOffset(command);
    // A frame too short to hold the group byte counts as group 0, which reaches no one else.
    const int group = at && frame.size() > at ? frame[at] : 0;
    if (group == 0)
        return;
    // The line's cabinets of that group take the frame too; only the addressed one echoes.
    for (auto &member : m_in.cabinets()) {
        // The addressed cabinet is skipped so it is not applied twice. The same group number on
        // another line is never reached.
        if (member.get() == addressed || member->line != line || member->group != group
            || member->ignoresGroup || !member->answers())
            continue;
        if (command == CmdSnapshot)
            takeSnapshot(*member, frame);
        else
            applyUserSetting(*member, command, frame);
    }
}

void RigPeer::takeSnapshot(Cabinet &c, ByteView frame)
{
    // A refusing cabinet also keeps its group.
    if (c.refusesSettings)
        return;
    PresetParameter s;
    s.assign(frame);
    // Channel 0 gain is saved so a keepsGain cabinet can undo the snapshot's gain after applying
    // everything else.
    const int gainBefore = c.user->gain.gain(0);
    applySnapshot(s, *c.user);
    if (c.keepsGain)
        c.user->gain.setGain(0, gainBefore);
    // The snapshot's group byte replaces the cabinet's group, so a snapshot can move a cabinet to
    // another group.
    c.group = s.groupByte();
}

// Returns whether the frame was taken, which decides the echo. Some cases do extra work and then
// fall through to p.decode, whose result counts.
bool RigPeer::applyUserSetting(Cabinet &c, int command, ByteView frame)
{
    ProcessorSet &p = *c.user;
    switch (command) {
    case CmdCabinetMute:
        if (c.ignoresMutes)
            return false; // dropped: no change and no echo
        break;
    case CmdFlat:
        // Resets channel 0 EQ without decoding the frame, and is always taken.
        p.eq.resetChannel(0);
        return true;
    case CmdPathMute: // shared by both sides
        // Path mute also goes into the factory mute before the user processors decode it.
        c.factory->mute.decode(frame);
        break;
    case CmdGroup: {
        GroupParam g;
        g.assign(frame);
        c.group = g.group();
        break;
    }
    case CmdWriteName: {
        DeviceParameter d;
        d.assign(frame);
        // The new name is always taken and echoed.
        c.name = d.name();
        return true;
    }
    default:
        break;
    }
    return p.decode(frame);
}

void RigPeer::enumerate()
{
    for (const auto &c : m_in.cabinets()) {
        // Silent and restarting cabinets stay out of enumeration.
        if (!c->answers())
            continue;
        Parameter f = reply(kEnumerationReplyLength, CmdEnumerate, c->lineAddress(), c->id);
        f.setByte(11, c->user->cabinetMute.mute());
        f.setByte(12, c->badRom);
        for (std::size_t i = 0; i < 16; ++i)
            f.setByte(13 + int(i), i < c->name.size() ? c->name[i] : 0);
        for (std::size_t i = 0; i < 10; ++i)
            f.setByte(29 + int(i), i < c->secondText.size() ? c->secondText[i] : 0);
        f.setByte(kEnumerationReplyLength - 3, c->group);
        f.seal();
        send(f);
    }
}

void RigPeer::onlineCheck()
{
    for (const auto &c : m_in.cabinets()) {
        if (!c->answers())
            continue;
        Parameter f = reply(14, CmdOnlineCheck, c->lineAddress(), c->id);
        f.seal();
        send(f);
    }
}

void RigPeer::statusPoll(ByteView frame)
{
    GetAddrParam poll;
    poll.assign(frame);
    // The line byte is turned back into a line number for the lookup.
    Cabinet *c = m_in.find(CabinetAddress::lineOf(poll.targetLineAddress()), poll.targetDeviceId());
    // A set low nibble, an unknown address or a cabinet that does not answer clears the meter
    // source, which stops meters; there is no reply.
    if ((poll.targetLineAddress() & 0x0F) != 0 || !c || !c->answers()) {
        m_meterSource = nullptr; // 255/255: no cabinet selected
        return;
    }
    m_meterSource = c;
    Parameter f = reply(kStatusReplyLength, CmdStatus, c->lineAddress(), c->id);
    const int n = kStatusReplyLength;
    // Status bytes are placed from the end: 13..17 of the 20-byte reply.
    f.setByte(n - 7, c->temperatureCode);
    f.setByte(n - 6, c->warning);
    f.setByte(n - 5, c->signal);
    f.setByte(n - 4, c->limitFlag);
    f.setByte(n - 3, c->group);
    f.seal();
    send(f);
}

void RigPeer::recall(Cabinet &c)
{
    PresetParameter s;
    fillSnapshot(s, *c.user);
    s.setCommand(CmdRecall);
    s.setLineAddress(c.lineAddress());
    s.setDeviceId(c.id);
    s.setGroupByte(c.group);
    // Held bytes go in after the fill, so the recall shows values the processors never had.
    for (const auto &[offset, value] : c.heldBytes)
        s.setByte(offset, value);
    s.seal();
    const CabinetAddress key {c.line, c.id};
    // A second answer still pending for this cabinet goes out before the new answer: the "at the
    // latest" case of answerTwice.
    sendLateAnswer(key); // the second answer to the previous recall comes first
    send(s);
    if (!c.answerTwice)
        return;
    // The number tags this pending answer. Example: recall A stores number 5 with a timer; recall
    // B comes first, sends 5, then stores 6; when 5's timer fires it finds 6 and sends nothing.
    const int number = ++m_lateNumber;
    m_lateAnswers[key] = {{s.data(), s.data() + s.length()}, number};
    if (m_in.faults.answerTwiceMs > 0)
        QTimer::singleShot(m_in.faults.answerTwiceMs, this, [this, key, number] {
            const auto it = m_lateAnswers.find(key);
            if (it != m_lateAnswers.end() && it->second.number == number)
                sendLateAnswer(key);
        });
}

void RigPeer::sendLateAnswer(const CabinetAddress &key)
{
    const auto it = m_lateAnswers.find(key);
    if (it == m_lateAnswers.end())
        return;
    // Taken out of the map before output, so each second answer goes out at most once. It goes
    // straight to m_output.
    const protocol::Bytes frame = std::move(it->second.frame);
    m_lateAnswers.erase(it);
    m_output(frame);
}

void RigPeer::factoryRecall(Cabinet &c)
{
    factory::FPresetParameter s;
    // Unlike recall, the factory answer carries no group and no held bytes.
    factory::captureFactorySnapshot(s, *c.factory);
    s.setCommand(factory::FCmdRecall);
    s.setLineAddress(c.lineAddress());
    s.setDeviceId(c.id);
    s.seal();
    send(s);
}

void RigPeer::requestSegment(int line, int id, int k)
{
    Parameter f = reply(14, FwSegment, CabinetAddress::lineByteOf(line), id);
    f.setByte(11, k);
    f.seal();
    send(f);
}

void RigPeer::firmwareFrame(int line, int id, bool badRom, int command, ByteView frame)
{
    // operator[] creates a fresh session for an unknown target, so every firmware frame leaves one
    // until FwLeave erases it.
    FirmwareSession &fw = m_firmware[{line, id}];
    const bool centre = line == 0;
    auto answer = [&](int code) {
        Parameter f = reply(13, code, CabinetAddress::lineByteOf(line), id);
        f.seal();
        send(f);
    };
    if (command == FwLeave) {
        // The target leaves programming and says so, once.
        if (fw.accepted)
            answer(FwLeave);
        m_firmware.erase({line, id});
        return;
    }
    if (command == (centre ? FwCentreStart : FwStart)) {
        // A start resets any earlier dialogue and answers with its own command code.
        fw = FirmwareSession {};
        fw.accepted = true;
        answer(command);
        return;
    }
    if (command == (centre ? FwCentreBlocks : FwBlocks)) {
        // A sound cabinet needs a start first; a bad-ROM cabinet and the centre take a block count
        // directly.
        if (!fw.accepted && !badRom && !centre)
            return; // a sound cabinet waits for the start frame
        const int count = frame.size() > 11 ? frame[11] : 0;
        fw = FirmwareSession {};
        fw.accepted = true;
        // A count byte of 0 means 256 segments, giving a 256 × 1024 = 262144-byte image.
        fw.segmentCount = count == 0 ? 256 : count;
        fw.image.assign(std::size_t(fw.segmentCount) * kSegmentBytes, 0);
        // The session is ready but nothing is answered or asked for, so the client waits.
        if (m_in.faults.firmwareNoReady)
            return;
        answer(command);
        askFor(line, id, 0);
        return;
    }
    // Segments are ignored before a block count and after completion.
    if (command != FwSegment || fw.segmentCount == 0 || fw.complete)
        return;
    // Intact means full length with byte 12 the complement of byte 11. On the wire, segments are
    // numbered from 1: request 0 expects byte 11 = 1 and byte 12 = 254.
    const bool intact
        = frame.size() >= std::size_t(kSegmentFrameLength) && frame[12] == 255 - frame[11];
    // A repeat of the segment just taken is ignored without a new request; this covers the client
    // answering a doubled request twice.
    if (intact && fw.taken >= 0 && frame[11] == ((fw.taken + 1) & 0xFF))
        return; // the segment just taken, sent again because it was asked for twice
    // A wrong number or a damaged segment brings another request for the same index.
    if (!intact || frame[11] != ((fw.next + 1) & 0xFF)) {
        requestSegment(line, id, fw.next); // ask again for the same segment
        return;
    }
    std::copy_n(frame.begin() + 13, kSegmentBytes, fw.image.begin() + fw.next * kSegmentBytes);
    fw.taken = fw.next;
    // With firmwareSkip and 6 segments, 0, 2 and 4 are taken; next reaches 6 and the transfer
    // completes with segments 1, 3 and 5 left zero.
    fw.next += m_in.faults.firmwareSkip ? 2 : 1;
    // Example: with stallAfter 3, taking segment 2 gives taken + 1 = 3, and no further request
    // follows.
    if (m_in.faults.firmwareStallAfter && fw.taken + 1 >= m_in.faults.firmwareStallAfter)
        return; // stalls: asks for nothing more
    if (fw.next < fw.segmentCount && !m_in.faults.firmwareFinishEarly) {
        askFor(line, id, fw.next);
        return;
    }
    fw.complete = true;
    // The image is stored even when skip or finish-early left parts of it zero.
    m_flashed[{line, id}] = fw.image;
    if (m_in.faults.firmwarePastCount)
        requestSegment(line, id, fw.segmentCount);
    restart(line, id);
}

void RigPeer::askFor(int line, int id, int k)
{
    requestSegment(line, id, k);
    if (k == m_in.faults.firmwareRepeat)
        requestSegment(line, id, k);
}

void RigPeer::restart(int line, int id)
{
    // The target restarts and stays silent for a while, then reports that it finished with
    // sound firmware; a cabinet then asks to be enumerated again.
    Cabinet *c = m_in.find(line, id);
    if (c)
        c->restarting = true;
    QTimer::singleShot(m_restartMs, this, [this, line, id] {
        Cabinet *c = m_in.find(line, id);
        // The fault is used up once: the cabinet answers again with unchanged identity and sends
        // no finished report.
        if (c && m_in.faults.firmwareFailRestart == CabinetAddress {line, id}) {
            // The new firmware did not take: it comes back as it was and reports nothing.
            m_in.faults.firmwareFailRestart.reset();
            c->restarting = false;
            return;
        }
        if (c) {
            c->restarting = false;
            runNewFirmware(*c);
        }
        // The centre, which has no Cabinet, gets the finished report but no request to enumerate
        // again.
        Parameter done = reply(13, FwFinished, CabinetAddress::lineByteOf(line), id);
        done.seal();
        send(done);
        if (!c)
            return;
        Parameter again = reply(13, FwReenumerate, CabinetAddress::lineByteOf(line), id);
        again.seal();
        send(again);
    });
}

void RigPeer::runNewFirmware(Cabinet &c)
{
    const Faults &f = m_in.faults;
    if (!f.firmwareKeepBadRom)
        c.badRom = 0;
    if (!f.firmwareAfterName.empty())
        c.name = f.firmwareAfterName;
    // Example: "LAC-1 1.19" holds "119" at 6, 8 and 9; with firmwareAfter "120" it becomes "LAC-1
    // 1.20". The first resize makes sure indices 6..9 exist before the old number is read.
    if (f.firmwareAfter.size() == 3 || !f.firmwareAfterModel.empty()) {
        // Characters 6, 8 and 9 of the version text form the firmware number; the rest is
        // the model.
        c.secondText.resize(std::max<std::size_t>(c.secondText.size(), 10), ' ');
        const std::string number = f.firmwareAfter.size() == 3
            ? f.firmwareAfter
            : std::string {c.secondText[6], c.secondText[8], c.secondText[9]};
        if (!f.firmwareAfterModel.empty()) {
            c.secondText = f.firmwareAfterModel;
            c.secondText.resize(10, ' ');
        }
        c.secondText[6] = number[0];
        c.secondText[8] = number[1];
        c.secondText[9] = number[2];
    }
    // Assigned on every update, so an update without the fault clears an earlier refusal.
    c.refusesSettings = f.firmwareRefuseSettings;
    if (m_in.faults.firmwareDefaults) {
        // Fresh processors replace the old ones. Only the user set is given the cabinet's address.
        c.user = std::make_unique<protocol::ProcessorSet>();
        c.user->setAddress(c.lineAddress(), c.id);
        c.factory = std::make_unique<factory::FactoryProcessorSet>();
    }
}

void RigPeer::sendMeters()
{
    // There are no meters until a status poll selects a cabinet.
    if (!m_meterSource)
        return;
    // Levels drift plausibly between about -30 and 0 dB on a 40-step scale; the high path
    // runs a little hotter and limits now and then.
    ++m_meterPhase;
    // Example: at phase 10, t = 1, low = int(24 + 6.73 - 2.12) = 28. low spans about 12..36 and
    // high about 15..39, so each path's limit flag, at 35 and 37, comes up only near its peaks.
    const double t = m_meterPhase * 0.1;
    const int low = int(24 + 8 * std::sin(t) + 4 * std::sin(t * 3.7));
    const int high = int(27 + 9 * std::sin(t * 1.3 + 1) + 3 * std::sin(t * 5.1));
    HLPMteParameter f;
    f.setLineAddress(m_meterSource->lineAddress());
    f.setDeviceId(m_meterSource->id);
    f.setByte(11, std::clamp(low, 0, 40));
    f.setByte(12, low >= 35 ? 1 : 0);
    f.setByte(13, std::clamp(high, 0, 40));
    f.setByte(14, high >= 37 ? 1 : 0);
    f.seal();
    send(f);
}

} // namespace rig
