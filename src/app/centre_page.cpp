#include "centre_page.h"

#include "centre/control_centre.h"
#include "centre_update.h"
#include "controls/notice_bar.h"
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
{
    setObjectName("centrePage");
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_linkControl = new LinkController(centre, bar, status, std::move(clock), window);
    column->addWidget(m_linkControl->lostLinkBar());
    buildPages();
    column->addWidget(m_pages, 1);
    m_update = new CentreUpdate(centre, window);
    connect(m_linkControl, &LinkController::wentOnline, this,
        [this] { centreForm()->linkUp(m_centre.link().socket()); });
    connect(m_linkControl, &LinkController::wentOffline, this, [this] { centreForm()->linkDown(); });
    // The operator's disconnect: the panel checks which lines still hold cabinets.
    connect(m_linkControl, &LinkController::endedByOperator, m_panel,
        &TLineArrySonForm::checklinehavemechine);
    addFirmwareBatch(window);
    placeReceivers();
    bindStatus();
    connect(&centre, &centre::ControlCentre::linkStateChanged, this, &CentrePage::lampChanged);
    for (QWidget *w : std::initializer_list<QWidget *> {m_panel->editorWindow(),
             m_panel->factoryWindow(), m_panel->firmwareForm(), centreForm(), m_firmwareBatch})
        addCaptioned(w);
}

CentrePage::~CentrePage()
{
    // The link hands frames to the windows that end here.
    for (auto position : {ControlCentreLink::CentreFirmware, ControlCentreLink::DeviceEditor,
             ControlCentreLink::DeviceFirmware})
        m_centre.link().setReceiver(position, nullptr);
    m_centre.disconnect(this);
    m_centre.disconnect(m_linkControl);
    delete m_firmwareBatch;
    delete centreForm();
    delete m_update;
    delete m_linkControl;
    // The panel and its editors show the centre's models: they end now, before it.
    delete m_pages;
    m_panel = nullptr;
}

void CentrePage::buildPages()
{
    m_pages = new QTabWidget(this);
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
    m_pages->setTabVisible(0, false);
    m_pages->setCurrentIndex(1);
    for (int n = 1; n <= 4; ++n)
        m_panel->NewLine(n);
    connect(m_panel, &TLineArrySonForm::homePageLoaded, m_homePage, &HomePage::rebuild);
}

void CentrePage::placeReceivers()
{
    ControlCentreLink &link = m_centre.link();
    link.setReceiver(ControlCentreLink::CentreFirmware, &centreForm()->dialogue());
    link.setReceiver(ControlCentreLink::DeviceEditor, m_panel->editorWindow());
    link.setReceiver(ControlCentreLink::DeviceFirmware, &m_panel->firmwareDialogue());
    // The factory editor shows what the centre took of the factory frames.
    connect(&m_centre, &centre::ControlCentre::factoryFrameTaken, m_panel->factoryWindow(),
        &TFactoryLine_Array::showChange);
}

void CentrePage::bindStatus()
{
    using Field = CentreStatus::Field;
    CentreStatus *status = &m_status;
    connect(m_panel, &TLineArrySonForm::fileStateChanged, this,
        [status] { status->refresh(); });
    connect(m_panel, &TLineArrySonForm::actionDone, this,
        [status](const QString &what) { status->done(what); });
    // Every undo and redo, of whichever editor or the panel, names what it did and where.
    connect(&m_panel->history(), &edit::EditHistory::stepped, this,
        [status](const QString &what) { status->done(what); });
    connect(m_panel, &TLineArrySonForm::alarmRaised, this,
        [status](const QString &what) { status->alarm(what); });
    connect(&m_centre.link(), &ControlCentreLink::bytesHandled, this, [this, status] {
        if (const int command = m_centre.lastCommand(); command >= 0)
            status->setField(Field::Command,
                QString::fromLatin1(protocol::kStatusTexts[std::size_t(command)]));
    });
}

void CentrePage::addFirmwareBatch(QWidget *window)
{
    m_firmwareBatch
        = new show::FirmwareBatchWindow(m_centre.firmwareBatch(), m_centre.link(), window);
    connect(m_firmwareBatch, &show::FirmwareBatchWindow::startWanted, &m_centre,
        &centre::ControlCentre::startFirmwareBatch);
    // Nothing polls while the window is open: the batch's frames are the only ones.
    connect(m_firmwareBatch, &show::FirmwareBatchWindow::pollingHeld, m_panel,
        &TLineArrySonForm::holdPolling);
    connect(m_panel, &TLineArrySonForm::firmwareBatchRequested, this,
        &CentrePage::openFirmwareBatch);
}

void CentrePage::openFirmwareBatch()
{
    m_firmwareBatch->show();
    m_firmwareBatch->raise();
    m_firmwareBatch->activateWindow();
}

TCenterForm *CentrePage::centreForm() const
{
    return m_update->form();
}

void CentrePage::openCentreUpdate()
{
    m_update->open();
}

void CentrePage::setShown(bool shown)
{
    m_linkControl->setShown(shown);
}

CentrePage::Lamp CentrePage::lamp() const
{
    using centre::LinkState;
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
    return m_centre.lastEndWasLoss() ? Lamp::Lost : Lamp::Offline;
}

QColor lampColour(CentrePage::Lamp lamp)
{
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
    return m_captionName.isEmpty() ? QString() : QStringLiteral(" - ") + m_captionName;
}

void CentrePage::setCaptionName(const QString &name)
{
    const QString old = captionSuffix();
    m_captionName = name;
    for (const QPointer<QWidget> &w : m_captioned) {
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
    m_captioned.emplace_back(window);
    window->installEventFilter(this);
    retitle(window, window->windowTitle() + captionSuffix());
}

void CentrePage::retitle(QWidget *window, const QString &title)
{
    m_naming = true;
    window->setWindowTitle(title);
    m_naming = false;
}

bool CentrePage::eventFilter(QObject *watched, QEvent *e)
{
    // A window that sets its own caption again gets the name back at its end.
    const QString suffix = captionSuffix();
    if (e->type() == QEvent::WindowTitleChange && !m_naming && !suffix.isEmpty()) {
        auto *w = static_cast<QWidget *>(watched);
        if (!w->windowTitle().endsWith(suffix))
            retitle(w, w->windowTitle() + suffix);
    }
    return QWidget::eventFilter(watched, e);
}
