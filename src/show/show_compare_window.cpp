#include "show_compare_window.h"

#include "show_tips.h"

#include "link/link.h"
#include "platform/platform.h"

#include <QComboBox>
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
    column->addWidget(m_table, 3);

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
    m_report->setPlaceholderText("The report of a send shows here.");
    column->addWidget(m_report, 2);

    connect(m_engine.get(), &ShowEngine::cabinetDone, this, &ShowCompareWindow::stepDone);
    connect(m_engine.get(), &ShowEngine::finished, this, &ShowCompareWindow::finished);
    // A lost link ends every request still waiting; polling need not wait for that.
    connect(&m_link, &ControlCentreLink::linkDown, this, &ShowCompareWindow::releasePolling);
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
    row->addStretch(1);
    for (QComboBox *box : {m_line, m_group})
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            fillTable();
            updateButtons();
        });
}

void ShowCompareWindow::buildButtons(QWidget *bar)
{
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    m_compare = new QPushButton("Compare", bar);
    m_compare->setObjectName("btnCompare");
    m_send = new QPushButton("Send", bar);
    m_send->setObjectName("btnSend");
    m_sendAgain = new QPushButton("Send again to the failed ones", bar);
    m_sendAgain->setObjectName("btnSendAgain");
    row->addWidget(m_compare);
    row->addWidget(m_send);
    row->addWidget(m_sendAgain);
    row->addStretch(1);
    connect(m_compare, &QPushButton::clicked, this, &ShowCompareWindow::compareClicked);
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
    return {m_line->currentData().toInt(), m_group->currentData().toInt()};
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
    const QString question
        = QStringLiteral("Send the show's settings to %1? Each receives one snapshot and is "
                         "read back to verify it; no other cabinet receives anything.")
              .arg(cabinetsText(int(targets.size())));
    if (!platform::askYesNo(this, question, "Send"))
        return;
    m_hold(true);
    m_holding = true;
    start(Work::Sending, int(targets.size()));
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
        fillReport();
        m_progressText->setText(m_link.isConnected()
                ? QStringLiteral("Sent.")
                : QStringLiteral("The link was lost while sending."));
    }
    m_progress->hide();
    fillTable();
    updateButtons();
    if (work == Work::Comparing)
        emit compared();
    emit done();
}

void ShowCompareWindow::releasePolling()
{
    if (std::exchange(m_holding, false))
        m_hold(false);
}

void ShowCompareWindow::fillTable()
{
    const std::vector<CabinetRow> rows = shownRows();
    m_table->setRowCount(0);
    auto add = [this](const CabinetRow &r, const Difference *d) {
        const int at = m_table->rowCount();
        m_table->insertRow(at);
        const QString cells[kColumns] = {addressOf(r.line, r.id), r.name, groupText(r.group),
            r.state, d ? d->field : QString(), d ? d->show : QString(), d ? d->cabinet : QString()};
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
    m_summary->setText(summaryOf(rows));
    const QStringList groups = disagreementTexts(m_results.groups());
    m_groupNotes->setText(groups.join('\n'));
    m_groupNotes->setVisible(!groups.isEmpty());
}

void ShowCompareWindow::fillReport()
{
    QStringList lines;
    std::vector<QString> failed;
    for (const CabinetRow &r : m_results.report()) {
        lines << rowText(r);
        if (r.flagged)
            failed.push_back(addressOf(r.line, r.id));
    }
    lines.prepend(failed.empty()
            ? QStringLiteral("Every cabinet sent to holds the show's settings.")
            : QStringLiteral("Failed: %1")
                  .arg(QStringList(failed.begin(), failed.end()).join(", ")));
    m_report->setPlainText(lines.join('\n'));
}

void ShowCompareWindow::updateButtons()
{
    const bool idle = m_work == Work::None;
    m_compare->setEnabled(idle);
    m_send->setEnabled(idle && !m_results.flagged(m_results.rows(), filter()).empty());
    m_sendAgain->setEnabled(idle && !m_results.flagged(m_results.report(), {}).empty());
}
