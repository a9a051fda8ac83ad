#include "platform/platform.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QMessageBox>
#include <QStandardPaths>
#include <QWidget>

#include <cstdio>
#include <optional>

namespace platform {

QWidget *findWindowByText(const QString &text)
{
    // A window that names the document it holds after its text ("... - demo.LShow *") is
    // still the window of that text.
    const QString withDocument = text + QStringLiteral(" - ");
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->windowTitle() == text || w->windowTitle().startsWith(withDocument))
            return w;
    return nullptr;
}

QWidget *findWindowByClass(const char *className)
{
    for (QWidget *w : QApplication::allWidgets())
        if (w->isWindow() && qstrcmp(w->metaObject()->className(), className) == 0)
            return w;
    return nullptr;
}

namespace {

DetailedMessageHook &hook()
{
    static DetailedMessageHook h;
    return h;
}

// Automation without a screen (COLONNADE_MESSAGES=stderr): messages go to the error stream.
bool toStderr()
{
    return qEnvironmentVariable("COLONNADE_MESSAGES") == QLatin1String("stderr");
}

// Hands a message to the hook or to the error stream instead of a box: the hook's answer, or
// Cancel on the error stream; nothing when a box must show it.
std::optional<bool> divert(MessageKind kind, const QString &text, const QString &detail = {},
    const char *stderrSuffix = "")
{
    if (hook())
        return hook()(kind, text, detail);
    if (toStderr()) {
        std::fprintf(stderr, "%s%s%s%s\n", qPrintable(text), detail.isEmpty() ? "" : ": ",
            qPrintable(detail), stderrSuffix);
        return false;
    }
    return std::nullopt;
}

QString captionOr(const QString &caption)
{
    return caption.isEmpty() ? QApplication::applicationName() : caption;
}

// A box that is at least as wide as its title needs, with room for the title bar's buttons,
// so the title is never cut. It belongs to the window of `parent`, not to the control: a
// style sheet on a part of the window (an editor's dark face) must not reach the box's texts.
QMessageBox *makeBox(QMessageBox::Icon icon, const QString &caption, const QString &text,
    const QString &detail, QMessageBox::StandardButtons buttons, QWidget *parent)
{
    auto *box = new QMessageBox(icon, caption, text, buttons, parent ? parent->window() : nullptr);
    box->setInformativeText(detail);
    constexpr int kTitleBarButtons = 120;
    const int titleWidth = box->fontMetrics().horizontalAdvance(caption) + kTitleBarButtons;
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout()))
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
            grid->rowCount(), 0, 1, grid->columnCount());
    return box;
}

bool ask(QWidget *parent, const QString &text, const QString &caption,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton yes,
    QMessageBox::StandardButton byDefault, const char *stderrSuffix, const QString &detail = {})
{
    if (const auto answer = divert(MessageKind::Question, text, detail, stderrSuffix))
        return *answer;
    std::unique_ptr<QMessageBox> box(
        makeBox(QMessageBox::Question, captionOr(caption), text, detail, buttons, parent));
    box->setDefaultButton(byDefault);
    return box->exec() == yes;
}

} // namespace

void setMessageHook(MessageHook h)
{
    if (h)
        hook() = [h = std::move(h)](MessageKind kind, const QString &text, const QString &) {
            return h(kind, text);
        };
    else
        hook() = {};
}

void setDetailedMessageHook(DetailedMessageHook h)
{
    hook() = std::move(h);
}

void showInformation(const QString &text, QWidget *parent)
{
    showInformation(text, {}, parent);
}

void showInformation(const QString &text, const QString &detail, QWidget *parent)
{
    if (divert(MessageKind::Information, text, detail))
        return;
    QMessageBox *box = makeBox(QMessageBox::Information, QStringLiteral("Information"), text,
        detail, QMessageBox::Ok, parent);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

void showMessage(QWidget *parent, const QString &text, const QString &caption)
{
    if (divert(MessageKind::Plain, text))
        return;
    std::unique_ptr<QMessageBox> box(
        makeBox(QMessageBox::NoIcon, captionOr(caption), text, {}, QMessageBox::Ok, parent));
    box->exec();
}

void showMessageWithDetail(QWidget *parent, const QString &text, const QString &detail)
{
    if (divert(MessageKind::Plain, text, detail))
        return;
    std::unique_ptr<QMessageBox> box(
        makeBox(QMessageBox::NoIcon, captionOr({}), text, detail, QMessageBox::Ok, parent));
    box->exec();
}

bool askOkCancel(QWidget *parent, const QString &text, const QString &caption)
{
    return ask(parent, text, caption, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok,
        QMessageBox::Ok, " [Cancel]");
}

bool askOkCancelWithDetail(QWidget *parent, const QString &text, const QString &detail)
{
    return ask(parent, text, {}, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok,
        QMessageBox::Ok, " [Cancel]", detail);
}

bool askYesNo(QWidget *parent, const QString &text, const QString &caption)
{
    return ask(parent, text, caption, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
        QMessageBox::No, " [No]");
}

QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

SingleInstance::SingleInstance(const QString &name)
{
    QString file = name;
    for (QChar &c : file)
        if (!c.isLetterOrNumber())
            c = QLatin1Char('_');
    m_lock = std::make_unique<QLockFile>(QDir::temp().filePath(file + QStringLiteral(".lock")));
    m_lock->setStaleLockTime(0); // held for the whole run; a crashed copy's lock is stale
    if (m_lock->tryLock(0))
        m_state = Acquired;
    else
        m_state = m_lock->error() == QLockFile::LockFailedError ? AlreadyRunning : Failed;
}

} // namespace platform
