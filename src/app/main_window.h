#pragma once

#include "centre/control_centre.h"
#include "discovery/scanf_rules.h"
#include "quit_guard.h"
#include "status_line.h"

#include <QMainWindow>
#include <QTime>

#include <array>
#include <functional>
#include <memory>

class ElidedLabel;
class QBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QTabWidget;
class TScanf;
class TCenterForm;
class xbuttx;
class TLineArrySonForm;
class HomePage;
class NoticeBar;
class EventLogWindow;
class ShowFiles;
class RemoteDesk;
struct HomePageModel;
class ShowCompareWindow;
namespace events {
class EventFile;
class EventWatcher;
} // namespace events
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
    // The installation log's file; empty: TLineArrayEditor::eventFilePath().
    QString eventFile;
};

// The main window: tool bar, the link to the control centre and the dispatch of its frames,
// the pages of the program, and the messages other windows send it.
class TLineArrayEditor : public QMainWindow
{
    Q_OBJECT
public:
    explicit TLineArrayEditor(MainWindowOptions options = {}, QWidget *parent = nullptr);
    ~TLineArrayEditor() override;

    // The control centre the windows show and drive.
    centre::ControlCentre &centre() { return *m_controlCentre; }
    ControlCentreLink &link() { return m_controlCentre->link(); }
    TScanf *scanf() const { return m_scanf; }
    TLineArrySonForm *panel() const { return m_panel; }
    TCenterForm *centreForm() const { return m_centreForm; }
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
    QString statusPanel(int index) const;

    traffic::TrafficLog *trafficLog() const { return m_traffic; }
    traffic::TrafficWindow *trafficWindow() const { return m_trafficWindow.get(); }
    void showTraffic(); // "TRAFFIC", Ctrl+T
    // F1: every shortcut of the main window and the editors, read from their actions.
    void showShortcutHelp();
    static QString shortcutHelpText(const QWidget *root);
    // The installation log: this run's events, the window ("LOG", Ctrl+L) and the file in
    // the program's data folder that every run appends to.
    events::EventLog &eventLog() { return m_controlCentre->eventLog(); }
    EventLogWindow *eventLogWindow() const { return m_eventLogWindow.get(); }
    void showEventLog();
    static QString eventFilePath();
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
    // Opens the compare window on `doc` (named `name`) and compares it with the cabinets.
    void compareShow(const show::ShowDocument &doc, const QString &name = {});
    ShowCompareWindow *compareWindow() const { return m_compareWindow.get(); }

    // Whether this build hands frames to the factory editor.
    static bool factoryReceiverBuilt();
    // Places a receiver in the dispatch; the second build has no factory editor position.
    void setFrameReceiver(ControlCentreLink::Receiver position, protocol::FrameReceiver *receiver);

protected:
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void buildToolBar(QWidget *bar);
    void addCompactViewButton(QWidget *bar);
    // The firmware window for many cabinets, its tool-bar button and the panel's menu entry.
    void addFirmwareBatch(QWidget *bar);
    void buildStatusBar();
    void buildActions();
    QAction *addShortcut(const char *name, const QString &text, const QKeySequence &key);
    void addQuitStakes();
    // The status line's address, file, last action and alarm, and what changes them.
    void buildStatusLine();
    void showStatusLine();
    // Something the operator did finished, or something went wrong: the status line says so.
    void noteDone(const QString &what);
    void noteAlarm(const QString &what);
    void noteConnecting(const QString &address);
    void noteLinkUp();
    void noteLinkDown(bool byOperator);
    void noteLinkError(const QString &reason);
    void placeOnlineIndicator();
    void connectClicked();
    // The discovery dialog's choice: the link opens to it.
    void addressChosen();
    void aboutClicked();
    void centreClicked(); // "HX-9UPDATE"
    void linkChanged(centre::LinkState state, const QString &reason);
    void onLinkUp();
    void onLinkDown();
    void onLinkError(const QString &reason);
    void showOffline(bool afterError);
    // The bar that says the link was lost, where to and when, and offers to reconnect.
    void buildLinkLostBar(QBoxLayout *column);
    void showLinkLost();
    void reconnectClicked();
    QString addressText() const;
    void attachTrafficLog();
    void attachEventLog();
    // The operator's and the windows' doings that the installation log records.
    void feedEventLog();
    void eventFileTrouble(const QString &reason);
    void feedBatchEvents();
    void rememberWindowPlaces();
    void buildCompareShow(QWidget *bar);
    // The show buttons beside SAVE and LOAD, their keys, the show's quit stake and its name
    // and unsaved mark in the title and the status line.
    void addShowFiles(QWidget *bar);
    void showShowState();

    MainWindowOptions m_options;
    std::unique_ptr<centre::ControlCentre> m_controlCentre;
    ControlCentreLink &m_link;
    TScanf *m_scanf;
    TCenterForm *m_centreForm;
    TLineArrySonForm *m_panel;
    HomePage *m_homePage;
    QWidget *m_information;
    QTabWidget *m_pages;
    QPushButton *m_connect, *m_save, *m_load, *m_centre, *m_about, *m_test;
    QPushButton *m_trafficButton;
    show::FirmwareBatchWindow *m_firmwareBatch = nullptr;
    traffic::TrafficLog *m_traffic;
    // A window of its own, outside the main window's family: the device editor blocks the
    // main window only, and the traffic stays live beside it.
    std::unique_ptr<traffic::TrafficWindow> m_trafficWindow;
    // Outside the main window's family too, so that it works beside an open editor.
    std::unique_ptr<ShowCompareWindow> m_compareWindow;
    QMenu *m_saveMenu;
    xbuttx *m_online;
    QStatusBar *m_status;
    std::array<QLabel *, 9> m_panels {};
    QLabel *m_fileLabel = nullptr, *m_actionLabel = nullptr;
    ElidedLabel *m_alarmLabel = nullptr;
    StatusLine m_statusLine;
    QString m_address; // where the link goes, while it is active
    QuitGuard m_quitGuard;
    NoticeBar *m_linkLost = nullptr;
    ShowFiles *m_showFiles = nullptr;
    QPushButton *m_eventLogButton = nullptr;
    RemoteDesk *m_remote = nullptr;
    std::unique_ptr<events::EventFile> m_eventFile;
    // Like the traffic window, outside the main window's family: usable beside the editors.
    std::unique_ptr<EventLogWindow> m_eventLogWindow;
};
