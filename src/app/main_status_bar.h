#pragma once

#include "status_line.h"

#include <QStatusBar>

#include <functional>
#include <utility>

class ElidedLabel;
class QLabel;

// The main window's status bar: the form's fields, each a caption and a value, found by name;
// then the file in use, the last thing done and the latest alarm (the texts of StatusLine).
class MainStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    // The values the form's fields show, after their captions "Connect:", "Device :",
    // "Status :" and "CMD:"; then the screen advice, which has no caption.
    enum class Field { Address, LinkKind, LinkState, Command, Advice };
    // The file in use now, and whether it has unsaved changes.
    using FileInUse = std::function<std::pair<QString, bool>()>;

    explicit MainStatusBar(StatusLine::Clock clock, QWidget *parent = nullptr);

    QString field(Field which) const;
    void setField(Field which, const QString &text);
    // Where the link goes while it is up or opening; empty while there is none.
    void setAddress(const QString &address);
    void setFileInUse(FileInUse fileInUse) { m_fileInUse = std::move(fileInUse); }

    // What the line says, shown at once.
    void doing(const QString &what);
    void done(const QString &what);
    void alarm(const QString &what, const QString &source = {});
    void clearAlarm(const QString &source);
    void alarmSeen();
    // Shows the texts again (the file in use may have changed).
    void refresh();

private:
    QLabel *m_fields[5] {};
    QLabel *m_fileLabel, *m_actionLabel;
    ElidedLabel *m_alarmLabel;
    StatusLine m_line;
    FileInUse m_fileInUse;
};
