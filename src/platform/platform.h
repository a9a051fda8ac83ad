#pragma once

// Small stand-ins for what the desktop platform offered the original design: window lookup,
// synchronous user messages between windows, message boxes, the single-instance guard,
// and pacing of frames on the wire.

#include <QElapsedTimer>
#include <QEvent>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QWidget;

namespace platform {

// The main window's text, by which other windows find it.
inline constexpr char kMainWindowText[] = "Colonnade Editor 3.1.9";

// User messages exchanged between windows.
enum UserMessage {
    MsgConnect = 1927, // discovery dialog -> main window
    MsgGroupUpdate = 1928, // device editor -> main window
    MsgPolled = 1929, // device editor -> main window, no effect
    MsgRestartPolling = 1930, // firmware forms -> main window
    MsgPolarity = 1931, // device editor -> itself
    MsgTakeMutes = 1933, // device editor -> factory editor
};

class UserMessageEvent : public QEvent
{
public:
    static QEvent::Type eventType();
    explicit UserMessageEvent(int message)
        : QEvent(eventType())
        , m_message(message)
    {
    }
    int message() const { return m_message; }

private:
    int m_message;
};

// A top-level window by its exact window text, or by its class name; null if none.
QWidget *findWindowByText(const QString &text);
QWidget *findWindowByClass(const char *className);
// Delivers a user message synchronously; returns whether the target accepted it.
bool sendUserMessage(QWidget *target, int message);

// Operator messages. Tests and automation route them through a hook instead of showing them.
enum class MessageKind { Information, Plain, Question };
using MessageHook = std::function<bool(MessageKind, const QString &text)>;
void setMessageHook(MessageHook hook); // empty hook: show real boxes
// Non-modal, kept on top of all windows ("MAX Client!").
void showInformation(const QString &text);
// A plain modal message box.
void showMessage(QWidget *parent, const QString &text, const QString &caption = {});
// An OK/Cancel question owned by the main window; true for OK.
bool askOkCancel(QWidget *parent, const QString &text);

// Where the program's file dialogs open: the user's documents folder, or home without one.
QString documentsFolder();

// Held for the program's life; a second copy finds the lock taken.
class SingleInstance
{
public:
    explicit SingleInstance(const QString &name);
    enum State { Acquired, AlreadyRunning, Failed };
    State state() const { return m_state; }

private:
    std::unique_ptr<QLockFile> m_lock;
    State m_state = Failed;
};

// Keeps frames of one kind at least `intervalMs` apart without blocking: a request while
// the interval runs is coalesced, and the latest state is sent when the interval has passed.
class Pacer : public QObject
{
    Q_OBJECT
public:
    Pacer(int intervalMs, std::function<void()> send, QObject *parent = nullptr);
    void request();
    // Makes sure what is pending goes out, as soon as the spacing allows (a drag that ends
    // sends its final value).
    void flush();
    bool pending() const { return m_pending; }

private:
    void fire();
    int m_interval;
    std::function<void()> m_send;
    QTimer m_timer;
    QElapsedTimer m_since;
    bool m_pending = false;
};

} // namespace platform
