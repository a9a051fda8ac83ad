/*
 * Presents a FirmwareBatch as a dialog: a table with one row per batch row, plus controls that
 * hand picks, images, options and run commands to the batch, which does the work. The batch's
 * signals drive the view: rowsChanged rebuilds the table, rowChanged repaints one row, and
 * enumerated and finished rewrite the summary. While a run goes on, a one-second clock refreshes
 * the progress text. Starting takes two steps: Update or Retry sets m_askToStart and asks the
 * batch to read the cabinets again, and the question is queued once enumerated arrives. A yes
 * emits startWanted, and showing or hiding the window takes or releases the polling hold.
 */
#include "firmware_batch_window.h"

#include "firmware_batch_tips.h"

#include "link/link.h"
#include "platform/platform.h"
#include "platform/remembered.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace show {

using firmware::FirmwareDialogue;

namespace {

// Opens the open or save dialog in the folder remembered for firmware files and hands the chosen
// path to fileUsed for the next call. When the operator cancels, the path is empty, and that empty
// path is handed to fileUsed as well.
QString chooseWithDialog(QWidget *parent, const QString &filter, bool save)
{
    using Kind = platform::Remembered::FileKind;
    platform::Remembered remembered;
    const QString folder = remembered.folderFor(Kind::Firmware);
    const QString file = save ? QFileDialog::getSaveFileName(parent, {}, folder, filter)
                              : QFileDialog::getOpenFileName(parent, {}, folder, filter);
    remembered.fileUsed(Kind::Firmware, file);
    return file;
}

QString secondsText(qint64 ms)
{
    // Rounds up to whole seconds so a short estimate never reads as 0 s: 1 ms and 1000 ms both
    // give 1 s, and 1001 ms gives 2 s. Zero or a negative time leaves the cell empty.
    return ms > 0 ? QStringLiteral("%1 s").arg((ms + 999) / 1000) : QString();
}

} // namespace

// m_chooser starts as the real file dialog; setFileChooser can replace it at any time before a
// button that uses it is clicked.
FirmwareBatchWindow::FirmwareBatchWindow(
    FirmwareBatch &batch, ControlCentreLink &link, QWidget *parent)
    : QDialog(parent)
    , m_link(link)
    , m_batch(batch)
    , m_chooser(chooseWithDialog)
{
    setObjectName("firmwareBatchWindow");
    setWindowTitle("Firmware of many cabinets");
    build();
    connect(&m_batch, &FirmwareBatch::rowsChanged, this, &FirmwareBatchWindow::fillTable);
    // Repaints only the changed row, then recomputes the button states, since a row that has just
    // failed turns Retry failed on.
    connect(&m_batch, &FirmwareBatch::rowChanged, this, [this](int row) {
        fillRow(row);
        // The row being updated stays in sight.
        if (m_batch.running() && m_table->item(row, ColStatus))
            m_table->scrollToItem(m_table->item(row, ColStatus));
        updateButtons();
    });
    connect(&m_batch, &FirmwareBatch::finished, this, [this] {
        m_summary->setText(m_batch.summaryText());
        updateButtons();
    });
    connect(&m_batch, &FirmwareBatch::enumerated, this, [this] {
        // Counts only rows that are not the control centre, so the number shown is cabinets alone.
        const auto cabinets = std::count_if(m_batch.rows().begin(), m_batch.rows().end(),
            [](const BatchRow &r) { return !r.target.centre(); });
        m_summary->setText(QStringLiteral("%1 cabinets answered").arg(cabinets));
        updateButtons();
        // Asked once the enumeration has wound down, not inside it.
        if (std::exchange(m_askToStart, false))
            QMetaObject::invokeMethod(
                this, &FirmwareBatchWindow::askAndStart, Qt::QueuedConnection);
    });
    // Runs after build, so every named control already exists when its text is applied.
    platform::applyToolTips(this, firmwareBatchToolTips());
    // The time left counts down between the rows' own changes too (a restart is quiet).
    m_clock.setInterval(1000);
    // Outside a run the ticks do nothing; during one, updateButtons rewrites the summary with the
    // batch's progress text.
    connect(&m_clock, &QTimer::timeout, this, [this] {
        if (m_batch.running())
            updateButtons();
    });
    // Sets the first enabled states before any batch signal arrives.
    updateButtons();
}

QPushButton *FirmwareBatchWindow::button(const char *name, const QString &text)
{
    auto *b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    // With autoDefault off, no button becomes the dialog's default, so Enter in the older-than
    // field runs only its own returnPressed handler.
    b->setAutoDefault(false);
    return b;
}

void FirmwareBatchWindow::build()
{
    auto *column = new QVBoxLayout(this);

    // The images and the control centre's mode.
    auto *images = new QGridLayout;
    m_image = new QLineEdit(this);
    m_image->setObjectName("batchImage");
    m_image->setReadOnly(true);
    m_centreImage = new QLineEdit(this);
    m_centreImage->setObjectName("batchCentreImage");
    m_centreImage->setReadOnly(true);
    m_centreMode = new QComboBox(this);
    m_centreMode->setObjectName("batchCentreMode");
    m_centreMode->addItems({"Normal Program", "Bad Rom Program"});
    // The combo index is the batch's mode number (0 Normal Program, 1 Bad Rom Program), so the
    // item order must match what centreMode and setCentreMode use.
    m_centreMode->setCurrentIndex(m_batch.centreMode());
    QPushButton *imageButton = button("batchImageBtn", "Cabinet image...");
    QPushButton *chooseCentre = button("batchCentreImageBtn", "Control-centre image...");
    images->addWidget(imageButton, 0, 0);
    images->addWidget(m_image, 0, 1, 1, 2);
    images->addWidget(chooseCentre, 1, 0);
    images->addWidget(m_centreImage, 1, 1);
    images->addWidget(m_centreMode, 1, 2);
    column->addLayout(images);
    connect(imageButton, &QPushButton::clicked, this, [this] { chooseImage(false); });
    connect(chooseCentre, &QPushButton::clicked, this, [this] { chooseImage(true); });
    connect(m_centreMode, &QComboBox::currentIndexChanged, this, [this](int mode) {
        m_batch.setCentreMode(mode);
        // The rows are checked again so the check column follows the new mode.
        m_batch.check();
    });

    // Selection helpers.
    auto *select = new QHBoxLayout;
    m_enumerate = button("batchEnumerate", "Enumerate");
    QPushButton *all = button("batchAll", "All");
    QPushButton *none = button("batchNone", "None");
    m_line = new QComboBox(this);
    m_line->setObjectName("batchLine");
    // The item data holds the plain line number, 1 to 4, that pickLine receives; the text is for
    // display only.
    for (int n = 1; n <= 4; ++n)
        m_line->addItem(QStringLiteral("Line %1").arg(n), n);
    QPushButton *pickLine = button("batchPickLine", "Pick line");
    m_group = new QComboBox(this);
    m_group->setObjectName("batchGroup");
    // Groups 1 to 15 are labelled through groupText, and the plain number is stored as data for
    // pickGroup.
    for (int g = 1; g <= 15; ++g)
        m_group->addItem(QStringLiteral("Group %1").arg(groupText(g)), g);
    QPushButton *pickGroup = button("batchPickGroup", "Pick group");
    m_olderThan = new QLineEdit(this);
    m_olderThan->setObjectName("batchOlderThan");
    m_olderThan->setPlaceholderText("1.19");
    m_olderThan->setMaximumWidth(70);
    QPushButton *pickOlder = button("batchPickOlder", "Pick all older than");
    for (QWidget *w : std::initializer_list<QWidget *> {
             m_enumerate, all, none, m_line, pickLine, m_group, pickGroup, pickOlder, m_olderThan})
        select->addWidget(w);
    select->addStretch(1);
    column->addLayout(select);
    connect(m_enumerate, &QPushButton::clicked, this, [this] {
        m_batch.enumerate(true);
        // Called right away so the controls are disabled as soon as the batch reports enumerating.
        updateButtons();
    });
    connect(all, &QPushButton::clicked, this, [this] { m_batch.pickAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { m_batch.pickAll(false); });
    connect(pickLine, &QPushButton::clicked, this,
        [this] { m_batch.pickLine(m_line->currentData().toInt()); });
    connect(pickGroup, &QPushButton::clicked, this,
        [this] { m_batch.pickGroup(m_group->currentData().toInt()); });
    auto older = [this] {
        QString why;
        // Both the button and Enter in the field run this. When the text is refused, the summary
        // quotes what was typed together with the reason the batch wrote into why.
        if (!m_batch.pickOlderThan(m_olderThan->text(), &why))
            m_summary->setText(
                QStringLiteral("\"%1\" is not a version: %2").arg(m_olderThan->text(), why));
    };
    connect(pickOlder, &QPushButton::clicked, this, older);
    connect(m_olderThan, &QLineEdit::returnPressed, this, older);

    // The table.
    m_table = new QTableWidget(0, kColumns, this);
    m_table->setObjectName("batchTable");
    m_table->setHorizontalHeaderLabels({"", "Line/ID", "Name", "Version", "Firmware", "Bad ROM",
        "Mode", "Segments", "Est. time", "Check / progress / result"});
    m_table->verticalHeader()->hide();
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(ColStatus, QHeaderView::Stretch);
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    column->addWidget(m_table, 1);
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // m_filling is true while the window writes items itself, so its own setCheckState calls
        // are not taken for the operator ticking a box. Without the guard, every repaint would
        // call setPicked back into the batch.
        if (!m_filling && item->column() == ColPick)
            m_batch.setPicked(item->row(), item->checkState() == Qt::Checked);
    });

    // Options and the run.
    auto *run = new QHBoxLayout;
    m_sendBack = new QCheckBox("send the settings back after each update", this);
    m_sendBack->setObjectName("batchSendBack");
    m_onFailure = new QComboBox(this);
    m_onFailure->setObjectName("batchOnFailure");
    m_onFailure->addItems({"go on after a failure", "skip the rest after a failure"});
    m_check = button("batchCheck", "Check");
    m_start = button("batchStart", "Update");
    m_stop = button("batchStop", "Stop");
    m_retry = button("batchRetry", "Retry failed");
    m_report = button("batchSaveReport", "Save report...");
    for (QWidget *w : std::initializer_list<QWidget *> {
             m_sendBack, m_onFailure, m_check, m_start, m_stop, m_retry, m_report})
        run->addWidget(w);
    column->addLayout(run);
    m_summary = new QLabel(this);
    m_summary->setObjectName("batchSummary");
    column->addWidget(m_summary);
    connect(m_sendBack, &QCheckBox::toggled, this, [this](bool on) { m_batch.setSendBack(on); });
    // Index 0 means go on, and any other index means skip the rest, so the item order above must
    // keep that mapping.
    connect(m_onFailure, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_batch.setOnFailure(
            i ? FirmwareBatch::OnFailure::SkipRest : FirmwareBatch::OnFailure::GoOn);
    });
    connect(m_check, &QPushButton::clicked, this,
        [this] { m_summary->setText(QStringLiteral("%1 to update").arg(m_batch.check())); });
    // A run starts from the cabinets read again, and only after the operator's yes.
    connect(m_start, &QPushButton::clicked, this, [this] { rereadAndAsk(); });
    connect(m_stop, &QPushButton::clicked, this, [this] { m_batch.stop(); });
    // Narrows the picks to the failed rows first, then takes the same reread-and-ask path as
    // Update.
    connect(m_retry, &QPushButton::clicked, this, [this] {
        m_batch.pickFailed();
        rereadAndAsk();
    });
    connect(m_report, &QPushButton::clicked, this, &FirmwareBatchWindow::saveReport);
    resize(1100, 560);
}

void FirmwareBatchWindow::fillTable()
{
    // The resize is guarded like every other write the window makes, so any itemChanged it raises
    // does not reach setPicked. Every row is then rewritten in full.
    m_filling = true;
    m_table->setRowCount(int(m_batch.rows().size()));
    m_filling = false;
    for (int i = 0; i < int(m_batch.rows().size()); ++i)
        fillRow(i);
    updateButtons();
}

void FirmwareBatchWindow::fillRow(int row)
{
    // A rowChanged for a row the table does not have yet is ignored.
    if (row < 0 || row >= m_table->rowCount())
        return;
    const BatchRow &r = m_batch.rows()[std::size_t(row)];
    const bool centre = r.target.centre();
    // A row counts as checked once it has segments or has left Idle. The mode, segments and
    // estimate cells show only for a picked and checked row, and the segments cell also needs a
    // nonzero count. For example, a picked Idle row with 0 segments shows all three empty.
    const bool checked = r.segments > 0 || r.state != BatchRow::State::Idle;
    // The cells follow the Column order. The pick cell has no text, only its check box, and the
    // firmware and bad-ROM cells stay empty for the control centre.
    const QString cells[kColumns] = {
        {},
        r.target.address(),
        r.target.name.trimmed(),
        r.target.versionText.trimmed(),
        centre ? QString() : firmwareVersionText(r.target.firmwareNumber),
        centre ? QString() : (r.target.badRom ? QStringLiteral("yes") : QStringLiteral("no")),
        r.picked && checked ? modeText(r.mode) : QString(),
        r.picked && checked && r.segments ? QString::number(r.segments) : QString(),
        r.picked && checked ? secondsText(r.estimatedMs) : QString(),
        rowStatusText(r),
    };
    m_filling = true;
    for (int c = 0; c < kColumns; ++c) {
        QTableWidgetItem *item = m_table->item(row, c);
        if (!item) {
            // Each cell's item is created once and reused afterwards. Only the pick cell is
            // user-checkable, and no cell is editable.
            item = new QTableWidgetItem;
            item->setFlags(
                c == ColPick ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::ItemIsEnabled);
            m_table->setItem(row, c, item);
        }
        item->setText(cells[c]);
        if (c == ColPick)
            item->setCheckState(r.picked ? Qt::Checked : Qt::Unchecked);
    }
    // A failed or refused row's status is painted red, an updated or not-verified row green, and
    // any other row in the palette's text colour. Red wins when a row is both.
    const bool bad = r.failed() || !r.refusal.isEmpty();
    const bool good
        = r.result == BatchRow::Result::Updated || r.result == BatchRow::Result::NotVerified;
    m_table->item(row, ColStatus)
        ->setForeground(bad ? QColor(190, 0, 0)
                : good      ? QColor(0, 120, 0)
                            : palette().text().color());
    m_filling = false;
}

void FirmwareBatchWindow::updateButtons()
{
    // While a run or an enumeration is busy, every child widget is disabled except Stop, the table
    // and its children, and the labels. The table stays enabled so the row being updated can still
    // be scrolled to and read.
    const bool busy = m_batch.running() || m_batch.enumerating();
    const bool anyFailed = std::any_of(
        m_batch.rows().begin(), m_batch.rows().end(), [](const BatchRow &r) { return r.failed(); });
    for (QWidget *w : findChildren<QWidget *>())
        if (w != m_stop && w != m_table && !m_table->isAncestorOf(w) && !qobject_cast<QLabel *>(w))
            w->setEnabled(!busy);
    m_table->setEnabled(true);
    // Stop is live only during a run, not during an enumeration.
    m_stop->setEnabled(m_batch.running());
    // Retry failed needs an idle batch and at least one failed row.
    m_retry->setEnabled(!busy && anyFailed);
    // When nothing is busy, the summary keeps whatever the last action wrote.
    if (m_batch.enumerating())
        m_summary->setText("Enumerating...");
    else if (m_batch.running())
        m_summary->setText(m_batch.progressText()
            + QStringLiteral("; no status poll or online check goes out meanwhile"));
}

void FirmwareBatchWindow::rereadAndAsk()
{
    // Without a connection nothing is read again and the flag stays clear, so no question follows
    // later.
    if (!m_link.isConnected()) {
        m_summary->setText(QStringLiteral("Not connected: nothing can be updated"));
        return;
    }
    // The flag is set before reread, so the enumerated handler sees it whenever that signal
    // arrives.
    m_askToStart = true;
    m_batch.reread();
    updateButtons();
}

void FirmwareBatchWindow::askAndStart()
{
    // check runs first so startQuestion reflects the current picks and images. A count of zero
    // skips the question, and an empty question is treated the same as nothing to update.
    const QString question = m_batch.check() > 0 ? m_batch.startQuestion() : QString();
    if (question.isEmpty()) {
        m_summary->setText(QStringLiteral("Nothing to update: pick the rows and the image"));
        return;
    }
    if (!platform::askYesNo(this, question, QStringLiteral("Update firmware")))
        return;
    // The window never starts the batch itself; whatever receives startWanted does.
    emit startWanted();
    updateButtons();
}

void FirmwareBatchWindow::chooseImage(bool centre)
{
    const QString filter = centre ? QStringLiteral("*.bin|*.bin") : QStringLiteral("*.LMCU|*.LMCU");
    // Filters are written with '|' and converted to Qt's ';;' separator, so "*.bin|*.bin" becomes
    // "*.bin;;*.bin", giving two entries with the same pattern.
    const QString path = m_chooser(this, QString(filter).replace('|', ";;"), false);
    // A cancel leaves both the batch's image and the field unchanged.
    if (path.isEmpty())
        return;
    if (centre) {
        m_batch.setCentreImage(path);
        m_centreImage->setText(path);
    } else {
        m_batch.setImage(path);
        m_image->setText(path);
    }
    // The rows are checked again against the newly chosen image.
    m_batch.check();
}

void FirmwareBatchWindow::saveReport()
{
    const QString path
        = m_chooser(this, QStringLiteral("Text report (*.txt);;JSON report (*.json)"), true);
    if (path.isEmpty())
        return;
    QString why;
    // writeReport fills why when it fails, and the summary shows that reason.
    m_summary->setText(m_batch.writeReport(path, &why)
            ? QStringLiteral("Report saved: %1").arg(path)
            : QStringLiteral("The report was not saved: %1").arg(why));
}

void FirmwareBatchWindow::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, such as a restore from minimized. Only
    // a show caused by the program takes the polling hold, so every hold is paired with one
    // non-spontaneous hide.
    if (e->spontaneous())
        return; // restored from minimized: the hold taken when it was shown still stands
    emit pollingHeld(true);
    // Starts the per-second refresh of the time left. hideEvent stops it.
    m_clock.start();
    // What an earlier visit showed may be out of date: the cabinets are read again.
    if (m_link.isConnected())
        m_batch.rows().empty() ? m_batch.enumerate(true) : m_batch.reread();
    updateButtons();
}

void FirmwareBatchWindow::hideEvent(QHideEvent *e)
{
    QDialog::hideEvent(e);
    // Minimizing is spontaneous, so the run, the clock and the polling hold all stay as they are.
    if (e->spontaneous())
        return; // minimized: the batch goes on
    // An update in progress ends first (224 goes out), so nothing is left half done.
    m_batch.stop();
    m_clock.stop();
    // The hold is released only after Stop has been issued and the clock stopped.
    emit pollingHeld(false);
}

} // namespace show
