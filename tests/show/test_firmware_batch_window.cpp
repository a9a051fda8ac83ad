// The firmware window for many cabinets in the program against the rig: opened from the tool
// bar, cabinets picked by the helpers, updated in turn while the panel's polls rest, the
// results in the table and the report on disk.
#include "show/firmware_batch_window.h"

#include "app/main_window.h"
#include "events/event_log.h"
#include "firmware/firmware_form.h"
#include "panel/line_array_panel.h"
#include "support/loopback_rig.h"
#include "support/messages.h"
#include "support/spin.h"

#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using show::FirmwareBatchWindow;

namespace {

struct BatchWindowOnRig : ::testing::Test
{
    LoopbackRig rig;
    Messages messages;
    QTemporaryDir dir;
    std::unique_ptr<TLineArrayEditor> w;

    void SetUp() override
    {
        rig::Installation in = rig::Installation::demo();
        in.faults.firmwareAfter = "120";
        in.find(3, 1)->badRom = 1;
        ASSERT_TRUE(rig.start(std::move(in)));
        rig->peer().setRestartDelayMs(50);
        w = std::make_unique<TLineArrayEditor>();
        w->show();
        w->panel()->setOnlineCheckInterval(100); // a poll would show at once
        w->connectTo("127.0.0.1", rig->port());
        ASSERT_TRUE(spinUntil([&] { return w->lastDeviceId(1) == 5; }, 20000));
    }
    FirmwareBatchWindow &window() { return *w->firmwareBatchWindow(); }
    template<class T> T *child(const char *name)
    {
        T *c = window().findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    void click(const char *name) { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }
    QTableWidget &table() { return *child<QTableWidget>("batchTable"); }
    // The row of the table showing `address`, or -1.
    int rowOf(const QString &address)
    {
        for (int r = 0; r < table().rowCount(); ++r)
            if (table().item(r, FirmwareBatchWindow::ColTarget)->text() == address)
                return r;
        return -1;
    }
    QString status(const QString &address)
    {
        const int r = rowOf(address);
        return r < 0 ? QString() : table().item(r, FirmwareBatchWindow::ColStatus)->text();
    }
    QString summary() { return child<QLabel>("batchSummary")->text(); }
    // The file chooser answers with an image of `bytes` bytes, and `report` when saving.
    void chooseFiles(int bytes, const QString &report)
    {
        const QString image = dir.filePath("new.LMCU");
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'n'));
        f.close();
        window().setFileChooser(
            [=](QWidget *, const QString &, bool save) { return save ? report : image; });
        click("batchImageBtn");
    }
    // "Save report..." to `path` (the chooser's answer), and the targets it holds.
    QJsonArray savedReportTargets(const QString &path)
    {
        click("batchSaveReport");
        QFile saved(path);
        EXPECT_TRUE(saved.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(saved.readAll())["targets"].toArray();
    }
    void runAndWait()
    {
        click("batchStart");
        ASSERT_TRUE(spinUntil([&] { return window().batch().running(); }));
        ASSERT_TRUE(spinUntil([&] { return !window().batch().running(); }, 60000));
    }
    void shot(const char *name)
    {
        // Pictures for the manual, when asked for.
        const QString folder = qEnvironmentVariable("COLONNADE_SHOT_DIR");
        if (folder.isEmpty())
            return;
        window().resize(1366, 768);
        window().grab().save(folder + '/' + QLatin1String(name));
    }
};

} // namespace

TEST_F(BatchWindowOnRig, ALineUpdatedInTurnWithNoPollAndTheReportSaved)
{
    Answers answers; // yes to the question before the run
    // Opened from the tool bar: every cabinet that answers, and the control centre.
    QTest::mouseClick(w->findChild<QPushButton *>("firmwareBatch"), Qt::LeftButton);
    ASSERT_TRUE(window().isVisible());
    EXPECT_FALSE(w->panel()->pollingEnabled());
    ASSERT_TRUE(spinUntil([&] { return table().rowCount() == 16; }));
    EXPECT_TRUE(spinUntil([&] { return summary() == "15 cabinets answered"; }))
        << "once the rows are listed the window no longer says it is enumerating: "
        << summary().toStdString();
    EXPECT_EQ(rowOf("control centre"), 0);
    EXPECT_EQ(table().item(rowOf("2/4"), FirmwareBatchWindow::ColNumber)->text(), "1.18");
    EXPECT_EQ(table().item(rowOf("3/1"), FirmwareBatchWindow::ColBadRom)->text(), "yes");

    // Typed version: only the older cabinet is ticked.
    QTest::keyClicks(child<QLineEdit>("batchOlderThan"), "1.19");
    click("batchPickOlder");
    for (int r = 0; r < table().rowCount(); ++r)
        EXPECT_EQ(table().item(r, FirmwareBatchWindow::ColPick)->checkState() == Qt::Checked,
            r == rowOf("2/4"))
            << r;

    // Line 3 by its helper, the image, the check.
    child<QComboBox>("batchLine")->setCurrentIndex(2);
    click("batchPickLine");
    const QString image = dir.filePath("new.LMCU");
    QFile f(image);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2500, 'n'));
    f.close();
    const QString report = dir.filePath("report.json");
    window().setFileChooser(
        [&](QWidget *, const QString &, bool save) { return save ? report : image; });
    click("batchImageBtn");
    click("batchCheck");
    EXPECT_EQ(table().item(rowOf("3/0"), FirmwareBatchWindow::ColMode)->text(), "normal");
    EXPECT_EQ(table().item(rowOf("3/1"), FirmwareBatchWindow::ColMode)->text(), "bad-ROM");
    EXPECT_EQ(table().item(rowOf("3/2"), FirmwareBatchWindow::ColSegments)->text(), "3");

    // The update, in turn; progress shows per row while it runs.
    const int polls = rig.count(31), checks = rig.count(36);
    bool progressShown = false;
    QObject::connect(&window().batch(), &show::FirmwareBatch::rowChanged, [&] {
        if (!progressShown && status("3/1").startsWith("segment 2 of 3")) {
            progressShown = true;
            shot("firmware-batch-during.png");
        }
    });
    click("batchStart");
    ASSERT_TRUE(spinUntil([&] { return window().batch().running(); }));
    EXPECT_TRUE(child<QPushButton>("batchStop")->isEnabled());
    ASSERT_TRUE(spinUntil([&] { return !window().batch().running(); }, 60000));
    EXPECT_TRUE(progressShown);
    for (const char *address : {"3/0", "3/1", "3/2"})
        EXPECT_EQ(status(address), "updated, now 1.20") << address;
    EXPECT_EQ(rig.count(31), polls) << "no status poll during the batch";
    EXPECT_EQ(rig.count(36), checks) << "no online check during the batch";
    EXPECT_FALSE(child<QPushButton>("batchRetry")->isEnabled()) << "nothing failed";
    EXPECT_EQ(child<QLabel>("batchSummary")->text(), "Done: 3 updated, 0 failed");
    // The installation log has each target's start and result.
    for (const char *address : {"3/0", "3/1", "3/2"}) {
        QStringList told;
        for (const events::Event &e : w->eventLog().events())
            if (e.kind == events::Kind::Firmware
                && QStringLiteral("%1/%2").arg(e.line).arg(e.id) == address)
                told << e.words;
        EXPECT_EQ(told,
            QStringList(
                {"cabinet firmware update started", "cabinet firmware update: updated, now 1.20"}))
            << address;
    }
    shot("firmware-batch-after.png");

    const QJsonArray targets = savedReportTargets(report);
    ASSERT_EQ(targets.size(), 3);
    EXPECT_EQ(targets[1]["target"].toString(), "3/1");
    EXPECT_EQ(targets[1]["after"].toString(), "1.20");

    // Closed: the panel polls again.
    window().close();
    EXPECT_TRUE(w->panel()->pollingEnabled());
    EXPECT_TRUE(spinUntil([&] { return rig.count(36) > checks; }));
}

TEST_F(BatchWindowOnRig, TheCabinetMenuOpensIt)
{
    QMenu *menu = w->panel()->findChild<QMenu *>("DeviceMenu");
    ASSERT_NE(menu, nullptr);
    QAction *entry = nullptr;
    for (QAction *a : menu->actions())
        if (a->text() == "Update Many Cabinets...")
            entry = a;
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    EXPECT_TRUE(window().isVisible());
}

TEST_F(BatchWindowOnRig, PollsRestUntilTheLastFirmwareWindowCloses)
{
    QTest::mouseClick(w->findChild<QPushButton *>("firmwareBatch"), Qt::LeftButton);
    ASSERT_TRUE(window().isVisible());
    // The single-cabinet form over it, opened and closed from the cabinet's menu.
    w->panel()->setContext(1, 2);
    for (QAction *a : w->panel()->findChild<QMenu *>("DeviceMenu")->actions())
        if (a->text() == "Fireware Updata")
            a->trigger();
    TMainForm *form = w->panel()->firmwareForm();
    ASSERT_TRUE(form->isVisible());
    form->close();
    const int checks = rig.count(36);
    spinFor(400); // several online-check periods
    EXPECT_FALSE(w->panel()->pollingEnabled());
    EXPECT_EQ(rig.count(36), checks) << "the batch window still holds the polls";
    window().close();
    EXPECT_TRUE(spinUntil([&] { return rig.count(36) > checks; }));
}

// The run asks first (default No), naming how many, which in bad-ROM mode, the total time and
// the restart wait; it shows the total time left while it runs. A second run starts from the
// cabinets read again, and its summary and report hold only its own targets; reopening the
// window shows what the cabinets report now.
TEST_F(BatchWindowOnRig, ARunAsksFirstAndASecondRunReportsOnlyItsOwn)
{
    Answers answers;
    answers.answer = false;
    QTest::mouseClick(w->findChild<QPushButton *>("firmwareBatch"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return table().rowCount() == 16; }));
    const QString report = dir.filePath("report.json");
    chooseFiles(2500, report); // three segments
    child<QComboBox>("batchLine")->setCurrentIndex(2);
    click("batchPickLine"); // 3/0, 3/1 (bad ROM), 3/2

    const int starts = rig.count(238) + rig.count(239);
    click("batchStart");
    ASSERT_TRUE(spinUntil([&] { return !answers.asked.isEmpty(); }));
    EXPECT_EQ(answers.asked.front(),
        "Update the firmware of 3 cabinets, one after another?\n"
        "In bad-ROM mode: 3/1 \"Sub 3\".\n"
        "Estimated total time: about 23 s.\n"
        "A target that does not report back within 60 s of its restart is reported as not "
        "answering.");
    spinFor(200);
    EXPECT_FALSE(window().batch().running()) << "No starts nothing";
    EXPECT_EQ(rig.count(238) + rig.count(239), starts);

    answers.answer = true;
    QStringList during;
    QObject::connect(
        &window().batch(), &show::FirmwareBatch::rowChanged, [&] { during << summary(); });
    runAndWait();
    EXPECT_EQ(answers.asked.size(), 2);
    ASSERT_FALSE(during.isEmpty());
    EXPECT_TRUE(std::any_of(during.begin(), during.end(), [](const QString &t) {
        return t.startsWith("Updating 1 of 3, about ") && t.contains(" s left in all");
    })) << during.join(" | ").toStdString();
    EXPECT_EQ(summary(), "Done: 3 updated, 0 failed");

    // The second run: one cabinet, ticked by hand.
    click("batchNone");
    table().item(rowOf("1/1"), FirmwareBatchWindow::ColPick)->setCheckState(Qt::Checked);
    runAndWait();
    EXPECT_EQ(summary(), "Done: 1 updated, 0 failed");
    EXPECT_EQ(status("1/1"), "updated, now 1.20");
    EXPECT_EQ(status("3/0"), "") << "the first run's result is gone";
    const QJsonArray targets = savedReportTargets(report);
    ASSERT_EQ(targets.size(), 1);
    EXPECT_EQ(targets[0]["target"].toString(), "1/1");

    // Reopened after the installation changed: the table shows what the cabinets report now.
    window().close();
    rig->installation().find(1, 2)->badRom = 1;
    QTest::mouseClick(w->findChild<QPushButton *>("firmwareBatch"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] {
        return table().item(rowOf("1/2"), FirmwareBatchWindow::ColBadRom)->text() == "yes";
    }));
    EXPECT_EQ(status("1/1"), "");
}
