#pragma once

#include "show/group_agreement.h"
#include "show/show_engine.h"
#include "show/show_session.h"

#include <QObject>

#include <functional>
#include <utility>

class ControlCentreLink;
namespace centre {
class ControlCentre;
}
class TLineArrySonForm;
class QWidget;

// What the cabinets answered, kept by the centre as each one's own settings.
void keepReadings(centre::ControlCentre &centre, const std::vector<show::CabinetReading> &readings);

// "Save Show..." and "Open Show...": the show open in the program, its file dialogs and
// messages. Saving while connected reads every cabinet of the panel first; opening lays the
// panel out and fills the stored settings the editors show. Every edit of the operator on the
// panel or in the editors marks the open show unsaved.
class ShowFiles : public QObject
{
    Q_OBJECT
public:
    ShowFiles(TLineArrySonForm &panel, ControlCentreLink &link, QWidget *owner);

    show::ShowSession &session() { return m_session; }
    show::ShowEngine &engine() { return m_engine; }
    // Asked for after a show opened while connected, when the operator wants to compare it
    // with the cabinets now. Unset, the question is not asked.
    std::function<void()> compareRequested;

    // With the file dialogs.
    void saveShowClicked();
    void openShowClicked();
    // Opens `path`: false (with a message naming the first fault) when it is no sound show,
    // and then nothing changed.
    bool open(const QString &path);
    // Saves to `path`; while connected after reading every cabinet, so it ends later.
    void save(const QString &path);
    bool saving() const { return m_engine.busy(); }

    // The main window's title with the open show and its unsaved mark.
    QString windowTitle(const QString &base) const;
    // The file in use and whether it has unsaved changes: the open show, else the panel file.
    std::pair<QString, bool> fileInUse() const;
    // What quitting would lose: "" unless the open show has unsaved changes.
    QString quitStake() const;
    // What quitting would lose of the panel: "" unless it has unsaved changes and no show is
    // open (while one is, it holds the panel and its own stake names what is unsaved).
    QString panelQuitStake() const;

signals:
    // The open show, its file or its unsaved mark changed.
    void stateChanged();
    // The operator changed the installation on the panel or in the editors.
    void installationEdited();
    // For the status line.
    void actionDone(const QString &what);
    void alarmRaised(const QString &what);

private:
    show::SettingsStores stores();
    void readDone();
    // Saves; a message names the cabinets that did not answer and those that differ from
    // the rest of their group.
    void write(const QString &path, const QStringList &missing, const QStringList &groups);

    TLineArrySonForm &m_panel;
    ControlCentreLink &m_link;
    QWidget *m_owner;
    show::ShowSession &m_session; // the centre's
    show::LinkPort m_port;
    show::ShowEngine m_engine;
    QString m_savingTo;
    bool m_opening = false; // the show lays the panel out
};
