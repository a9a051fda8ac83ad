/*
 * Wires an editor's SAVE and LOAD buttons to file dialogs that open in the remembered folder, and
 * reports how a save went.
 */
#include "file_buttons.h"

#include "platform/platform.h"

#include <QFileDialog>
#include <QPushButton>

namespace {

using FileDialog = QString (*)(
    QWidget *, const QString &, const QString &, const QString &, QString *, QFileDialog::Options);

void ask(QPushButton *button, QWidget *editor, FileDialog dialog, const QString &title,
    platform::Remembered::FileKind kind, const QString &filter,
    const std::function<void(const QString &)> &take, const std::function<void()> &reshow)
{
    // The handler's context is the editor, and it captures everything by copy, so it outlives this
    // call.
    QObject::connect(button, &QPushButton::clicked, editor, [=] {
        platform::Remembered remembered;
        const QString file = dialog(editor, title, remembered.folderFor(kind), filter, nullptr, {});
        // fileUsed is called even when the dialog is cancelled and `file` is empty.
        remembered.fileUsed(kind, file);
        if (!file.isEmpty())
            take(file);
        // reshow runs after every click, whether or not a file was chosen.
        reshow();
    });
}

} // namespace

void FileButtons::connect(QPushButton *saveButton, QPushButton *loadButton, QWidget *editor) const
{
    ask(saveButton, editor, &QFileDialog::getSaveFileName, "SAVE", kind, saveFilter, save, reshow);
    ask(loadButton, editor, &QFileDialog::getOpenFileName, "LOAD", kind, loadFilter, load, reshow);
}

bool runSave(QWidget *window, const QString &name, const FileWords &words,
    const std::function<bool(QString *why)> &save, const FileDone &done)
{
    QString why;
    // The extension is added only to the name used in messages; `save` receives no name.
    const QString file = protocol::withExtension(name, words.extension);
    if (save(&why)) {
        done(words.files + " saved: " + file, false);
        return true;
    }
    // A failure is shown in the window first and then logged as failed.
    platform::showMessageWithDetail(
        window, "Sorry Save err!", protocol::unwritableFileText(file, why));
    done(words.files + " not saved: " + file, true);
    return false;
}

bool takeUnsealed(QWidget *window, const QString &name)
{
    return platform::askYesNo(window, protocol::unsealedFileQuestion(name));
}

void showNotAFile(QWidget *window, const QString &name, const FileWords &words)
{
    platform::showMessageWithDetail(
        window, words.notAFileTitle, protocol::unreadableFileText(name, words.kind));
}
