// "Report..." in the main window: the preview of the first page and the PDF it writes, offline
// and connected to the rig.
#include "app/main_window.h"
#include "app/report_dialog.h"
#include "panel/line_array_panel.h"
#include "pdf_text.h"
#include "support/file_bytes.h"
#include "support/full_disk.h"
#include "support/loopback_rig.h"
#include "support/messages.h"
#include "support/spin.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct ReportWindow : ::testing::TestWithParam<int>
{
    Messages messages;
    QTemporaryDir dir;
    LoopbackRig rig;
    TLineArrayEditor window;

    void SetUp() override
    {
        rig::Installation in = rig::Installation::demo();
        in.faults.delayMs = GetParam();
        // A setting the program has not read before the report: the report reads it.
        in.find(2, 3)->user->gain.setGain(0, 41); // -20 dB
        ASSERT_TRUE(rig.start(std::move(in)));
        const QString layout = dir.filePath("demo.LPan");
        ASSERT_TRUE(rig->installation().writePanelFile(layout));
        ASSERT_TRUE(window.panel()->load(layout));
    }
    // Presses "Report..." and waits for the report to be gathered.
    ReportDialog *openReport()
    {
        QPushButton *button = window.findChild<QPushButton *>("btnReport");
        EXPECT_NE(button, nullptr);
        if (!button)
            return nullptr;
        button->click();
        ReportDialog *dialog = window.findChild<ReportDialog *>("dlgReport");
        EXPECT_NE(dialog, nullptr);
        EXPECT_TRUE(spinUntil([&] { return dialog && !dialog->gathering(); }));
        return dialog;
    }
    // Saves through "Save PDF..." to `name`; the text of the file written.
    QString save(ReportDialog *dialog, const QString &name)
    {
        const QString path = dir.filePath(name);
        dialog->choosePath = [path] { return path; };
        dialog->findChild<QPushButton *>("btnSaveReport")->click();
        return pdfText(path);
    }
};

} // namespace

TEST_P(ReportWindow, ConnectedItReadsTheCabinetsAndShowsTheFirstPage)
{
    window.connectTo("127.0.0.1", rig->port());
    ASSERT_TRUE(spinUntil([&] { return window.panel()->model().device(1, 5).online; }));
    ReportDialog *dialog = openReport();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    QTest::keyClicks(dialog->findChild<QLineEdit *>("editOperator"), "A. Operator");
    const QPixmap preview = dialog->findChild<QLabel *>("lblReportPreview")->pixmap();
    ASSERT_FALSE(preview.isNull());
    EXPECT_GT(preview.height(), preview.width()); // a page, upright
    // The cover is on white with dark text.
    const QImage page = preview.toImage();
    EXPECT_EQ(page.pixelColor(2, 2), QColor(Qt::white));
    int dark = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            dark += page.pixelColor(x, y).lightness() < 100;
    EXPECT_GT(dark, 200);

    const QString text = save(dialog, "site.pdf");
    EXPECT_TRUE(text.contains("A. Operator"));
    EXPECT_TRUE(text.contains(QStringLiteral("127.0.0.1:%1").arg(rig->port())));
    EXPECT_FALSE(lineMatching(text, "^\\s*1\\s+5\\s+Main L top\\s.*\\s+yes\\s+yes\\s*$").isEmpty())
        << text.toStdString();
    // The gain read from 2/3 for group B, which the program had not read before.
    const QString groupB = text.mid(text.indexOf("Line 2, group B"));
    EXPECT_FALSE(lineMatching(groupB, "^\\s*Gain\\s+-20").isEmpty()) << groupB.toStdString();
    EXPECT_TRUE(messages.said.isEmpty()) << messages.said.join(" | ").toStdString();
}

TEST_P(ReportWindow, OfflineTheLiveColumnsAreDashesAndAFullDiskKeepsTheEarlierReport)
{
    ReportDialog *dialog = openReport();
    ASSERT_NE(dialog, nullptr);
    QComboBox *paper = dialog->findChild<QComboBox *>("cbbPaper");
    paper->setCurrentIndex(paper->findText("Letter"));
    const QString text = save(dialog, "offline.pdf");
    EXPECT_FALSE(lineMatching(text, "^\\s*1\\s+0\\s+Main L bottom\\s.*-\\s+-\\s+-\\s*$").isEmpty())
        << text.toStdString();
    EXPECT_FALSE(lineMatching(text, "^\\s*Control centre\\s+-\\s*$").isEmpty());
    const Result info = runProgram("pdfinfo", {dir.filePath("offline.pdf")});
    EXPECT_TRUE(info.out.contains("612 x 792 pts")) << info.out.toStdString(); // Letter

    // On a full disk the earlier report stays as it was and the operator is told why.
    FullDisk disk;
    const QString earlier = disk.filePath("site.pdf");
    ASSERT_TRUE(writeFileBytes(earlier, "the earlier report"));
    disk.fill();
    const bool saved = dialog->saveTo(earlier);
    disk.free();
    EXPECT_FALSE(saved);
    ASSERT_EQ(messages.said.size(), 1);
    EXPECT_TRUE(messages.said.front().startsWith("The report could not be written to site.pdf"))
        << messages.said.front().toStdString();
    EXPECT_TRUE(messages.said.front().endsWith("The earlier report is unchanged."));
    EXPECT_EQ(fileBytes(earlier), "the earlier report");
    EXPECT_EQ(disk.files(), QStringList {"site.pdf"});
}

INSTANTIATE_TEST_SUITE_P(Delay, ReportWindow, ::testing::Values(0, 15));
