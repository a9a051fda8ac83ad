#pragma once

// Small stand-ins for what the desktop platform offered the original design: window lookup,
// message boxes and the single-instance guard.

#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace platform {

// The main window's text, by which other windows find it.
inline constexpr char kMainWindowText[] = "Colonnade Editor 3.1.9";

// A top-level window by its window text (exact, or followed by " - " and the document the
// window holds), or by its class name; null if none.
QWidget *findWindowByText(const QString &text);
QWidget *findWindowByClass(const char *className);

// Operator messages. Tests and automation route them through a hook instead of showing them.
// A message may carry a detail below its text: where (an address, a file's path) and why.
// Every box is wide enough to show its whole title.
enum class MessageKind { Information, Plain, Question };
using MessageHook = std::function<bool(MessageKind, const QString &text)>;
using DetailedMessageHook
    = std::function<bool(MessageKind, const QString &text, const QString &detail)>;
void setMessageHook(MessageHook hook); // empty hook: show real boxes
void setDetailedMessageHook(DetailedMessageHook hook);
// Non-modal, kept on top of all windows ("MAX Client!"). Shown over a modal dialog, it must
// belong to that dialog (`parent`), or the dialog blocks it.
void showInformation(const QString &text, QWidget *parent = nullptr);
void showInformation(const QString &text, const QString &detail, QWidget *parent = nullptr);
// A plain modal message box.
void showMessage(QWidget *parent, const QString &text, const QString &caption = {});
void showMessageWithDetail(QWidget *parent, const QString &text, const QString &detail);
// An OK/Cancel question owned by the main window; true for OK.
bool askOkCancel(QWidget *parent, const QString &text, const QString &caption = {});

// The same with a detail below the question (a list of what will be done).
bool askOkCancelWithDetail(QWidget *parent, const QString &text, const QString &detail);

// A Yes/No question whose default is No; true for Yes.
bool askYesNo(QWidget *parent, const QString &text, const QString &caption = {});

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

} // namespace platform
