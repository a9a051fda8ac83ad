/*
 * Holds the whole site's show file. Opening reads the file, plans which site centre takes each
 * part (renaming, adding or removing centres, and asking before ending connected ones), then lays
 * each centre out from its part. Saving captures each centre's panel into its part, reads the
 * connected centres' cabinets through SiteReads, and writes the file once that reading finishes.
 * m_savingTo carries the pending path from save to write. Edits from any centre, its history or
 * its session, and site changes, mark the open show unsaved, except while a show is being laid
 * out.
 */
#include "show_files.h"

#include "centre/control_centre.h"
#include "centre/group_check.h"
#include "centre/site.h"
#include "history/edit_history.h"
#include "link/link.h"
#include "panel/line_array_panel.h"
#include "platform/platform.h"
#include "platform/remembered.h"

#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>

namespace {

constexpr auto kShowFiles = platform::Remembered::FileKind::Show;
const QString kFilter = QStringLiteral("*") + QLatin1String(show::kShowExtension);
// The stored settings of the history's steps are gone once a show replaces them.

// How the site's centres become those of a show: for each centre of the file the site's
// centre that takes its part (by name, else an unmatched centre renamed, else one added), and
// the site's centres left over, which are removed, but for the first: the remote control and
// the prediction work on it, so it stays even when the show has no part for it.
struct SitePlan
{
    std::vector<int> siteIndex; // per centre of the file; -1: added
    std::vector<int> removed; // site indexes, ascending
};

// Example: the site holds [A, B, C] and the file holds [B, D]. The first pass finds B, so
// siteIndex is [1, -1] and taken is [F, T, F]. The second pass gives D the first free centre, A,
// so siteIndex becomes [1, 0]. The last loop starts at 1, so only C (index 2) is removed. Index 0
// is never removed, even when untaken.
SitePlan planOf(const centre::Site &site, const show::SiteShow &file)
{
    SitePlan plan;
    std::vector<bool> taken(std::size_t(site.count()), false);
    for (const show::SiteCentre &c : file.centres) {
        const int at = site.indexOf(c.name);
        plan.siteIndex.push_back(at);
        if (at >= 0)
            taken[std::size_t(at)] = true;
    }
    for (int &at : plan.siteIndex) {
        if (at >= 0)
            continue;
        // Once no site centre is free, every later unmatched part stays at -1 as well, so the
        // break only ends the search early; those parts are added.
        const auto free = std::find(taken.begin(), taken.end(), false);
        if (free == taken.end())
            break;
        *free = true;
        at = int(free - taken.begin());
    }
    for (int i = 1; i < site.count(); ++i)
        if (!taken[std::size_t(i)])
            plan.removed.push_back(i);
    return plan;
}

// "1/2 Main L 2", or "Delay 1: 1/2 Main L 2" in a site of several centres.
QStringList namedFor(const QString &centre, bool several, const QStringList &texts)
{
    QStringList out;
    for (const QString &t : texts)
        out << (several ? centre + QStringLiteral(": ") + t : t);
    return out;
}

} // namespace

void keepReadings(centre::ControlCentre &centre, const std::vector<show::CabinetReading> &readings)
{
    for (const show::CabinetReading &r : readings)
        if (r.settings)
            centre.keepCabinetSettings(r.line, r.id, *r.settings);
}

ShowFiles::ShowFiles(centre::Site &site, PanelOf panelOf, QWidget *owner)
    : QObject(owner)
    , m_site(site)
    , m_panelOf(std::move(panelOf))
    , m_owner(owner)
    , m_reads(site)
{
    // A normal end emits finished, which writes a pending save; a cancel emits only ended(true),
    // handled below.
    connect(&m_reads, &SiteReads::finished, this, &ShowFiles::readDone);
    connect(&m_reads, &SiteReads::ended, this, [this](bool cancelled) {
        // std::exchange clears the pending path and tests its old value. The cancel message
        // therefore appears only when a save was waiting on these reads, and readDone later finds
        // nothing to write.
        if (cancelled && !std::exchange(m_savingTo, QString()).isEmpty())
            emit actionDone(QStringLiteral("Save Show cancelled; nothing was written"));
    });
    for (int i = 0; i < site.count(); ++i)
        watch(site.centre(i));
    connect(&site, &centre::Site::centreAdded, this, [this](int index) {
        watch(m_site.centre(index));
        // Adding, removing or renaming a centre changes the site a save would write, so each marks
        // the open show unsaved.
        markEdited();
    });
    connect(&site, &centre::Site::centreRemoved, this, &ShowFiles::markEdited);
    connect(&site, &centre::Site::centreRenamed, this, &ShowFiles::markEdited);
}

ShowFiles::~ShowFiles() = default;

void ShowFiles::watch(centre::ControlCentre &centre)
{
    // Replies never come here: only the operator's edits on the panel and in the editors.
    connect(&centre, &centre::ControlCentre::edited, this, &ShowFiles::markEdited);
    connect(&centre.history(), &edit::EditHistory::edited, this, &ShowFiles::markEdited);
    connect(&centre, &centre::ControlCentre::edited, this, &ShowFiles::installationEdited);
    connect(&centre.history(), &edit::EditHistory::edited, this, &ShowFiles::installationEdited);
    // A panel file loaded over the show changes its layout.
    connect(&centre, &centre::ControlCentre::layoutChanged, this, &ShowFiles::markEdited);
    // The prediction's geometry, kept in the centre's part.
    show::ShowSession &part = centre.openShow();
    connect(&part, &show::ShowSession::stateChanged, this, [this, &part] {
        // Only a session that reports itself unsaved marks the show; its other state changes do
        // not.
        if (part.unsaved())
            markEdited();
    });
}

void ShowFiles::markEdited()
{
    // During takeSite, its own add, rename and remove fire the site's signals, and m_opening keeps
    // them from marking the show just opened. With no show open there is nothing to mark, and an
    // already-unsaved show emits stateChanged only once.
    if (m_opening || !isOpen() || m_unsaved)
        return;
    m_unsaved = true;
    emit stateChanged();
}

show::ShowSession &ShowFiles::session()
{
    // The first centre's part; planOf never removes index 0 when a show opens.
    return m_site.centre(0).openShow();
}

show::ShowSession &ShowFiles::session(centre::ControlCentre &centre)
{
    return centre.openShow();
}

QString ShowFiles::name() const
{
    return isOpen() ? QFileInfo(m_path).fileName() : QString();
}

std::pair<QString, int> ShowFiles::addressOf(const QString &name) const
{
    // The live centre's host wins. The opened file's address, looked up by name, serves a centre
    // with no host set.
    const int index = m_site.indexOf(name);
    if (index >= 0 && !m_site.centre(index).host().isEmpty())
        return {m_site.centre(index).host(), m_site.centre(index).port()};
    if (const show::SiteCentre *c = m_opened.find(name); c && !c->host.isEmpty())
        return {c->host, c->port};
    return {QString(), 0};
}

show::SiteShow ShowFiles::site() const
{
    show::SiteShow out;
    out.source = m_opened.source;
    for (int i = 0; i < m_site.count(); ++i) {
        show::SiteCentre c;
        c.name = m_site.name(i);
        const auto [host, port] = addressOf(c.name);
        c.host = host;
        c.port = host.isEmpty() ? show::kDefaultPort : port;
        c.show = m_site.centre(i).openShow().document();
        // Sources come from the show as last opened or saved, matched by name; a centre new since
        // then has none.
        if (const show::SiteCentre *opened = m_opened.find(c.name))
            c.source = opened->source;
        out.centres.push_back(std::move(c));
    }
    return out;
}

bool ShowFiles::saving() const
{
    // True from save() setting m_savingTo until readDone or a cancel clears it, and while any read
    // runs; open and save refuse while it holds.
    return !m_savingTo.isEmpty() || m_reads.busy();
}

show::ReadProgress &ShowFiles::reads()
{
    return m_reads;
}

std::pair<QString, bool> ShowFiles::fileInUse() const
{
    if (isOpen())
        return {m_path, m_unsaved};
    const centre::ControlCentre &first = m_site.centre(0);
    return {first.panelFile(), first.unsavedEdits()};
}

QString ShowFiles::panelQuitStake() const
{
    if (isOpen())
        return QString();
    QStringList stakes;
    for (int i = 0; i < m_site.count(); ++i) {
        const centre::ControlCentre &c = m_site.centre(i);
        if (!c.unsavedEdits())
            continue;
        const QString file = c.panelFile();
        const QString stake = file.isEmpty()
            ? QStringLiteral("the panel's unsaved changes (never saved)")
            : QStringLiteral("the unsaved changes to the panel %1").arg(QFileInfo(file).fileName());
        stakes << (m_site.count() > 1 ? stake + QStringLiteral(" of ") + m_site.name(i) : stake);
    }
    return stakes.join(QStringLiteral(", "));
}

void ShowFiles::saveShowClicked()
{
    if (saving())
        return;
    platform::Remembered remembered;
    QFileDialog dialog(m_owner, "Save Show", remembered.folderFor(kShowFiles), kFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QString::fromLatin1(show::kShowExtension).mid(1));
    if (isOpen())
        dialog.selectFile(m_path);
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
    // Refused while a save is pending, so the site is not relaid while its cabinets are being
    // read.
    if (saving())
        return false;
    QString error;
    show::SiteShow file;
    if (!show::readSiteFile(path, file, &error)) {
        platform::showMessageWithDetail(
            m_owner, "The show could not be opened; nothing was changed.", error);
        emit alarmRaised("Show not opened: " + QFileInfo(path).fileName());
        return false;
    }
    // Centres the show does not name end; a connected one only when the operator agrees.
    QStringList connected;
    // The plan is worked out here only to find the connected centres it would remove; takeSite
    // works it out again from the same site and file.
    for (int index : planOf(m_site, file).removed)
        if (m_site.centre(index).connected())
            connected << m_site.name(index);
    if (!connected.isEmpty()
        && !platform::askYesNo(m_owner,
            QStringLiteral("The show %1 has no control centre named %2; opening it removes %3 "
                           "and ends %4. Open it?")
                .arg(QFileInfo(path).fileName(), connected.join(QStringLiteral(", ")),
                    connected.size() == 1 ? QStringLiteral("that centre")
                                          : QStringLiteral("those centres"),
                    connected.size() == 1 ? QStringLiteral("its link")
                                          : QStringLiteral("their links")),
            "Open Show"))
        return false;
    takeSite(file, path);
    emit actionDone("Opened " + name());
    // Offered only after the show is fully taken, and only with a connected centre and
    // compareRequested set; answering No still leaves the show open.
    if (m_site.anyConnected() && compareRequested
        && platform::askYesNo(m_owner,
            "Compare the show with the cabinets now? Nothing is sent until you press Send.",
            "Open Show"))
        compareRequested();
    return true;
}

void ShowFiles::takeSite(const show::SiteShow &file, const QString &path)
{
    // Set for the whole layout, so markEdited ignores the site signals fired below.
    m_opening = true;
    const SitePlan plan = planOf(m_site, file);
    // Removed first, from the back, so that the indexes of the plan hold and a full site
    // has room for the centres added.
    std::vector<const centre::ControlCentre *> kept;
    // Pointers rather than indexes are kept, because each removal shifts the indexes after it;
    // indexOf finds a kept centre's new index afterwards.
    for (int at : plan.siteIndex)
        kept.push_back(at >= 0 ? &m_site.centre(at) : nullptr);
    for (auto it = plan.removed.rbegin(); it != plan.removed.rend(); ++it)
        m_site.remove(*it);
    for (std::size_t i = 0; i < file.centres.size(); ++i) {
        const show::SiteCentre &part = file.centres[i];
        int index = kept[i] ? m_site.indexOf(*kept[i]) : -1;
        if (index < 0) {
            m_site.add(part.name);
            index = m_site.count() - 1;
        } else if (m_site.name(index) != part.name) {
            m_site.rename(index, part.name);
        }
        centre::openShowPart(m_site.centre(index), part.show, path);
    }
    // Only after every part is laid out are the file, the path and the clean state recorded, and
    // stateChanged is emitted just once.
    m_opened = file;
    m_path = path;
    m_unsaved = false;
    m_opening = false;
    emit stateChanged();
}

void ShowFiles::save(const QString &path)
{
    if (saving())
        return;
    // Set before the reads start. With no centre connected, start finishes at once, and readDone
    // writes the file within this call.
    m_savingTo = path;
    for (int i = 0; i < m_site.count(); ++i) {
        centre::ControlCentre &centre = m_site.centre(i);
        // Each part first captures its centre's panel image, settings stores and texts; readDone
        // then adds what the cabinets answered.
        centre.openShow().capture(
            centre.panelImage(), centre.settingsStores(), centre.panel().texts());
    }
    // Offline at once; else once the connected centres' cabinets answered. Factory settings
    // only once the operator gave the factory password in this run.
    m_reads.start(
        [](centre::ControlCentre &centre) { return show::cabinetsOf(centre.panelImage()); },
        [](centre::ControlCentre &centre) { return centre.factoryPath().unlocked(); });
}

void ShowFiles::readDone()
{
    // With no save pending, as after a cancel, there is nothing to write.
    if (m_savingTo.isEmpty())
        return;
    const QString path = std::exchange(m_savingTo, QString());
    const bool several = m_site.count() > 1;
    QStringList missing, groups;
    for (int i = 0; i < m_site.count(); ++i) {
        centre::ControlCentre &centre = m_site.centre(i);
        const std::vector<show::CabinetReading> *readings = m_reads.readings(centre);
        // A centre not connected when the reads started has no readings; its part keeps only what
        // capture put there.
        if (!readings)
            continue;
        // The groups whose cabinets answered different settings are marked.
        centre.groupCheck().take(*readings);
        keepReadings(centre, *readings);
        missing << namedFor(m_site.name(i), several,
            centre.openShow().takeReadings(*readings, centre.settingsStores()));
        groups << namedFor(m_site.name(i), several,
            show::disagreementTexts(show::groupDisagreements(show::membersOf(*readings))));
    }
    write(path, missing, groups);
}

void ShowFiles::write(const QString &path, const QStringList &missing, const QStringList &groups)
{
    const QString file = show::withShowExtension(path);
    QString error;
    // On failure the open path, the unsaved mark and the parts' saved state all stay unchanged.
    if (!show::writeSiteFile(file, site(), &error)) {
        platform::showMessageWithDetail(m_owner, "The show could not be saved.", error);
        emit alarmRaised("Show not saved: " + QFileInfo(file).fileName());
        return;
    }
    for (int i = 0; i < m_site.count(); ++i)
        m_site.centre(i).openShow().markSaved(file);
    // Taken after writing, so the names, addresses and sources remembered are those of the file
    // just written.
    m_opened = site();
    m_path = file;
    m_unsaved = false;
    emit stateChanged();
    emit actionDone("Saved " + name());
    QStringList notes;
    if (!missing.isEmpty())
        notes << QStringLiteral("These cabinets did not answer: %1. The show keeps what it held "
                                "for them.")
                     .arg(missing.join(QStringLiteral(", ")));
    if (!groups.isEmpty())
        notes << QStringLiteral("These cabinets hold settings different from the rest of their "
                                "group, and the show keeps what each answered:\n%1")
                     .arg(groups.join('\n'));
    // A message appears only when a cabinet did not answer or a group disagrees; otherwise only
    // the status line reports the save.
    if (!notes.isEmpty())
        platform::showMessage(
            m_owner, QStringLiteral("%1 saved. %2").arg(name(), notes.join('\n')), "Save Show");
}

QString ShowFiles::windowTitle(const QString &base) const
{
    if (!isOpen())
        return base;
    return base + " - " + name() + (m_unsaved ? " *" : "");
}

QString ShowFiles::quitStake() const
{
    return isOpen() && m_unsaved ? QStringLiteral("the unsaved changes to the show %1").arg(name())
                                 : QString();
}
