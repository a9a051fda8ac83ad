#include "main_window.h"

#include "about_box.h"
#include "centre_update.h"
#include "controls/notice_bar.h"
#include "discovery/scanf_dialog.h"
#include "editor/line_array_editor.h"
#include "event_feed.h"
#include "factory/factory_line_array.h"
#include "firmware/firmware_form.h"
#include "history/edit_history.h"
#include "home_page.h"
#include "link_controller.h"
#include "live_report.h"
#include "main_status_bar.h"
#include "main_tips.h"
#include "main_tool_bar.h"
#include "panel/line_array_panel.h"
#include "panel/panel_file_dialogs.h"
#include "platform/platform.h"
#include "platform/remembered.h"
#include "platform/tool_tips.h"
#include "predict_link.h"
#include "protocol/commands.h"
#include "remote_desk.h"
#include "report_dialog.h"
#include "shortcuts.h"
#include "show/firmware_batch_window.h"
#include "show/show_compare_window.h"
#include "show_comparing.h"
#include "show_files.h"
#include "traffic/traffic_log.h"
#include "traffic/traffic_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>
#include <utility>

using namespace protocol;

TLineArrayEditor::TLineArrayEditor(MainWindowOptions options, QWidget *parent)
    : QMainWindow(parent)
    , m_options(std::move(options))
    , m_site(std::make_unique<centre::Site>(
          centre::Options {[this] { return m_options.eventClock(); }}))
    , m_controlCentre(&m_site->centre(0))
    , m_link(m_controlCentre->link())
{
    setObjectName("RIG_SYSx");
    setWindowFlag(Qt::FramelessWindowHint);
    resize(756, 515);
    QFont f("Tahoma");
    f.setPixelSize(12);
    setFont(f);
    setCursor(Qt::ArrowCursor);

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_toolBar = new MainToolBar(central);
    column->addWidget(m_toolBar);
    const auto clock = [this] { return m_options.clock(); };
    m_status = new MainStatusBar(clock, this);
    m_linkControl = new LinkController(*m_controlCentre, *m_toolBar, *m_status, clock, this);
    connect(m_linkControl, &LinkController::wentOnline, this, &TLineArrayEditor::onLinkUp);
    connect(m_linkControl, &LinkController::wentOffline, this, &TLineArrayEditor::onLinkDown);
    column->addWidget(m_linkControl->lostLinkBar());
    m_shortcuts = new Shortcuts(this);

    m_pages = new QTabWidget(central);
    m_pages->setObjectName("PageControl_Rig");
    QFont tabs("Trebuchet MS");
    tabs.setBold(true);
    m_pages->tabBar()->setFont(tabs);
    m_homePage = new HomePage(m_controlCentre->homePage());
    m_homePage->setObjectName("TabSheet1");
    auto *lineArray = new QWidget;
    lineArray->setObjectName("LineArray");
    m_panel = new TLineArrySonForm(*m_controlCentre, lineArray);
    m_panelFiles = std::make_unique<PanelFileDialogs>(*m_panel);
    // The editors are modal to this window: their OFFLINE captions offer its Reconnect.
    m_panel->setReconnect([this] { m_linkControl->reconnect(); });
    auto *fill = new QVBoxLayout(lineArray);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_panel);
    m_pages->addTab(m_homePage, "System Home");
    m_pages->addTab(lineArray, "Line Array");
    m_pages->setTabVisible(0, false);
    m_pages->setCurrentIndex(1);
    column->addWidget(m_pages, 1);
    setCentralWidget(central);
    // The panel's view toggle, then COMPARE and FIRMWARE, after the other buttons.
    addAction(m_panel->compactViewAction());
    m_toolBar->addToggle("btnCompactView", "COMPACT", m_panel->compactViewAction());
    buildCompareShow();
    addFirmwareBatch();
    setStatusBar(m_status);

    for (int n = 1; n <= 4; ++n)
        m_panel->NewLine(n);
    connect(m_panel, &TLineArrySonForm::homePageLoaded, m_homePage, &HomePage::rebuild);
    m_centreUpdate = new CentreUpdate(*m_controlCentre, this);
    m_scanf = new TScanf(this, m_options.discoveryTarget, m_options.discoveryPort);
    m_information = new TInformation(this);
    connect(m_scanf, &TScanf::chosen, m_linkControl,
        [this] { m_linkControl->connectToChosen(m_scanf->device()); });
    attachTrafficLog();
    m_eventFeed = std::make_unique<EventFeed>(
        m_controlCentre->eventLog(), m_controlCentre->watcher(), m_options.eventFile,
        [this] { return m_options.eventClock(); }, *m_status);
    feedEventLog();
    rememberWindowPlaces();
    bindToolBar();
    buildActions();
    bindStatusLine();
    addQuitStakes();
    addShowFiles();
    m_remote = new RemoteDesk(*m_controlCentre, this);
    QPushButton *remote = m_toolBar->addButton(
        "btnRemote", "REMOTE", 75, m_toolBar->button(MainToolBar::Button::EventLog));
    connect(remote, &QPushButton::clicked, m_remote, &RemoteDesk::showWindow);
    m_predict = new PredictLink(*m_showFiles, *m_panel, *m_controlCentre, this);
    connect(m_toolBar->addButton("btnPredict", "Predict", 75, remote), &QPushButton::clicked,
        m_predict, &PredictLink::open);

    m_link.setReceiver(ControlCentreLink::CentreFirmware, &centreForm()->dialogue());
    m_link.setReceiver(ControlCentreLink::DeviceEditor, m_panel->editorWindow());
    m_link.setReceiver(ControlCentreLink::DeviceFirmware, &m_panel->firmwareDialogue());
    // The factory editor shows what the centre took of the factory frames.
    TFactoryLine_Array *factoryEditor = m_panel->factoryWindow();
    m_controlCentre->setTakesFactoryFrames(factoryReceiverBuilt());
    connect(m_controlCentre, &centre::ControlCentre::factoryFrameTaken, factoryEditor,
        &TFactoryLine_Array::showChange);
    factoryEditor->setReceivesFrames(factoryReceiverBuilt());
    connect(&m_link, &ControlCentreLink::bytesHandled, this, [this] {
        if (const int command = m_controlCentre->lastCommand(); command >= 0)
            m_status->setField(MainStatusBar::Field::Command,
                QString::fromLatin1(kStatusTexts[std::size_t(command)]));
    });

    setWindowTitle(QString::fromLatin1(platform::kMainWindowText));
    platform::applyToolTips(this, mainWindowToolTips());
}

TLineArrayEditor::~TLineArrayEditor()
{
    // The parts that ask the link go first: the centre is a member and ends before the
    // window's children would.
    delete m_remote;
    m_remote = nullptr;
    delete m_predict;
    m_predict = nullptr;
    delete m_showFiles;
    m_showFiles = nullptr;
    delete m_firmwareBatch;
    m_firmwareBatch = nullptr;
    m_controlCentre->disconnect(this);
    m_controlCentre->disconnect(m_linkControl);
    m_link.disconnect(this);
    m_link.disconnectLink();
    // The windows that show the centre's models end before it.
    delete centralWidget();
    m_panel = nullptr;
}

void TLineArrayEditor::attachTrafficLog()
{
    using traffic::Direction;
    m_traffic = new traffic::TrafficLog(traffic::TrafficLog::kDefaultCapacity, this);
    m_trafficWindow = std::make_unique<traffic::TrafficWindow>(m_traffic);
    m_trafficWindow->setAttribute(Qt::WA_QuitOnClose, false);
    connect(&m_link, &ControlCentreLink::bytesSent, m_traffic,
        [this](const QByteArray &b) { m_traffic->record(Direction::Sent, b); });
    connect(&m_link, &ControlCentreLink::frameReceived, m_traffic,
        [this](const QByteArray &b) { m_traffic->record(Direction::Received, b); });
    connect(
        m_scanf, &TScanf::requestSent, m_traffic, [this](const QByteArray &b, const QString &to) {
            m_traffic->record(Direction::DiscoverySent, b, to);
        });
    connect(
        m_scanf, &TScanf::replyHeard, m_traffic, [this](const QByteArray &b, const QString &from) {
            m_traffic->record(Direction::DiscoveryReceived, b, from);
        });
}

void TLineArrayEditor::showTraffic()
{
    m_trafficWindow->show();
    m_trafficWindow->raise();
    m_trafficWindow->activateWindow();
}

void TLineArrayEditor::rememberWindowPlaces()
{
    using platform::Remembered;
    Remembered::keepGeometry(m_panel->editorWindow(), "deviceEditor");
    Remembered::keepGeometry(m_panel->factoryWindow(), "factoryEditor");
    Remembered::keepGeometry(m_trafficWindow.get(), "traffic");
}

void TLineArrayEditor::feedEventLog()
{
    m_eventFeed->feedPanel(*m_panel);
    m_eventFeed->feedFirmware(m_panel->firmwareDialogue(), QStringLiteral("cabinet"));
    m_eventFeed->feedFirmware(centreForm()->dialogue(), QStringLiteral("control centre"));
}

// --- tool bar and keys ----------------------------------------------------------------------

void TLineArrayEditor::bindToolBar()
{
    using Button = MainToolBar::Button;
    QAction *save = m_toolBar->saveAction();
    connect(save, &QAction::triggered, this, [this] { m_panel->SavePanelToCurrentFile(); });
    connect(m_panel, &TLineArrySonForm::panelFileKnown, save, [save] { save->setEnabled(true); });
    connect(m_toolBar->saveAsAction(), &QAction::triggered, this,
        [this] { m_panelFiles->BitBtn1Click(); });
    connect(m_toolBar->button(Button::Load), &QPushButton::clicked, this,
        [this] { m_panelFiles->BitBtn2Click(); });
    connect(m_toolBar->button(Button::Centre), &QPushButton::clicked, m_centreUpdate,
        &CentreUpdate::open);
    connect(m_toolBar->button(Button::About), &QPushButton::clicked, this,
        &TLineArrayEditor::aboutClicked);
    connect(m_toolBar->button(Button::Traffic), &QPushButton::clicked, this,
        &TLineArrayEditor::showTraffic);
    connect(m_toolBar->button(Button::EventLog), &QPushButton::clicked, m_eventFeed.get(),
        &EventFeed::show);
    connect(m_linkControl, &LinkController::addressWanted, m_scanf, [this] { m_scanf->exec(); });
    // The operator's disconnect: the panel checks which lines still hold cabinets.
    connect(m_linkControl, &LinkController::endedByOperator, m_panel,
        &TLineArrySonForm::checklinehavemechine);
}

void TLineArrayEditor::buildActions()
{
    connect(m_shortcuts->add("actSave", "Save the panel", QKeySequence(Qt::CTRL | Qt::Key_S)),
        &QAction::triggered, this, [this] { m_panelFiles->save(); });
    connect(m_shortcuts->add("actSaveAs", "Save the panel as...",
                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)),
        &QAction::triggered, this, [this] { m_panelFiles->BitBtn1Click(); });
    connect(m_shortcuts->add("actLoad", "Load a panel", QKeySequence(Qt::CTRL | Qt::Key_O)),
        &QAction::triggered, this, [this] { m_panelFiles->BitBtn2Click(); });
    connect(
        m_shortcuts->add("actTraffic", "Traffic on the link", QKeySequence(Qt::CTRL | Qt::Key_T)),
        &QAction::triggered, this, &TLineArrayEditor::showTraffic);
    connect(m_shortcuts->add("actEventLog", "Installation log", QKeySequence(Qt::CTRL | Qt::Key_L)),
        &QAction::triggered, m_eventFeed.get(), &EventFeed::show);
    connect(m_shortcuts->add("actQuit", "Quit", QKeySequence(Qt::CTRL | Qt::Key_Q)),
        &QAction::triggered, this, &QWidget::close);
    connect(m_shortcuts->add("actHelp", "This list of shortcuts", QKeySequence(Qt::Key_F1)),
        &QAction::triggered, m_shortcuts, &Shortcuts::showHelp);
}

// --- quitting -------------------------------------------------------------------------------

void TLineArrayEditor::addQuitStakes()
{
    m_quitGuard.addStake([this] { return m_linkControl->quitStake(); });
    m_quitGuard.addStake([this] { return m_showFiles->panelQuitStake(); });
}

void TLineArrayEditor::closeEvent(QCloseEvent *e)
{
    // One question for everything at stake; No keeps the window and changes nothing.
    const QString question = m_quitGuard.question();
    if (!question.isEmpty() && !platform::askYesNo(this, question, "Quit"))
        e->ignore();
    else
        QMainWindow::closeEvent(e);
}

// --- status line ----------------------------------------------------------------------------

void TLineArrayEditor::bindStatusLine()
{
    connect(m_panel, &TLineArrySonForm::fileStateChanged, m_status, &MainStatusBar::refresh);
    connect(m_panel, &TLineArrySonForm::actionDone, m_status, &MainStatusBar::done);
    // Every undo and redo, of whichever editor or the panel, names what it did and where.
    connect(&m_panel->history(), &edit::EditHistory::stepped, m_status,
        [this](const QString &what) { m_status->done(what); });
    connect(m_panel, &TLineArrySonForm::alarmRaised, m_status,
        [this](const QString &what) { m_status->alarm(what); });
}

// --- show files -----------------------------------------------------------------------------

void TLineArrayEditor::addShowFiles()
{
    m_showFiles = new ShowFiles(
        *m_site,
        [this](centre::ControlCentre &c) { return &c == m_controlCentre ? m_panel : nullptr; },
        this);
    m_status->setFileInUse([this] { return m_showFiles->fileInUse(); });
    // Right after LOAD, in this order.
    QPushButton *save = m_toolBar->addButton(
        "btnSaveShow", "Save Show...", 88, m_toolBar->button(MainToolBar::Button::Load));
    QPushButton *open = m_toolBar->addButton("btnOpenShow", "Open Show...", 88, save);
    connect(save, &QPushButton::clicked, m_showFiles, &ShowFiles::saveShowClicked);
    connect(open, &QPushButton::clicked, m_showFiles, &ShowFiles::openShowClicked);
    connect(m_toolBar->addButton("btnReport", "Report...", 88, open), &QPushButton::clicked, this,
        &TLineArrayEditor::reportClicked);
    connect(m_shortcuts->add(
                "actSaveShow", "Save the show as...", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S)),
        &QAction::triggered, m_showFiles, &ShowFiles::saveShowClicked);
    connect(m_shortcuts->add(
                "actOpenShow", "Open a show", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O)),
        &QAction::triggered, m_showFiles, &ShowFiles::openShowClicked);
    m_quitGuard.addStake([this] { return m_showFiles->quitStake(); });
    // A show opened while connected may be compared with the cabinets at once.
    m_showFiles->compareRequested
        = [this] { m_comparing->compare(m_showFiles->site(), m_showFiles->name()); };
    connect(m_showFiles, &ShowFiles::stateChanged, this, &TLineArrayEditor::showShowState);
    connect(m_showFiles, &ShowFiles::actionDone, m_status, &MainStatusBar::done);
    connect(m_showFiles, &ShowFiles::alarmRaised, m_status,
        [this](const QString &what) { m_status->alarm(what); });
    m_eventFeed->feedShowFiles(*m_showFiles);
    m_status->refresh();
}

void TLineArrayEditor::reportClicked()
{
    if (!m_reportDialog) {
        auto *source = new LiveReport(
            {*m_site, *m_showFiles,
                [this](const QString &centre) { return compareWindow()->results(centre); },
                m_eventFeed->filePath()},
            this);
        m_reportDialog = new ReportDialog(
            [source](int hours, LiveReport::Done done) { source->gather(hours, std::move(done)); },
            this);
        connect(m_reportDialog, &ReportDialog::actionDone, m_status, &MainStatusBar::done);
        connect(m_reportDialog, &ReportDialog::alarmRaised, m_status,
            [this](const QString &what) { m_status->alarm(what); });
    }
    m_reportDialog->refresh();
    m_reportDialog->show();
    m_reportDialog->raise();
    m_reportDialog->activateWindow();
}

void TLineArrayEditor::showShowState()
{
    setWindowTitle(m_showFiles->windowTitle(QString::fromLatin1(platform::kMainWindowText)));
    m_status->refresh();
}

// --- other windows --------------------------------------------------------------------------

void TLineArrayEditor::addFirmwareBatch()
{
    m_firmwareBatch = new show::FirmwareBatchWindow(m_controlCentre->firmwareBatch(), m_link, this);
    connect(m_firmwareBatch, &show::FirmwareBatchWindow::startWanted, m_controlCentre,
        &centre::ControlCentre::startFirmwareBatch);
    // Nothing polls while the window is open: the batch's frames are the only ones.
    connect(m_firmwareBatch, &show::FirmwareBatchWindow::pollingHeld, m_panel,
        &TLineArrySonForm::holdPolling);
    QPushButton *b = m_toolBar->addButton("firmwareBatch", "FIRMWARE", 80);
    auto open = [this] {
        m_firmwareBatch->show();
        m_firmwareBatch->raise();
        m_firmwareBatch->activateWindow();
    };
    connect(b, &QPushButton::clicked, this, open);
    connect(m_panel, &TLineArrySonForm::firmwareBatchRequested, this, open);
}

void TLineArrayEditor::aboutClicked()
{
    TVersion about(this);
    about.move(mapToGlobal(QPoint(width() / 2, 200)));
    about.exec();
}

TCenterForm *TLineArrayEditor::centreForm() const
{
    return m_centreUpdate->form();
}

void TLineArrayEditor::connectTo(const QString &host, quint16 port)
{
    m_linkControl->connectTo(host, port);
}

void TLineArrayEditor::setFrameReceiver(
    ControlCentreLink::Receiver position, protocol::FrameReceiver *receiver)
{
    if (position == ControlCentreLink::FactoryEditor && !factoryReceiverBuilt())
        return;
    m_link.setReceiver(position, receiver);
}

bool TLineArrayEditor::factoryReceiverBuilt()
{
#ifdef COLONNADE_NO_FACTORY_RECEIVER
    return false;
#else
    return true;
#endif
}

// --- link state -----------------------------------------------------------------------------

void TLineArrayEditor::onLinkUp()
{
    centreForm()->linkUp(m_link.socket());
}

void TLineArrayEditor::onLinkDown()
{
    centreForm()->linkDown();
}

// --- comparing with a show ------------------------------------------------------------------

void TLineArrayEditor::buildCompareShow()
{
    m_comparing = std::make_unique<ShowComparing>(
        *m_site,
        [this](centre::ControlCentre &c) { return &c == m_controlCentre ? m_panel : nullptr; },
        this);
    QAction *action = m_shortcuts->add("actCompareShow", "Compare with a show...", QKeySequence());
    connect(action, &QAction::triggered, this, &TLineArrayEditor::compareShowClicked);
    QPushButton *b = m_toolBar->addButton("btnCompareShow", "COMPARE");
    connect(b, &QPushButton::clicked, action, &QAction::trigger);
}

void TLineArrayEditor::compareShowClicked()
{
    m_comparing->compareClicked(*m_showFiles);
}

void TLineArrayEditor::compareShow(const show::ShowDocument &doc, const QString &name)
{
    m_comparing->compare(doc, name);
}

ShowCompareWindow *TLineArrayEditor::compareWindow() const
{
    return m_comparing->window();
}
