/*
 * Builds the main window around a site of control centres: a tool bar, a notice for running reads,
 * one tab for each centre and the status bar. The site's signals add, remove and rename a
 * CentrePage for each centre. Most tool-bar buttons, shortcuts and dialogues act on the centre in
 * view, found through the current tab. m_centrePages, the tabs and the site's centres share the
 * same indices, and the status bar, event feed and traffic log each keep a part for every centre.
 * Show files, comparison, the report, the remote desk and prediction all share the one site, and
 * the destructor takes them down before the links they use.
 */
#include "main_window.h"

#include "about_box.h"
#include "centre_page.h"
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
#include "read_notice.h"
#include "remote_desk.h"
#include "report_dialog.h"
#include "shortcuts.h"
#include "show/firmware_batch_window.h"
#include "show/show_compare_window.h"
#include "show_comparing.h"
#include "show_files.h"
#include "site_actions.h"
#include "traffic/traffic_log.h"
#include "traffic/traffic_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QPainter>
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
    m_readNotice = new ReadNotice(central);
    column->addWidget(m_readNotice);
    m_status = new MainStatusBar([this] { return m_options.clock(); }, this);
    m_shortcuts = new Shortcuts(this);
    // The event feed takes the status bar, so it has to be made after m_status.
    m_eventFeed = std::make_unique<EventFeed>(
        m_options.eventFile, [this] { return m_options.eventClock(); }, *m_status);

    m_centreTabs = new QTabWidget(central);
    m_centreTabs->setObjectName("centreTabs");
    m_centreTabs->setTabBarAutoHide(true);
    m_centreTabs->setDocumentMode(true);
    column->addWidget(m_centreTabs, 1);
    setCentralWidget(central);
    // m_scanf has to exist before attachTrafficLog connects its discovery signals and before
    // addPage connects each page's addressWanted to it.
    m_scanf = new TScanf(this, m_options.discoveryTarget, m_options.discoveryPort);
    m_information = new TInformation(this);
    // The traffic log comes before addPage, because addPage sends each centre's link frames into
    // m_traffic.
    attachTrafficLog();
    // Centre 0 gets its page here, before the site's signals are connected; centres added later
    // arrive through centreAdded.
    addPage(0);
    connect(m_site.get(), &centre::Site::centreAdded, this, &TLineArrayEditor::addPage);
    connect(m_site.get(), &centre::Site::centreRemoving, this, &TLineArrayEditor::removePage);
    connect(m_site.get(), &centre::Site::centreRenamed, this, &TLineArrayEditor::renamePage);
    // The names in the captions and the log follow once the site has let the centre go.
    connect(m_site.get(), &centre::Site::centreRemoved, this, &TLineArrayEditor::showSiteShape);
    connect(m_centreTabs, &QTabWidget::currentChanged, this, &TLineArrayEditor::pageShown);

    // The panel's view toggle (for every centre's panel), then COMPARE and FIRMWARE, after
    // the other buttons.
    CentrePage &first = page(0);
    // Added to the window as well, so the action's shortcut works wherever the focus is in this
    // window.
    addAction(first.panel()->compactViewAction());
    m_toolBar->addToggle("btnCompactView", "COMPACT", first.panel()->compactViewAction());
    buildCompareShow();
    addFirmwareBatch();
    setStatusBar(m_status);
    // The discovery dialog chooses the address of the centre in view.
    connect(m_scanf, &TScanf::chosen, this,
        [this] { currentPage().linkControl().connectToChosen(m_scanf->device()); });
    bindToolBar();
    buildActions();
    addQuitStakes();
    addShowFiles();
    m_remote = new RemoteDesk(*m_site, this);
    QPushButton *remote = m_toolBar->addButton(
        "btnRemote", "REMOTE", 75, m_toolBar->button(MainToolBar::Button::EventLog));
    connect(remote, &QPushButton::clicked, m_remote, &RemoteDesk::showWindow);
    // PredictLink dereferences m_showFiles, which addShowFiles has just made, so this order is
    // needed.
    m_predict = new PredictLink(*m_showFiles, *m_site, this);
    connect(m_toolBar->addButton("btnPredict", "Predict", 75, remote), &QPushButton::clicked,
        m_predict, &PredictLink::open);
    buildSiteMenu();

    setWindowTitle(QString::fromLatin1(platform::kMainWindowText));
    // The tooltips go on last, once every button and action they name exists.
    platform::applyToolTips(this, mainWindowToolTips());
}

TLineArrayEditor::~TLineArrayEditor()
{
    // The parts that ask a link go first: the site is a member and ends before the window's
    // children would.
    delete m_remote;
    m_remote = nullptr;
    delete m_predict;
    m_predict = nullptr;
    delete m_showFiles;
    m_showFiles = nullptr;
    // Cleared so that a later refresh of the bar does not call into the show files deleted above.
    m_status->setFileInUse({});
    // With the site's signals cut, the teardown below does not run removePage, showSiteShape or
    // pageShown on pages that are half gone.
    m_site->disconnect(this);
    m_centreTabs->disconnect(this);
    // The windows that show the centres' models end before them.
    for (CentrePage *p : m_centrePages)
        delete p;
    m_centrePages.clear();
    for (int i = 0; i < m_site->count(); ++i) {
        m_site->centre(i).disconnect(this);
        m_site->centre(i).link().disconnect(this);
        m_site->centre(i).disconnectLink();
    }
    // The central widget is deleted here, while the site still exists, instead of after the
    // members, the site among them, have ended.
    delete centralWidget();
}

// --- the site -------------------------------------------------------------------------------

CentrePage &TLineArrayEditor::currentPage() const
{
    return page(currentCentre());
}

centre::ControlCentre &TLineArrayEditor::centre()
{
    return currentPage().centre();
}

int TLineArrayEditor::currentCentre() const
{
    // With no tab, currentIndex() is -1, and this gives centre 0.
    return std::max(0, m_centreTabs->currentIndex());
}

void TLineArrayEditor::showCentre(int index)
{
    m_centreTabs->setCurrentIndex(index);
}

QString TLineArrayEditor::siteName(const centre::ControlCentre &centre) const
{
    const int index = m_site->indexOf(centre);
    // In a site of one centre the name is empty, so the captions and traffic entries carry no
    // centre name.
    return m_site->count() > 1 && index >= 0 ? m_site->name(index) : QString();
}

void TLineArrayEditor::addPage(int index)
{
    centre::ControlCentre &c = m_site->centre(index);
    // The centre takes the factory frames where the build has the factory receive path; its
    // factory editor, built later, says so.
    c.setTakesFactoryFrames(factoryReceiverBuilt());
    CentreStatus &status
        = index == 0 ? m_status->firstCentre() : m_status->addCentre(m_site->name(index));
    m_status->renameCentre(status, m_site->name(index));
    auto *p = new CentrePage(
        c, status, *m_toolBar, [this] { return m_options.clock(); }, this);
    // Inserting at `index` keeps m_centrePages in the site's order.
    m_centrePages.insert(m_centrePages.begin() + index, p);
    connect(
        p, &CentrePage::lampChanged, this, [this, p] { showLamp(m_site->indexOf(p->centre())); });
    connect(
        &p->linkControl(), &LinkController::addressWanted, m_scanf, [this] { m_scanf->exec(); });
    connect(p, &CentrePage::built, this, [this, p] { joinPage(*p); });
    m_eventFeed->addCentre(c.eventLog(), c.watcher(), status, [this, &c] { return siteName(c); });
    // The traffic of every link, each frame marked with its centre in a site of several.
    using traffic::Direction;
    connect(&c.link(), &ControlCentreLink::bytesSent, m_traffic,
        [this, &c](const QByteArray &b) { m_traffic->record(Direction::Sent, b, siteName(c)); });
    connect(
        &c.link(), &ControlCentreLink::frameReceived, m_traffic, [this, &c](const QByteArray &b) {
            m_traffic->record(Direction::Received, b, siteName(c));
        });
    // The tab is inserted before showLamp, which sets the icon of the tab at that index.
    m_centreTabs->insertTab(index, p, m_site->name(index));
    showLamp(index);
    showSiteShape();
}

// A centre's pages and windows, built on its first view, joined to the window's pieces.
void TLineArrayEditor::joinPage(CentrePage &joined)
{
    CentrePage *p = &joined;
    centre::ControlCentre &c = joined.centre();
    TLineArrySonForm *panel = joined.panel();
    connect(panel, &TLineArrySonForm::panelFileKnown, this, [this, p] {
        // Save is enabled only if the panel that learnt its file is the one in view.
        if (p == &currentPage())
            m_toolBar->saveAction()->setEnabled(true);
    });
    // The first page's compact view action stands for the whole site. Other pages copy its state
    // now and follow its changes one way.
    if (p != m_centrePages.front()) {
        // Every centre's panel takes the site's compact view.
        QAction *compact = page(0).panel()->compactViewAction();
        panel->compactViewAction()->setChecked(compact->isChecked());
        connect(compact, &QAction::toggled, panel->compactViewAction(), &QAction::setChecked);
    }
    m_eventFeed->feedPanel(*panel);
    m_eventFeed->feedFirmware(c.watcher(), panel->firmwareDialogue(), QStringLiteral("cabinet"));
    m_eventFeed->feedFirmware(
        c.watcher(), joined.centreForm()->dialogue(), QStringLiteral("control centre"));
    rememberWindowPlaces(joined);
}

void TLineArrayEditor::removePage(int index)
{
    CentrePage *p = m_centrePages.at(std::size_t(index));
    // The page leaves the list before its tab does. removeTab can change the current tab, and the
    // pageShown it fires then finds the list and the tabs at the same indices.
    m_centrePages.erase(m_centrePages.begin() + index);
    m_eventFeed->removeCentre(p->centre().eventLog());
    m_centreTabs->removeTab(index);
    m_status->removeCentre(p->status());
    p->centre().link().disconnect(this);
    delete p;
}

void TLineArrayEditor::renamePage(int index)
{
    m_centreTabs->setTabText(index, m_site->name(index));
    m_status->renameCentre(page(index).status(), m_site->name(index));
    showSiteShape();
}

void TLineArrayEditor::showSiteShape()
{
    // Each page's caption gets its centre's name, or nothing in a site of one.
    for (CentrePage *p : m_centrePages)
        p->setCaptionName(siteName(p->centre()));
    // pageShown is run again so the centre in view takes over the status bar, log and save state
    // after the change.
    pageShown(currentCentre());
}

void TLineArrayEditor::showLamp(int index)
{
    // An index of -1 comes from indexOf for a centre the site no longer holds; nothing is drawn
    // for it.
    if (index < 0 || index >= int(m_centrePages.size()))
        return;
    QPixmap dot(12, 12);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(60, 60, 60), 1));
    painter.setBrush(lampColour(page(index).lamp()));
    // A 9-pixel circle set 1.5 pixels in from each side fills the 12-pixel square: 1.5 + 9 + 1.5 =
    // 12.
    painter.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    painter.end();
    m_centreTabs->setTabIcon(index, QIcon(dot));
}

void TLineArrayEditor::pageShown(int index)
{
    if (index < 0 || index >= int(m_centrePages.size()))
        return;
    // Only one page is shown at a time; all the others are told they are hidden.
    for (std::size_t i = 0; i < m_centrePages.size(); ++i)
        if (int(i) != index)
            m_centrePages[i]->setShown(false);
    CentrePage &shown = page(index);
    shown.setShown(true);
    m_status->showCentre(shown.status());
    m_eventFeed->setShown(shown.centre().eventLog());
    // Save stays disabled until the centre in view has a panel file to save to.
    m_toolBar->saveAction()->setEnabled(!shown.centre().panelFile().isEmpty());
}

void TLineArrayEditor::buildSiteMenu()
{
    // The SITE button goes right after HX-9UPDATE.
    QPushButton *button = m_toolBar->addButton(
        "btnSite", "SITE", 50, m_toolBar->button(MainToolBar::Button::Centre));
    m_siteMenu = new QMenu(this);
    m_siteMenu->setObjectName("menuSite");
    connect(m_siteMenu->addAction("Add centre..."), &QAction::triggered, this,
        &TLineArrayEditor::addCentreClicked);
    connect(m_siteMenu->addAction("Rename centre..."), &QAction::triggered, this,
        &TLineArrayEditor::renameCentreClicked);
    connect(m_siteMenu->addAction("Remove centre"), &QAction::triggered, this,
        &TLineArrayEditor::removeCentreClicked);
    m_siteMenu->addSeparator();
    // The site actions fill the menu after the separator.
    new SiteActions(*m_site, *m_siteMenu, this);
    connect(button, &QPushButton::clicked, this,
        [this, button] { m_siteMenu->popup(button->mapToGlobal(QPoint(0, button->height()))); });
}

QString TLineArrayEditor::askCentreName(const QString &title, const QString &current)
{
    QInputDialog ask(this);
    ask.setObjectName("centreNameDialog");
    ask.setWindowTitle(title);
    ask.setLabelText("Name of the control centre:");
    ask.setTextValue(current);
    // On cancel the name comes back as a null string, which callers tell apart with isNull().
    if (ask.exec() != QDialog::Accepted)
        return {};
    return ask.textValue();
}

int TLineArrayEditor::addCentre(const QString &name, QString *why)
{
    // If the site refuses the name, the answer is -1 and `why` holds the site's reason.
    if (!m_site->add(name, why))
        return -1;
    // A new centre is always appended, so it is the last one.
    const int index = m_site->count() - 1;
    showCentre(index);
    return index;
}

void TLineArrayEditor::addCentreClicked()
{
    const QString name = askCentreName("Add centre", QString());
    if (name.isNull())
        return;
    QString why;
    if (addCentre(name, &why) < 0)
        platform::showMessage(this, why, "Add centre");
}

void TLineArrayEditor::renameCentreClicked()
{
    const int index = currentCentre();
    const QString name = askCentreName("Rename centre", m_site->name(index));
    if (name.isNull())
        return;
    QString why;
    if (!m_site->rename(index, name, &why))
        platform::showMessage(this, why, "Rename centre");
}

void TLineArrayEditor::removeCentreClicked()
{
    const int index = currentCentre();
    const QString name = m_site->name(index);
    QString why;
    // Centre 0 holds the open show and is never removed, and the last centre stays too.
    if (m_site->count() <= 1)
        why = QStringLiteral("A site keeps at least one control centre.");
    else if (index == 0)
        why = QStringLiteral("\"%1\" holds the open show: it stays in the site.").arg(name);
    if (!why.isEmpty()) {
        platform::showMessage(this, why, "Remove centre");
        return;
    }
    centre::ControlCentre &c = m_site->centre(index);
    // The question is asked only while the centre's link is active; an idle centre is removed at
    // once.
    if (c.link().isActive()
        && !platform::askYesNo(this,
            QStringLiteral("Remove the control centre \"%1\"? Its link to %2 ends.")
                .arg(name, c.address()),
            "Remove centre"))
        return;
    // The page, tab and status part go through the site's centreRemoving signal, not here.
    m_site->remove(index, &why);
}

void TLineArrayEditor::connectCentre(int index, const QString &host, quint16 port)
{
    page(index).linkControl().connectTo(host, port);
}

void TLineArrayEditor::attachTrafficLog()
{
    using traffic::Direction;
    m_traffic = new traffic::TrafficLog(traffic::TrafficLog::kDefaultCapacity, this);
    m_trafficWindow = std::make_unique<traffic::TrafficWindow>(m_traffic);
    // The traffic window has no parent; with WA_QuitOnClose off, closing it does not count toward
    // quitting the program.
    m_trafficWindow->setAttribute(Qt::WA_QuitOnClose, false);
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

void TLineArrayEditor::rememberWindowPlaces(CentrePage &page)
{
    using platform::Remembered;
    Remembered::keepGeometry(page.panel()->editorWindow(), "deviceEditor");
    Remembered::keepGeometry(page.panel()->factoryWindow(), "factoryEditor");
    // The traffic window is shared, so its place is remembered only once, along with the first
    // page.
    if (&page == m_centrePages.front())
        Remembered::keepGeometry(m_trafficWindow.get(), "traffic");
}

// --- tool bar and keys ----------------------------------------------------------------------

void TLineArrayEditor::bindToolBar()
{
    using Button = MainToolBar::Button;
    connect(m_toolBar->saveAction(), &QAction::triggered, this,
        [this] { panel()->SavePanelToCurrentFile(); });
    connect(m_toolBar->saveAsAction(), &QAction::triggered, this,
        [this] { panelFiles().BitBtn1Click(); });
    connect(m_toolBar->button(Button::Load), &QPushButton::clicked, this,
        [this] { panelFiles().BitBtn2Click(); });
    connect(m_toolBar->button(Button::Centre), &QPushButton::clicked, this,
        [this] { currentPage().openCentreUpdate(); });
    connect(m_toolBar->button(Button::About), &QPushButton::clicked, this,
        &TLineArrayEditor::aboutClicked);
    connect(m_toolBar->button(Button::Traffic), &QPushButton::clicked, this,
        &TLineArrayEditor::showTraffic);
    connect(m_toolBar->button(Button::EventLog), &QPushButton::clicked, m_eventFeed.get(),
        &EventFeed::show);
    // A click on the alarm or its count opens the log at its standing alarms.
    connect(
        m_status, &MainStatusBar::standingAlarmsAsked, m_eventFeed.get(), &EventFeed::showStanding);
}

void TLineArrayEditor::buildActions()
{
    // The shortcut saves through panelFiles().save(), while the menu entry saves through the panel
    // itself.
    connect(m_shortcuts->add("actSave", "Save the panel", QKeySequence(Qt::CTRL | Qt::Key_S)),
        &QAction::triggered, this, [this] { panelFiles().save(); });
    connect(m_shortcuts->add("actSaveAs", "Save the panel as...",
                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)),
        &QAction::triggered, this, [this] { panelFiles().BitBtn1Click(); });
    connect(m_shortcuts->add("actLoad", "Load a panel", QKeySequence(Qt::CTRL | Qt::Key_O)),
        &QAction::triggered, this, [this] { panelFiles().BitBtn2Click(); });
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
    // Every open link: "the link to 127.0.0.2:5000 and the link to ...".
    m_quitGuard.addStake([this] {
        QStringList links;
        // Only open links give a stake; pages with none are left out of the joined text.
        for (CentrePage *p : m_centrePages)
            if (const QString stake = p->linkControl().quitStake(); !stake.isEmpty())
                links << stake;
        return links.join(QStringLiteral(" and "));
    });
    m_quitGuard.addStake([this] { return m_showFiles->panelQuitStake(); });
}

void TLineArrayEditor::closeEvent(QCloseEvent *e)
{
    // One question for everything at stake; No keeps the window and changes nothing.
    const QString question = m_quitGuard.question();
    // When nothing is at stake there is no question and the window closes.
    if (!question.isEmpty() && !platform::askYesNo(this, question, "Quit"))
        e->ignore();
    else
        QMainWindow::closeEvent(e);
}

// --- show files -----------------------------------------------------------------------------

TLineArrySonForm *TLineArrayEditor::panelOf(const centre::ControlCentre &c) const
{
    const int index = m_site->indexOf(c);
    // nullptr for a centre the site does not hold or whose page has not been made yet.
    return index >= 0 && index < int(m_centrePages.size()) ? page(index).panel() : nullptr;
}

void TLineArrayEditor::addShowFiles()
{
    m_showFiles = new ShowFiles(
        *m_site, [this](centre::ControlCentre &c) { return panelOf(c); }, this);
    // The file in use now comes from the show files, which the bar asks for on every redraw.
    m_status->setFileInUse([this] { return m_showFiles->fileInUse(); });
    m_readNotice->follow(m_showFiles->reads(), QStringLiteral("Saving the show"));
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
        = [this] { m_comparing->compareOpened(m_showFiles->site(), m_showFiles->name()); };
    connect(m_showFiles, &ShowFiles::stateChanged, this, &TLineArrayEditor::showShowState);
    connect(m_showFiles, &ShowFiles::actionDone, m_status, &MainStatusBar::done);
    connect(m_showFiles, &ShowFiles::alarmRaised, m_status,
        [this](const QString &what) { m_status->alarm(what); });
    m_eventFeed->feedShowFiles(*m_showFiles);
    m_status->refresh();
}

void TLineArrayEditor::reportClicked()
{
    // The report source and dialogue are made on the first click and used again for the rest of
    // the window's life.
    if (!m_reportDialog) {
        auto *source = new LiveReport(
            {*m_site, *m_showFiles,
                [this](const QString &centre) { return compareWindow()->results(centre); },
                m_eventFeed->filePath()},
            this);
        m_reportDialog = new ReportDialog(
            [source](int hours, LiveReport::Done done) { source->gather(hours, std::move(done)); },
            this);
        m_reportDialog->followReads(source->reads());
        connect(m_reportDialog, &ReportDialog::actionDone, m_status, &MainStatusBar::done);
        connect(m_reportDialog, &ReportDialog::alarmRaised, m_status,
            [this](const QString &what) { m_status->alarm(what); });
    }
    // Each click refreshes the dialogue before showing it and bringing it to the front.
    m_reportDialog->refresh();
    m_reportDialog->show();
    m_reportDialog->raise();
    m_reportDialog->activateWindow();
}

void TLineArrayEditor::showShowState()
{
    // The title is built from the program's name and the show's state.
    setWindowTitle(m_showFiles->windowTitle(QString::fromLatin1(platform::kMainWindowText)));
    m_status->refresh();
}

// --- other windows --------------------------------------------------------------------------

void TLineArrayEditor::addFirmwareBatch()
{
    connect(m_toolBar->addButton("firmwareBatch", "FIRMWARE", 80), &QPushButton::clicked, this,
        [this] { currentPage().openFirmwareBatch(); });
}

void TLineArrayEditor::aboutClicked()
{
    TVersion about(this);
    // The box is placed at the window's horizontal middle, 200 pixels down, in screen coordinates.
    about.move(mapToGlobal(QPoint(width() / 2, 200)));
    about.exec();
}

TCenterForm *TLineArrayEditor::centreForm() const
{
    return currentPage().centreForm();
}

TLineArrySonForm *TLineArrayEditor::panel() const
{
    return currentPage().panel();
}

PanelFileDialogs &TLineArrayEditor::panelFiles()
{
    return currentPage().panelFiles();
}

show::FirmwareBatchWindow *TLineArrayEditor::firmwareBatchWindow() const
{
    return currentPage().firmwareBatch();
}

HomePage *TLineArrayEditor::homePageWidget() const
{
    return currentPage().homePage();
}

int TLineArrayEditor::lastDeviceId(int line) const
{
    return currentPage().centre().lastDeviceId(line);
}

bool TLineArrayEditor::firstReportPending() const
{
    return currentPage().centre().firstReportPending();
}

bool TLineArrayEditor::checkmuteRunning() const
{
    return currentPage().centre().lineMuteCheckPending();
}

void TLineArrayEditor::connectTo(const QString &host, quint16 port)
{
    currentPage().linkControl().connectTo(host, port);
}

void TLineArrayEditor::setFrameReceiver(
    ControlCentreLink::Receiver position, protocol::FrameReceiver *receiver)
{
    link().setReceiver(position, receiver);
}

bool TLineArrayEditor::factoryReceiverBuilt()
{
#ifdef COLONNADE_NO_FACTORY_RECEIVER
    // Builds without the factory receive path return false, so no centre takes factory frames.
    return false;
#else
    return true;
#endif
}

// --- comparing with a show ------------------------------------------------------------------

void TLineArrayEditor::buildCompareShow()
{
    m_comparing = std::make_unique<ShowComparing>(*m_site, this);
    // The comparison asks for the centre in view each time, so it follows tab changes.
    m_comparing->centreInView = [this] { return &centre(); };
    QAction *action = m_shortcuts->add("actCompareShow", "Compare with a show...", QKeySequence());
    connect(action, &QAction::triggered, this, &TLineArrayEditor::compareShowClicked);
    QPushButton *b = m_toolBar->addButton("btnCompareShow", "COMPARE");
    // The button triggers the action, so the button and any shortcut set on the action run the
    // same comparison.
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
