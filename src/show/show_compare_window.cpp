/*
 * Compares a site show with the cabinets of one or all control centres and sends the show's
 * settings to those that differ. Each centre gets a Part, found by its link, that holds its reader
 * and sender callbacks and a ShowComparison; m_compared lists the parts of the last comparison.
 * compareClicked and send call start, which counts itself in m_pending; each part's read or send
 * adds one and calls partDone when it ends, and the start's own partDone comes last, so finished
 * runs once every part is done. stepDone only moves the progress bar. finished moves readings or
 * outcomes into each part's results and redraws; the filters only change what fillTable and
 * updateButtons look at.
 */
#include "show_compare_window.h"

#include "read_progress.h"
#include "show_tips.h"

#include "link/link.h"
#include "platform/platform.h"
#include "platform/remembered.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <map>

using namespace show;

namespace {

// kColumns is the column count; with several centres shown fillTable puts a Centre column in
// front, so the table then has kColumns + 1 columns.
enum Column { ColCabinet, ColName, ColGroup, ColState, ColField, ColShow, ColValue, kColumns };
// The headers follow the order of Column.
const QStringList kHeaders
    = {"Cabinet", "Name", "Group", "State", "Setting", "Show", "Cabinet value"};

// "15 cabinets: 13 same, 1 differs, 1 no answer", the states in the order they first appear.
QString summaryOf(const std::vector<CabinetRow> &rows)
{
    // A vector of pairs rather than a map keeps the states in the order they first appear. For
    // example, rows "same, differs, same" give counts {same 2, differs 1}.
    std::vector<std::pair<QString, int>> counts;
    for (const CabinetRow &r : rows) {
        auto it = std::find_if(
            counts.begin(), counts.end(), [&](const auto &c) { return c.first == r.state; });
        if (it == counts.end())
            counts.push_back({r.state, 1});
        else
            ++it->second;
    }
    QStringList parts;
    for (const auto &[state, n] : counts)
        parts << QStringLiteral("%1 %2").arg(n).arg(state);
    // With no rows the text is "0 cabinets" with no colon part.
    return QStringLiteral("%1 cabinets%2")
        .arg(rows.size())
        .arg(parts.isEmpty() ? QString() : ": " + parts.join(", "));
}

// Any count other than 1 takes the plural, so 0 gives "0 cabinets".
QString cabinetsText(int n)
{
    return n == 1 ? QStringLiteral("1 cabinet") : QStringLiteral("%1 cabinets").arg(n);
}

// "1/1, 2/3".
QString addressesOf(const std::vector<CabinetRow> &rows)
{
    QStringList out;
    for (const CabinetRow &r : rows)
        out << addressOf(r.line, r.id);
    return out.join(QStringLiteral(", "));
}

// What a send did, for people: the first lines speak of this run only, and of what it did not
// check again; then each cabinet's row.
QStringList reportOf(const ShowComparison &results)
{
    // Each report row gives one line, and flagged rows count as failed, the others as held. The
    // head names the failed ones if there are any; otherwise it says every cabinet holds the show
    // when nothing is stale, or lists the verified ones when some are. Because one of these three
    // branches always runs, the head has at least one line, which fillReport relies on when it
    // takes front().
    QStringList lines;
    std::vector<CabinetRow> failed, held;
    for (const CabinetRow &r : results.report()) {
        lines << rowText(r);
        (r.flagged ? failed : held).push_back(r);
    }
    const std::vector<CabinetRow> stale = results.staleRows();
    QStringList head;
    if (!failed.empty())
        head << "Failed: " + addressesOf(failed);
    else if (stale.empty())
        head << QStringLiteral("Every cabinet sent to holds the show's settings.");
    else
        head << "Verified in this run: " + addressesOf(held) + '.';
    // Stale results add a second head line. For example, 2 stale rows give "2 results from before
    // the link was lost; …".
    if (!stale.empty())
        head << QStringLiteral("%1 from before the link was lost; Compare reads the cabinets "
                               "again.")
                    .arg(stale.size() == 1 ? QStringLiteral("1 result")
                                           : QStringLiteral("%1 results").arg(stale.size()));
    return head + lines;
}

// The lines with "Delay 1: " in front where several centres are shown.
QStringList namedLines(const QString &centre, bool several, const QStringList &lines)
{
    // Without several centres the lines pass through unchanged.
    QStringList out;
    for (const QString &l : lines)
        out << (several ? centre + QStringLiteral(": ") + l : l);
    return out;
}

} // namespace

// One per control centre link. The destructor cancels a running reading, so its Done callback,
// which holds a raw pointer to this part, is not called after the part is gone.
struct ShowCompareWindow::Part
{
    explicit Part(ControlCentreLink &l)
        : link(&l)
    {
    }
    ~Part()
    {
        if (reading)
            reading->cancel();
    }
    // This becomes null when the centre's link object is destroyed; compareClicked removes such
    // parts.
    QPointer<ControlCentreLink> link;
    QString name;
    Send send;
    Read read;
    // This and the three callbacks above are copied again from the Centre on every partOf call, so
    // they follow the site's current centre.
    std::function<void(const std::vector<CabinetReading> &)> compared;
    // The comparison's reading in the centre's reader, and what it found.
    QPointer<ReadProgress> reading;
    bool comparing = false; // its reading has not ended
    std::vector<CabinetReading> readings;
    std::vector<CabinetComparison> comparison;
    QObject guard; // ends the connections to the reading with the part
    ShowComparison results;
    std::vector<SendOutcome> sent; // the outcomes of the last send
    bool sending = false; // a part of the send under way
};

// The layout is built top to bottom. The progress row, the Cancel button, the group notes and the
// report stay hidden until a run or a result needs them.
ShowCompareWindow::ShowCompareWindow(Centres centres, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_centres(std::move(centres))
{
    setObjectName("showCompare");
    setWindowTitle("Compare with a show");
    resize(900, 600);
    auto *column = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setObjectName("showName");
    column->addWidget(m_title);

    auto *filters = new QWidget(this);
    buildFilters(filters);
    column->addWidget(filters);

    m_table = new QTableWidget(0, kColumns, this);
    m_table->setObjectName("compareTable");
    m_table->setHorizontalHeaderLabels(kHeaders);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    // The stretch is 4 against the report's 1.
    column->addWidget(m_table, 4); // the table takes the room

    m_summary = new QLabel(this);
    m_summary->setObjectName("compareSummary");
    column->addWidget(m_summary);
    // The groups whose cabinets hold different settings, one line each.
    m_groupNotes = new QLabel(this);
    m_groupNotes->setObjectName("groupNotes");
    m_groupNotes->setWordWrap(true);
    m_groupNotes->hide();
    column->addWidget(m_groupNotes);

    auto *progressRow = new QHBoxLayout;
    m_progress = new QProgressBar(this);
    m_progress->setObjectName("compareProgress");
    m_progressText = new QLabel(this);
    m_progressText->setObjectName("compareProgressText");
    m_cancel = new QPushButton("Cancel", this);
    m_cancel->setObjectName("btnCancelCompare");
    connect(m_cancel, &QPushButton::clicked, this, &ShowCompareWindow::cancelClicked);
    progressRow->addWidget(m_progressText, 1);
    progressRow->addWidget(m_progress, 1);
    progressRow->addWidget(m_cancel);
    column->addLayout(progressRow);

    auto *buttons = new QWidget(this);
    buildButtons(buttons);
    column->addWidget(buttons);

    m_report = new QPlainTextEdit(this);
    m_report->setObjectName("sendReport");
    m_report->setReadOnly(true);
    column->addWidget(m_report, 1);
    m_report->hide(); // until there is a report

    m_progress->hide();
    m_cancel->hide();
    // refreshCentres must come after buildFilters, because it uses m_centre and m_centreLabel.
    refreshCentres();
    updateButtons();
    platform::applyToolTips(this, showCompareToolTips());
}

ShowCompareWindow::~ShowCompareWindow() = default;

void ShowCompareWindow::buildFilters(QWidget *bar)
{
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    m_centre = new QComboBox(bar);
    m_centre->setObjectName("filterCentre");
    m_line = new QComboBox(bar);
    m_line->setObjectName("filterLine");
    // The item data is what filter() passes on: 0 keeps every line, and for groups -1 keeps all, 0
    // means no group and 1..15 name a group.
    m_line->addItem("All lines", 0);
    for (int n = 1; n <= kLines; ++n)
        m_line->addItem(QStringLiteral("Line %1").arg(n), n);
    m_group = new QComboBox(bar);
    m_group->setObjectName("filterGroup");
    m_group->addItem("All groups", -1);
    for (int g = 0; g <= 15; ++g)
        m_group->addItem(g == 0 ? QStringLiteral("No group") : "Group " + groupText(g), g);
    m_centreLabel = new QLabel("Centre:", bar);
    row->addWidget(m_centreLabel);
    row->addWidget(m_centre);
    row->addWidget(new QLabel("Line:", bar));
    row->addWidget(m_line);
    row->addWidget(new QLabel("Group:", bar));
    row->addWidget(m_group);
    m_differencesOnly = new QCheckBox("Differences only", bar);
    m_differencesOnly->setObjectName("differencesOnly");
    m_differencesOnly->setChecked(true);
    row->addWidget(m_differencesOnly);
    row->addStretch(1);
    // Any filter change rebuilds the table and the buttons, because Send is enabled only when the
    // rows the filters keep have something flagged.
    const auto refilter = [this] {
        fillTable();
        updateButtons();
    };
    for (QComboBox *box : {m_centre, m_line, m_group})
        connect(box, &QComboBox::currentIndexChanged, this, refilter);
    connect(m_differencesOnly, &QCheckBox::toggled, this, refilter);
}

void ShowCompareWindow::buildButtons(QWidget *bar)
{
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    m_compare = new QPushButton("Compare", bar);
    m_compare->setObjectName("btnCompare");
    m_compareOther = new QPushButton("Other show...", bar);
    m_compareOther->setObjectName("btnCompareOther");
    m_send = new QPushButton("Send", bar);
    m_send->setObjectName("btnSend");
    m_sendAgain = new QPushButton("Send again to the failed ones", bar);
    m_sendAgain->setObjectName("btnSendAgain");
    row->addWidget(m_compare);
    row->addWidget(m_compareOther);
    row->addWidget(m_send);
    row->addWidget(m_sendAgain);
    row->addStretch(1);
    connect(m_compare, &QPushButton::clicked, this, &ShowCompareWindow::compareClicked);
    connect(m_compareOther, &QPushButton::clicked, this, &ShowCompareWindow::compareOtherClicked);
    connect(m_send, &QPushButton::clicked, this, &ShowCompareWindow::sendClicked);
    connect(m_sendAgain, &QPushButton::clicked, this, &ShowCompareWindow::sendAgainClicked);
}

void ShowCompareWindow::refreshCentres()
{
    const std::vector<Centre> centres = m_centres();
    QString chosen = m_centre->currentData().toString();
    // The current choice is kept when that centre still exists, or when "All centres" was chosen.
    // On the first fill the combo is empty, so the choice falls to the last centre in view. If no
    // centre is in view, findData gives -1 and std::max picks "All centres".
    bool kept = m_centre->count() > 0 && chosen.isEmpty(); // "All centres" stays
    for (const Centre &c : centres)
        kept = kept || c.name == chosen;
    if (!kept)
        for (const Centre &c : centres)
            if (c.inView)
                chosen = c.name;
    // Blocking signals keeps clear() and the refill from triggering refilter on every index
    // change.
    const QSignalBlocker quiet(m_centre);
    m_centre->clear();
    m_centre->addItem("All centres", QString());
    for (const Centre &c : centres)
        m_centre->addItem(c.name, c.name);
    m_centre->setCurrentIndex(std::max(0, m_centre->findData(chosen)));
    // The centre combo and its label show only when the site has more than one centre.
    m_centre->setVisible(centres.size() > 1);
    m_centreLabel->setVisible(centres.size() > 1);
}

void ShowCompareWindow::chooseCentre(const QString &name)
{
    if (m_work != Work::None)
        return;
    refreshCentres();
    // Index 0 is "All centres". An unknown name gives -1, which leaves the choice as
    // refreshCentres set it.
    const int index = name.isEmpty() ? 0 : m_centre->findData(name);
    if (index >= 0)
        m_centre->setCurrentIndex(index);
}

std::vector<ShowCompareWindow::Centre> ShowCompareWindow::chosenCentres() const
{
    const QString chosen = m_centre->currentData().toString();
    std::vector<Centre> out;
    for (const Centre &c : m_centres())
        if (chosen.isEmpty() || c.name == chosen)
            out.push_back(c);
    return out;
}

ShowCompareWindow::Part &ShowCompareWindow::partOf(const Centre &centre)
{
    // Parts are matched by link pointer, not by name, so a renamed centre keeps its part and its
    // results.
    auto it = std::find_if(m_parts.begin(), m_parts.end(),
        [&](const auto &p) { return p->link && p->link.data() == centre.link; });
    if (it == m_parts.end()) {
        m_parts.push_back(std::make_unique<Part>(*centre.link));
        Part *part = m_parts.back().get();
        // The raw part pointer is used in these lambdas. A part is erased only after its link has
        // been destroyed, and that destruction also drops these connections.
        connect(centre.link, &ControlCentreLink::linkDown, this, [this, part] { linkLost(*part); });
        // A centre removed while its send runs never reports it: its part ends without outcomes.
        connect(centre.link, &QObject::destroyed, this, [this, part] {
            // std::exchange lets only a part that is still sending count down, and only once. Its
            // outcomes are cleared so that nothing from this send is taken.
            if (std::exchange(part->sending, false)) {
                part->sent.clear();
                partDone();
            }
        });
        it = m_parts.end() - 1;
    }
    Part &part = **it;
    part.name = centre.name;
    part.send = centre.send;
    part.read = centre.read;
    part.compared = centre.compared;
    return part;
}

const ShowComparison *ShowCompareWindow::results(const QString &centre) const
{
    // Only parts of the last comparison are searched, by their current name.
    for (const Part *p : m_compared)
        if (p->name == centre)
            return &p->results;
    return nullptr;
}

std::vector<ShowCompareWindow::Part *> ShowCompareWindow::shownParts() const
{
    const QString chosen = m_centre->currentData().toString();
    std::vector<Part *> out;
    // If the chosen centre was not part of the last comparison, nothing is shown.
    for (Part *p : m_compared)
        if (chosen.isEmpty() || p->name == chosen)
            out.push_back(p);
    return out;
}

bool ShowCompareWindow::several() const
{
    // This decides the Centre column and the "name: " prefixes on summaries, notes and reports.
    return shownParts().size() > 1;
}

void ShowCompareWindow::compareWith(const SiteShow &site, const QString &name)
{
    if (m_work != Work::None) {
        platform::showMessage(this,
            "A comparison or a send is still running; the other show "
            "can be compared once it has ended.");
        return;
    }
    m_showName = name;
    m_title->setText(name.isEmpty() ? QStringLiteral("The open show") : "Show: " + name);
    m_show = site;
    // Every known part is emptied, not only the compared ones, before the new show is read.
    for (const auto &p : m_parts) {
        p->results.takeComparison({});
        p->results.takeGroups({});
        p->results.takeOutcomes({});
    }
    m_compared.clear();
    m_skipped.clear();
    m_report->clear();
    m_report->hide();
    // With m_compared cleared, this empties the table and the summary before the reading starts.
    fillTable();
    compareClicked();
}

std::vector<CabinetRow> ShowCompareWindow::shownRows() const
{
    const RowFilter keep = filter();
    const bool named = several();
    std::vector<CabinetRow> out;
    for (const Part *p : shownParts())
        for (CabinetRow r : p->results.rows())
            if (keep(r)) {
                // Rows are copied so that the centre name can be set on each one.
                r.centre = named ? p->name : QString();
                out.push_back(std::move(r));
            }
    return out;
}

RowFilter ShowCompareWindow::filter() const
{
    return {m_line->currentData().toInt(), m_group->currentData().toInt(),
        m_differencesOnly->isChecked()};
}

void ShowCompareWindow::compareClicked()
{
    if (m_work != Work::None)
        return;
    refreshCentres();
    // Centres that left the site leave their parts, and the last comparison's list of them.
    std::erase_if(m_compared, [](const Part *p) { return !p->link; });
    std::erase_if(m_parts, [](const auto &p) { return !p->link; });
    std::vector<Part *> parts;
    QStringList skipped;
    for (const Centre &c : chosenCentres()) {
        const SiteCentre *part = m_show.find(c.name);
        // A show with one centre is matched by position to the one centre chosen when the names
        // differ.
        if (!part && m_show.centres.size() == 1 && chosenCentres().size() == 1)
            part = &m_show.centres.front(); // a show of one centre, compared with the one chosen
        if (!part)
            skipped << QStringLiteral("%1: the show has no part for it").arg(c.name);
        else if (!c.link->isConnected())
            skipped << QStringLiteral("%1: not connected").arg(c.name);
        else {
            Part &p = partOf(c);
            p.results.setShow(part->show);
            p.results.setPresent(c.present());
            parts.push_back(&p);
        }
    }
    if (parts.empty()) {
        // With one centre, or nothing skipped, the only cause shown is the connection; otherwise
        // each skipped centre's reason is listed.
        platform::showMessage(this,
            skipped.isEmpty() || m_centres().size() == 1
                ? QStringLiteral("Connect to the installation first: a show is compared "
                                 "with the cabinets that answer.")
                : QStringLiteral("Nothing was compared:\n") + skipped.join('\n'));
        return;
    }
    // The previous comparison is replaced only once something can be compared, so a refused
    // attempt leaves the old results on screen.
    m_compared = parts;
    m_skipped = skipped;
    // Each centre's reader reads the cabinets the show names.
    std::vector<std::vector<CabinetRef>> toRead;
    int steps = 0;
    for (const Part *p : parts) {
        toRead.emplace_back();
        // Only cabinets that are present and have an entry in the show are read. For example, 10
        // present cabinets of which the show names 8 give 8 steps.
        for (const CabinetRef &c : p->results.presentRefs())
            if (p->results.show().find(c.line, c.id))
                toRead.back().push_back(c);
        steps += int(toRead.back().size());
    }
    // start sets m_pending to 1, and each readFor adds one. With two parts the count goes 1→2→3. A
    // reader that answers at once only brings it down to 2, and the final partDone ends the run
    // only after everything else has.
    start(Work::Comparing, steps);
    for (std::size_t i = 0; i < parts.size(); ++i)
        readFor(*parts[i], toRead[i]);
    partDone(); // the start's own count: a reading that ended at once is not the last
}

void ShowCompareWindow::compareOtherClicked()
{
    if (m_work != Work::None)
        return;
    // The dialog opens in the folder last used for show files, and the chosen file is recorded for
    // next time.
    platform::Remembered remembered;
    const QString file = QFileDialog::getOpenFileName(this, "Compare with a show",
        remembered.folderFor(platform::Remembered::FileKind::Show),
        QStringLiteral("Show files (*%1)").arg(kShowExtension));
    if (file.isEmpty())
        return;
    remembered.fileUsed(platform::Remembered::FileKind::Show, file);
    SiteShow site;
    QString error;
    if (!readSiteFile(file, site, &error)) {
        platform::showMessageWithDetail(
            this, "The show file cannot be read; nothing was compared.", file + "\n" + error);
        return;
    }
    // The window is brought to the front before comparing, since this can be reached while it is
    // hidden.
    show();
    raise();
    activateWindow();
    compareWith(site, QFileInfo(file).fileName());
}

void ShowCompareWindow::sendClicked()
{
    send(false);
}

void ShowCompareWindow::sendAgainClicked()
{
    send(true);
}

void ShowCompareWindow::send(bool failedOnly)
{
    if (m_work != Work::None)
        return;
    struct Target
    {
        Part *part;
        std::vector<CabinetRef> cabinets;
        int covered;
    };
    std::vector<Target> targets;
    int covered = 0;
    QStringList perCentre, conflicts;
    const bool named = several();
    for (Part *p : shownParts()) {
        // "Send again" takes the flagged rows of the last report with an empty filter, so every
        // failed cabinet is included regardless of the filters. "Send" takes the flagged rows the
        // current filters keep.
        std::vector<CabinetRef> cabinets = failedOnly
            ? p->results.flagged(p->results.report(), {})
            : p->results.flagged(p->results.rows(), filter());
        if (cabinets.empty())
            continue;
        // One disconnected centre with targets stops the whole send before the question, so no
        // centre is sent to.
        if (!p->link || !p->link->isConnected()) {
            platform::showMessage(this,
                named ? QStringLiteral("Connect %1 first: nothing was sent.").arg(p->name)
                      : QStringLiteral("Connect to the installation first: nothing was sent."));
            return;
        }
        // A cabinet of a group stands for its whole group: the question counts and warns for it.
        const int n = int(ShowEngine::sendCovers(p->results.show(), cabinets).size());
        covered += n;
        perCentre << QStringLiteral("%1: %2").arg(p->name, cabinetsText(n));
        conflicts << namedLines(
            p->name, named, conflictTexts(showGroupConflicts(p->results.show(), cabinets)));
        targets.push_back({p, std::move(cabinets), n});
    }
    if (targets.empty())
        return;
    QStringList question {
        QStringLiteral("Send the show's settings to %1? A group's settings go once, in one "
                       "snapshot to its highest cabinet, which reaches every cabinet of the "
                       "group on its line; a cabinet without a group receives a snapshot of its "
                       "own. Each cabinet is read back to verify it.")
            .arg(cabinetsText(covered))};
    if (named)
        question << perCentre;
    if (!conflicts.isEmpty())
        question << QString() << conflicts;
    // Answering No returns before start, so nothing changes.
    if (!platform::askYesNo(this, question.join('\n'), "Send"))
        return;
    start(Work::Sending, covered);
    // The callbacks check this pointer before touching the window, because a send can outlive it.
    const QPointer<ShowCompareWindow> self(this);
    const QString name = m_showName.isEmpty() ? QStringLiteral("the open show") : m_showName;
    QStringList refused;
    // Clearing every compared part's flag makes finished take outcomes only from the parts of this
    // send.
    for (Part *p : m_compared)
        p->sending = false;
    for (Target &t : targets) {
        Part *p = t.part;
        QString why;
        // The count is raised before calling send, so a done that runs inside p->send is matched
        // by its own count.
        ++m_pending;
        p->sending = true;
        const bool started = p->send({p->results.show(), name, t.cabinets,
                                         [self] {
                                             if (self)
                                                 self->stepDone();
                                         },
                                         [self, p](const std::vector<SendOutcome> &outcomes) {
                                             if (!self)
                                                 return;
                                             p->sent = outcomes;
                                             self->partDone();
                                         }},
            &why);
        // A refused centre gives back its count and flag. The other centres' sends still go, and
        // the reasons are shown together afterwards.
        if (!started) {
            --m_pending;
            p->sending = false;
            refused << (named ? p->name + ": " + why : why);
        }
    }
    if (!refused.isEmpty())
        platform::showMessage(this, "Nothing was sent: " + refused.join("; ") + '.');
    // If every centre refused, this brings m_pending from 1 to 0, and finished reports "Nothing
    // was sent."
    partDone(); // the start's own count
}

void ShowCompareWindow::start(Work work, int steps)
{
    m_work = work;
    m_steps = steps;
    m_stepsDone = 0;
    m_pending = 1; // the start itself, until every part has begun
    // With zero steps the range becomes 0..1 instead of 0..0, which QProgressBar would show as a
    // busy indicator.
    m_progress->setRange(0, std::max(1, steps));
    m_progress->show();
    m_cancel->setVisible(work == Work::Comparing); // a send runs to its end
    showProgress();
    updateButtons();
}

void ShowCompareWindow::readFor(Part &part, const std::vector<CabinetRef> &cabinets)
{
    // The part counts itself before reading. Its Done callback stores the readings and builds the
    // comparison at once; finished takes both into the results.
    ++m_pending;
    part.comparing = true;
    part.readings.clear();
    part.comparison.clear();
    Part *p = &part;
    p->reading = p->read(cabinets, [this, p](const std::vector<CabinetReading> &readings) {
        p->comparing = false;
        p->readings = readings;
        p->comparison = ShowEngine::comparisonOf(
            p->results.show(), p->results.presentRefs(), readings, false);
        partDone();
    });
    // A null reading means the reader did not start. The part ends at once with empty readings.
    if (!p->reading) {
        p->comparing = false;
        partDone();
        return;
    }
    // Each cabinet read moves the bar. The guard context drops this connection when the part is
    // destroyed.
    connect(p->reading, &ReadProgress::progressed, &p->guard, [this] { stepDone(); });
    // A reading that ends without its answers (its centre removed) ends the part; an earlier
    // reading, deleted while this one runs, does not.
    const ReadProgress *mine = p->reading.data();
    // A null pointer or one equal to mine means the reading that ended was this one. If Done
    // already ran, comparing is false and nothing is counted twice.
    connect(p->reading, &QObject::destroyed, &p->guard, [this, p, mine] {
        if (p->reading && p->reading.data() != mine)
            return;
        if (std::exchange(p->comparing, false))
            partDone();
    });
}

void ShowCompareWindow::stepDone()
{
    // m_stepsDone can pass m_steps; showProgress clamps the bar to its maximum.
    ++m_stepsDone;
    showProgress();
}

void ShowCompareWindow::partDone()
{
    // While idle, late calls (from a cancelled comparison or a removed centre) do nothing, so
    // m_pending never goes below zero.
    if (m_work != Work::None && --m_pending == 0)
        finished();
}

void ShowCompareWindow::showProgress()
{
    m_progress->setValue(std::min(m_stepsDone, m_progress->maximum()));
    m_progressText->setText(m_work == Work::Comparing
            ? QStringLiteral("Comparing: ") + readingText(m_stepsDone, m_steps)
            : QStringLiteral("Sending: %1 of %2 done").arg(m_stepsDone).arg(cabinetsText(m_steps)));
}

void ShowCompareWindow::cancelClicked()
{
    // Only a comparison can be cancelled; a send runs to its end.
    if (m_work != Work::Comparing)
        return;
    // The parts took the new show before reading: what they held no longer matches it, so
    // nothing stays to be sent until a comparison runs to its end.
    for (Part *p : m_compared) {
        p->comparing = false;
        if (p->reading)
            p->reading->cancel();
        // With empty results, updateButtons finds nothing flagged, so Send and Send again are
        // disabled.
        p->results = ShowComparison {};
    }
    m_work = Work::None;
    // With idle work and a zero count, later partDone calls from the cancelled readers are
    // ignored.
    m_pending = 0;
    m_progressText->setText(QStringLiteral("Comparison cancelled: nothing was compared or sent."));
    m_progress->hide();
    m_cancel->hide();
    fillTable();
    updateButtons();
}

void ShowCompareWindow::finished()
{
    // m_work is set to None before the callbacks and redraw, so updateButtons sees the window idle
    // and any partDone arriving now is ignored.
    const Work work = std::exchange(m_work, Work::None);
    bool lost = false;
    bool sent = false;
    for (Part *p : m_compared) {
        // Only the parts compared, or the parts taking part in this send, get the new time.
        if (work == Work::Comparing || p->sending)
            p->results.setTime(QDateTime::currentDateTime());
        if (work == Work::Comparing) {
            p->results.takeComparison(p->comparison);
            p->results.takeGroups(p->readings);
            if (p->compared && p->link) // its centre is still there
                p->compared(p->readings);
        } else if (std::exchange(p->sending, false)) {
            p->results.takeOutcomes(p->sent);
            sent = true;
        }
        // A centre that is gone or disconnected at the end has its results marked stale, whichever
        // work ran.
        if (!p->link || !p->link->isConnected()) {
            p->results.markStale();
            lost = true;
        }
    }
    if (work == Work::Comparing)
        m_progressText->setText(lost ? QStringLiteral("The link was lost while comparing.")
                                     : QStringLiteral("Compared with the cabinets that answer."));
    else
        m_progressText->setText(lost ? QStringLiteral("The link was lost while sending.")
                : sent               ? QStringLiteral("Sent.")
                                     : QStringLiteral("Nothing was sent."));
    // The report is rebuilt after a send, or when one is already shown, so that stale marks and
    // new results reach it.
    if (sent || !m_report->toPlainText().isEmpty())
        fillReport();
    m_progress->hide();
    m_cancel->hide();
    fillTable();
    updateButtons();
    emit done();
}

void ShowCompareWindow::linkLost(Part &part)
{
    if (m_work != Work::None)
        return; // the results, once in, are marked then
    // While idle there is no finished to mark the part, so it is marked stale and redrawn here.
    part.results.markStale();
    fillTable();
    if (!m_report->toPlainText().isEmpty())
        fillReport();
}

void ShowCompareWindow::fillTable()
{
    const std::vector<CabinetRow> rows = shownRows();
    const bool named = several();
    const int columns = kColumns + (named ? 1 : 0);
    // Clearing the rows deletes the previous items; the column count and headers are set again
    // because the Centre column comes and goes.
    m_table->setRowCount(0);
    m_table->setColumnCount(columns);
    m_table->setHorizontalHeaderLabels(named ? QStringList {"Centre"} + kHeaders : kHeaders);
    auto add = [this, named](const CabinetRow &r, const Difference *d) {
        const int at = m_table->rowCount();
        m_table->insertRow(at);
        // A reason, when there is one, follows the state in parentheses.
        const QString state = r.reason.isEmpty() ? r.state : r.state + " (" + r.reason + ")";
        QStringList cells = {addressOf(r.line, r.id), r.name, groupText(r.group), state,
            d ? d->label : QString(), d ? d->showText : QString(), d ? d->cabinetText : QString()};
        if (named)
            cells.prepend(r.centre);
        for (int c = 0; c < cells.size(); ++c)
            m_table->setItem(at, c, new QTableWidgetItem(cells[c]));
    };
    for (const CabinetRow &r : rows) {
        // A row without differences takes one table line with empty setting cells. Each difference
        // takes one line of its own, so a cabinet with 3 differences fills 3 lines that repeat its
        // cabinet cells.
        if (r.differences.empty())
            add(r, nullptr);
        for (const Difference &d : r.differences)
            add(r, &d);
    }
    m_table->resizeColumnsToContents();
    // The summary counts every row the line and group keep, listed or not.
    RowFilter all = filter();
    all.differencesOnly = false;
    QStringList summary, groups;
    for (const Part *p : shownParts()) {
        std::vector<CabinetRow> counted;
        std::copy_if(p->results.rows().begin(), p->results.rows().end(),
            std::back_inserter(counted), [&](const CabinetRow &r) { return all(r); });
        summary << namedLines(p->name, named, {summaryOf(counted)});
        groups << namedLines(p->name, named, disagreementTexts(p->results.groups()));
    }
    // Centres that were skipped, with their reasons, follow the summaries.
    summary << m_skipped;
    m_summary->setText(summary.join('\n'));
    m_groupNotes->setText(groups.join('\n'));
    m_groupNotes->setVisible(!groups.isEmpty());
}

void ShowCompareWindow::fillReport()
{
    const bool named = several();
    QStringList lines;
    for (const Part *p : shownParts()) {
        // With a single centre its report is shown even when it is empty, because reportOf still
        // gives head lines.
        if (p->results.report().empty() && named)
            continue; // nothing was sent there
        const QStringList report = reportOf(p->results);
        // Each centre's first line names it; its cabinets follow.
        lines << (named ? p->name + ": " + report.front() : report.front()) << report.mid(1);
    }
    m_report->setPlainText(lines.join('\n'));
    m_report->show();
}

void ShowCompareWindow::updateButtons()
{
    const bool idle = m_work == Work::None;
    bool toSend = false, failed = false;
    for (const Part *p : shownParts()) {
        // These are the same lists send() uses: the flagged rows under the current filter for
        // Send, and every flagged report row for Send again.
        toSend = toSend || !p->results.flagged(p->results.rows(), filter()).empty();
        failed = failed || !p->results.flagged(p->results.report(), {}).empty();
    }
    m_compare->setEnabled(idle);
    m_compareOther->setEnabled(idle);
    m_send->setEnabled(idle && toSend);
    m_sendAgain->setEnabled(idle && failed);
}
