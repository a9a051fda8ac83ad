#pragma once

#include "platform/remembered.h"
#include "protocol/parameter_files.h"

#include <QString>

#include <functional>

class QPushButton;
class QWidget;

// The SAVE and LOAD buttons of an editor: each asks for a file of `kind` in the folder last used
// for that kind (the documents folder at first), with
// `saveFilter` or `loadFilter`, and hands a chosen one to `save` or `load`; chosen or not, the
// editor comes back in front afterwards (`reshow`).
struct FileButtons
{
    platform::Remembered::FileKind kind;
    QString saveFilter, loadFilter;
    std::function<void(const QString &file)> save, load;
    std::function<void()> reshow;
    void connect(QPushButton *saveButton, QPushButton *loadButton, QWidget *editor) const;
};

// What an editor's SAVE and LOAD say: the name of its files in the log ("settings file"), the
// title of the message about a file that is not one, the kind of file its text names, and the
// extension a saved file takes.
struct FileWords
{
    QString files;
    QString notAFileTitle;
    protocol::FileKindText kind;
    const char *extension;
};
// Tells the log what a SAVE or LOAD did: its words and whether it failed.
using FileDone = std::function<void(const QString &words, bool failed)>;

// SAVE of an editor: `save` writes the model's settings to `name` (false with the reason);
// a failure is shown in `window`.
bool runSave(QWidget *window, const QString &name, const FileWords &words,
    const std::function<bool(QString *why)> &save, const FileDone &done);

// Whether the operator takes the file `name` whose check byte does not match.
bool takeUnsealed(QWidget *window, const QString &name);
// Says in `window` that `name` is not one of the editor's files.
void showNotAFile(QWidget *window, const QString &name, const FileWords &words);

// LOAD of an editor: `load(false)` reads and takes the file; one whose check byte does not
// match is taken (`load(true)`) only when the operator says yes. A file that is not one is
// shown in `window`; `taken` runs once the file is taken. `Result` is the model's, with
// Loaded and Unsealed among its values.
template<class Result>
bool runLoad(QWidget *window, const QString &name, const FileWords &words,
    const std::function<Result(bool acceptUnsealed)> &load, const std::function<void()> &taken,
    const FileDone &done)
{
    Result result = load(false);
    if (result == Result::Unsealed) {
        if (!takeUnsealed(window, name))
            return false;
        result = load(true);
    }
    if (result != Result::Loaded) {
        showNotAFile(window, name, words);
        done(words.files + " not loaded: " + name, true);
        return false;
    }
    taken();
    done(words.files + " loaded: " + name, false);
    return true;
}
