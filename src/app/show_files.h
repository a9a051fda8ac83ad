#pragma once

#include "show/group_agreement.h"
#include "show/show_engine.h"
#include "show/show_session.h"
#include "site_reads.h"

#include <QObject>

#include <functional>
#include <utility>

namespace centre {
class ControlCentre;
class Site;
} // namespace centre
class TLineArrySonForm;
class QWidget;

// What the cabinets answered, kept by the centre as each one's own settings.
void keepReadings(centre::ControlCentre &centre, const std::vector<show::CabinetReading> &readings);

// The panel window of a centre, nullptr while it has none.
using PanelOf = std::function<TLineArrySonForm *(centre::ControlCentre &)>;

// "Save Show..." and "Open Show...": the show of the whole site open in the program, its file
// dialogs and messages. Saving reads every cabinet of each connected centre first and writes
// every centre's part; opening makes the site's centres those of the file and lays each out
// from its part. Every edit of the operator on any centre marks the open show unsaved.
class ShowFiles : public QObject
{
    Q_OBJECT
public:
    ShowFiles(centre::Site &site, PanelOf panelOf, QWidget *owner);
    ~ShowFiles() override;

    // The part of the open show that `centre` holds; of the first centre without one.
    show::ShowSession &session();
    show::ShowSession &session(centre::ControlCentre &centre);
    // The site as the program holds it, each centre's part as last opened or saved.
    show::SiteShow site() const;
    // Where the open show reaches the centre named `name`: (host, port); ("", 0) when not known.
    std::pair<QString, int> addressOf(const QString &name) const;
    bool isOpen() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    QString name() const; // "venue.LShow", "" while none is open
    bool unsaved() const { return m_unsaved; }
    // Asked for after a show opened while a centre is connected, when the operator wants to
    // compare it with the cabinets now. Unset, the question is not asked.
    std::function<void()> compareRequested;

    // With the file dialogs.
    void saveShowClicked();
    void openShowClicked();
    // Opens `path`: false (with a message naming the first fault) when it is no sound show or
    // the operator keeps the connected centres it would remove, and then nothing changed.
    bool open(const QString &path);
    // Saves to `path`; while a centre is connected after reading its cabinets, so it ends later.
    void save(const QString &path);
    bool saving() const;
    // The cabinets read before a save: how far it got, and its Cancel (nothing is written).
    show::ReadProgress &reads();

    // The main window's title with the open show and its unsaved mark.
    QString windowTitle(const QString &base) const;
    // The file in use and whether it has unsaved changes: the open show, else the first
    // centre's panel file.
    std::pair<QString, bool> fileInUse() const;
    // What quitting would lose: "" unless the open show has unsaved changes.
    QString quitStake() const;
    // What quitting would lose of the panels: "" unless one has unsaved changes and no show
    // is open (while one is, it holds the panels and its own stake names what is unsaved).
    QString panelQuitStake() const;

signals:
    // The open show, its file or its unsaved mark changed.
    void stateChanged();
    // The operator changed the installation on a panel or in the editors.
    void installationEdited();
    // For the status line.
    void actionDone(const QString &what);
    void alarmRaised(const QString &what);

private:
    void watch(centre::ControlCentre &centre);
    void markEdited();
    // Lays the site out from `file`: its centres added, renamed or removed, each laid out.
    void takeSite(const show::SiteShow &file, const QString &path);
    void readDone();
    // Saves; a message names the cabinets that did not answer and those that differ from
    // the rest of their group.
    void write(const QString &path, const QStringList &missing, const QStringList &groups);

    centre::Site &m_site;
    PanelOf m_panelOf;
    QWidget *m_owner;
    QString m_path;
    bool m_unsaved = false;
    show::SiteShow m_opened; // the names, addresses and sources of the open show
    SiteReads m_reads; // the cabinets read before a save
    QString m_savingTo;
    bool m_opening = false; // the show lays the site out
};
