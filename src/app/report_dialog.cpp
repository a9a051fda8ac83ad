/*
 * Lays out the report form beside a fixed-size preview, gathers the report through the given
 * source and saves it as a PDF. refresh stamps each gathering with a counter so that only the
 * newest answer reaches take, which enables saving and draws the preview. followReads turns a
 * cancelled read into a dropped gathering. Changes to the operator name or paper redraw the
 * preview from the report already held, while a change of hours gathers the report again.
 */
#include "report_dialog.h"

#include "main_tips.h"
#include "platform/platform.h"
#include "platform/remembered.h"
#include "platform/tool_tips.h"
#include "read_notice.h"
#include "show/read_progress.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Settings key under which the paper name is kept between runs.
const QString kPaperKey = QStringLiteral("report/paper");
constexpr int kPreviewWidth = 360;
constexpr auto kReportFolder = platform::Remembered::FileKind::Show;

} // namespace

ReportDialog::ReportDialog(Source source, QWidget *parent)
    : QDialog(parent)
    , m_source(std::move(source))
{
    setObjectName("dlgReport");
    setWindowTitle("Installation report");
    auto *form = new QFormLayout;
    m_operator = new QLineEdit(this);
    m_operator->setObjectName("editOperator");
    m_operator->setPlaceholderText("optional");
    m_paper = new QComboBox(this);
    m_paper->setObjectName("cbbPaper");
    m_paper->addItems(
        {report::paperName(report::Paper::A4), report::paperName(report::Paper::Letter)});
    const QString kept = platform::Remembered().value(kPaperKey).toString();
    // Only a kept Letter selects index 1; an empty or unknown name falls back to A4 at index 0,
    // which matches both the item order and paper().
    m_paper->setCurrentIndex(report::paperFromName(kept) == report::Paper::Letter ? 1 : 0);
    m_hours = new QSpinBox(this);
    m_hours->setObjectName("spinAlarmHours");
    // The range runs from 0, shown as "none", up to 8784 hours, which is 366 days of 24 hours.
    m_hours->setRange(0, 24 * 366);
    m_hours->setValue(24);
    m_hours->setSpecialValueText("none");
    m_hours->setSuffix(" hours");
    form->addRow("Operator:", m_operator);
    form->addRow("Paper:", m_paper);
    form->addRow("Alarms of the last:", m_hours);

    m_preview = new QLabel(this);
    m_preview->setObjectName("lblReportPreview");
    m_preview->setFrameShape(QFrame::Box);
    m_preview->setAlignment(Qt::AlignCenter);
    // The size of the tallest page's preview from the start: the window is placed once, for the
    // size it keeps, rather than for the short text shown while it reads and then growing.
    int previewHeight = 0;
    for (const report::Paper paper : {report::Paper::A4, report::Paper::Letter}) {
        const QSizeF page = QPageSize(report::pageSizeOf(paper)).size(QPageSize::Point);
        // A4 is about 595 by 842 points, giving a height of 360 * 842 / 595 = 509; Letter is 612
        // by 792, giving 465, so the preview is 509 high.
        previewHeight = std::max(previewHeight, int(kPreviewWidth * page.height() / page.width()));
    }
    // The frame is drawn inside the label, so its width is added on both sides.
    m_preview->setFixedSize(
        kPreviewWidth + 2 * m_preview->frameWidth(), previewHeight + 2 * m_preview->frameWidth());

    auto *buttons = new QDialogButtonBox(this);
    m_save = buttons->addButton("Save PDF...", QDialogButtonBox::AcceptRole);
    m_save->setObjectName("btnSaveReport");
    QPushButton *close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName("btnCloseReport");
    connect(m_save, &QPushButton::clicked, this, &ReportDialog::saveClicked);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The button box would close the dialog on "Save PDF...": it stays open for another copy.
    disconnect(buttons, &QDialogButtonBox::accepted, this, nullptr);

    m_readNotice = new ReadNotice(this);
    auto *side = new QVBoxLayout;
    side->addLayout(form);
    side->addWidget(m_readNotice);
    side->addStretch(1);
    side->addWidget(buttons);
    auto *root = new QHBoxLayout(this);
    root->addWidget(m_preview);
    root->addLayout(side);

    connect(m_operator, &QLineEdit::textChanged, this, [this](const QString &name) {
        // While a gathering is pending the preview is not redrawn; take copies the field's text
        // onto the new report instead.
        m_report.operatorName = name.trimmed();
        if (!m_gathering)
            showPreview();
    });
    connect(m_paper, &QComboBox::currentIndexChanged, this, [this] {
        platform::Remembered().setValue(kPaperKey, report::paperName(paper()));
        showPreview();
    });
    // A new alarm period needs a new report, so changing it gathers again.
    connect(m_hours, &QSpinBox::valueChanged, this, &ReportDialog::refresh);

    platform::applyToolTips(this, mainWindowToolTips());
    // The default suggests report-yyyy-MM-dd.pdf, with today's date, in the folder last used for
    // shows, and remembers the folder only when a path is chosen.
    choosePath = [this] {
        platform::Remembered remembered;
        const QString name = QStringLiteral("report-%1.pdf")
                                 .arg(QDateTime::currentDateTime().toString("yyyy-MM-dd"));
        const QString path = QFileDialog::getSaveFileName(this, "Save Report",
            remembered.folderFor(kReportFolder) + '/' + name, "PDF files (*.pdf)");
        if (!path.isEmpty())
            remembered.fileUsed(kReportFolder, path);
        return path;
    };
}

report::Paper ReportDialog::paper() const
{
    // Index 1 is Letter and any other index is A4, the same mapping the constructor uses.
    return m_paper->currentIndex() == 1 ? report::Paper::Letter : report::Paper::A4;
}

void ReportDialog::refresh()
{
    m_gathering = true;
    m_save->setEnabled(false);
    m_preview->setText("Reading the installation...");
    // Each gathering gets the next number, and an answer counts only if no newer gathering has
    // started since. For example, refreshing twice gives numbers 1 and 2, so an answer for 1 that
    // arrives afterwards is dropped.
    const int gathering = ++m_gatherings;
    m_source(m_hours->value(), [this, gathering](report::InstallationReport r) {
        if (gathering == m_gatherings)
            take(std::move(r));
    });
}

void ReportDialog::followReads(show::ReadProgress &reads)
{
    m_readNotice->follow(reads, QStringLiteral("Making the report"));
    connect(&reads, &show::ReadProgress::ended, this, [this](bool cancelled) {
        // Only a read cancelled while a gathering is pending matters here; a read that ends
        // normally leaves the answer to the source's callback.
        if (!cancelled || !m_gathering)
            return;
        m_gathering = false;
        ++m_gatherings; // whatever the cancelled reading still hands on is not shown
        m_preview->setText(QStringLiteral(
            "Reading cancelled: no report was made.\nOpen the report again to read the cabinets."));
    });
}

void ReportDialog::take(report::InstallationReport r)
{
    m_report = std::move(r);
    // The gathered report replaces the whole struct, so the name typed in the meantime is applied
    // again.
    m_report.operatorName = m_operator->text().trimmed();
    m_gathering = false;
    m_save->setEnabled(true);
    showPreview();
}

void ReportDialog::showPreview()
{
    m_preview->setPixmap(
        QPixmap::fromImage(report::firstPagePreview(m_report, paper(), kPreviewWidth)));
}

bool ReportDialog::saveTo(const QString &path)
{
    QString why;
    // writeReport fills why on failure, and the message quotes it.
    if (report::writeReport(path, m_report, paper(), &why)) {
        emit actionDone(QStringLiteral("Report written to %1").arg(QFileInfo(path).fileName()));
        return true;
    }
    const QString what = QStringLiteral("The report could not be written to %1: %2. %3")
                             .arg(QFileInfo(path).fileName(), why,
                                 QFileInfo::exists(path) ? "The earlier report is unchanged."
                                                         : "Nothing was written.");
    emit alarmRaised(what);
    platform::showMessage(this, what);
    return false;
}

void ReportDialog::saveClicked()
{
    const QString path = choosePath();
    // An empty path means the file dialog was cancelled, so nothing is written.
    if (!path.isEmpty())
        saveTo(path);
}
