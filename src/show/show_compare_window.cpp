#include "show_compare_window.h"

#include "show_tips.h"

#include "link/link.h"
#include "platform/platform.h"
#include "platform/remembered.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <map>

using namespace show;

namespace {

enum Column { ColCabinet, ColName, ColGroup, ColState, ColField, ColShow, ColValue, kColumns };

// "15 cabinets: 13 same, 1 differs, 1 no answer", the states in the order they first appear.
QString summaryOf(const std::vector<CabinetRow> &rows)
{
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
    return QStringLiteral("%1 cabinets%2")
        .arg(rows.size())
        .arg(parts.isEmpty() ? QString() : ": " + parts.join(", "));
}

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

} // namespace

ShowCompareWindow::ShowCompareWindow(
    ControlCentreLink &link, Present present, HoldPolling hold, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_link(link)
    , m_present(std::move(present))
    , m_hold(std::move(hold))
    , m_port(std::make_unique<LinkPort>(link))
    , m_engine(std::make_unique<ShowEngine>(*m_port))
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
    m_table->setHorizontalHeaderLabels(
        {"Cabinet", "Name", "Group", "State", "Setting", "Show", "Cabinet value"});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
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
    progressRow->addWidget(m_progressText, 1);
    progressRow->addWidget(m_progress, 1);
    column->addLayout(progressRow);

    auto *buttons = new QWidget(this);
    buildButtons(buttons);
    column->addWidget(buttons);

    m_report = new QPlainTextEdit(this);
    m_report->setObjectName("sendReport");
    m_report->setReadOnly(true);
    column->addWidget(m_report, 1);
    m_report->hide(); // until there is a report

    connect(m_engine.get(), &ShowEngine::cabinetDone, this, &ShowCompareWindow::stepDone);
    connect(m_engine.get(), &ShowEngine::finished, this, &ShowCompareWindow::finished);
    connect(&m_link, &ControlCentreLink::linkDown, m_engine.get(), &ShowEngine::linkDown);
    connect(&m_link, &ControlCentreLink::linkDown, this, &ShowCompareWindow::linkLost);
    m_progress->hide();
    updateButtons();
    platform::applyToolTips(this, showCompareToolTips());
}

ShowCompareWindow::~ShowCompareWindow()
{
    releasePolling();
}

void ShowCompareWindow::buildFilters(QWidget *bar)
{
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    m_line = new QComboBox(bar);
    m_line->setObjectName("filterLine");
    m_line->addItem("All lines", 0);
    for (int n = 1; n <= kLines; ++n)
        m_line->addItem(QStringLiteral("Line %1").arg(n), n);
    m_group = new QComboBox(bar);
    m_group->setObjectName("filterGroup");
    m_group->addItem("All groups", -1);
    for (int g = 0; g <= 15; ++g)
        m_group->addItem(g == 0 ? QStringLiteral("No group") : "Group " + groupText(g), g);
    row->addWidget(new QLabel("Line:", bar));
    row->addWidget(m_line);
    row->addWidget(new QLabel("Group:", bar));
    row->addWidget(m_group);
    m_differencesOnly = new QCheckBox("Differences only", bar);
    m_differencesOnly->setObjectName("differencesOnly");
    m_differencesOnly->setChecked(true);
    row->addWidget(m_differencesOnly);
    row->addStretch(1);
    const auto refilter = [this] {
        fillTable();
        updateButtons();
    };
    for (QComboBox *box : {m_line, m_group})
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

void ShowCompareWindow::compareWith(const ShowDocument &doc, const QString &name)
{
    if (m_work != Work::None) {
        platform::showMessage(this,
            "A comparison or a send is still running; the other show "
            "can be compared once it has ended.");
        return;
    }
    m_title->setText(name.isEmpty() ? QStringLiteral("The open show") : "Show: " + name);
    m_results.setShow(doc);
    m_results.takeComparison({});
    m_results.takeGroups({});
    m_results.takeOutcomes({});
    m_report->clear();
    m_report->hide();
    fillTable();
    compareClicked();
}

std::vector<CabinetRow> ShowCompareWindow::shownRows() const
{
    const RowFilter keep = filter();
    std::vector<CabinetRow> out;
    std::copy_if(m_results.rows().begin(), m_results.rows().end(), std::back_inserter(out),
        [&](const CabinetRow &r) { return keep(r); });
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
    if (!m_link.isConnected()) {
        platform::showMessage(this,
            "Connect to the installation first: a show is compared "
            "with the cabinets that answer.");
        return;
    }
    m_results.setPresent(m_present());
    int toRead = 0; // the engine reads the cabinets the show names
    for (const CabinetRef &c : m_results.presentRefs())
        toRead += m_results.show().find(c.line, c.id) != nullptr;
    start(Work::Comparing, toRead);
    m_engine->compare(m_results.show(), m_results.presentRefs());
}

void ShowCompareWindow::compareOtherClicked()
{
    if (m_work != Work::None)
        return;
    platform::Remembered remembered;
    const QString file = QFileDialog::getOpenFileName(this, "Compare with a show",
        remembered.folderFor(platform::Remembered::FileKind::Show),
        QStringLiteral("Show files (*%1)").arg(kShowExtension));
    if (file.isEmpty())
        return;
    remembered.fileUsed(platform::Remembered::FileKind::Show, file);
    ShowDocument doc;
    QString error;
    if (!readShowFile(file, doc, &error)) {
        platform::showMessageWithDetail(
            this, "The show file cannot be read; nothing was compared.", file + "\n" + error);
        return;
    }
    show();
    raise();
    activateWindow();
    compareWith(doc, QFileInfo(file).fileName());
}

void ShowCompareWindow::sendClicked()
{
    send(m_results.flagged(m_results.rows(), filter()));
}

void ShowCompareWindow::sendAgainClicked()
{
    send(m_results.flagged(m_results.report(), {}));
}

void ShowCompareWindow::send(const std::vector<CabinetRef> &targets)
{
    if (m_work != Work::None || targets.empty())
        return;
    if (!m_link.isConnected()) {
        platform::showMessage(this, "Connect to the installation first: nothing was sent.");
        return;
    }
    // A cabinet of a group stands for its whole group: the question counts and warns for it.
    const int covered = int(ShowEngine::sendCovers(m_results.show(), targets).size());
    QStringList question {
        QStringLiteral("Send the show's settings to %1? A group's settings go once, in one "
                       "snapshot to its highest cabinet, which reaches every cabinet of the "
                       "group on its line; a cabinet without a group receives a snapshot of its "
                       "own. Each cabinet is read back to verify it.")
            .arg(cabinetsText(covered))};
    const QStringList conflicts = conflictTexts(showGroupConflicts(m_results.show(), targets));
    if (!conflicts.isEmpty())
        question << QString() << conflicts;
    if (!platform::askYesNo(this, question.join('\n'), "Send"))
        return;
    m_hold(true);
    m_holding = true;
    start(Work::Sending, covered);
    m_engine->send(m_results.show(), m_results.presentRefs(), targets);
}

void ShowCompareWindow::start(Work work, int steps)
{
    m_work = work;
    m_steps = steps;
    m_stepsDone = 0;
    m_progress->setRange(0, std::max(1, steps));
    m_progress->show();
    showProgress();
    updateButtons();
}

void ShowCompareWindow::stepDone()
{
    ++m_stepsDone;
    showProgress();
}

void ShowCompareWindow::showProgress()
{
    m_progress->setValue(std::min(m_stepsDone, m_progress->maximum()));
    const QString what = m_work == Work::Comparing ? QStringLiteral("Comparing: %1 of %2 read")
                                                   : QStringLiteral("Sending: %1 of %2 done");
    m_progressText->setText(what.arg(m_stepsDone).arg(cabinetsText(m_steps)));
}

void ShowCompareWindow::finished()
{
    const Work work = std::exchange(m_work, Work::None);
    if (work == Work::Comparing) {
        m_results.takeComparison(m_engine->comparison());
        m_results.takeGroups(m_engine->readings());
        m_progressText->setText(m_link.isConnected()
                ? QStringLiteral("Compared with the cabinets that answer.")
                : QStringLiteral("The link was lost while comparing."));
    } else {
        releasePolling();
        m_results.takeOutcomes(m_engine->outcomes());
        m_progressText->setText(m_link.isConnected()
                ? QStringLiteral("Sent.")
                : QStringLiteral("The link was lost while sending."));
    }
    if (!m_link.isConnected())
        m_results.markStale();
    if (work == Work::Sending || !m_report->toPlainText().isEmpty())
        fillReport();
    m_progress->hide();
    fillTable();
    updateButtons();
    if (work == Work::Comparing)
        emit compared();
    if (work == Work::Sending)
        emit sent();
    emit done();
}

void ShowCompareWindow::releasePolling()
{
    if (std::exchange(m_holding, false))
        m_hold(false);
}

void ShowCompareWindow::linkLost()
{
    // A lost link ends every request still waiting; polling need not wait for that.
    releasePolling();
    if (m_work != Work::None)
        return; // the results, once in, are marked then
    m_results.markStale();
    fillTable();
    if (!m_report->toPlainText().isEmpty())
        fillReport();
}

void ShowCompareWindow::fillTable()
{
    const std::vector<CabinetRow> rows = shownRows();
    m_table->setRowCount(0);
    auto add = [this](const CabinetRow &r, const Difference *d) {
        const int at = m_table->rowCount();
        m_table->insertRow(at);
        const QString state = r.reason.isEmpty() ? r.state : r.state + " (" + r.reason + ")";
        const QString cells[kColumns] = {addressOf(r.line, r.id), r.name, groupText(r.group), state,
            d ? d->label : QString(), d ? d->showText : QString(), d ? d->cabinetText : QString()};
        for (int c = 0; c < kColumns; ++c)
            m_table->setItem(at, c, new QTableWidgetItem(cells[c]));
    };
    for (const CabinetRow &r : rows) {
        if (r.differences.empty())
            add(r, nullptr);
        for (const Difference &d : r.differences)
            add(r, &d);
    }
    m_table->resizeColumnsToContents();
    // The summary counts every row the line and group keep, listed or not.
    RowFilter all = filter();
    all.differencesOnly = false;
    std::vector<CabinetRow> counted;
    std::copy_if(m_results.rows().begin(), m_results.rows().end(), std::back_inserter(counted),
        [&](const CabinetRow &r) { return all(r); });
    m_summary->setText(summaryOf(counted));
    const QStringList groups = disagreementTexts(m_results.groups());
    m_groupNotes->setText(groups.join('\n'));
    m_groupNotes->setVisible(!groups.isEmpty());
}

void ShowCompareWindow::fillReport()
{
    QStringList lines;
    std::vector<CabinetRow> failed, held;
    for (const CabinetRow &r : m_results.report()) {
        lines << rowText(r);
        (r.flagged ? failed : held).push_back(r);
    }
    // The first lines speak of this run only, and of what it did not check again.
    const std::vector<CabinetRow> stale = m_results.staleRows();
    QStringList head;
    if (!failed.empty())
        head << "Failed: " + addressesOf(failed);
    else if (stale.empty())
        head << QStringLiteral("Every cabinet sent to holds the show's settings.");
    else
        head << "Verified in this run: " + addressesOf(held) + '.';
    if (!stale.empty())
        head << QStringLiteral("%1 from before the link was lost; Compare reads the cabinets "
                               "again.")
                    .arg(stale.size() == 1 ? QStringLiteral("1 result")
                                           : QStringLiteral("%1 results").arg(stale.size()));
    m_report->setPlainText((head + lines).join('\n'));
    m_report->show();
}

void ShowCompareWindow::updateButtons()
{
    const bool idle = m_work == Work::None;
    m_compare->setEnabled(idle);
    m_compareOther->setEnabled(idle);
    m_send->setEnabled(idle && !m_results.flagged(m_results.rows(), filter()).empty());
    m_sendAgain->setEnabled(idle && !m_results.flagged(m_results.report(), {}).empty());
}
