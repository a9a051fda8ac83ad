#pragma once

#include "event_log.h"
#include "protocol/commands.h"

#include <QDateTime>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace events {

// Turns what the program receives and does into events of the log: the link, cabinets that
// miss an online check and come back, temperatures over the threshold, the limit and clip
// lamps, bad ROMs, and changes of group, name and mute whether the operator made them or a
// reply told them. Times come from the clock given.
class EventWatcher
{
public:
    using Clock = std::function<QDateTime()>;
    static constexpr int kDefaultHotC = 70;
    static constexpr int kClearBelowC = 5; // a hot cabinet is cool again this far below
    static constexpr qint64 kLampWindowMs = 10000; // one lamp event per cabinet in this time

    EventWatcher(EventLog &log, Clock clock = &QDateTime::currentDateTime);

    void setHotThreshold(int celsius) { m_hotC = celsius; }
    int hotThreshold() const { return m_hotC; }

    // The link came up to `address`; what was known of the cabinets is forgotten, but their
    // names.
    void linkUp(const QString &address);
    // The link ended: `lost` when the operator did not end it.
    void linkDown(const QString &address, const QString &reason, bool lost);
    // Every frame received from the link, decoded here (a reader without a control centre).
    void frameReceived(protocol::ByteView frame);
    // The replies as a control centre decoded them.
    void enumerated(const protocol::CabinetReport &r);
    void statusReported(const protocol::StatusReply &r);
    // A cabinet answered the online check.
    void answered(int line, int id);
    // The online check was sent; the cabinets that answer nothing until it is judged are gone.
    void onlineCheckAsked();
    void onlineCheckJudged();
    // The cabinets that answered since the link came up and are not gone, as (line, id).
    std::vector<std::pair<int, int>> present() const;

    // Changes the operator made.
    void operatorRenamed(int line, int id, const QString &name);
    void operatorGroup(int line, int id, int group);
    void operatorMute(int line, int id, bool audioOn);
    void operatorLineMute(int line, bool audioOn);
    // Anything else the program did or learnt: a firmware update, a copy, a file, the factory
    // editor. `line` 0 is no cabinet.
    void note(Kind kind, Severity severity, const QString &words, int line = 0, int id = 0);

    QString nameOf(int line, int id) const;

private:
    enum Lamp { LimitLamp, ClipLamp, kLamps };
    struct Cabinet
    {
        QString name;
        int group = -1, audioOn = -1, badRom = 0; // -1: not known yet
        bool present = false, answered = false, gone = false, hot = false;
        std::array<bool, kLamps> lampOn {};
        std::array<std::optional<qint64>, kLamps> lampSince {}; // the window's start
        std::array<std::size_t, kLamps> lampEvent {};
    };

    Cabinet &cabinet(int line, int id) { return m_cabinets[{line, id}]; }
    void groupFromReply(int line, int id, int group);
    void lamp(int line, int id, Lamp which, bool on);
    std::size_t add(int line, int id, Kind kind, Severity severity, const QString &words);

    EventLog &m_log;
    Clock m_clock;
    int m_hotC = kDefaultHotC;
    std::map<std::pair<int, int>, Cabinet> m_cabinets;
};

// "A".."O" for groups 1..15, "none" for 0.
QString groupName(int group);

} // namespace events
