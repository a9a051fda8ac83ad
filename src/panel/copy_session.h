#pragma once

#include "protocol/clock.h"

#include <QObject>
#include <QTimer>

#include <deque>

// The cabinet whose settings a copy mode pastes.
struct CopySource
{
    int line = 0, device = 0, group = 0;
};

// Copying settings from one cabinet or group to others: which copy mode is on, and the
// pastes that wait for their cabinet's confirmation. Each paste is tracked on its own with
// its own deadline; a confirmation counts only for a paste of its kind onto the cabinet that
// sent it, so echoes of snapshots other parts sent elsewhere confirm nothing.
class CopySession : public QObject
{
    Q_OBJECT
public:
    enum class Mode { None, Factory, Group };
    static constexpr int kConfirmMs = 2000; // no confirmation within this: "Copy fail"
    static constexpr int kTickMs = 10;

    // Timed by the steady clock unless a test passes its own.
    explicit CopySession(QObject *parent = nullptr, protocol::Clock clock = protocol::steadyMs);

    using Source = CopySource;

    Mode mode() const { return m_mode; }
    void start(Mode mode, Source source = {})
    {
        m_mode = mode;
        m_source = source;
    }
    // The mode goes off (a menu, Esc, a paste, the link or a load). Pastes already made still
    // wait for their answers.
    void end() { m_mode = Mode::None; }

    // What the mode pastes and how to go on: "Pasting group A settings of line 1: ...".
    QString banner() const;
    // Source and target of a paste onto cabinet `device` (group `group`) of `line`.
    QString pasteDetail(int line, int device, int group) const;

    // A paste of `kind` was written to cabinet `device` of `line`. Online it waits for that
    // cabinet's confirmation; offline the write into the store is the whole copy, so it
    // succeeds at once.
    void pasted(Mode kind, bool online, int line, int device);
    // A command 11 or 28 frame arrived from cabinet `device` of `line` (not the answer to the
    // editor's own push). Returns whether it confirmed a paste.
    bool confirmation(int command, int line, int device);
    int pending() const { return int(m_pastes.size()); }
    bool ticking() const { return m_copysuccessornot.isActive(); }
    // Reports every paste that is confirmed or has waited kConfirmMs; the timer calls it
    // every kTickMs while pastes wait.
    void tick();

signals:
    void finished(bool success); // once per paste

private:
    struct Paste
    {
        Mode kind;
        int line, device;
        bool confirmed;
        std::int64_t since;
    };
    protocol::Clock m_clock;
    Mode m_mode = Mode::None;
    Source m_source;
    std::deque<Paste> m_pastes;
    QTimer m_copysuccessornot;
};
