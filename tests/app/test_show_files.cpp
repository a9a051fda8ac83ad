// "Save Show..." and "Open Show..." as the operator uses them: the files on disk, what the
// editor shows, the title and the status line, the quit question, and what the rig is asked.
#include "app/main_window.h"
#include "app/show_comparing.h"
#include "app/show_files.h"
#include "editor/line_array_editor.h"
#include "panel/device_frame.h"
#include "panel/line_array_panel.h"
#include "show/show_compare_window.h"
#include "support/file_bytes.h"
#include "support/loopback_rig.h"
#include "support/messages.h"
#include "support/operator_input.h"
#include "support/show_json.h"
#include "support/spin.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Presses `button` and types `file` into the file dialog it opens.
void chooseInDialogOpenedBy(QAbstractButton *button, const QString &file)
{
    chooseInDialogOpenedBy([button] { button->click(); }, file);
}

// The program offline, as the operator sees it.
struct Program
{
    TLineArrayEditor window;
    TLineArrySonForm &panel = *window.panel();
    TLine_Array &editor = *panel.editorWindow();

    QPushButton *button(const char *name) { return window.findChild<QPushButton *>(name); }
    QString statusFile() { return window.findChild<QLabel *>("statusFile")->text(); }
    QString statusAction() { return window.findChild<QLabel *>("statusAction")->text(); }
    void assign(int line, int device, int group)
    {
        QComboBox *groups = panel.frame(line, device)->groupList();
        groups->setCurrentIndex(group);
        emit groups->activated(group);
    }
    QLineEdit *gainEdit(int band)
    {
        return editor.findChild<QLineEdit *>(QStringLiteral("Edit_Gain_%1").arg(band + 1));
    }
    // `count` cabinets on the line, cabinet `device` in `group`.
    void layOut(int line, int count, int device, int group)
    {
        panel.chooseColumn(line);
        panel.lineMenu(count);
        assign(line, device, group);
    }
    // Types each gain into EQ band `band` in the editor opened on the cabinet, then closes it.
    void typeGains(int line, int device, int band, const QStringList &gains)
    {
        panel.OpenDeviceEditor(line, device);
        for (const QString &g : gains)
            typeInto(gainEdit(band), g);
        editor.hide();
    }
};

struct ShowFilesOffline : ::testing::Test
{
    Messages messages;
    QTemporaryDir dir;
    QString path = dir.filePath("venue.LShow");

    // Line 1 with four cabinets, 1/2 in group A and 1/0 in group B, saved as a show.
    void writeVenue()
    {
        Program p;
        p.layOut(1, 4, 2, 1);
        p.assign(1, 0, 2);
        chooseInDialogOpenedBy(p.button("btnSaveShow"), path);
        ASSERT_TRUE(QFileInfo::exists(path));
    }
};

} // namespace

TEST_F(ShowFilesOffline, AnEditIsInTheFileAndTheEditorAfterReopening)
{
    writeVenue();
    {
        Program p;
        chooseInDialogOpenedBy(p.button("btnOpenShow"), path);
        EXPECT_EQ(p.panel.model().line(1).count, 4);
        EXPECT_EQ(p.window.windowTitle(), "Colonnade Editor 3.1.9 - venue.LShow");
        EXPECT_EQ(p.statusFile(), "venue.LShow");

        p.panel.OpenDeviceEditor(1, 2);
        typeInto(p.gainEdit(3), "6");
        ASSERT_EQ(p.gainEdit(3)->text(), "6.0dB");
        EXPECT_EQ(p.window.windowTitle(), "Colonnade Editor 3.1.9 - venue.LShow *");
        EXPECT_EQ(p.statusFile(), "venue.LShow (unsaved)");
        // The other windows still find the main window by its text.
        EXPECT_EQ(platform::findWindowByText("Colonnade Editor 3.1.9"), &p.window);
        p.editor.hide();

        chooseInDialogOpenedBy(p.button("btnSaveShow"), path);
        EXPECT_EQ(p.window.windowTitle(), "Colonnade Editor 3.1.9 - venue.LShow");
        EXPECT_EQ(p.statusFile(), "venue.LShow");
    }
    const QJsonObject show = showOnDisk(path);
    EXPECT_EQ(showEntry(show, "groups", 1, "A")["settings"]["eq"][3]["gain_db"].toDouble(), 6);
    EXPECT_EQ(showEntry(show, "cabinets", 1, 2)["settings"]["eq"][3]["gain_db"].toDouble(), 6);
    EXPECT_EQ(showEntry(show, "groups", 1, "B")["settings"]["eq"][3]["gain_db"].toDouble(), 0);

    Program p;
    chooseInDialogOpenedBy(p.button("btnOpenShow"), path);
    p.panel.OpenDeviceEditor(1, 2);
    EXPECT_EQ(p.gainEdit(3)->text(), "6.0dB");
    p.panel.OpenDeviceEditor(1, 0);
    EXPECT_EQ(p.gainEdit(3)->text(), "0.0dB") << "group B";
    p.editor.hide();
    EXPECT_TRUE(messages.said.isEmpty()) << messages.said.join(" | ").toStdString();

    // A panel file loaded over the show changes its layout.
    ASSERT_TRUE(p.panel.saveAs(dir.filePath("layout.LPan")));
    EXPECT_EQ(p.window.windowTitle(), "Colonnade Editor 3.1.9 - venue.LShow");
    ASSERT_TRUE(p.panel.load(dir.filePath("layout.LPan")));
    EXPECT_EQ(p.window.windowTitle(), "Colonnade Editor 3.1.9 - venue.LShow *");
}

// An undo after a show was opened cannot put back settings the show replaced.
TEST_F(ShowFilesOffline, OpeningAShowIsABarrierOfTheHistory)
{
    writeVenue();
    Program p;
    p.layOut(1, 4, 2, 1);
    p.typeGains(1, 2, 3, {"4", "5"});
    ASSERT_TRUE(p.window.showFiles().open(path));
    p.panel.OpenDeviceEditor(1, 2);
    p.editor.activateWindow();
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &p.editor; }));
    QTest::keyClick(&p.editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(p.gainEdit(3)->text(), "0.0dB") << "the show's settings, not the step's 4 dB";
    p.editor.hide();
    p.panel.OpenDeviceEditor(1, 2);
    EXPECT_EQ(p.gainEdit(3)->text(), "0.0dB");
    p.editor.hide();
}

TEST_F(ShowFilesOffline, ADamagedShowChangesNothing)
{
    writeVenue();
    QByteArray damaged = fileBytes(path);
    ASSERT_TRUE(damaged.contains("\"group\": \"A\""));
    damaged.replace("\"group\": \"A\"", "\"group\": \"Z\"");
    const QString bad = dir.filePath("bad.LShow");
    ASSERT_TRUE(writeFileBytes(bad, damaged));

    Program p;
    p.layOut(2, 2, 1, 3);
    p.typeGains(2, 1, 1, {"-3"});
    const QString title = p.window.windowTitle();

    EXPECT_FALSE(p.window.showFiles().open(bad));
    ASSERT_EQ(messages.said.size(), 1);
    EXPECT_TRUE(messages.details.front().contains("$.centres[0].show.cabinets[2].group: "))
        << messages.details.front().toStdString();
    EXPECT_EQ(p.panel.model().line(1).count, 0);
    EXPECT_EQ(p.panel.model().line(2).count, 2);
    EXPECT_EQ(p.window.windowTitle(), title);
    p.panel.OpenDeviceEditor(2, 1);
    EXPECT_EQ(p.gainEdit(1)->text(), "-3.0dB") << "the stored settings are untouched";
    p.editor.hide();

    // A truncated show likewise.
    ASSERT_TRUE(writeFileBytes(bad, fileBytes(path).left(200)));
    EXPECT_FALSE(p.window.showFiles().open(bad));
    EXPECT_TRUE(messages.details.back().contains(": $: not a show file"))
        << messages.details.back().toStdString();
    EXPECT_EQ(p.panel.model().line(2).count, 2);
}

TEST_F(ShowFilesOffline, QuittingWithAnUnsavedShowAsks)
{
    writeVenue();
    Program p;
    p.window.show();
    ASSERT_TRUE(p.window.showFiles().open(path));
    p.window.close();
    EXPECT_TRUE(messages.said.isEmpty()) << "nothing unsaved yet";

    p.window.show();
    p.panel.deviceMute(1, 3);
    p.window.close();
    ASSERT_EQ(messages.said.size(), 1);
    EXPECT_TRUE(messages.said.front().contains("the unsaved changes to the show venue.LShow"))
        << messages.said.front().toStdString();
    EXPECT_TRUE(p.window.isVisible()) << "No keeps the program open";
}

// Save Show keeps the panel's edits in the show: quitting then has nothing to ask about.
TEST_F(ShowFilesOffline, AfterSaveShowQuittingAsksNothing)
{
    Program p;
    p.window.show();
    p.layOut(1, 4, 2, 1);
    chooseInDialogOpenedBy(p.button("btnSaveShow"), path);
    ASSERT_TRUE(QFileInfo::exists(path));
    p.window.close();
    EXPECT_TRUE(messages.said.isEmpty()) << messages.said.join(" | ").toStdString();
    EXPECT_FALSE(p.window.isVisible());
}

// The program with the rig's demo installation laid out on its panel.
struct ShowFilesOnline : ::testing::Test
{
    Messages messages;
    QTemporaryDir dir;
    LoopbackRig rig;
    Program p;

    void SetUp() override
    {
        ASSERT_TRUE(rig.start());
        const QString layout = dir.filePath("demo.LPan");
        ASSERT_TRUE(rig->installation().writePanelFile(layout));
        ASSERT_TRUE(p.panel.load(layout));
    }
    void connect()
    {
        p.window.connectTo("127.0.0.1", rig->port());
        ASSERT_TRUE(spinUntil([&] { return p.panel.model().device(1, 0).online; }));
    }
};

// Saving while connected reads every cabinet laid out on the panel; the one that does not
// answer is named, and the show keeps what it held for it. A cabinet that holds settings the
// rest of its group does not is named too, and the panel marks its group.
TEST_F(ShowFilesOnline, SavingReadsEveryCabinetAndNamesTheSilent)
{
    // A setting only the rig's cabinet 2/3 of group B holds: the saved show has it from the
    // answer.
    rig->installation().find(2, 3)->user->gain.setGain(0, 41); // -20 dB
    connect();
    const int recallsBefore = rig.count(13);
    const QString path = dir.filePath("live.LShow");
    p.window.showFiles().save(path);
    ASSERT_TRUE(spinUntil([&] { return !p.window.showFiles().saving(); }));
    ASSERT_TRUE(QFileInfo::exists(path));
    const auto missing = std::find_if(messages.said.begin(), messages.said.end(),
        [](const QString &m) { return m.contains("did not answer"); });
    ASSERT_NE(missing, messages.said.end()) << messages.said.join(" | ").toStdString();
    EXPECT_TRUE(
        missing->contains("did not answer: 3/3 Sub 1. The show keeps what it held for them.\n"))
        << missing->toStdString();
    EXPECT_TRUE(missing->endsWith("the show keeps what each answered:\n"
                                  "Group B: 2/3 differs from 2/0, 2/1, 2/2 in Gain"))
        << missing->toStdString();
    EXPECT_FALSE(p.panel.frame(2, 3)->groupMark()->isHidden());
    EXPECT_FALSE(p.panel.frame(2, 0)->groupMark()->isHidden());
    EXPECT_TRUE(p.panel.frame(1, 0)->groupMark()->isHidden()) << "group A agrees";

    // Every cabinet of the panel was asked, once.
    int laidOut = 0;
    for (int line = 1; line <= 4; ++line)
        laidOut += p.panel.model().line(line).count;
    EXPECT_EQ(rig.count(13) - recallsBefore, laidOut);
    const QJsonObject show = showOnDisk(path);
    EXPECT_EQ(showEntry(show, "cabinets", 2, 3)["settings"]["gain_db"].toDouble(), -20);
    EXPECT_FALSE(showEntry(show, "cabinets", 3, 3).contains("settings"));
    EXPECT_EQ(p.window.windowTitle(), "Colonnade Editor 3.1.9 - live.LShow");
    // Names and versions as the cabinets sent them: whole, without the panel's blank.
    auto texts = [](const QJsonObject &show, int line, int id) {
        const QJsonObject c = showEntry(show, "cabinets", line, id);
        return c["name"].toString() + " | " + c["version"].toString();
    };
    EXPECT_EQ(texts(show, 2, 4), "Main R 2 | LAC-1 1.18");
    EXPECT_EQ(texts(show, 1, 0), "Main L bottom | LAC-1 1.19");

    // Opened and saved again offline, the texts stay whole, and the panel shows them.
    Program offline;
    ASSERT_TRUE(offline.window.showFiles().open(path));
    EXPECT_EQ(offline.panel.model().device(2, 4).version, " LAC-1 1.18");
    const QString again = dir.filePath("again.LShow");
    offline.window.showFiles().save(again);
    const QJsonObject saved = showOnDisk(again);
    EXPECT_EQ(texts(saved, 2, 4), "Main R 2 | LAC-1 1.18");
    EXPECT_EQ(texts(saved, 1, 0), "Main L bottom | LAC-1 1.19");
}

// At 40 ms a cabinet, a save while connected shows how far its read got in a bar across the
// window; Cancel there ends it: no file, nothing more asked, and the polling that rested during
// the read runs again.
namespace {

// The program connected to the demo installation, laid out as its panel file, every cabinet
// answering 40 ms late: a read of every cabinet takes well over half a second.
struct ShowFilesOnSlowRig : ::testing::Test
{
    Messages messages;
    QTemporaryDir dir;
    LoopbackRig rig;
    Program p;
    int laidOut = 0;
    const QRegularExpression progress {"Reading (\\d+) of (\\d+) cabinets$"};

    void SetUp() override
    {
        rig::Installation in = rig::Installation::demo();
        in.faults.delayMs = 40;
        ASSERT_TRUE(rig.start(std::move(in)));
        const QString layout = dir.filePath("demo.LPan");
        ASSERT_TRUE(rig->installation().writePanelFile(layout));
        ASSERT_TRUE(p.panel.load(layout));
        for (int line = 1; line <= 4; ++line)
            laidOut += p.panel.model().line(line).count;
        p.window.resize(1366, 740);
        p.window.show();
        p.window.connectTo("127.0.0.1", rig->port());
        ASSERT_TRUE(spinUntil([&] { return p.panel.model().device(1, 0).online; }));
    }
    int polls() const { return rig.count(31) + rig.count(36); }
    // Waits until `text` says that at least two of `total` cabinets were read, and not all;
    // the count read.
    int readUnderWay(QLabel *text, int total)
    {
        QRegularExpressionMatch m;
        const bool shown = spinUntil([&] {
            m = progress.match(text->text());
            return text->isVisible() && m.hasMatch() && m.captured(1).toInt() >= 2;
        });
        EXPECT_TRUE(shown) << text->text().toStdString();
        EXPECT_EQ(m.captured(2).toInt(), total);
        EXPECT_LT(m.captured(1).toInt(), total) << "under way";
        return m.captured(1).toInt();
    }
    // After a Cancel: the polls come again, and no recall follows them. Sent after the
    // Cancel, the polls arrive after every recall sent before it.
    void nothingMoreAskedAndPollsAgain(int pollsBefore)
    {
        ASSERT_TRUE(spinUntil([&] { return polls() > pollsBefore; }));
        const int recalls = rig.count(13);
        ASSERT_TRUE(spinUntil([&] { return polls() > pollsBefore + 3; }));
        EXPECT_EQ(rig.count(13), recalls) << "nothing more asked";
        EXPECT_EQ(rig.count(11) + rig.count(28), 0) << "no settings were sent";
    }
};

} // namespace

TEST_F(ShowFilesOnSlowRig, ASaveShowsItsProgressAndCancelWritesNothingAndPollsAgain)
{
    const QString path = dir.filePath("live.LShow");
    p.window.showFiles().save(path);
    auto *bar = p.window.findChild<QWidget *>("readNotice");
    auto *text = p.window.findChild<QLabel *>("readNoticeText");
    readUnderWay(text, laidOut); // every cabinet laid out
    EXPECT_TRUE(text->text().startsWith("Saving the show: Reading ")) << text->text().toStdString();
    const int pollsBefore = polls();

    QTest::mouseClick(p.window.findChild<QPushButton *>("btnCancelRead"), Qt::LeftButton);
    EXPECT_FALSE(p.window.showFiles().saving());
    EXPECT_FALSE(bar->isVisible());
    nothingMoreAskedAndPollsAgain(pollsBefore);
    EXPECT_LT(rig.count(13), laidOut);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList {"demo.LPan"});
    EXPECT_TRUE(p.statusAction().startsWith("Save Show cancelled; nothing was written"))
        << p.statusAction().toStdString();
    EXPECT_FALSE(p.window.showFiles().isOpen());
}

// The comparison shows how far its read got; Cancel ends it with nothing more asked and
// nothing left to send.
TEST_F(ShowFilesOnSlowRig, CompareShowsItsProgressAndCancelLeavesNothingToSend)
{
    p.window.showFiles().save(dir.filePath("venue.LShow"));
    ASSERT_TRUE(spinUntil([&] { return !p.window.showFiles().saving(); }));
    rig->installation().find(1, 2)->user->gain.setGain(0, 41); // differs from the show
    ShowCompareWindow &compare = *p.window.compareWindow();
    p.button("btnCompareShow")->click();
    auto *text = compare.findChild<QLabel *>("compareProgressText");
    readUnderWay(text, int(ShowComparing::presentCabinets(p.panel.model()).size()));
    EXPECT_TRUE(text->text().startsWith("Comparing: Reading ")) << text->text().toStdString();
    const int pollsBefore = polls();

    QTest::mouseClick(compare.findChild<QPushButton *>("btnCancelCompare"), Qt::LeftButton);
    EXPECT_EQ(text->text(), "Comparison cancelled: nothing was compared or sent.");
    EXPECT_FALSE(compare.findChild<QPushButton *>("btnSend")->isEnabled());
    EXPECT_TRUE(compare.findChild<QPushButton *>("btnCompare")->isEnabled());
    nothingMoreAskedAndPollsAgain(pollsBefore);
}

// A show opened while connected lays the panel out, offers to compare it with the cabinets,
// and sends no settings.
TEST_F(ShowFilesOnline, OpeningWhileConnectedOffersCompareAndSendsNothing)
{
    QStringList questions;
    platform::setDetailedMessageHook(
        [&](platform::MessageKind kind, const QString &text, const QString &) {
            if (kind == platform::MessageKind::Question)
                questions << text;
            return true;
        });
    const QString path = dir.filePath("demo.LShow");
    p.window.showFiles().save(path); // offline: at once
    ASSERT_TRUE(QFileInfo::exists(path));
    p.panel.chooseColumn(1);
    p.panel.lineMenu(1); // the panel changed before the show is opened again
    connect();

    const int asked = rig.count(12);
    const int recalls = rig.count(13);
    ShowCompareWindow &compare = *p.window.compareWindow();
    int compared = 0;
    QObject::connect(&compare, &ShowCompareWindow::done, [&] { ++compared; });
    ASSERT_TRUE(p.window.showFiles().open(path));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions.front().startsWith("Compare the show with the cabinets now?"));
    // Yes opens the comparison of the open show; it recalls the cabinets and sends nothing.
    ASSERT_TRUE(spinUntil([&] { return compared == 1; }));
    EXPECT_TRUE(compare.isVisible());
    EXPECT_GT(rig.count(13), recalls);
    EXPECT_GT(rig.count(12), asked) << "the layout asks who answers";
    EXPECT_EQ(p.panel.model().line(1).count, 6);
    EXPECT_EQ(rig.count(11) + rig.count(28), 0) << "no settings were sent";
}

// COMPARE compares the open show without asking for a file; "Other show..." in the compare
// window chooses another.
TEST_F(ShowFilesOnline, CompareUsesTheOpenShowAndOtherShowChoosesAFile)
{
    connect();
    const QString venue = dir.filePath("venue.LShow"), other = dir.filePath("other.LShow");
    p.window.showFiles().save(venue);
    ASSERT_TRUE(spinUntil([&] { return !p.window.showFiles().saving(); }));
    ASSERT_TRUE(QFile::copy(venue, other));
    ShowCompareWindow &compare = *p.window.compareWindow();
    int compared = 0;
    QObject::connect(&compare, &ShowCompareWindow::done, [&] { ++compared; });
    int dialogs = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            ++dialogs;
            d->reject();
        }
    });
    closer.start(20);
    p.button("btnCompareShow")->click();
    ASSERT_TRUE(spinUntil([&] { return compared == 1; }));
    closer.stop();
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(compare.findChild<QLabel *>("showName")->text(), "Show: venue.LShow");

    chooseInDialogOpenedBy(
        [&] { compare.findChild<QPushButton *>("btnCompareOther")->click(); }, other);
    ASSERT_TRUE(spinUntil([&] { return compared == 2; }));
    EXPECT_EQ(compare.findChild<QLabel *>("showName")->text(), "Show: other.LShow");
}

namespace {

QString siteFixture()
{
    return QStringLiteral(COLONNADE_SHOW_FIXTURES "/site.LShow");
}

QStringList centreNames(centre::Site &site)
{
    QStringList names;
    for (int i = 0; i < site.count(); ++i)
        names << site.name(i);
    return names;
}

// What a centre's panel shows of a cabinet's name ("" when it has no frame there).
QString cabinetName(centre::ControlCentre &c, int line, int id)
{
    return QString::fromStdString(c.panel().device(line, id).name).trimmed();
}

// The gain (dB) of a group's stored settings, as the editor would show it.
double storedGainDb(centre::ControlCentre &c, int line, int group)
{
    return protocol::gainStepDb(c.groupSettings().snapshots.at(line, group).byte(11));
}

} // namespace

// The hand-written site of three centres: the site takes its centres, each laid out from its
// part with its groups' settings, and Save Show writes every part back with its address.
TEST_F(ShowFilesOffline, ASiteShowGivesTheSiteItsCentresEachLaidOutFromItsPart)
{
    Program p;
    centre::Site &site = p.window.site();
    ASSERT_TRUE(site.add("Old tower"));
    ASSERT_TRUE(p.window.showFiles().open(siteFixture()))
        << messages.details.join('\n').toStdString();
    EXPECT_TRUE(messages.said.isEmpty()) << messages.said.join('\n').toStdString();
    EXPECT_EQ(centreNames(site), (QStringList {"Main", "Delay 1", "Front fill"}));
    EXPECT_EQ(&site.centre(0), &p.window.centre()) << "the first centre stays and keeps its page";

    const struct
    {
        std::array<int, 4> counts;
        int line, id;
        QString name;
        int group;
        double gainDb;
    } expected[] = {
        {{3, 0, 0, 0}, 1, 2, "Main L 2", 1, -6},
        {{2, 1, 0, 0}, 2, 0, "Tower sub", 2, -3},
        {{0, 0, 4, 0}, 3, 3, "Fill 3", 3, -10},
    };
    for (int i = 0; i < 3; ++i) {
        centre::ControlCentre &c = site.centre(i);
        const auto &e = expected[i];
        SCOPED_TRACE(site.name(i).toStdString());
        for (int line = 1; line <= 4; ++line)
            EXPECT_EQ(c.panel().line(line).count, e.counts[std::size_t(line - 1)]);
        EXPECT_EQ(cabinetName(c, e.line, e.id), e.name);
        EXPECT_EQ(storedGainDb(c, e.line == 2 ? 1 : e.line, e.group), e.gainDb);
    }
    // What the first centre's panel window shows.
    EXPECT_EQ(p.panel.model().line(1).count, 3);
    p.panel.OpenDeviceEditor(1, 0);
    EXPECT_EQ(p.gainEdit(0)->text(), "-2.5dB") << "group A's EQ 1 of the Main part";
    p.editor.hide();
    EXPECT_EQ(p.window.windowTitle(), "Colonnade Editor 3.1.9 - site.LShow");

    // An edit on another centre marks the whole show unsaved.
    site.centre(2).assignGroup(3, 0, 4);
    EXPECT_EQ(p.window.windowTitle(), "Colonnade Editor 3.1.9 - site.LShow *");

    const QString again = dir.filePath("again.LShow");
    p.window.showFiles().save(again);
    EXPECT_EQ(p.window.windowTitle(), "Colonnade Editor 3.1.9 - again.LShow");
    const QJsonObject root = QJsonDocument::fromJson(fileBytes(again)).object();
    const QJsonArray centres = root["centres"].toArray();
    ASSERT_EQ(centres.size(), 3);
    const char *hosts[] = {"127.0.0.2", "127.0.0.3", ""};
    const int ports[] = {5000, 5001, 5000};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(centres[i]["name"].toString(), site.name(i));
        EXPECT_EQ(centres[i]["host"].toString(), hosts[i]);
        EXPECT_EQ(centres[i]["port"].toInt(), ports[i]);
    }
    EXPECT_EQ(
        showEntry(showOnDisk(again, 1), "groups", 1, "B")["settings"]["delay_steps"].toInt(), 8405);
    EXPECT_EQ(showEntry(showOnDisk(again, 1), "cabinets", 2, 0)["name"].toString(), "Tower sub");
    EXPECT_EQ(showEntry(showOnDisk(again, 2), "cabinets", 3, 0)["group"].toString(), "D");
    EXPECT_EQ(showEntry(showOnDisk(again, 0), "cabinets", 1, 2)["name"].toString(), "Main L 2");
}

// A show whose every part matches a centre other than the first by name leaves the first
// centre (and its page, which the window's remote control and prediction work on) in place.
TEST_F(ShowFilesOffline, AShowWithoutAPartForTheFirstCentreKeepsIt)
{
    QJsonObject root = QJsonDocument::fromJson(fileBytes(siteFixture())).object();
    root["centres"] = QJsonArray {root["centres"][1]};
    const QString file = dir.filePath("tower.LShow");
    ASSERT_TRUE(writeFileBytes(file, QJsonDocument(root).toJson()));
    Program p;
    centre::Site &site = p.window.site();
    centre::ControlCentre &first = site.centre(0);
    ASSERT_TRUE(site.add("Delay 1"));
    p.panel.chooseColumn(1);
    p.panel.lineMenu(2);
    ASSERT_TRUE(p.window.showFiles().open(file)) << messages.details.join('\n').toStdString();
    EXPECT_EQ(centreNames(site), (QStringList {"Main", "Delay 1"}));
    EXPECT_EQ(&site.centre(0), &first);
    EXPECT_EQ(p.panel.model().line(1).count, 2) << "the first centre keeps its layout";
    EXPECT_EQ(cabinetName(site.centre(1), 2, 0), "Tower sub");
    EXPECT_EQ(p.window.windowTitle(), "Colonnade Editor 3.1.9 - tower.LShow");
}

// A show of one centre (written before sites, version 1 or 2) opens as a site of one named
// "Main"; a damaged site changes nothing, not even the site's centres.
TEST_F(ShowFilesOffline, AShowOfOneCentreOpensAsASiteOfOneAndADamagedSiteChangesNothing)
{
    const QJsonObject part = QJsonDocument::fromJson(fileBytes(siteFixture()))
                                 .object()["centres"][1]["show"]
                                 .toObject();
    QJsonObject v1 = part;
    v1["format_version"] = 1;
    for (const QJsonObject &old : {QJsonObject(part), v1}) {
        QJsonObject v = old;
        if (v["format_version"].toInt() != 1)
            v["format_version"] = 2;
        const QString file = dir.filePath("one.LShow");
        ASSERT_TRUE(writeFileBytes(file, QJsonDocument(v).toJson()));
        Program p;
        centre::Site &site = p.window.site();
        ASSERT_TRUE(site.rename(0, "FOH"));
        ASSERT_TRUE(site.add("Delay 1"));
        ASSERT_TRUE(site.add("Front fill"));
        ASSERT_TRUE(p.window.showFiles().open(file)) << messages.details.join('\n').toStdString();
        EXPECT_EQ(centreNames(site), QStringList {"Main"});
        EXPECT_EQ(p.panel.model().line(2).count, 1);
        EXPECT_EQ(storedGainDb(site.centre(0), 1, 2), -3);
    }

    Program p;
    centre::Site &site = p.window.site();
    ASSERT_TRUE(site.add("Delay 1"));
    p.layOut(2, 2, 1, 3);
    QByteArray damaged = fileBytes(siteFixture());
    damaged.replace("\"port\": 5001", "\"port\": 0");
    const QString bad = dir.filePath("bad.LShow");
    ASSERT_TRUE(writeFileBytes(bad, damaged));
    EXPECT_FALSE(p.window.showFiles().open(bad));
    EXPECT_TRUE(messages.details.back().endsWith("$.centres[1].port: out of range 1..65535"))
        << messages.details.back().toStdString();
    EXPECT_EQ(centreNames(site), (QStringList {"Main", "Delay 1"}));
    EXPECT_EQ(p.panel.model().line(2).count, 2);
    EXPECT_EQ(p.window.windowTitle(), "Colonnade Editor 3.1.9");
}

// A connected centre the show does not name is removed only when the operator agrees; on No
// nothing changes.
TEST(ShowFilesSite, RemovingAConnectedCentreAsksFirst)
{
    LoopbackRig rig;
    ASSERT_TRUE(rig.start(rig::Installation::demo(), QHostAddress("127.0.0.3")));
    Answers answers;
    Program p;
    centre::Site &site = p.window.site();
    ASSERT_TRUE(site.add("Delay 1"));
    centre::ControlCentre *tower = site.add("Tower");
    ASSERT_TRUE(tower);
    tower->connectTo("127.0.0.3", rig->port());
    ASSERT_TRUE(spinUntil([&] { return tower->connected(); }));
    ASSERT_TRUE(site.add("Front fill"));

    answers.answer = false;
    EXPECT_FALSE(p.window.showFiles().open(siteFixture()));
    ASSERT_EQ(answers.asked.size(), 1);
    EXPECT_EQ(answers.asked.front(),
        "The show site.LShow has no control centre named Tower; opening it removes that centre "
        "and ends its link. Open it?");
    EXPECT_EQ(centreNames(site), (QStringList {"Main", "Delay 1", "Tower", "Front fill"}));
    EXPECT_TRUE(rig->hasClient()) << "the link stays open at the rig";
    EXPECT_FALSE(p.window.showFiles().isOpen());

    answers.answer = true;
    answers.asked.clear();
    EXPECT_TRUE(p.window.showFiles().open(siteFixture()));
    EXPECT_EQ(answers.asked.size(), 1) << "no centre is connected: no comparison is offered";
    EXPECT_EQ(centreNames(site), (QStringList {"Main", "Delay 1", "Front fill"}));
    EXPECT_EQ(site.centre(1).panel().line(2).count, 1);
    EXPECT_TRUE(spinUntil([&] { return !rig->hasClient(); })) << "the link ended at the rig";
}

// Save Show with two centres connected, each to its own rig (answering at once or late): each
// centre's part holds what its own rig answered and its address, and a silent cabinet is named
// with its centre.
struct ShowFilesSiteOnline : ::testing::TestWithParam<int>
{
    Messages messages;
    QTemporaryDir dir;
    LoopbackRig mainRig, delayRig;
    Program p;
    centre::Site &site = p.window.site();

    void SetUp() override
    {
        rig::Installation first = rig::Installation::demo(), second = rig::Installation::demo();
        first.faults.delayMs = second.faults.delayMs = GetParam();
        first.find(2, 3)->user->gain.setGain(0, 41); // -20 dB, only at the Main's rig
        second.find(1, 2)->user->delay.setDelay(0, 480); // only at the Delay 1 rig
        ASSERT_TRUE(mainRig.start(std::move(first), QHostAddress("127.0.0.2")));
        ASSERT_TRUE(delayRig.start(std::move(second), QHostAddress("127.0.0.3")));
        ASSERT_TRUE(site.add("Delay 1"));
        join(site.centre(0), mainRig, "127.0.0.2");
        join(site.centre(1), delayRig, "127.0.0.3");
    }
    void join(centre::ControlCentre &centre, LoopbackRig &rig, const char *host)
    {
        const QString layout = dir.filePath(QStringLiteral("%1.LPan").arg(host));
        ASSERT_TRUE(rig->installation().writePanelFile(layout));
        ASSERT_TRUE(centre.loadPanelFile(layout));
        centre.connectTo(host, rig->port());
        ASSERT_TRUE(spinUntil([&] { return centre.panel().device(1, 0).online; }));
    }
};

INSTANTIATE_TEST_SUITE_P(Delay, ShowFilesSiteOnline, ::testing::Values(0, 40));

TEST_P(ShowFilesSiteOnline, EachCentresPartHoldsWhatItsOwnRigAnswered)
{
    const QString path = dir.filePath("site.LShow");
    p.window.showFiles().save(path);
    ASSERT_TRUE(spinUntil([&] { return !p.window.showFiles().saving(); }, 60000));
    const QJsonObject root = QJsonDocument::fromJson(fileBytes(path)).object();
    ASSERT_EQ(root["centres"].toArray().size(), 2);
    EXPECT_EQ(root["centres"][0]["host"].toString(), "127.0.0.2");
    EXPECT_EQ(root["centres"][0]["port"].toInt(), mainRig->port());
    EXPECT_EQ(root["centres"][1]["name"].toString(), "Delay 1");
    EXPECT_EQ(root["centres"][1]["host"].toString(), "127.0.0.3");
    const QJsonObject main = showOnDisk(path, 0), delay = showOnDisk(path, 1);
    EXPECT_EQ(showEntry(main, "cabinets", 2, 3)["settings"]["gain_db"].toDouble(), -20);
    EXPECT_NE(showEntry(delay, "cabinets", 2, 3)["settings"]["gain_db"].toDouble(), -20);
    EXPECT_EQ(showEntry(delay, "cabinets", 1, 2)["settings"]["delay_steps"].toInt(), 480);
    EXPECT_NE(showEntry(main, "cabinets", 1, 2)["settings"]["delay_steps"].toInt(), 480);

    const auto note = std::find_if(messages.said.begin(), messages.said.end(),
        [](const QString &m) { return m.contains("did not answer"); });
    ASSERT_NE(note, messages.said.end()) << messages.said.join(" | ").toStdString();
    EXPECT_TRUE(note->contains("did not answer: Main: 3/3 Sub 1, Delay 1: 3/3 Sub 1."))
        << note->toStdString();
    EXPECT_TRUE(note->contains("\nMain: Group B: 2/3 differs from 2/0, 2/1, 2/2 in Gain"))
        << note->toStdString();
    EXPECT_TRUE(note->contains("\nDelay 1: Group A: 1/2 differs from")) << note->toStdString();
    EXPECT_EQ(p.window.windowTitle(), "Colonnade Editor 3.1.9 - site.LShow");
}
