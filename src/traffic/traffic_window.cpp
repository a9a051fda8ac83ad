/*
 * Shows the traffic log in a table through a filter model, with controls that set the filter,
 * pause or clear the log, and save it. The constructor builds the widgets and connects each
 * control to the filter or the log. restoreFilters then sets the controls from kept settings, and
 * those same signals carry the values to the filter. Only after that does keepFilters connect the
 * signals that store each later change. Row signals from the filter update the shown-of-total
 * count and keep the view on the newest row while it was already there. Saving writes either the
 * filtered rows as text or the whole log as a capture.
 */
#include "traffic_window.h"

#include "capture.h"
#include "platform/platform.h"
#include "platform/remembered.h"
#include "platform/tool_tips.h"
#include "protocol/atomic_file.h"
#include "traffic_filter.h"
#include "traffic_log.h"
#include "traffic_tips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace traffic {

namespace {

// Both kinds of save share the one remembered folder of the capture kind.
constexpr auto kCaptures = platform::Remembered::FileKind::Capture;
// Settings keys under which each filter control's value is kept from one session to the next.
constexpr char kKeptDirection[] = "traffic/direction", kKeptCabinet[] = "traffic/cabinet",
               kKeptCommand[] = "traffic/command", kKeptSearch[] = "traffic/search",
               kKeptHidePolls[] = "traffic/hidePolls", kKeptBytes[] = "traffic/bytes";
// saveClicked tells which kind of file was chosen by comparing the dialog's returned filter with
// kCaptureFilter, so these strings must stay exactly as the dialog is given them.
constexpr char kTextFilter[] = "Traffic log (*.txt)";
constexpr char kCaptureFilter[] = "Capture for colonnade-rig --replay (*.ccap)";

// Sets the object name that the tool-tip table is keyed by and returns the widget, so creating and
// naming a control fit in one statement.
template<typename W> W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

bool writeFile(QWidget *parent, const QString &path, const QByteArray &contents)
{
    // replaceFileContents takes a byte view, so the QByteArray's data is reinterpreted as protocol
    // bytes; on failure the operator sees the path and the reason it reported, and the result is
    // false.
    const auto *data = reinterpret_cast<const protocol::Byte *>(contents.constData());
    QString why;
    if (protocol::replaceFileContents(path, {data, std::size_t(contents.size())}, &why))
        return true;
    platform::showMessageWithDetail(parent, QStringLiteral("Could not save %1").arg(path), why);
    return false;
}

} // namespace

TrafficWindow::TrafficWindow(TrafficLog *log, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_log(log)
    , m_filter(new TrafficFilter(log, this))
{
    setObjectName("TrafficWindow");
    setWindowTitle("Traffic");
    resize(900, 520);

    m_direction = named(new QComboBox(this), "cbbDirection");
    m_direction->addItems({"All directions", "Sent", "Received"});
    m_cabinet = named(new QLineEdit(this), "edtCabinet");
    m_cabinet->setPlaceholderText("line/device");
    m_cabinet->setMaximumWidth(110);
    m_command = named(new QComboBox(this), "cbbCommand");
    // "All commands" carries -1 as its data, which setCommand receives when it is chosen and which
    // restoreFilters uses when no command was kept.
    m_command->addItem("All commands", -1);
    // Each command is listed as "name (number)" with the number as its item data, so the filter
    // and the kept setting deal in command numbers rather than list positions.
    for (int command : log->commands())
        m_command->addItem(QStringLiteral("%1 (%2)")
                               .arg(QString::fromStdString(log->commandName(command)))
                               .arg(command),
            command);
    m_search = named(new QLineEdit(this), "edtSearch");
    m_search->setPlaceholderText("Search");
    m_search->setClearButtonEnabled(true);
    m_hidePolls = named(new QCheckBox("Hide polls and meters", this), "chkHidePolls");
    m_bytes = named(new QCheckBox("Bytes", this), "chkBytes");
    m_pause = named(new QPushButton("Pause", this), "btnPause");
    m_clear = named(new QPushButton("Clear", this), "btnClear");
    m_save = named(new QPushButton(QStringLiteral("Save\u2026"), this), "btnSave");

    m_table = named(new QTableView(this), "tblTraffic");
    m_table->setModel(m_filter);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height a little over one text line, so the view does not size each row
    // from its contents as many records arrive.
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    QHeaderView *h = m_table->horizontalHeader();
    // Widths are counted in digit widths so that they follow the font; with a 7-pixel digit, for
    // example, the time column gets 98 pixels.
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    h->resizeSection(TrafficLog::TimeColumn, digit * 14);
    h->resizeSection(TrafficLog::DirectionColumn, digit * 8);
    h->resizeSection(TrafficLog::CabinetColumn, digit * 12);
    h->resizeSection(TrafficLog::CommandColumn, digit * 22);
    h->resizeSection(TrafficLog::FieldsColumn, digit * 48); // all columns fit the opening width
    h->setStretchLastSection(true);
    // The bytes column starts hidden; the Bytes check box shows it, and saveText reads this hidden
    // state to decide whether to write the bytes.
    m_table->setColumnHidden(TrafficLog::BytesColumn, true);
    m_count = named(new QLabel(this), "lblCount");

    auto *filters = new QHBoxLayout;
    filters->addWidget(m_direction);
    filters->addWidget(m_cabinet);
    filters->addWidget(m_command);
    filters->addWidget(m_search, 1);
    filters->addWidget(m_hidePolls);
    filters->addWidget(m_bytes);
    auto *actions = new QHBoxLayout;
    actions->addWidget(m_pause);
    actions->addWidget(m_clear);
    actions->addWidget(m_save);
    actions->addStretch(1);
    actions->addWidget(m_count);
    auto *column = new QVBoxLayout(this);
    column->addLayout(filters);
    column->addWidget(m_table, 1);
    column->addLayout(actions);

    connect(m_direction, &QComboBox::currentIndexChanged, this,
        [this](int i) { m_filter->setDirection(TrafficFilter::DirectionFilter(i)); });
    connect(m_cabinet, &QLineEdit::textChanged, this, &TrafficWindow::cabinetEdited);
    connect(m_command, &QComboBox::currentIndexChanged, this,
        [this](int i) { m_filter->setCommand(m_command->itemData(i).toInt()); });
    connect(m_search, &QLineEdit::textChanged, m_filter, &TrafficFilter::setText);
    connect(m_hidePolls, &QCheckBox::toggled, m_filter, &TrafficFilter::setHidePollsAndMeters);
    connect(m_bytes, &QCheckBox::toggled, this,
        [this](bool on) { m_table->setColumnHidden(TrafficLog::BytesColumn, !on); });
    connect(m_pause, &QPushButton::clicked, this, &TrafficWindow::pauseClicked);
    connect(m_clear, &QPushButton::clicked, m_log, &TrafficLog::clear);
    connect(m_save, &QPushButton::clicked, this, &TrafficWindow::saveClicked);
    // Stay at the newest frame while the operator has not scrolled away from it.
    connect(m_filter, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
        // The position is sampled before the insertion because afterwards the maximum has already
        // grown, and a view that was at the bottom would no longer count as at the tail.
        QScrollBar *s = m_table->verticalScrollBar();
        m_atTail = s->value() == s->maximum();
    });
    connect(m_filter, &QAbstractItemModel::rowsInserted, this, &TrafficWindow::followTail);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_filter, signal, this, &TrafficWindow::updateCount);
    connect(m_filter, &QAbstractItemModel::modelReset, this, &TrafficWindow::updateCount);
    connect(m_filter, &QAbstractItemModel::layoutChanged, this, &TrafficWindow::updateCount);
    // Shows the count for the rows the log already holds when the window opens.
    updateCount();
    platform::applyToolTips(this, trafficToolTips());
    // restoreFilters runs before keepFilters, so restoring a value does not store it again, while
    // the connections made above still pass it to the filter.
    restoreFilters();
    keepFilters();
}

// The filters as the operator left them last time; the controls pass them to the filter model.
void TrafficWindow::restoreFilters()
{
    platform::Remembered kept;
    // A kept index beyond the list is clamped into range; with three items, for example, a kept 7
    // becomes 2.
    m_direction->setCurrentIndex(
        std::clamp(kept.value(kKeptDirection, 0).toInt(), 0, m_direction->count() - 1));
    m_cabinet->setText(kept.value(kKeptCabinet).toString());
    // findData returns -1 for a kept command that is no longer listed, and max turns that into 0,
    // which is "All commands".
    m_command->setCurrentIndex(
        std::max(0, m_command->findData(kept.value(kKeptCommand, -1).toInt())));
    m_search->setText(kept.value(kKeptSearch).toString());
    m_hidePolls->setChecked(kept.value(kKeptHidePolls, false).toBool());
    m_bytes->setChecked(kept.value(kKeptBytes, false).toBool());
}

// Keeps each filter as it changes.
void TrafficWindow::keepFilters()
{
    // keep returns a slot bound to one key; each call of that slot opens a Remembered and stores
    // the signal's int, text or bool as a QVariant.
    const auto keep = [](const char *key) {
        return [key](const QVariant &v) { platform::Remembered().setValue(key, v); };
    };
    connect(m_direction, &QComboBox::currentIndexChanged, this, keep(kKeptDirection));
    connect(m_cabinet, &QLineEdit::textChanged, this, keep(kKeptCabinet));
    connect(m_command, &QComboBox::currentIndexChanged, this,
        [this, keep](int i) { keep(kKeptCommand)(m_command->itemData(i)); });
    connect(m_search, &QLineEdit::textChanged, this, keep(kKeptSearch));
    connect(m_hidePolls, &QCheckBox::toggled, this, keep(kKeptHidePolls));
    connect(m_bytes, &QCheckBox::toggled, this, keep(kKeptBytes));
}

void TrafficWindow::cabinetEdited()
{
    // An entry that is not a line or cabinet yet keeps the last filter and shows in red.
    const bool ok = m_filter->setCabinet(m_cabinet->text());
    // An empty style sheet returns the field to its normal look once the entry parses again.
    m_cabinet->setStyleSheet(ok ? QString() : QStringLiteral("QLineEdit { color: #c00000; }"));
}

void TrafficWindow::pauseClicked()
{
    // Pausing acts on the log itself, not on the view, and the button text follows the state read
    // back from the log.
    m_log->setPaused(!m_log->paused());
    m_pause->setText(m_log->paused() ? "Resume" : "Pause");
}

void TrafficWindow::updateCount()
{
    // Compares the filter's rows with the log's, giving for example "120 of 5000 frames shown".
    m_count->setText(
        QStringLiteral("%1 of %2 frames shown").arg(m_filter->rowCount()).arg(m_log->rowCount()));
}

void TrafficWindow::followTail()
{
    // m_atTail was sampled just before the insertion, so an operator who has scrolled up keeps
    // their place.
    if (m_atTail)
        m_table->scrollToBottom();
}

bool TrafficWindow::saveText(const QString &path)
{
    // The text follows what the view shows: the bytes are written only while their column is
    // visible.
    const bool withBytes = !m_table->isColumnHidden(TrafficLog::BytesColumn);
    QByteArray out;
    for (int row = 0; row < m_filter->rowCount(); ++row) {
        // Each shown row is mapped back to its row in the log, so the text keeps the filter's
        // selection and order.
        const Record &r = m_log->at(m_filter->mapToSource(m_filter->index(row, 0)).row());
        QStringList columns;
        for (int c = 0; c < TrafficLog::kColumns; ++c)
            if (c != TrafficLog::BytesColumn || withBytes)
                columns << m_log->text(r, c);
        // Columns are joined with two spaces, the same layout lineText uses, giving one UTF-8 line
        // per record.
        out += columns.join(QStringLiteral("  ")).toUtf8() + '\n';
    }
    return writeFile(this, path, out);
}

bool TrafficWindow::saveCapture(const QString &path)
{
    // A capture ignores the filters and copies every record the log holds, in log order.
    std::vector<Record> records;
    records.reserve(std::size_t(m_log->rowCount()));
    for (int row = 0; row < m_log->rowCount(); ++row)
        records.push_back(m_log->at(row));
    return writeFile(this, path, captureText(records));
}

void TrafficWindow::saveClicked()
{
    QString chosen;
    platform::Remembered remembered;
    // chosen receives the filter the operator picked, which decides the kind of file written.
    const QString path
        = QFileDialog::getSaveFileName(this, "Save traffic", remembered.folderFor(kCaptures),
            QStringLiteral("%1;;%2").arg(kTextFilter, kCaptureFilter), &chosen);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    // The folder is remembered before writing, so it is kept even if the write then fails.
    remembered.fileUsed(kCaptures, path);
    // The extension is added only when it is missing: "run" becomes "run.ccap", but "run.txt"
    // saved as a capture becomes "run.txt.ccap".
    if (chosen == QLatin1String(kCaptureFilter))
        saveCapture(path.endsWith(".ccap") ? path : path + ".ccap");
    else
        saveText(path.endsWith(".txt") ? path : path + ".txt");
}

} // namespace traffic
