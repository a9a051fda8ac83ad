/*
 * Builds the installation log's window: kind, line, cabinet and search filters above a four-column
 * table, and the watch-every and temperature settings below it. Every filter change, and each
 * recorded or updated event of the log, calls refresh. refresh turns the widgets into an
 * EventFilter, picks the log's events through it into m_shown, and redraws the table and the count
 * from that copy. Saving writes m_shown, so the file holds the rows as filtered on screen. The
 * standing-alarms box stays hidden until setStanding gives a source list, and showing the window
 * refreshes it and emits seen.
 */
#include "event_log_window.h"

#include "events/event_log.h"
#include "main_tips.h"
#include "platform/platform.h"
#include "platform/remembered.h"
#include "platform/tool_tips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

using events::Severity;

// The save dialog's two filters. saveClicked compares the chosen one with kCsvFilter to pick a
// suffix, so these texts must be the ones handed to the dialog.
constexpr char kTextFilter[] = "Text (*.txt)";
constexpr char kCsvFilter[] = "CSV (*.csv)";
// Row backgrounds for warnings and alarms; Info rows keep the table's own.
const QColor kWarningBack(0xFF, 0xF0, 0xA0), kAlarmBack(0xFF, 0xB0, 0xB0);

// Sets the object name and hands the same widget back, so a widget can be created, named and
// stored in one expression.
template<typename W> W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

// Qt::Window makes this a top-level window even though it has a parent.
EventLogWindow::EventLogWindow(events::EventLog *log, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_log(log)
{
    setObjectName("eventLog");
    setWindowTitle("Installation log");
    resize(900, 520);
    auto *column = new QVBoxLayout(this);
    // buildFilters creates m_kind, m_line, m_cabinet, m_search and m_standingOnly, so it must run
    // before the row below adds them.
    buildFilters();
    auto *filters = new QHBoxLayout;
    filters->addWidget(m_kind);
    filters->addWidget(m_line);
    filters->addWidget(m_cabinet);
    filters->addWidget(m_search, 1);
    filters->addWidget(m_standingOnly);
    auto *save = named(new QPushButton("Save as...", this), "eventSaveAs");
    filters->addWidget(save);
    column->addLayout(filters);

    // The table starts with no rows and four columns; refresh sets the row count each time.
    m_table = named(new QTableWidget(0, 4, this), "eventTable");
    m_table->setHorizontalHeaderLabels({"Time", "Cabinet", "Kind", "What happened"});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(0, 150);
    m_table->setColumnWidth(1, 170);
    m_table->setColumnWidth(2, 90);
    column->addWidget(m_table, 1);

    auto *settings = new QHBoxLayout;
    m_watchEvery = named(new QCheckBox("Watch every cabinet", this), "watchEveryCabinet");
    m_hot = named(new QSpinBox(this), "hotThreshold");
    // QSpinBox clamps to this range, so hotThresholdChanged only ever carries 30 to 120.
    m_hot->setRange(30, 120);
    m_hot->setSuffix(" °C");
    m_count = named(new QLabel(this), "eventCount");
    settings->addWidget(m_watchEvery);
    settings->addWidget(new QLabel("Temperature alarm at", this));
    settings->addWidget(m_hot);
    settings->addStretch(1);
    settings->addWidget(m_count);
    column->addLayout(settings);

    connect(save, &QPushButton::clicked, this, &EventLogWindow::saveClicked);
    connect(m_watchEvery, &QCheckBox::toggled, this, &EventLogWindow::watchEveryChanged);
    connect(m_hot, &QSpinBox::valueChanged, this, &EventLogWindow::hotThresholdChanged);
    // The log's signals are connected after every widget exists, because refresh reads them all.
    connect(m_log, &events::EventLog::recorded, this, &EventLogWindow::refresh);
    connect(m_log, &events::EventLog::updated, this, &EventLogWindow::refresh);
    platform::applyToolTips(this, mainWindowToolTips());
    refresh();
}

void EventLogWindow::buildFilters()
{
    m_kind = named(new QComboBox(this), "eventKind");
    m_kind->addItem("All kinds");
    // Each kind entry carries its number as item data, while the "All" entry carries none;
    // currentFilter reads the missing data as no restriction.
    for (int k = 0; k < events::kKinds; ++k)
        m_kind->addItem(events::kindName(events::Kind(k)), k);
    m_line = named(new QComboBox(this), "eventLine");
    m_line->addItem("All lines");
    // "No cabinet" carries 0, and the lines carry 1 to 4, so the line field of the filter can be 0
    // to 4 or unset.
    m_line->addItem("No cabinet", 0);
    for (int n = 1; n <= 4; ++n)
        m_line->addItem(QStringLiteral("Line %1").arg(n), n);
    m_cabinet = named(new QComboBox(this), "eventCabinet");
    m_cabinet->addItem("All cabinets");
    for (int id = 0; id < 12; ++id)
        m_cabinet->addItem(QStringLiteral("Cabinet %1").arg(id), id);
    m_search = named(new QLineEdit(this), "eventSearch");
    m_search->setPlaceholderText("Search");
    m_search->setClearButtonEnabled(true);
    for (QComboBox *box : {m_kind, m_line, m_cabinet})
        connect(box, &QComboBox::currentIndexChanged, this, &EventLogWindow::refresh);
    connect(m_search, &QLineEdit::textChanged, this, &EventLogWindow::refresh);
    m_standingOnly = named(new QCheckBox("Standing alarms", this), "standingOnly");
    m_standingOnly->hide(); // until the window knows what stands
    connect(m_standingOnly, &QCheckBox::toggled, this, &EventLogWindow::refresh);
}

void EventLogWindow::setStanding(std::function<std::set<QString>()> sources)
{
    m_standing = std::move(sources);
    // An empty function hides the box, and currentFilter then never calls it.
    m_standingOnly->setVisible(bool(m_standing));
}

void EventLogWindow::standingChanged()
{
    // Only the standing view depends on the sources, so other views need no redraw.
    if (m_standingOnly->isChecked())
        refresh();
}

void EventLogWindow::showStanding()
{
    // Index 0 of each box is its "All" entry, so this lifts every other filter. The last refresh
    // covers the case where nothing changed, since no signal fires then.
    m_kind->setCurrentIndex(0);
    m_line->setCurrentIndex(0);
    m_cabinet->setCurrentIndex(0);
    m_search->clear();
    m_standingOnly->setChecked(true);
    refresh();
}

void EventLogWindow::showSettings(bool watchEvery, int hotCelsius)
{
    // Both widgets are silenced for this scope, so applying the stored settings does not emit
    // watchEveryChanged or hotThresholdChanged back.
    const QSignalBlocker a(m_watchEvery), b(m_hot);
    m_watchEvery->setChecked(watchEvery);
    m_hot->setValue(hotCelsius);
}

events::EventFilter EventLogWindow::currentFilter() const
{
    events::EventFilter f;
    // currentData is invalid on the "All" entries, which leaves that field of the filter unset.
    if (m_kind->currentData().isValid())
        f.kind = events::Kind(m_kind->currentData().toInt());
    if (m_line->currentData().isValid())
        f.line = m_line->currentData().toInt();
    if (m_cabinet->currentData().isValid())
        f.id = m_cabinet->currentData().toInt();
    f.search = m_search->text();
    // The standing sources are asked for afresh on each refresh, and only while the box is
    // checked.
    if (m_standing && m_standingOnly->isChecked())
        f.standing = m_standing();
    return f;
}

void EventLogWindow::refresh()
{
    // m_shown keeps the picked events, which the table, the count and saveTo all use.
    m_shown = currentFilter().pick(m_log->events());
    m_table->setRowCount(int(m_shown.size()));
    for (int row = 0; row < int(m_shown.size()); ++row) {
        const events::Event &e = m_shown[std::size_t(row)];
        const QStringList cells {e.time.toString("yyyy-MM-dd HH:mm:ss"), e.cabinetText(),
            events::kindName(e.kind), e.wordsText()};
        for (int c = 0; c < cells.size(); ++c) {
            // Each refresh makes new items; the table owns them and drops the old ones when they
            // are replaced.
            auto *item = new QTableWidgetItem(cells[c]);
            if (e.severity != Severity::Info)
                item->setBackground(e.severity == Severity::Alarm ? kAlarmBack : kWarningBack);
            m_table->setItem(row, c, item);
        }
    }
    // For example, "3 of 40 events" when the filter keeps 3 of the log's 40.
    m_count->setText(
        QStringLiteral("%1 of %2 events").arg(m_shown.size()).arg(m_log->events().size()));
}

// Writes m_shown, the rows as currently filtered. On failure, the reason filled in by saveEvents
// is shown as the detail.
bool EventLogWindow::saveTo(const QString &path)
{
    QString why;
    if (events::saveEvents(path, m_shown, &why))
        return true;
    platform::showMessageWithDetail(this, QStringLiteral("Could not save %1").arg(path), why);
    return false;
}

void EventLogWindow::saveClicked()
{
    using platform::Remembered;
    // Starts on the text filter; getSaveFileName writes the operator's choice back into it.
    QString filter = QString::fromLatin1(kTextFilter);
    const QString path = QFileDialog::getSaveFileName(this, "Save as...",
        Remembered().folderFor(Remembered::FileKind::Capture),
        QStringLiteral("%1;;%2").arg(kTextFilter, kCsvFilter), &filter);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    const bool csv = filter == QLatin1String(kCsvFilter);
    // A name without a suffix gets one from the filter, so "report" with CSV becomes "report.csv".
    // A name that already has a suffix is kept as typed.
    const QString withSuffix
        = QFileInfo(path).suffix().isEmpty() ? path + (csv ? ".csv" : ".txt") : path;
    // The folder is remembered only after a successful save.
    if (saveTo(withSuffix))
        Remembered().fileUsed(Remembered::FileKind::Capture, withSuffix);
}

void EventLogWindow::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // The table is brought up to date first, then seen tells listeners that this centre's alarms
    // have been looked at.
    refresh();
    emit seen();
}
