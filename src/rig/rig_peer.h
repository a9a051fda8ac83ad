#pragma once

#include "rig_installation.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <map>

namespace rig {

// Firmware received by one target (a cabinet, or the control centre at line 0, ID 0).
struct FirmwareSession
{
    bool accepted = false; // start frame (238 / 236) seen, or a bad-ROM cabinet
    int segmentCount = 0; // from the block request
    int next = 0; // segment asked for next
    int taken = -1; // segment taken last
    bool complete = false;
    protocol::Bytes image; // segmentCount * 1024 bytes once complete
};

// The control centre and its cabinets: answers every frame as the peers do.
class RigPeer : public QObject
{
    Q_OBJECT
public:
    using Output = std::function<void(const protocol::Bytes &)>;

    RigPeer(Installation &installation, Output output, QObject *parent = nullptr);

    void receiveFrame(protocol::ByteView frame);
    // Meter frames per second from the cabinet last named by a status poll (0: none).
    void setMeterRate(int hz);
    // Seconds a cabinet stays silent after its last firmware segment before it reports.
    void setRestartDelayMs(int ms) { m_restartMs = ms; }
    // A new connection starts with no meter source and no firmware dialogue.
    void resetSession();

    const FirmwareSession *firmware(int line, int id) const;
    // The image a target holds after its last complete transfer; it outlives the dialogue
    // and the connection, as flashed firmware does.
    const protocol::Bytes *flashed(int line, int id) const;
    Installation &installation() { return m_in; }

private:
    void send(const protocol::Parameter &frame)
    {
        m_output({frame.data(), frame.data() + frame.length()});
    }
    void echo(protocol::ByteView frame) { m_output({frame.begin(), frame.end()}); }
    void enumerate();
    void onlineCheck();
    void statusPoll(protocol::ByteView frame);
    // A user setting or snapshot with a group byte g (not 0) is taken by every other cabinet
    // of the line in group g, except those that ignore group delivery; they do not echo it.
    void deliverToGroup(const Cabinet *addressed, int line, int command, protocol::ByteView frame);
    void takeSnapshot(Cabinet &c, protocol::ByteView frame);
    bool applyUserSetting(Cabinet &c, int command, protocol::ByteView frame);
    void recall(Cabinet &c);
    void factoryRecall(Cabinet &c);
    void firmwareFrame(int line, int id, bool badRom, int command, protocol::ByteView frame);
    void requestSegment(int line, int id, int k);
    // Asks for segment k as the faults say (once, or twice).
    void askFor(int line, int id, int k);
    void restart(int line, int id);
    // A cabinet comes back from a complete update with what the faults say it now runs.
    void runNewFirmware(Cabinet &c);
    void sendMeters();

    Installation &m_in;
    Output m_output;
    QTimer m_meterTimer;
    int m_restartMs = 3000;
    Cabinet *m_meterSource = nullptr;
    int m_meterPhase = 0;
    std::map<protocol::CabinetAddress, FirmwareSession> m_firmware;
    std::map<protocol::CabinetAddress, protocol::Bytes> m_flashed;
    // The second answers to recalls still to come from cabinets that answer twice, each with
    // its number so that a timer sends only its own.
    struct LateAnswer
    {
        protocol::Bytes frame;
        int number;
    };
    std::map<protocol::CabinetAddress, LateAnswer> m_lateAnswers;
    int m_lateNumber = 0;
    void sendLateAnswer(const protocol::CabinetAddress &key);
};

} // namespace rig
