/*
 * Builds one control centre's page in the main window. The constructor sets up only the link
 * controller, its lost-link bar and the status-line bindings. build() makes the tabs, the panel,
 * the centre's firmware form and the firmware batch window the first time any accessor or
 * setShown(true) asks for them. Every accessor calls build() first, so callers never see those
 * members null. build() hands the link the two firmware dialogues as frame receivers, and the
 * destructor takes them back before it deletes those windows. An event filter appends the centre's
 * name to the captions of registered windows, and m_naming tells the filter which title changes
 * the page made itself.
 */
#include "centre_page.h"

#include "centre/control_centre.h"
#include "centre_update.h"
#include "controls/notice_bar.h"
#include "editor/editor_model.h"
#include "editor/line_array_editor.h"
#include "factory/factory_line_array.h"
#include "firmware/firmware_form.h"
#include "history/edit_history.h"
#include "home_page.h"
#include "link_controller.h"
#include "main_status_bar.h"
#include "panel/line_array_panel.h"
#include "panel/panel_file_dialogs.h"
#include "protocol/commands.h"
#include "show/firmware_batch_window.h"

#include <QEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

CentrePage::CentrePage(centre::ControlCentre &centre, CentreStatus &status, MainToolBar &bar,
    StatusLine::Clock clock, QWidget *window)
    : QWidget(nullptr)
    , m_centre(centre)
    , m_status(status)
    , m_window(window)
{
    setObjectName("centrePage");
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The controller exists before any page is built, so connect, reconnect and the lamp work
    // while the page is unbuilt. Its lost-link bar sits above the place where the tab widget is
    // added later.
    m_linkControl = new LinkController(centre, bar, status, std::move(clock), window);
    column->addWidget(m_linkControl->lostLinkBar());
    centre.setWatchEveryCabinet(TLineArrySonForm::rememberedWatchEveryCabinet());
    connect(m_linkControl, &LinkController::wentOnline, this, [this] {
        // m_update is null until build(), so a link that comes up earlier reaches the form through
        // build() itself.
        if (m_update)
            m_update->form()->linkUp(m_centre.link().socket());
    });
    connect(m_linkControl, &LinkController::wentOffline, this, [this] {
        if (m_update)
            m_update->form()->linkDown();
    });
    bindStatus();
    connect(&centre, &centre::ControlCentre::linkStateChanged, this, &CentrePage::lampChanged);
}

CentrePage::~CentrePage()
{
    // The link hands frames to the windows that end here.
    for (auto position : {ControlCentreLink::CentreFirmware, ControlCentreLink::DeviceFirmware})
        m_centre.link().setReceiver(position, nullptr);
    // Cutting the centre's connections first keeps its later signals from reaching this page or
    // the controller while the rest is deleted.
    m_centre.disconnect(this);
    m_centre.disconnect(m_linkControl);
    delete m_firmwareBatch;
    // The form's parent is the main window, not the CentreUpdate, so it is deleted here. m_update
    // is null when the page was never built.
    if (m_update)
        delete m_update->form();
    delete m_update;
    delete m_linkControl;
    // The panel and its editors show the centre's models: they end now, before it.
    delete m_pages;
    m_panel = nullptr;
}

void CentrePage::build()
{
    // m_pages is set at the start of buildPages(), so centreForm() in the loop below re-enters
    // build() and returns here at once.
    if (isBuilt())
        return;
    // Built apart and placed whole: widgets made inside a window already shown are each
    // polished and styled on their own, several times slower.
    buildPages();
    m_update = new CentreUpdate(m_centre, m_window);
    // wentOnline only reaches a form that already exists, so a link that is already up is passed
    // to the new form here.
    if (m_centre.linkState() == centre::LinkState::Up)
        m_update->form()->linkUp(m_centre.link().socket());
    // Comes after buildPages() because it connects to m_panel.
    addFirmwareBatch();
    placeReceivers();
    bindPanelStatus();
    for (QWidget *w : std::initializer_list<QWidget *> {m_panel->editorWindow(),
             m_panel->factoryWindow(), m_panel->firmwareForm(), centreForm(), m_firmwareBatch})
        addCaptioned(w);
    m_panel->catchUp();
    // Added last, with stretch 1, so the tab widget fills the space under the lost-link bar.
    static_cast<QVBoxLayout *>(layout())->addWidget(m_pages, 1);
    emit built();
}

void CentrePage::buildPages()
{
    m_pages = new QTabWidget;
    m_pages->setObjectName("PageControl_Rig");
    QFont tabs("Trebuchet MS");
    tabs.setBold(true);
    m_pages->tabBar()->setFont(tabs);
    m_homePage = new HomePage(m_centre.homePage());
    m_homePage->setObjectName("TabSheet1");
    auto *lineArray = new QWidget;
    lineArray->setObjectName("LineArray");
    m_panel = new TLineArrySonForm(m_centre, lineArray);
    m_panelFiles = std::make_unique<PanelFileDialogs>(*m_panel);
    // The editors are modal to the main window: their OFFLINE captions offer its Reconnect.
    m_panel->setReconnect([this] { m_linkControl->reconnect(); });
    auto *fill = new QVBoxLayout(lineArray);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_panel);
    m_pages->addTab(m_homePage, "System Home");
    m_pages->addTab(lineArray, "Line Array");
    // The home page tab stays hidden, and index 1, the Line Array page, is the one shown.
    m_pages->setTabVisible(0, false);
    m_pages->setCurrentIndex(1);
    connect(m_panel, &TLineArrySonForm::homePageLoaded, m_homePage, &HomePage::rebuild);
}

void CentrePage::placeReceivers()
{
    ControlCentreLink &link = m_centre.link();
    // Frames are routed by position: the centre's own firmware frames go to its form, and device
    // firmware frames go to the panel's dialogue.
    link.setReceiver(ControlCentreLink::CentreFirmware, &centreForm()->dialogue());
    link.setReceiver(ControlCentreLink::DeviceFirmware, &m_panel->firmwareDialogue());
}

void CentrePage::bindStatus()
{
    using Field = CentreStatus::Field;
    CentreStatus *status = &m_status;
    connect(
        &m_centre, &centre::ControlCentre::unsavedChanged, this, [status] { status->refresh(); });
    // Every undo and redo, of whichever editor or the panel, names what it did and where.
    connect(&m_centre.history(), &edit::EditHistory::stepped, this,
        [status](const QString &what) { status->done(what); });
    connect(&m_centre, &centre::ControlCentre::alarmRaised, this,
        [status](const QString &what) { status->alarm(what); });
    // A centre whose status polls name no cabinet raises no cabinet alarm: the line says so.
    status->setAlarmsWatched(m_centre.alarmsWatched());
    connect(&m_centre, &centre::ControlCentre::alarmsWatchedChanged, this,
        [status](bool watched) { status->setAlarmsWatched(watched); });
    connect(&m_centre.link(), &ControlCentreLink::bytesHandled, this, [this, status] {
        // lastCommand() is negative until a command has been handled. Any other value indexes
        // kStatusTexts, so it has to stay below that table's size.
        if (const int command = m_centre.lastCommand(); command >= 0)
            status->setField(
                Field::Command, QString::fromLatin1(protocol::kStatusTexts[std::size_t(command)]));
    });
}

void CentrePage::bindPanelStatus()
{
    CentreStatus *status = &m_status;
    connect(m_panel, &TLineArrySonForm::actionDone, this,
        [status](const QString &what) { status->done(what); });
    connect(m_panel, &TLineArrySonForm::alarmRaised, this,
        [status](const QString &what) { status->alarm(what); });
}

void CentrePage::addFirmwareBatch()
{
    m_firmwareBatch
        = new show::FirmwareBatchWindow(m_centre.firmwareBatch(), m_centre.link(), m_window);
    connect(m_firmwareBatch, &show::FirmwareBatchWindow::startWanted, &m_centre,
        &centre::ControlCentre::startFirmwareBatch);
    // Nothing polls while the window is open: the batch's frames are the only ones.
    connect(m_firmwareBatch, &show::FirmwareBatchWindow::pollingHeld, m_panel,
        &TLineArrySonForm::holdPolling);
    connect(
        m_panel, &TLineArrySonForm::firmwareBatchRequested, this, &CentrePage::openFirmwareBatch);
}

TLineArrySonForm *CentrePage::panel()
{
    build();
    return m_panel;
}

PanelFileDialogs &CentrePage::panelFiles()
{
    build();
    return *m_panelFiles;
}

HomePage *CentrePage::homePage()
{
    build();
    return m_homePage;
}

show::FirmwareBatchWindow *CentrePage::firmwareBatch()
{
    build();
    return m_firmwareBatch;
}

void CentrePage::openFirmwareBatch()
{
    build();
    m_firmwareBatch->show();
    m_firmwareBatch->raise();
    m_firmwareBatch->activateWindow();
}

TCenterForm *CentrePage::centreForm()
{
    build();
    return m_update->form();
}

void CentrePage::openCentreUpdate()
{
    build();
    m_update->open();
}

void CentrePage::setShown(bool shown)
{
    if (shown)
        build();
    m_linkControl->setShown(shown);
}

CentrePage::Lamp CentrePage::lamp() const
{
    using centre::LinkState;
    // Up and Connecting map directly. Lost, Failed and Offline all fall through to the check
    // below.
    switch (m_centre.linkState()) {
    case LinkState::Up:
        return Lamp::Online;
    case LinkState::Connecting:
        return Lamp::Connecting;
    case LinkState::Lost:
    case LinkState::Failed:
    case LinkState::Offline:
        break;
    }
    // A link whose last end was a loss shows Lost (red); any other end shows Offline (grey).
    return m_centre.lastEndWasLoss() ? Lamp::Lost : Lamp::Offline;
}

QColor lampColour(CentrePage::Lamp lamp)
{
    // Offline breaks out of the switch to the grey at the end.
    switch (lamp) {
    case CentrePage::Lamp::Online:
        return QColor(0, 200, 0);
    case CentrePage::Lamp::Connecting:
        return QColor(230, 170, 0);
    case CentrePage::Lamp::Lost:
        return QColor(210, 0, 0);
    case CentrePage::Lamp::Offline:
        break;
    }
    return QColor(160, 160, 160);
}

// --- captions -------------------------------------------------------------------------------

QString CentrePage::captionSuffix() const
{
    // A name "Delay 1" gives " - Delay 1"; an empty name gives no suffix.
    return m_captionName.isEmpty() ? QString() : QStringLiteral(" - ") + m_captionName;
}

void CentrePage::setCaptionName(const QString &name)
{
    // The old suffix is taken before the name changes so that it can be cut off each title. For
    // example, "Editor - Delay 1" renamed to "Delay 2" becomes "Editor" and then "Editor - Delay
    // 2".
    const QString old = captionSuffix();
    m_captionName = name;
    for (const QPointer<QWidget> &w : m_captioned) {
        // Windows destroyed elsewhere leave null QPointers, which are skipped.
        if (!w)
            continue;
        QString title = w->windowTitle();
        if (!old.isEmpty() && title.endsWith(old))
            title.chop(old.size());
        retitle(w, title + captionSuffix());
    }
}

void CentrePage::addCaptioned(QWidget *window)
{
    // The window is kept only as a QPointer, so the page does not own it.
    m_captioned.emplace_back(window);
    window->installEventFilter(this);
    retitle(window, window->windowTitle() + captionSuffix());
}

void CentrePage::retitle(QWidget *window, const QString &title)
{
    // setWindowTitle sends WindowTitleChange straight to eventFilter. The flag keeps the filter
    // from appending the suffix a second time.
    m_naming = true;
    window->setWindowTitle(title);
    m_naming = false;
}

bool CentrePage::eventFilter(QObject *watched, QEvent *e)
{
    // A window that sets its own caption again gets the name back at its end.
    const QString suffix = captionSuffix();
    // Only titles that a window changes itself are corrected, and only while a name is set. A
    // title that already ends with the suffix is left alone, so the filter's own retitle cannot
    // loop.
    if (e->type() == QEvent::WindowTitleChange && !m_naming && !suffix.isEmpty()) {
        auto *w = static_cast<QWidget *>(watched);
        if (!w->windowTitle().endsWith(suffix))
            retitle(w, w->windowTitle() + suffix);
    }
    // The event always passes on unfiltered.
    return QWidget::eventFilter(watched, e);
}
