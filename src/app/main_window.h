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
#include <vector>

class QMenu;
class QTabWidget;
class CentrePage;
class TScanf;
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
class ReadNotice;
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

// The main window assembles the program: it holds a site of named control centres, one page
// (and, with several, one tab carrying its name and link lamp) per centre, and the tool bar,
// the status line, the keys and the installation log's feed, which act on and show the centre
// in view. The show files, the comparison and the report work on the whole site; the
// prediction and the remote control on the first centre.
class TLineArrayEditor : public QMainWindow
{
    Q_OBJECT
public:
    explicit TLineArrayEditor(MainWindowOptions options = {}, QWidget *parent = nullptr);
    ~TLineArrayEditor() override;

    // The site, and the centre in view: the windows show and drive it.
    centre::Site &site() { return *m_site; }
    int currentCentre() const;
    void showCentre(int index);
    CentrePage &page(int index) const { return *m_centrePages.at(std::size_t(index)); }
    CentrePage &currentPage() const;
    centre::ControlCentre &centre();
    ControlCentreLink &link() { return centre().link(); }
    TScanf *scanf() const { return m_scanf; }
    TLineArrySonForm *panel() const;
    // The panel file's Save as... and Load dialogs.
    PanelFileDialogs &panelFiles();
    TCenterForm *centreForm() const;
    show::FirmwareBatchWindow *firmwareBatchWindow() const;
    HomePageModel &homePage() { return centre().homePage(); }
    HomePage *homePageWidget() const;
    // "SITE": add, rename and remove centres; other features append their entries.
    QMenu *siteMenu() const { return m_siteMenu; }
    // Adds a centre named `name` and shows it; -1 with the reason in `why` when refused.
    int addCentre(const QString &name, QString *why = nullptr);
    // Opens the link of centre `index` to host:port.
    void connectCentre(int index, const QString &host, quint16 port);
    // Opens the link to host:port as if the address had been chosen in the discovery dialog.
    void connectTo(const QString &host, quint16 port);
    // The time of day the status line and the lost-link bar show; a test may set its own.
    void setWallClock(StatusLine::Clock clock) { m_options.clock = std::move(clock); }

    // What the replies told the centre in view.
    int lastDeviceId(int line) const;
    bool firstReportPending() const;
    bool checkmuteRunning() const;

    // The status bar: the form's fields by name, the file in use, the last action and alarm.
    MainStatusBar &statusLine() const { return *m_status; }
    // The installation log's file, window ("LOG", Ctrl+L) and what feeds it.
    EventFeed &eventFeed() const { return *m_eventFeed; }

    traffic::TrafficLog *trafficLog() const { return m_traffic; }
    traffic::TrafficWindow *trafficWindow() const { return m_trafficWindow.get(); }
    void showTraffic(); // "TRAFFIC", Ctrl+T
    // The installation log: this run's events.
    events::EventLog &eventLog() { return centre().eventLog(); }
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

    // Whether this build hands frames to the factory editor: it tells every centre.
    static bool factoryReceiverBuilt();
    // Places a receiver in the dispatch of the link in view.
    void setFrameReceiver(ControlCentreLink::Receiver position, protocol::FrameReceiver *receiver);

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    // What the tool bar's buttons do.
    void bindToolBar();
    void buildActions();
    void addQuitStakes();
    void aboutClicked();
    void attachTrafficLog();
    void joinPage(CentrePage &joined);
    void rememberWindowPlaces(CentrePage &page);
    void buildCompareShow();
    // The show buttons beside SAVE and LOAD, their keys, the show's quit stake and its name
    // and unsaved mark in the title and the status line.
    void addShowFiles();
    // The panel window of `centre`, nullptr while it has no page.
    TLineArrySonForm *panelOf(const centre::ControlCentre &centre) const;
    void showShowState();
    // The firmware window for many cabinets: its tool-bar button.
    void addFirmwareBatch();

    // --- the site ---
    // A page for the centre the site holds at `index`, in its tab.
    void addPage(int index);
    void removePage(int index);
    void renamePage(int index);
    // The tab bar shows with more than one centre; the names go to the captions and the log.
    void showSiteShape();
    void showLamp(int index);
    // The tool bar, the status line and the log window follow the centre in view.
    void pageShown(int index);
    void buildSiteMenu();
    void addCentreClicked();
    void renameCentreClicked();
    void removeCentreClicked();
    // Asks for a centre's name; empty when the operator cancels.
    QString askCentreName(const QString &title, const QString &current);
    // The name a centre's log lines and captions carry: empty in a site of one.
    QString siteName(const centre::ControlCentre &centre) const;

    MainWindowOptions m_options;
    // Ends last: every page and window shows one of its centres.
    std::unique_ptr<centre::Site> m_site;
    std::vector<CentrePage *> m_centrePages;
    QTabWidget *m_centreTabs;
    QMenu *m_siteMenu = nullptr;
    TScanf *m_scanf;
    QWidget *m_information;
    MainToolBar *m_toolBar;
    ReadNotice *m_readNotice; // a read of the cabinets under way, with its Cancel
    MainStatusBar *m_status;
    Shortcuts *m_shortcuts;
    traffic::TrafficLog *m_traffic;
    // A window of its own, outside the main window's family: the device editor blocks the
    // main window only, and the traffic stays live beside it.
    std::unique_ptr<traffic::TrafficWindow> m_trafficWindow;
    // Asks the link: ends before it.
    std::unique_ptr<ShowComparing> m_comparing;
    QuitGuard m_quitGuard;
    ShowFiles *m_showFiles = nullptr;
    // It feeds the centres' logs and watchers: it ends first.
    std::unique_ptr<EventFeed> m_eventFeed;
    ReportDialog *m_reportDialog = nullptr;
    PredictLink *m_predict = nullptr; // reads m_showFiles: ends before it
    RemoteDesk *m_remote = nullptr;
};
