#pragma once

#include "centre/control_centre.h"
#include "centre/site.h"
#include "discovery/scanf_rules.h"
#include "quit_guard.h"
#include "status_line.h"

#include <QMainWindow>
#include <QTime>

#include <functional>
#include <memory>

class QTabWidget;
class TScanf;
class CentreUpdate;
class TCenterForm;
class TLineArrySonForm;
class PanelFileDialogs;
class HomePage;
class PredictLink;
class ShowFiles;
class ReportDialog;
class RemoteDesk;
struct HomePageModel;
class ShowCompareWindow;
class ShowComparing;
class EventFeed;
class LinkController;
class MainStatusBar;
class MainToolBar;
class Shortcuts;
namespace show {
class ShowDocument;
class FirmwareBatchWindow;
} // namespace show

namespace traffic {
class TrafficLog;
class TrafficWindow;
} // namespace traffic

// Start-up options of the main window (defaults as the program ships).
struct MainWindowOptions
{
    QHostAddress discoveryTarget {QString::fromLatin1(discovery::kDefaultTarget)};
    quint16 discoveryPort = discovery::kDefaultPort;
    // The time of day the status line and the lost-link bar stamp their texts with.
    StatusLine::Clock clock = &QTime::currentTime;
    // The date and time the installation log stamps its events with.
    std::function<QDateTime()> eventClock = &QDateTime::currentDateTime;
    // The installation log's file; empty: EventFeed::defaultFilePath().
    QString eventFile;
};

// The main window assembles the program: it creates the control centre and hands its link and
// models to the tool bar, the status bar, the link controller, the keys, the installation log's
// feed, the pages and the windows it owns, and places their receivers in the link's dispatch.
class TLineArrayEditor : public QMainWindow
{
    Q_OBJECT
public:
    explicit TLineArrayEditor(MainWindowOptions options = {}, QWidget *parent = nullptr);
    ~TLineArrayEditor() override;

    // The control centre the windows show and drive.
    centre::ControlCentre &centre() { return *m_controlCentre; }
    centre::Site &site() { return *m_site; }
    ControlCentreLink &link() { return m_controlCentre->link(); }
    TScanf *scanf() const { return m_scanf; }
    TLineArrySonForm *panel() const { return m_panel; }
    // The panel file's Save as... and Load dialogs.
    PanelFileDialogs &panelFiles() { return *m_panelFiles; }
    TCenterForm *centreForm() const;
    show::FirmwareBatchWindow *firmwareBatchWindow() const { return m_firmwareBatch; }
    HomePageModel &homePage() { return m_controlCentre->homePage(); }
    HomePage *homePageWidget() const { return m_homePage; }
    // Opens the link to host:port as if the address had been chosen in the discovery dialog.
    void connectTo(const QString &host, quint16 port);
    // The time of day the status line and the lost-link bar show; a test may set its own.
    void setWallClock(StatusLine::Clock clock) { m_options.clock = std::move(clock); }

    // What the replies told the centre.
    int lastDeviceId(int line) const { return m_controlCentre->lastDeviceId(line); }
    bool firstReportPending() const { return m_controlCentre->firstReportPending(); }
    bool checkmuteRunning() const { return m_controlCentre->lineMuteCheckPending(); }

    // The status bar: the form's fields by name, the file in use, the last action and alarm.
    MainStatusBar &statusLine() const { return *m_status; }
    // The installation log's file, window ("LOG", Ctrl+L) and what feeds it.
    EventFeed &eventFeed() const { return *m_eventFeed; }

    traffic::TrafficLog *trafficLog() const { return m_traffic; }
    traffic::TrafficWindow *trafficWindow() const { return m_trafficWindow.get(); }
    void showTraffic(); // "TRAFFIC", Ctrl+T
    // The installation log: this run's events.
    events::EventLog &eventLog() { return m_controlCentre->eventLog(); }
    void setEventClock(std::function<QDateTime()> clock)
    {
        m_options.eventClock = std::move(clock);
    }
    // What quitting now would end; features with something at stake add to it.
    QuitGuard &quitGuard() { return m_quitGuard; }
    // "Save Show..." and "Open Show...": the show open in the program.
    ShowFiles &showFiles() { return *m_showFiles; }
    // "REMOTE": the remote control's settings, server and window.
    RemoteDesk *remoteDesk() const { return m_remote; }

    // "Compare with a show...": compares the open show with the cabinets, or without one a show
    // file the operator chooses (the compare window's "Other show..." chooses another).
    void compareShowClicked();
    // "Report...": the installation report, with a preview of its first page.
    void reportClicked();
    ReportDialog *reportDialog() const { return m_reportDialog; }
    // Opens the compare window on `doc` (named `name`) and compares it with the cabinets.
    void compareShow(const show::ShowDocument &doc, const QString &name = {});
    ShowCompareWindow *compareWindow() const;

    // Whether this build hands frames to the factory editor.
    static bool factoryReceiverBuilt();
    // Places a receiver in the dispatch; the second build has no factory editor position.
    void setFrameReceiver(ControlCentreLink::Receiver position, protocol::FrameReceiver *receiver);

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    // What the tool bar's buttons do.
    void bindToolBar();
    // The firmware window for many cabinets, its tool-bar button and the panel's menu entry.
    void addFirmwareBatch();
    void buildActions();
    void addQuitStakes();
    // The status line: what the panel and the editors report, and the file in use.
    void bindStatusLine();
    void aboutClicked();
    // The control centre's update form follows the link controller on- and offline.
    void onLinkUp();
    void onLinkDown();
    void attachTrafficLog();
    // The operator's and the windows' doings that the installation log records.
    void feedEventLog();
    void rememberWindowPlaces();
    void buildCompareShow();
    // The show buttons beside SAVE and LOAD, their keys, the show's quit stake and its name
    // and unsaved mark in the title and the status line.
    void addShowFiles();
    void showShowState();

    MainWindowOptions m_options;
    std::unique_ptr<centre::Site> m_site;
    centre::ControlCentre *m_controlCentre;
    ControlCentreLink &m_link;
    TScanf *m_scanf;
    CentreUpdate *m_centreUpdate;
    TLineArrySonForm *m_panel;
    std::unique_ptr<PanelFileDialogs> m_panelFiles;
    HomePage *m_homePage;
    QWidget *m_information;
    QTabWidget *m_pages;
    MainToolBar *m_toolBar;
    MainStatusBar *m_status;
    LinkController *m_linkControl;
    Shortcuts *m_shortcuts;
    show::FirmwareBatchWindow *m_firmwareBatch = nullptr;
    traffic::TrafficLog *m_traffic;
    // A window of its own, outside the main window's family: the device editor blocks the
    // main window only, and the traffic stays live beside it.
    std::unique_ptr<traffic::TrafficWindow> m_trafficWindow;
    // Asks the link: ends before it.
    std::unique_ptr<ShowComparing> m_comparing;
    QuitGuard m_quitGuard;
    ShowFiles *m_showFiles = nullptr;
    // It feeds the centre's log and watcher: it ends first.
    std::unique_ptr<EventFeed> m_eventFeed;
    ReportDialog *m_reportDialog = nullptr;
    PredictLink *m_predict = nullptr; // reads m_showFiles: ends before it
    RemoteDesk *m_remote = nullptr;
};
