#pragma once

#include "platform/remembered.h"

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
