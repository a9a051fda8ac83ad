#include "show_files.h"

#include "centre/control_centre.h"
#include "factory/factory_line_array.h"
#include "history/edit_history.h"
#include "link/link.h"
#include "panel/line_array_panel.h"
#include "platform/platform.h"
#include "platform/remembered.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

constexpr auto kShowFiles = platform::Remembered::FileKind::Show;
const QString kFilter = QStringLiteral("*") + QLatin1String(show::kShowExtension);
// The stored settings of the history's steps are gone once a show replaces them.
constexpr char kShowBarrier[] = "Open Show: earlier steps cannot be undone";

} // namespace

void keepReadings(centre::ControlCentre &centre, const std::vector<show::CabinetReading> &readings)
{
    for (const show::CabinetReading &r : readings)
        if (r.settings)
            centre.keepCabinetSettings(r.line, r.id, *r.settings);
}

ShowFiles::ShowFiles(TLineArrySonForm &panel, ControlCentreLink &link, QWidget *owner)
    : QObject(owner)
    , m_panel(panel)
    , m_link(link)
    , m_owner(owner)
    , m_session(panel.centre().openShow())
    , m_port(link)
    , m_engine(m_port)
{
    connect(&m_session, &show::ShowSession::stateChanged, this, &ShowFiles::stateChanged);
    connect(&m_engine, &show::ShowEngine::finished, this, &ShowFiles::readDone);
    connect(&link, &ControlCentreLink::linkDown, &m_engine, &show::ShowEngine::linkDown);
    // Replies never come here: only the operator's edits on the panel and in the editors.
    connect(
        &panel, &TLineArrySonForm::installationEdited, &m_session, &show::ShowSession::markEdited);
    connect(
        &panel.history(), &edit::EditHistory::edited, &m_session, &show::ShowSession::markEdited);
    connect(&panel, &TLineArrySonForm::installationEdited, this, &ShowFiles::installationEdited);
    connect(&panel.history(), &edit::EditHistory::edited, this, &ShowFiles::installationEdited);
    // A panel file loaded over the show changes its layout.
    connect(&panel, &TLineArrySonForm::homePageLoaded, this, [this] {
        if (!m_opening)
            m_session.markEdited();
    });
}

show::SettingsStores ShowFiles::stores()
{
    return m_panel.centre().settingsStores();
}

std::pair<QString, bool> ShowFiles::fileInUse() const
{
    if (m_session.isOpen())
        return {m_session.path(), m_session.unsaved()};
    return {m_panel.panelFile(), m_panel.unsavedEdits()};
}

QString ShowFiles::panelQuitStake() const
{
    if (!m_panel.unsavedEdits() || m_session.isOpen())
        return QString();
    const QString file = m_panel.panelFile();
    return file.isEmpty()
        ? QStringLiteral("the panel's unsaved changes (never saved)")
        : QStringLiteral("the unsaved changes to the panel %1").arg(QFileInfo(file).fileName());
}

void ShowFiles::saveShowClicked()
{
    if (saving())
        return;
    platform::Remembered remembered;
    QFileDialog dialog(m_owner, "Save Show", remembered.folderFor(kShowFiles), kFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QString::fromLatin1(show::kShowExtension).mid(1));
    if (m_session.isOpen())
        dialog.selectFile(m_session.path());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    remembered.fileUsed(kShowFiles, dialog.selectedFiles().front());
    save(dialog.selectedFiles().front());
}

void ShowFiles::openShowClicked()
{
    if (saving())
        return;
    platform::Remembered remembered;
    const QString file = QFileDialog::getOpenFileName(
        m_owner, "Open Show", remembered.folderFor(kShowFiles), kFilter);
    remembered.fileUsed(kShowFiles, file);
    if (!file.isEmpty())
        open(file);
}

bool ShowFiles::open(const QString &path)
{
    if (saving())
        return false;
    QString error;
    if (!m_session.open(path, &error)) {
        platform::showMessageWithDetail(
            m_owner, "The show could not be opened; nothing was changed.", error);
        emit alarmRaised("Show not opened: " + QFileInfo(path).fileName());
        return false;
    }
    m_opening = true;
    m_panel.openLayout(m_session.document().panelImage(), m_session.document().panelTexts());
    m_opening = false;
    m_session.fillStores(stores());
    for (const show::ShowCabinet &c : m_session.document().cabinets)
        if (c.settings)
            m_panel.centre().keepCabinetSettings(c.line, c.id, *c.settings);
    m_panel.history().barrier(kShowBarrier);
    emit actionDone("Opened " + m_session.name());
    if (m_link.isConnected() && compareRequested
        && platform::askYesNo(m_owner,
            "Compare the show with the cabinets now? Nothing is sent until you press Send.",
            "Open Show"))
        compareRequested();
    return true;
}

void ShowFiles::save(const QString &path)
{
    if (saving())
        return;
    m_session.capture(m_panel.panelImage(), stores(), m_panel.model().texts());
    if (!m_link.isConnected()) {
        write(path, {}, {});
        return;
    }
    // Factory settings only once the operator gave the factory password in this run.
    m_engine.setFactory(m_panel.factoryWindow()->unlocked());
    m_savingTo = path;
    m_engine.read(show::cabinetsOf(m_panel.panelImage()));
}

void ShowFiles::readDone()
{
    if (m_savingTo.isEmpty())
        return;
    const QString path = std::exchange(m_savingTo, QString());
    // The panel marks the groups whose cabinets answered different settings.
    m_panel.takeGroupCheck(m_engine.readings());
    keepReadings(m_panel.centre(), m_engine.readings());
    write(path, m_session.takeReadings(m_engine.readings(), stores()),
        show::disagreementTexts(show::groupDisagreements(show::membersOf(m_engine.readings()))));
}

void ShowFiles::write(const QString &path, const QStringList &missing, const QStringList &groups)
{
    QString error;
    if (!m_session.save(path, &error)) {
        platform::showMessageWithDetail(m_owner, "The show could not be saved.", error);
        emit alarmRaised("Show not saved: " + QFileInfo(path).fileName());
        return;
    }
    emit actionDone("Saved " + m_session.name());
    QStringList notes;
    if (!missing.isEmpty())
        notes << QStringLiteral("These cabinets did not answer: %1. The show keeps what it held "
                                "for them.")
                     .arg(missing.join(QStringLiteral(", ")));
    if (!groups.isEmpty())
        notes << QStringLiteral("These cabinets hold settings different from the rest of their "
                                "group, and the show keeps what each answered:\n%1")
                     .arg(groups.join('\n'));
    if (!notes.isEmpty())
        platform::showMessage(m_owner,
            QStringLiteral("%1 saved. %2").arg(m_session.name(), notes.join('\n')), "Save Show");
}

QString ShowFiles::windowTitle(const QString &base) const
{
    if (!m_session.isOpen())
        return base;
    return base + " - " + m_session.name() + (m_session.unsaved() ? " *" : "");
}

QString ShowFiles::quitStake() const
{
    return m_session.isOpen() && m_session.unsaved()
        ? QStringLiteral("the unsaved changes to the show %1").arg(m_session.name())
        : QString();
}
