#include "main_window.h"

#include "about_box.h"
#include "controls/elided_label.h"
#include "controls/notice_bar.h"
#include "controls/slider.h"
#include "discovery/scanf_dialog.h"
#include "editor/line_array_editor.h"
#include "event_log_window.h"
#include "events/event_file.h"
#include "events/event_watcher.h"
#include "factory/factory_line_array.h"
#include "firmware/firmware_form.h"
#include "history/edit_history.h"
#include "home_page.h"
#include "main_tips.h"
#include "panel/line_array_panel.h"
#include "platform/platform.h"
#include "platform/remembered.h"
#include "platform/tool_tips.h"
#include "protocol/commands.h"
#include "remote_desk.h"
#include "show/firmware_batch_window.h"
#include "show/show_compare_window.h"
#include "show_files.h"
#include "traffic/traffic_log.h"
#include "traffic/traffic_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>
#include <utility>

using namespace protocol;

namespace {

const QColor kFace(0x94, 0xCE, 0xEC); // the tool bar's button face
const QColor kOnline(0, 255, 0), kOffline(0xC0, 0xC0, 0xC0);

void paintButton(QPushButton *b, const QColor &face)
{
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid #5d7f99;"
                                    " border-radius: 3px; padding: 1px 2px; }"
                                    "QPushButton:hover { background: #d4e6fc; }"
                                    "QPushButton:disabled { color: #8a8a8a; }")
                         .arg(face.name()));
}

QPushButton *toolButton(QWidget *bar, const char *name, const char *caption, int width = 75)
{
    auto *b = new QPushButton(QString::fromLatin1(caption), bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setFixedSize(width, 25);
    paintButton(b, kFace);
    bar->layout()->addWidget(b);
    return b;
}

} // namespace

TLineArrayEditor::TLineArrayEditor(MainWindowOptions options, QWidget *parent)
    : QMainWindow(parent)
    , m_options(std::move(options))
    , m_controlCentre(std::make_unique<centre::ControlCentre>(
          centre::Options {[this] { return m_options.eventClock(); }}))
    , m_link(m_controlCentre->link())
    , m_statusLine([this] { return m_options.clock(); })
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
    auto *bar = new QWidget(central);
    bar->setObjectName("ToolBar1");
    bar->setFixedHeight(33);
    bar->setStyleSheet("#ToolBar1 { background: #d4e6fc; border-bottom: 1px solid #9ab; }");
    buildToolBar(bar);
    column->addWidget(bar);
    buildLinkLostBar(column);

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
    // The editors are modal to this window: their OFFLINE captions offer its Reconnect.
    m_panel->setReconnect([this] { reconnectClicked(); });
    auto *fill = new QVBoxLayout(lineArray);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_panel);
    m_pages->addTab(m_homePage, "System Home");
    m_pages->addTab(lineArray, "Line Array");
    m_pages->setTabVisible(0, false);
    m_pages->setCurrentIndex(1);
    column->addWidget(m_pages, 1);
    setCentralWidget(central);
    addCompactViewButton(bar);
    buildCompareShow(bar);
    addFirmwareBatch(bar);
    buildStatusBar();

    for (int n = 1; n <= 4; ++n)
        m_panel->NewLine(n);
    connect(m_panel, &TLineArrySonForm::homePageLoaded, m_homePage, &HomePage::rebuild);
    QAction *save = m_saveMenu->actions().front();
    connect(m_panel, &TLineArrySonForm::panelFileKnown, save, [save] { save->setEnabled(true); });
    m_centreForm = new TCenterForm(this);
    m_scanf = new TScanf(this, m_options.discoveryTarget, m_options.discoveryPort);
    m_information = new TInformation(this);
    connect(m_scanf, &TScanf::chosen, this, &TLineArrayEditor::addressChosen);
    // The update form held the polling while it was open.
    connect(m_centreForm, &FirmwareForm::closed, m_panel, [this] { m_panel->holdPolling(false); });
    attachTrafficLog();
    attachEventLog();
    rememberWindowPlaces();
    buildActions();
    buildStatusLine();
    addQuitStakes();
    addShowFiles(bar);
    m_remote = new RemoteDesk(*m_controlCentre, this);
    QPushButton *remote = toolButton(bar, "btnRemote", "REMOTE");
    auto *row = static_cast<QBoxLayout *>(bar->layout()); // beside LOG, left of the lamp
    row->removeWidget(remote);
    row->insertWidget(row->indexOf(m_eventLogButton) + 1, remote);
    connect(remote, &QPushButton::clicked, m_remote, &RemoteDesk::showWindow);

    m_link.setReceiver(ControlCentreLink::CentreFirmware, &m_centreForm->dialogue());
    m_link.setReceiver(ControlCentreLink::DeviceEditor, m_panel->editorWindow());
    m_link.setReceiver(ControlCentreLink::DeviceFirmware, &m_panel->firmwareForm()->dialogue());
    TFactoryLine_Array *factoryEditor = m_panel->factoryWindow();
    setFrameReceiver(ControlCentreLink::FactoryEditor, factoryEditor);
    factoryEditor->setReceivesFrames(factoryReceiverBuilt());
    connect(m_controlCentre.get(), &centre::ControlCentre::linkStateChanged, this,
        &TLineArrayEditor::linkChanged);
    connect(&m_link, &ControlCentreLink::bytesHandled, this, [this] {
        if (const int command = m_controlCentre->lastCommand(); command >= 0)
            m_panels[7]->setText(QString::fromLatin1(kStatusTexts[std::size_t(command)]));
    });

    setWindowTitle(QString::fromLatin1(platform::kMainWindowText));
    m_online->selectColor = kOffline;
    m_online->setSelect(true);
    platform::applyToolTips(this, mainWindowToolTips());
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
    connect(m_trafficButton, &QPushButton::clicked, this, &TLineArrayEditor::showTraffic);
}

void TLineArrayEditor::rememberWindowPlaces()
{
    using platform::Remembered;
    Remembered::keepGeometry(m_panel->editorWindow(), "deviceEditor");
    Remembered::keepGeometry(m_panel->factoryWindow(), "factoryEditor");
    Remembered::keepGeometry(m_trafficWindow.get(), "traffic");
    Remembered::keepGeometry(m_eventLogWindow.get(), "eventLog");
}

// --- installation log -----------------------------------------------------------------------

namespace {

const QString kHotKey = QStringLiteral("events/hotCelsius");
// What raised the status line's alarm, so that its end takes the alarm away.
const QString kEventFileAlarm = QStringLiteral("event file");
const QString kLinkAlarm = QStringLiteral("link");
QString eventAlarmSource(const events::Event &e)
{
    return e.cabinetText() + QLatin1Char('/') + events::kindName(e.kind);
}

} // namespace

QString TLineArrayEditor::eventFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/events.jsonl");
}

void TLineArrayEditor::attachEventLog()
{
    events::EventWatcher *watcher = &m_controlCentre->watcher();
    events::EventLog &log = m_controlCentre->eventLog();
    watcher->setHotThreshold(
        platform::Remembered().value(kHotKey, events::EventWatcher::kDefaultHotC).toInt());
    m_eventFile = std::make_unique<events::EventFile>(
        m_options.eventFile.isEmpty() ? eventFilePath() : m_options.eventFile);
    QString why;
    if (m_eventFile->open(&why)) {
        m_eventFile->attach(log);
        m_eventFile->onTrouble([this](const QString &reason) { eventFileTrouble(reason); });
    } else {
        m_statusLine.alarm(QStringLiteral("The installation log cannot be kept: %1").arg(why));
    }
    m_eventLogWindow = std::make_unique<EventLogWindow>(&log);
    m_eventLogWindow->setAttribute(Qt::WA_QuitOnClose, false);
    m_eventLogWindow->showSettings(m_panel->watchEveryCabinet(), watcher->hotThreshold());
    connect(m_eventLogWindow.get(), &EventLogWindow::watchEveryChanged, m_panel,
        &TLineArrySonForm::setWatchEveryCabinet);
    connect(m_eventLogWindow.get(), &EventLogWindow::hotThresholdChanged, this, [watcher](int c) {
        watcher->setHotThreshold(c);
        platform::Remembered().setValue(kHotKey, c);
    });
    connect(m_eventLogWindow.get(), &EventLogWindow::seen, this, [this] {
        m_statusLine.alarmSeen();
        showStatusLine();
    });
    // The cabinets' and the updates' alarms stay in the status line until the log has been
    // looked at; the link's and the files' have their own texts there already.
    connect(&log, &events::EventLog::recorded, this, [this](const events::Event &e) {
        if (e.kind == events::Kind::Link || e.kind == events::Kind::File)
            return;
        // A cabinet back, a lamp off again: its alarm leaves the status line.
        if (e.severity != events::Severity::Alarm) {
            m_statusLine.clearAlarm(eventAlarmSource(e));
            if (m_alarmLabel)
                showStatusLine();
            return;
        }
        m_statusLine.alarm(e.cabinetText() + ": " + e.words, eventAlarmSource(e));
        if (m_alarmLabel)
            showStatusLine();
    });
    connect(m_eventLogButton, &QPushButton::clicked, this, &TLineArrayEditor::showEventLog);
    feedEventLog();
}

// The log file cannot be written (one alarm, in the status line and the log), or is written
// again; the events stay in memory meanwhile and are written when it can be.
void TLineArrayEditor::eventFileTrouble(const QString &reason)
{
    const QString file = QDir::toNativeSeparators(m_eventFile->path());
    events::Event e;
    e.time = m_options.eventClock();
    e.kind = events::Kind::File;
    if (reason.isEmpty()) {
        e.words = QStringLiteral("The installation log is written again to %1").arg(file);
        m_statusLine.clearAlarm(kEventFileAlarm);
        m_statusLine.done(QStringLiteral("Installation log written again"));
    } else {
        e.severity = events::Severity::Alarm;
        e.words = QStringLiteral("The installation log cannot be written to %1: %2. Its events "
                                 "are kept here and written when it can be.")
                      .arg(file, reason);
        m_statusLine.alarm(e.words, kEventFileAlarm);
    }
    m_controlCentre->eventLog().record(e);
    if (m_alarmLabel)
        showStatusLine();
}

void TLineArrayEditor::feedEventLog()
{
    using events::Kind;
    using events::Severity;
    events::EventWatcher *w = &m_controlCentre->watcher();
    connect(&m_panel->copySession(), &CopySession::finished, this, [w](bool success) {
        w->note(Kind::Copy, success ? Severity::Info : Severity::Alarm,
            success ? QStringLiteral("copy pasted and confirmed")
                    : QStringLiteral("copy paste failed: not confirmed"));
    });
    connect(
        m_panel->factoryWindow(), &TFactoryLine_Array::unlockedFor, this, [w](int line, int id) {
            w->note(Kind::Factory, Severity::Warning, QStringLiteral("factory editor unlocked"),
                line, id);
        });
    const auto fileDone = [w](const QString &words, bool failed, int line, int id) {
        w->note(Kind::File, failed ? Severity::Alarm : Severity::Info, words, line, id);
    };
    connect(m_panel->editorWindow(), &TLine_Array::fileDone, this, fileDone);
    connect(m_panel->factoryWindow(), &TFactoryLine_Array::fileDone, this, fileDone);
    const auto firmware = [this, w](firmware::FirmwareDialogue &dialogue, const QString &target) {
        using firmware::FirmwareDialogue;
        connect(&dialogue, &FirmwareDialogue::stateChanged, this,
            [w, target, &dialogue](FirmwareDialogue::State state) {
                if (state == FirmwareDialogue::State::Started)
                    w->note(Kind::Firmware, Severity::Info, target + " firmware update started");
                else if (state == FirmwareDialogue::State::Finished && dialogue.complete())
                    w->note(Kind::Firmware, Severity::Info, target + " firmware update finished");
                else if (state == FirmwareDialogue::State::Finished)
                    w->note(Kind::Firmware, Severity::Alarm,
                        target + " firmware update "
                            + firmware::incompleteText(
                                dialogue.segmentsCovered(), dialogue.segmentCount()));
            });
        connect(&dialogue, &FirmwareDialogue::stalled, this, [w, target](int seconds) {
            w->note(Kind::Firmware, Severity::Alarm,
                QStringLiteral("%1 firmware update stalled: no request for %2 s")
                    .arg(target)
                    .arg(seconds));
        });
    };
    firmware(m_panel->firmwareForm()->dialogue(), QStringLiteral("cabinet"));
    firmware(m_centreForm->dialogue(), QStringLiteral("control centre"));
    feedBatchEvents();
}

void TLineArrayEditor::feedBatchEvents()
{
    // The firmware of many cabinets: each target's start and result, told once per change of
    // the row's state (a retry starts the row again).
    using show::BatchRow;
    show::FirmwareBatch *batch = &m_firmwareBatch->batch();
    auto states = std::make_shared<std::vector<BatchRow::State>>();
    const auto remember = [batch, states] {
        states->clear();
        for (const BatchRow &r : batch->rows())
            states->push_back(r.state);
    };
    connect(batch, &show::FirmwareBatch::rowsChanged, this, remember);
    connect(batch, &show::FirmwareBatch::rowChanged, this,
        [w = &m_controlCentre->watcher(), batch, states, remember](int row) {
            if (states->size() != batch->rows().size())
                remember();
            const BatchRow &r = batch->rows()[std::size_t(row)];
            const BatchRow::State was = std::exchange((*states)[std::size_t(row)], r.state);
            if (r.state == was)
                return;
            const QString what
                = r.target.centre() ? QStringLiteral("control centre") : QStringLiteral("cabinet");
            if (r.state == BatchRow::State::Updating)
                w->note(events::Kind::Firmware, events::Severity::Info,
                    what + " firmware update started", r.target.line, r.target.id);
            else if (r.state == BatchRow::State::Done && r.result != BatchRow::Result::None)
                w->note(events::Kind::Firmware,
                    r.failed() ? events::Severity::Alarm : events::Severity::Info,
                    what + " firmware update: " + r.resultText, r.target.line, r.target.id);
        });
}

void TLineArrayEditor::showEventLog()
{
    m_eventLogWindow->show();
    m_eventLogWindow->raise();
    m_eventLogWindow->activateWindow();
}

// --- keys -----------------------------------------------------------------------------------

QAction *TLineArrayEditor::addShortcut(
    const char *name, const QString &text, const QKeySequence &key)
{
    auto *action = new QAction(text, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    return action;
}

void TLineArrayEditor::buildActions()
{
    connect(addShortcut("actSave", "Save the panel", QKeySequence(Qt::CTRL | Qt::Key_S)),
        &QAction::triggered, this, [this] {
            // With no file in use yet, saving asks where, as "Save as..." does.
            if (m_panel->panelFile().isEmpty())
                m_panel->BitBtn1Click();
            else
                m_panel->SavePanelToCurrentFile();
        });
    connect(addShortcut("actSaveAs", "Save the panel as...",
                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)),
        &QAction::triggered, this, [this] { m_panel->BitBtn1Click(); });
    connect(addShortcut("actLoad", "Load a panel", QKeySequence(Qt::CTRL | Qt::Key_O)),
        &QAction::triggered, this, [this] { m_panel->BitBtn2Click(); });
    connect(addShortcut("actTraffic", "Traffic on the link", QKeySequence(Qt::CTRL | Qt::Key_T)),
        &QAction::triggered, this, &TLineArrayEditor::showTraffic);
    connect(addShortcut("actEventLog", "Installation log", QKeySequence(Qt::CTRL | Qt::Key_L)),
        &QAction::triggered, this, &TLineArrayEditor::showEventLog);
    connect(addShortcut("actQuit", "Quit", QKeySequence(Qt::CTRL | Qt::Key_Q)), &QAction::triggered,
        this, &QWidget::close);
    connect(addShortcut("actHelp", "This list of shortcuts", QKeySequence(Qt::Key_F1)),
        &QAction::triggered, this, &TLineArrayEditor::showShortcutHelp);
}

namespace {

// Where an action works, as the help page names it.
QString scopeOf(const QAction *action, const QWidget *root)
{
    const auto *owner = qobject_cast<const QWidget *>(action->parent());
    const QWidget *window = owner ? owner->window() : nullptr;
    if (!window || window == root)
        return QStringLiteral("Main window");
    return window->windowTitle().isEmpty() ? window->objectName() : window->windowTitle();
}

} // namespace

QString TLineArrayEditor::shortcutHelpText(const QWidget *root)
{
    // Every action with a shortcut in the window and the windows it owns (the editors), so
    // that shortcuts added anywhere among them are listed without a list kept by hand.
    QStringList scopes;
    QMap<QString, QStringList> rows;
    for (const QAction *action : root->findChildren<QAction *>()) {
        if (action->shortcut().isEmpty())
            continue;
        const QString scope = scopeOf(action, root);
        if (!scopes.contains(scope))
            scopes << scope;
        QStringList keys;
        for (const QKeySequence &k : action->shortcuts())
            keys << k.toString(QKeySequence::NativeText);
        rows[scope] << QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>")
                           .arg(keys.join(QStringLiteral(", ")).toHtmlEscaped(),
                               action->text().remove(QLatin1Char('&')).toHtmlEscaped());
    }
    QString html;
    for (const QString &scope : scopes)
        html += QStringLiteral("<h3>%1</h3><table cellspacing=\"4\">%2</table>")
                    .arg(scope.toHtmlEscaped(), rows[scope].join(QString()));
    return html;
}

void TLineArrayEditor::showShortcutHelp()
{
    QDialog help(this);
    help.setObjectName("shortcutHelp");
    help.setWindowTitle("Shortcuts");
    auto *column = new QVBoxLayout(&help);
    auto *text = new QLabel(shortcutHelpText(this), &help);
    text->setObjectName("shortcutList");
    text->setTextFormat(Qt::RichText);
    column->addWidget(text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &help);
    connect(buttons, &QDialogButtonBox::rejected, &help, &QDialog::reject);
    column->addWidget(buttons);
    help.exec();
}

// --- quitting -------------------------------------------------------------------------------

void TLineArrayEditor::addQuitStakes()
{
    m_quitGuard.addStake([this] {
        return m_link.isActive() ? QStringLiteral("the link to %1").arg(m_address) : QString();
    });
    m_quitGuard.addStake([this] {
        // While a show is open, it holds the panel: the show's own stake names what is unsaved.
        if (!m_panel->unsavedEdits() || (m_showFiles && m_showFiles->session().isOpen()))
            return QString();
        const QString file = m_panel->panelFile();
        return file.isEmpty()
            ? QStringLiteral("the panel's unsaved changes (never saved)")
            : QStringLiteral("the unsaved changes to the panel %1").arg(QFileInfo(file).fileName());
    });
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

void TLineArrayEditor::buildStatusLine()
{
    auto label = [this](const char *name) {
        auto *l = new QLabel(m_status);
        l->setObjectName(QString::fromLatin1(name));
        l->setStyleSheet("border-left: 1px solid #9ab; padding-left: 6px;");
        return l;
    };
    m_fileLabel = label("statusFile");
    m_actionLabel = label("statusAction");
    m_alarmLabel = new ElidedLabel(m_status);
    m_alarmLabel->setObjectName("statusAlarm");
    m_alarmLabel->setStyleSheet(
        "border-left: 1px solid #9ab; padding-left: 6px; color: #b00000; font-weight: bold;");
    // A long alarm takes the room that is left and never widens the window.
    m_alarmLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_status->addWidget(m_fileLabel);
    m_status->addWidget(m_actionLabel);
    m_status->addWidget(m_alarmLabel, 1);
    connect(m_panel, &TLineArrySonForm::fileStateChanged, this, &TLineArrayEditor::showStatusLine);
    connect(m_panel, &TLineArrySonForm::actionDone, this, &TLineArrayEditor::noteDone);
    // Every undo and redo, of whichever editor or the panel, names what it did and where.
    connect(&m_panel->history(), &edit::EditHistory::stepped, this,
        [this](const QString &what) { noteDone(what); });
    connect(m_panel, &TLineArrySonForm::alarmRaised, this, &TLineArrayEditor::noteAlarm);
    showStatusLine();
}

void TLineArrayEditor::showStatusLine()
{
    m_statusLine.setAddress(m_address);
    // The open show is the file in use; without one, the panel file.
    if (m_showFiles && m_showFiles->session().isOpen())
        m_statusLine.setFile(m_showFiles->session().path(), m_showFiles->session().unsaved());
    else
        m_statusLine.setFile(m_panel->panelFile(), m_panel->unsavedEdits());
    m_panels[1]->setText(m_statusLine.addressText());
    m_fileLabel->setText(m_statusLine.fileText());
    m_actionLabel->setText(m_statusLine.actionText());
    m_alarmLabel->setFullText(m_statusLine.alarmText());
}

void TLineArrayEditor::noteDone(const QString &what)
{
    m_statusLine.done(what);
    showStatusLine();
}

void TLineArrayEditor::noteAlarm(const QString &what)
{
    m_statusLine.alarm(what);
    showStatusLine();
}

void TLineArrayEditor::noteConnecting(const QString &address)
{
    m_address = address;
    m_statusLine.doing(QStringLiteral("Connecting to %1...").arg(address));
    showStatusLine();
}

void TLineArrayEditor::noteLinkUp()
{
    m_statusLine.clearAlarm(kLinkAlarm);
    m_statusLine.done(QStringLiteral("Connected to %1").arg(m_address));
    showStatusLine();
}

void TLineArrayEditor::noteLinkDown(bool byOperator)
{
    if (byOperator)
        m_statusLine.done(QStringLiteral("Disconnected from %1").arg(m_address));
    else
        m_statusLine.alarm(QStringLiteral("Link to %1 lost").arg(m_address), kLinkAlarm);
    m_address.clear();
    showStatusLine();
}

void TLineArrayEditor::noteLinkError(const QString &reason)
{
    m_statusLine.alarm(QStringLiteral("Check NetWork: %1 (%2)").arg(m_address, reason), kLinkAlarm);
    m_address.clear();
    showStatusLine();
}

void TLineArrayEditor::showTraffic()
{
    m_trafficWindow->show();
    m_trafficWindow->raise();
    m_trafficWindow->activateWindow();
}

TLineArrayEditor::~TLineArrayEditor()
{
    // The parts that ask the link go first: the centre is a member and ends before the
    // window's children would.
    delete m_remote;
    m_remote = nullptr;
    delete m_showFiles;
    m_showFiles = nullptr;
    delete m_firmwareBatch;
    m_firmwareBatch = nullptr;
    m_controlCentre->disconnect(this);
    m_link.disconnect(this);
    m_link.disconnectLink();
    // The windows that show the centre's models end before it.
    delete centralWidget();
    m_panel = nullptr;
}

void TLineArrayEditor::buildToolBar(QWidget *bar)
{
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(3);
    m_save = toolButton(bar, "btnSAVE", "SAVE");
    m_load = toolButton(bar, "btnLOAD", "LOAD");
    m_connect = toolButton(bar, "btnCONNECT", "CONNECT");
    m_centre = toolButton(bar, "btnCenter", "HX-9UPDATE", 88);
    m_about = toolButton(bar, "btnhelp", "About");
    m_trafficButton = toolButton(bar, "btnTraffic", "TRAFFIC");
    m_eventLogButton = toolButton(bar, "btnEventLog", "LOG");
    m_test = toolButton(bar, "TEST", "TEST");
    m_test->hide();
    toolButton(bar, "CnButtonTEST", "TEST")->hide();
    toolButton(bar, "CnSpPreset", "")->hide();
    row->addStretch(1);

    m_saveMenu = new QMenu(this);
    m_saveMenu->setObjectName("Savemenu");
    QAction *save = m_saveMenu->addAction("Save");
    save->setEnabled(false);
    QAction *saveAs = m_saveMenu->addAction("Save as...");
    connect(save, &QAction::triggered, this, [this] { m_panel->SavePanelToCurrentFile(); });
    connect(saveAs, &QAction::triggered, this, [this] { m_panel->BitBtn1Click(); });
    connect(m_load, &QPushButton::clicked, this, [this] { m_panel->BitBtn2Click(); });
    connect(m_save, &QPushButton::clicked, this,
        [this] { m_saveMenu->popup(QCursor::pos() + QPoint(0, 20)); });
    connect(m_centre, &QPushButton::clicked, this, &TLineArrayEditor::centreClicked);
    connect(m_connect, &QPushButton::released, this, &TLineArrayEditor::connectClicked);
    connect(m_about, &QPushButton::clicked, this, &TLineArrayEditor::aboutClicked);

    m_online = new xbuttx(this);
    m_online->setObjectName("xbtx_NetLED");
    m_online->setText("Online");
    m_online->resize(48, 19);
}

// --- show files -----------------------------------------------------------------------------

void TLineArrayEditor::addShowFiles(QWidget *bar)
{
    m_showFiles = new ShowFiles(*m_panel, m_link, this);
    // Right after LOAD, in this order.
    auto *row = static_cast<QBoxLayout *>(bar->layout());
    const auto besideLoad = [&](const char *name, const char *caption, int offset) {
        QPushButton *b = toolButton(bar, name, caption, 88);
        row->removeWidget(b);
        row->insertWidget(row->indexOf(m_load) + 1 + offset, b);
        return b;
    };
    QPushButton *save = besideLoad("btnSaveShow", "Save Show...", 0);
    QPushButton *open = besideLoad("btnOpenShow", "Open Show...", 1);
    connect(save, &QPushButton::clicked, m_showFiles, &ShowFiles::saveShowClicked);
    connect(open, &QPushButton::clicked, m_showFiles, &ShowFiles::openShowClicked);
    connect(addShortcut(
                "actSaveShow", "Save the show as...", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S)),
        &QAction::triggered, m_showFiles, &ShowFiles::saveShowClicked);
    connect(addShortcut("actOpenShow", "Open a show", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O)),
        &QAction::triggered, m_showFiles, &ShowFiles::openShowClicked);
    m_quitGuard.addStake([this] { return m_showFiles->quitStake(); });
    // A show opened while connected may be compared with the cabinets at once.
    m_showFiles->compareRequested = [this] {
        compareShow(
            m_showFiles->session().document(), QFileInfo(m_showFiles->session().path()).fileName());
    };
    connect(m_showFiles, &ShowFiles::stateChanged, this, &TLineArrayEditor::showShowState);
    connect(m_showFiles, &ShowFiles::actionDone, this, &TLineArrayEditor::noteDone);
    connect(m_showFiles, &ShowFiles::alarmRaised, this, &TLineArrayEditor::noteAlarm);
    connect(m_showFiles, &ShowFiles::actionDone, this, [this](const QString &what) {
        m_controlCentre->watcher().note(events::Kind::File, events::Severity::Info, what);
    });
    connect(m_showFiles, &ShowFiles::alarmRaised, this, [this](const QString &what) {
        m_controlCentre->watcher().note(events::Kind::File, events::Severity::Alarm, what);
    });
}

void TLineArrayEditor::showShowState()
{
    setWindowTitle(m_showFiles->windowTitle(QString::fromLatin1(platform::kMainWindowText)));
    showStatusLine();
}

void TLineArrayEditor::addCompactViewButton(QWidget *bar)
{
    // The panel's view toggle, after the other buttons of the tool bar.
    QAction *compact = m_panel->compactViewAction();
    addAction(compact);
    auto *b = new QPushButton("COMPACT", bar);
    b->setObjectName("btnCompactView");
    b->setFixedSize(75, 25);
    b->setCheckable(true);
    b->setChecked(compact->isChecked());
    b->setToolTip(compact->toolTip());
    paintButton(b, kFace);
    b->setStyleSheet(
        b->styleSheet() + "QPushButton:checked { background: #4f8fc9; color: white; }");
    connect(b, &QPushButton::toggled, compact, &QAction::setChecked);
    connect(compact, &QAction::toggled, b, &QPushButton::setChecked);
    auto *row = static_cast<QBoxLayout *>(bar->layout());
    row->insertWidget(row->count() - 1, b); // before the stretch
}

void TLineArrayEditor::buildStatusBar()
{
    m_status = new QStatusBar(this);
    m_status->setObjectName("StatusBar1");
    // Captions as wide as their texts and values with room for theirs, so that the line with
    // the file, the last action and the alarm still fits a laptop's width.
    const std::pair<const char *, int> panels[9]
        = {{"Connect:", 0}, {"", 110}, {"Device :", 0}, {"", 70}, {"Status :", 0}, {"", 80},
            {"CMD:", 0}, {"", 90}, {"The Best sreen resolution 1280x1024", 0}};
    for (std::size_t i = 0; i < 9; ++i) {
        m_panels[i] = new QLabel(QString::fromLatin1(panels[i].first), m_status);
        m_panels[i]->setMinimumWidth(panels[i].second);
        m_status->addWidget(m_panels[i]);
    }
    // The screen advice keeps its text but gives its room to the alarm: the program fits
    // smaller screens than the one it names.
    m_panels[8]->hide();
    setStatusBar(m_status);
}

QString TLineArrayEditor::statusPanel(int index) const
{
    return index >= 0 && index < 9 ? m_panels[std::size_t(index)]->text() : QString();
}

void TLineArrayEditor::placeOnlineIndicator()
{
    m_online->move(width() - m_online->width() - 40, 7);
    m_online->raise();
}

void TLineArrayEditor::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    placeOnlineIndicator();
}

void TLineArrayEditor::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    placeOnlineIndicator();
}

void TLineArrayEditor::connectClicked()
{
    if (m_link.isActive()) {
        m_controlCentre->disconnectLink();
        m_panel->checklinehavemechine();
        return;
    }
    m_scanf->exec();
}

void TLineArrayEditor::addFirmwareBatch(QWidget *bar)
{
    m_firmwareBatch = new show::FirmwareBatchWindow(m_link, this);
    // Nothing polls while the window is open: the batch's frames are the only ones.
    connect(m_firmwareBatch, &show::FirmwareBatchWindow::pollingHeld, m_panel,
        &TLineArrySonForm::holdPolling);
    QPushButton *b = toolButton(bar, "firmwareBatch", "FIRMWARE", 80);
    auto *row = static_cast<QBoxLayout *>(bar->layout());
    row->removeWidget(b);
    row->insertWidget(row->count() - 1, b); // before the stretch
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

void TLineArrayEditor::centreClicked()
{
    // The online check and the status poll rest during the update; the form's closing
    // message starts them again.
    m_panel->holdPolling(true);
    m_centreForm->showModal();
}

void TLineArrayEditor::connectTo(const QString &host, quint16 port)
{
    const bool opening = !m_link.isActive();
    m_controlCentre->connectTo(host, port);
    if (opening)
        noteConnecting(addressText());
}

void TLineArrayEditor::addressChosen()
{
    const auto port = discovery::portOf(m_scanf->device().port);
    if (port)
        connectTo(m_scanf->device().ip, *port);
    else
        platform::showMessage(this, QString::fromLatin1(discovery::kBadPortMessage));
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

void TLineArrayEditor::linkChanged(centre::LinkState state, const QString &reason)
{
    switch (state) {
    case centre::LinkState::Up:
        onLinkUp();
        return;
    case centre::LinkState::Failed:
        onLinkError(reason);
        return;
    case centre::LinkState::Lost:
    case centre::LinkState::Offline:
        onLinkDown();
        return;
    case centre::LinkState::Connecting:
        return;
    }
}

void TLineArrayEditor::onLinkUp()
{
    m_connect->setText("DisConnect");
    paintButton(m_connect, Qt::red);
    m_online->selectColor = kOnline;
    m_online->setSelect(true);
    m_panels[3]->setText("NetWork");
    m_centreForm->linkUp(m_link.socket());
    m_panels[5]->setText("Connecting");
    m_linkLost->hide();
    platform::Remembered().addressConnected(m_controlCentre->host(), m_controlCentre->port());
    noteLinkUp();
}

void TLineArrayEditor::showOffline(bool afterError)
{
    if (!afterError)
        paintButton(m_test, kOffline);
    m_connect->setText("Connect");
    m_online->selectColor = kOffline;
    m_online->setSelect(true);
    m_panels[5]->setText("Connect");
    paintButton(m_connect, kFace);
    m_centreForm->linkDown();
}

void TLineArrayEditor::onLinkDown()
{
    showOffline(false);
    noteLinkDown(m_controlCentre->linkState() == centre::LinkState::Offline);
    showLinkLost();
}

void TLineArrayEditor::onLinkError(const QString &reason)
{
    platform::showInformation(
        "Check NetWork", QStringLiteral("The link to %1 failed: %2.").arg(addressText(), reason));
    showOffline(true);
    noteLinkError(reason);
    showLinkLost();
}

// --- lost link ------------------------------------------------------------------------------

void TLineArrayEditor::buildLinkLostBar(QBoxLayout *column)
{
    m_linkLost = new NoticeBar("linkLostBar", NoticeBar::Tone::Alarm, this);
    QPushButton *reconnect = m_linkLost->addButton("btnReconnect", "Reconnect");
    reconnect->setToolTip("Open the link again to the same address and port");
    connect(reconnect, &QPushButton::clicked, this, &TLineArrayEditor::reconnectClicked);
    column->addWidget(m_linkLost);
}

QString TLineArrayEditor::addressText() const
{
    return m_controlCentre->address();
}

// Any end of a link that was up, other than the operator's own, is a loss the bar reports.
void TLineArrayEditor::showLinkLost()
{
    if (m_controlCentre->lastEndWasLoss())
        m_linkLost->showNotice(QStringLiteral("Link to %1 lost at %2")
                                   .arg(addressText(), m_options.clock().toString("HH:mm:ss")));
}

void TLineArrayEditor::reconnectClicked()
{
    if (!m_link.isActive())
        connectTo(m_controlCentre->host(), m_controlCentre->port());
}

// --- comparing with a show ------------------------------------------------------------------

void TLineArrayEditor::buildCompareShow(QWidget *bar)
{
    m_compareWindow = std::make_unique<ShowCompareWindow>(
        m_link,
        [this] {
            std::vector<show::PresentCabinet> present;
            const PanelModel &model = m_panel->model();
            for (int line = 1; line <= 4; ++line)
                for (int id = 0; id < PanelModel::kSlots; ++id)
                    if (const PanelDevice &d = model.device(line, id); model.answers(line, id))
                        present.push_back(
                            {line, id, d.group, QString::fromStdString(d.name).trimmed()});
            return present;
        },
        [this](bool held) { m_panel->holdPolling(held); });
    // What the comparison read marks the panel's groups whose cabinets disagree, or clears them.
    connect(m_compareWindow.get(), &ShowCompareWindow::compared, m_panel,
        [this] { m_panel->takeGroupCheck(m_compareWindow->engine().readings()); });
    m_compareWindow->setAttribute(Qt::WA_QuitOnClose, false);
    platform::Remembered::keepGeometry(m_compareWindow.get(), "showCompare");

    QAction *action = addShortcut("actCompareShow", "Compare with a show...", QKeySequence());
    connect(action, &QAction::triggered, this, &TLineArrayEditor::compareShowClicked);
    QPushButton *b = toolButton(bar, "btnCompareShow", "COMPARE");
    connect(b, &QPushButton::clicked, action, &QAction::trigger);
    auto *row = static_cast<QBoxLayout *>(bar->layout());
    row->removeWidget(b);
    row->insertWidget(row->count() - 1, b); // before the stretch
}

void TLineArrayEditor::compareShowClicked()
{
    if (!m_link.isConnected()) {
        platform::showMessage(this,
            "Connect to the installation first: a show is compared "
            "with the cabinets that answer.");
        return;
    }
    // The show open in the program, else one the operator chooses.
    if (m_showFiles->session().isOpen())
        m_showFiles->compareRequested();
    else
        m_compareWindow->compareOtherClicked();
}

void TLineArrayEditor::compareShow(const show::ShowDocument &doc, const QString &name)
{
    m_compareWindow->show();
    m_compareWindow->raise();
    m_compareWindow->activateWindow();
    m_compareWindow->compareWith(doc, name);
}
