// "Report..." in the main window: the preview of the first page and the PDF it writes, offline
// and connected to the rig.
#include "app/main_window.h"
#include "app/report_dialog.h"
#include "app/show_files.h"
#include "centre/control_centre.h"
#include "centre/site.h"
#include "controls/fft_draw.h"
#include "editor/line_array_editor.h"
#include "panel/line_array_panel.h"
#include "plot/editor_curve.h"
#include "report_run.h"
#include "show/show_compare_window.h"
#include "support/file_bytes.h"
#include "support/full_disk.h"
#include "support/loopback_rig.h"
#include "support/messages.h"
#include "support/rig_show.h"
#include "support/spin.h"
#include "tower_rig.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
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
    ReportDialog *openReport()
    {
        ReportDialog *dialog = ::openReport(window);
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }
    QString save(ReportDialog *dialog, const QString &name)
    {
        return saveReport(*dialog, dir.filePath(name));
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

// A mute sent after the comparison: the report compares again as it reads the cabinets, so the
// cabinet muted since differs from the show, and the cover says when it compared.
TEST_P(ReportWindow, AMuteSentAfterTheComparisonIsADifference)
{
    int compared = 0;
    QObject::connect(window.compareWindow(), &ShowCompareWindow::done, [&] { ++compared; });
    window.connectTo("127.0.0.1", rig->port());
    ASSERT_TRUE(spinUntil([&] { return window.panel()->model().device(1, 5).online; }));
    window.compareShow(showOfRig(rig->installation()), "demo.LShow");
    ASSERT_TRUE(spinUntil([&] { return compared > 0; }));
    const show::ShowComparison *found = window.compareWindow()->results(window.site().name(0));
    ASSERT_NE(found, nullptr);
    for (const show::CabinetRow &row : found->rows())
        ASSERT_TRUE(row.agrees) << row.line << "/" << row.id << ": the show is what the rig holds";

    window.site().centre(0).toggleCabinetMute(1, 3);
    ASSERT_TRUE(
        spinUntil([&] { return rig->installation().find(1, 3)->user->cabinetMute.mute() == 0; }));
    ReportDialog *dialog = openReport();
    ASSERT_NE(dialog, nullptr);
    const QString text = save(dialog, "after-mute.pdf");
    EXPECT_FALSE(
        lineMatching(text, "^\\s*Differences from the show\\s+\\d+ lines?, listed").isEmpty())
        << text.toStdString();
    EXPECT_FALSE(lineMatching(text,
        "^\\s*Compared with the show\\s+\\d\\d:\\d\\d, again while this "
        "report read the cabinets\\s*$")
                     .isEmpty());
    const QString differences = text.mid(text.indexOf("\fDifferences from the show"));
    EXPECT_FALSE(lineMatching(differences, "^\\s*1/3 .*differs").isEmpty())
        << differences.toStdString();
    EXPECT_FALSE(
        lineMatching(differences, "^\\s*Cabinet sound: show on, cabinet off\\s*$").isEmpty())
        << differences.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Delay, ReportWindow, ::testing::Values(0, 15));

namespace {

// The report read at a rig that answers late.
struct ReportReading : ReportWindow
{
    int polls() const { return rig.count(31) + rig.count(36); }
};

} // namespace

// The report's reading says how far it got; Cancel makes no report, asks the cabinets nothing
// more, and the polling runs again.
TEST_P(ReportReading, ShowsHowFarItGotAndCancelMakesNoReport)
{
    window.connectTo("127.0.0.1", rig->port());
    ASSERT_TRUE(spinUntil([&] { return window.panel()->model().device(1, 5).online; }));
    window.findChild<QPushButton *>("btnReport")->click();
    auto *dialog = window.findChild<ReportDialog *>("dlgReport");
    ASSERT_NE(dialog, nullptr);
    auto *text = dialog->findChild<QLabel *>("readNoticeText");
    ASSERT_NE(text, nullptr);
    const QRegularExpression progress("^Making the report: Reading (\\d+) of (\\d+) cabinets$");
    ASSERT_TRUE(spinUntil([&] {
        const QRegularExpressionMatch m = progress.match(text->text());
        return text->isVisible() && m.hasMatch() && m.captured(1).toInt() >= 2;
    })) << text->text().toStdString();
    const int pollsBefore = polls();

    QTest::mouseClick(dialog->findChild<QPushButton *>("btnCancelRead"), Qt::LeftButton);
    EXPECT_FALSE(dialog->gathering());
    EXPECT_FALSE(text->isVisible());
    EXPECT_FALSE(dialog->findChild<QPushButton *>("btnSaveReport")->isEnabled());
    EXPECT_TRUE(
        dialog->findChild<QLabel *>("lblReportPreview")->text().startsWith("Reading cancelled"));
    ASSERT_TRUE(spinUntil([&] { return polls() > pollsBefore; }));
    const int recalls = rig.count(13);
    ASSERT_TRUE(spinUntil([&] { return polls() > pollsBefore + 3; }));
    EXPECT_EQ(rig.count(13), recalls) << "nothing more asked";
}

INSTANTIATE_TEST_SUITE_P(SlowRig, ReportReading, ::testing::Values(40));

// A site whose second centre has no panel laid out: its cabinets are reported with the names,
// versions, groups and mutes they answered; a laid-out cabinet of the first centre that never
// answers shows "-" for what only an answer tells.
TEST(ReportOfASite, ACentreWithoutALayoutIsReportedFromItsCabinetsAnswers)
{
    Messages messages;
    QTemporaryDir dir;
    LoopbackRig mainRig, towerRig;
    ASSERT_TRUE(mainRig.start());
    ASSERT_TRUE(towerRig.start(towerInstallation()));
    TLineArrayEditor window;
    const QString layout = dir.filePath("main.LPan");
    ASSERT_TRUE(mainRig->installation().writePanelFile(layout));
    ASSERT_TRUE(window.panel()->load(layout));
    ASSERT_TRUE(window.site().rename(0, "Main"));
    ASSERT_EQ(window.addCentre("Delay 1"), 1);
    window.connectCentre(0, "127.0.0.1", mainRig->port());
    window.connectCentre(1, "127.0.0.1", towerRig->port());
    const auto answered = [&](int centre, const LoopbackRig &rig) {
        for (const auto &c : rig->installation().cabinets())
            if (c->answers() && !window.site().centre(centre).panel().device(c->line, c->id).online)
                return false;
        return true;
    };
    ASSERT_TRUE(spinUntil([&] { return answered(0, mainRig) && answered(1, towerRig); }));
    ReportDialog *dialog = openReport(window);
    ASSERT_NE(dialog, nullptr);
    const QString text = saveReport(*dialog, dir.filePath("site.pdf"));

    const QString cabinets = text.mid(text.indexOf("\fCabinets"));
    const qsizetype towerAt = cabinets.indexOf(
        QRegularExpression("^\\s*Delay 1\\s*$", QRegularExpression::MultilineOption));
    ASSERT_GT(towerAt, 0) << cabinets.toStdString();
    int rows = 0;
    for (const auto &c : towerRig->installation().cabinets()) {
        if (!c->answers())
            continue;
        const QString version = QString::fromStdString(c->secondText);
        const QString row = lineMatching(cabinets.mid(towerAt),
            QStringLiteral("^\\s*%1\\s+%2\\s+Tower %1-%2\\s+%3\\s+\\d+\\s+%4\\s+sound on\\s.*yes")
                .arg(c->line)
                .arg(c->id)
                .arg(QRegularExpression::escape(version),
                    c->group ? QString(QChar('A' + c->group - 1)) : QStringLiteral("-")));
        EXPECT_FALSE(row.isEmpty()) << c->name << "\n" << cabinets.mid(towerAt).toStdString();
        ++rows;
    }
    EXPECT_GT(rows, 10);
    // The groups the cabinets answered are counted, not "without a group".
    EXPECT_FALSE(
        lineMatching(text, "^\\s*Delay 1, line 1\\s+\\d+ cabinets \\(.*group A: \\d").isEmpty())
        << text.toStdString();
    for (const auto &c : mainRig->installation().cabinets()) {
        if (c->answers())
            continue;
        const QString row = lineMatching(
            cabinets.left(towerAt), QStringLiteral("^\\s*%1\\s+%2\\s.*$").arg(c->line).arg(c->id));
        EXPECT_TRUE(QRegularExpression("\\s-\\s+-\\s+\\S+\\s+-\\s+-\\s+no\\s+no\\s*$")
                        .match(row)
                        .hasMatch())
            << "model, firmware and mute unknown: " << row.toStdString();
    }
}

// At 1366 x 768 the report window opens whole on the screen, Save PDF and Close on it, and keeps
// its size when the preview comes.
TEST(ReportWindowPlace, SavePdfAndCloseAreOnA1366x768Screen)
{
    TLineArrayEditor window;
    window.setGeometry(0, 0, 1366, 740);
    window.show();
    ReportDialog *dialog = openReport(window);
    ASSERT_NE(dialog, nullptr);
    QApplication::processEvents();
    const QRect screen(0, 0, 1366, 768);
    EXPECT_TRUE(screen.contains(dialog->frameGeometry()))
        << dialog->frameGeometry().y() << "+" << dialog->frameGeometry().height();
    for (const char *name : {"btnSaveReport", "btnCloseReport"}) {
        auto *button = dialog->findChild<QPushButton *>(name);
        const QRect at(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_TRUE(screen.contains(at)) << name;
    }
    // The picture for the README, when asked for: the window and the report on a 1366 x 768
    // screen.
    if (const QString folder = qEnvironmentVariable("COLONNADE_SCREENSHOTS"); !folder.isEmpty()) {
        QImage shot(screen.size(), QImage::Format_RGB32);
        shot.fill(Qt::darkGray);
        QPainter p(&shot);
        p.drawPixmap(window.geometry().topLeft(), window.grab());
        p.drawPixmap(dialog->geometry().topLeft(), dialog->grab());
        p.end();
        shot.save(QDir(folder).filePath("report-window-1366.png"));
    }
}

// The report draws a group's curve with the plot canvas as the device editor draws it: the same
// settings give the same picture, pixel for pixel.
TEST(ReportCurve, IsTheEditorsCurve)
{
    EditorModel model;
    DeviceEditorPath path {model};
    TLine_Array editor {path};
    editor.resize(1000, 800);
    editor.show();
    protocol::ProcessorSet &p = model.processors;
    p.gain.setGain(0, 55);
    for (int band = 0; band < 8; ++band) {
        p.eq.setType(0, band, 1 + band % 3);
        p.eq.setFrequency(0, band, 80 + 900 * band);
        p.eq.setGainIndex(0, band, 6 * band);
        p.eq.setQIndex(0, band, 10 + 5 * band);
    }
    p.eq.setBypass(0, 5, 1);
    p.xover.setTypeIndex(0, 0, 4);
    p.xover.setFrequency(0, 0, 90);
    p.xover.setTypeIndex(0, 1, 12);
    p.xover.setFrequency(0, 1, 9000);
    for (int band = 0; band < 8; ++band)
        p.eq.recompute(0, band);
    p.xover.recomputeAll(0);
    editor.RefreshAll();
    editor.RedrawCurve(0, true, 1); // as after an EQ edit
    editor.plot()->SETmyData(0, 0, false); // the Q grips mark the band being edited: none here
    QApplication::processEvents();
    QPixmap shown;
    editor.plot()->renderPage(shown);

    PlotCanvas canvas;
    plot::setEditorLook(canvas);
    plot::drawChannel(canvas, p, 0, true, 1);
    canvas.layOut(editor.plot()->size());
    ASSERT_EQ(canvas.plotPage(), editor.plot()->plotPage());
    QImage drawn(canvas.plotPage().size(), QImage::Format_RGB32);
    QPainter painter(&drawn);
    canvas.paintGrid(painter);
    canvas.paintPlots(painter);
    canvas.paintBlocks(painter);
    painter.end();
    const QImage editorPage = shown.toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(editorPage.size(), drawn.size());
    int differing = 0;
    QRect where;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (editorPage.pixel(x, y) != drawn.pixel(x, y)) {
                ++differing;
                where |= QRect(x, y, 1, 1);
            }
    EXPECT_EQ(differing, 0) << where.x() << "," << where.y() << " " << where.width() << "x"
                            << where.height();
    // And it is a curve: the editor's red channel colour is drawn.
    int red = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            red += QColor(drawn.pixel(x, y)) == QColor(Qt::red);
    EXPECT_GT(red, 300);
}

// A site of several centres: the cover names each centre and counts its lines, and the
// cabinets and the settings come under a heading per centre, each centre's own.
TEST(ReportOfASite, CabinetsAndSettingsComeUnderTheirCentre)
{
    Messages messages;
    QTemporaryDir dir;
    TLineArrayEditor window;
    ASSERT_TRUE(window.showFiles().open(QStringLiteral(COLONNADE_SHOW_FIXTURES "/site.LShow")));
    ReportDialog *dialog = openReport(window);
    ASSERT_NE(dialog, nullptr);
    const QString text = saveReport(*dialog, dir.filePath("site.pdf"));

    // Each centre's address on a line of its own, none cut.
    EXPECT_FALSE(lineMatching(text,
        "^\\s*Control centres\\s+Main offline\\n\\s*Delay 1 offline\\n"
        "\\s*Front fill offline\\s*$")
                     .isEmpty())
        << text.toStdString();
    EXPECT_FALSE(lineMatching(text, "^\\s*Cabinets\\s+10 on 4 lines of 3 centres\\s*$").isEmpty());
    EXPECT_FALSE(
        lineMatching(text, "^\\s*Delay 1, line 2\\s+1 cabinet \\(no group: 1\\)\\s*$").isEmpty());

    // Each centre's heading, then its own rows: "1 0" is a cabinet of Main and of Delay 1.
    const QString cabinets = text.mid(text.indexOf("\fCabinets"));
    const qsizetype main
        = cabinets.indexOf(
            QRegularExpression("^\\s*Main\\s*$", QRegularExpression::MultilineOption)),
        delay = cabinets.indexOf(
            QRegularExpression("^\\s*Delay 1\\s*$", QRegularExpression::MultilineOption)),
        fill = cabinets.indexOf(
            QRegularExpression("^\\s*Front fill\\s*$", QRegularExpression::MultilineOption));
    ASSERT_GE(main, 0) << cabinets.toStdString();
    ASSERT_GT(delay, main);
    ASSERT_GT(fill, delay);
    EXPECT_TRUE(cabinets.mid(main, delay - main).contains("Main L 2"));
    EXPECT_FALSE(cabinets.mid(main, delay - main).contains("Tower"));
    EXPECT_TRUE(cabinets.mid(delay, fill - delay).contains("Tower sub"));
    EXPECT_TRUE(cabinets.mid(fill).contains("Fill 3"));

    const QString settings = text.mid(text.indexOf("Settings per line and group"));
    const qsizetype groupB = settings.indexOf("Line 1, group B"),
                    groupC = settings.indexOf("Line 3, group C"),
                    fillHeading = settings.indexOf(QRegularExpression(
                        "^\\s*Front fill\\s*$", QRegularExpression::MultilineOption));
    ASSERT_GE(groupB, 0) << settings.toStdString();
    EXPECT_GT(fillHeading, groupB);
    EXPECT_GT(groupC, fillHeading);
    EXPECT_TRUE(settings.mid(groupB, fillHeading - groupB).contains("1/0 Tower 0"))
        << "group B's members are the cabinets of its own centre";
    EXPECT_TRUE(messages.said.isEmpty()) << messages.said.join(" | ").toStdString();
}
