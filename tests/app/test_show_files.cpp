// "Save Show..." and "Open Show..." as the operator uses them: the files on disk, what the
// editor shows, the title and the status line, the quit question, and what the rig is asked.
#include "app/main_window.h"
#include "app/show_files.h"
#include "editor/line_array_editor.h"
#include "panel/device_frame.h"
#include "panel/line_array_panel.h"
#include "support/file_bytes.h"
#include "support/loopback_rig.h"
#include "support/messages.h"
#include "support/spin.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Presses a button and types `file` into the file dialog it opens, as the operator would,
// answering Yes when asked whether to replace it.
void chooseInDialogOpenedBy(QAbstractButton *button, const QString &file)
{
    QTimer poll;
    bool typed = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Yes)->click();
        else if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                 dialog && !typed) {
            auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setText(file);
            typed = true;
            // Queued, so that this timer sees the question the dialog may ask.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        }
    });
    poll.start(20);
    button->click();
}

void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

QJsonObject onDisk(const QString &path)
{
    return QJsonDocument::fromJson(fileBytes(path)).object();
}

const QJsonObject entry(const QJsonObject &show, const char *list, int line, const QJsonValue &key)
{
    const char *keyName = QByteArray(list) == "cabinets" ? "id" : "group";
    for (const QJsonValue &v : show[list].toArray())
        if (v["line"].toInt() == line && v[keyName] == key)
            return v.toObject();
    return {};
}

// The program offline, as the operator sees it.
struct Program
{
    TLineArrayEditor window;
    TLineArrySonForm &panel = *window.panel();
    TLine_Array &editor = *panel.editorWindow();

    QPushButton *button(const char *name) { return window.findChild<QPushButton *>(name); }
    QString statusFile() { return window.findChild<QLabel *>("statusFile")->text(); }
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
        p.panel.chooseColumn(1);
        p.panel.lineMenu(4);
        p.assign(1, 2, 1);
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
        p.editor.hide();

        chooseInDialogOpenedBy(p.button("btnSaveShow"), path);
        EXPECT_EQ(p.window.windowTitle(), "Colonnade Editor 3.1.9 - venue.LShow");
        EXPECT_EQ(p.statusFile(), "venue.LShow");
    }
    const QJsonObject show = onDisk(path);
    EXPECT_EQ(entry(show, "groups", 1, "A")["settings"]["eq"][3]["gain_db"].toDouble(), 6);
    EXPECT_EQ(entry(show, "cabinets", 1, 2)["settings"]["eq"][3]["gain_db"].toDouble(), 6);
    EXPECT_EQ(entry(show, "groups", 1, "B")["settings"]["eq"][3]["gain_db"].toDouble(), 0);

    Program p;
    chooseInDialogOpenedBy(p.button("btnOpenShow"), path);
    p.panel.OpenDeviceEditor(1, 2);
    EXPECT_EQ(p.gainEdit(3)->text(), "6.0dB");
    p.panel.OpenDeviceEditor(1, 0);
    EXPECT_EQ(p.gainEdit(3)->text(), "0.0dB") << "group B";
    p.editor.hide();
    EXPECT_TRUE(messages.said.isEmpty()) << messages.said.join(" | ").toStdString();
}

TEST_F(ShowFilesOffline, ADamagedShowChangesNothing)
{
    writeVenue();
    QByteArray damaged = fileBytes(path);
    ASSERT_TRUE(damaged.contains("\"group\": \"A\""));
    damaged.replace("\"group\": \"A\"", "\"group\": \"Z\"");
    const QString bad = dir.filePath("bad.LShow");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(damaged);
    f.close();

    Program p;
    p.panel.chooseColumn(2);
    p.panel.lineMenu(2);
    p.assign(2, 1, 3);
    p.panel.OpenDeviceEditor(2, 1);
    typeInto(p.gainEdit(1), "-3");
    p.editor.hide();
    const QString title = p.window.windowTitle();

    EXPECT_FALSE(p.window.showFiles().open(bad));
    ASSERT_EQ(messages.said.size(), 1);
    EXPECT_TRUE(messages.details.front().contains("$.cabinets[2].group: "))
        << messages.details.front().toStdString();
    EXPECT_EQ(p.panel.model().line(1).count, 0);
    EXPECT_EQ(p.panel.model().line(2).count, 2);
    EXPECT_EQ(p.window.windowTitle(), title);
    p.panel.OpenDeviceEditor(2, 1);
    EXPECT_EQ(p.gainEdit(1)->text(), "-3.0dB") << "the stored settings are untouched";
    p.editor.hide();

    // A truncated show likewise.
    QFile cut(bad);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(fileBytes(path).left(200));
    cut.close();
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

// Saving while connected reads every cabinet laid out on the panel; the one that does not
// answer is named, and the show keeps what it held for it.
TEST(ShowFilesOnline, SavingReadsEveryCabinetAndNamesTheSilent)
{
    Messages messages;
    QTemporaryDir dir;
    LoopbackRig rig;
    ASSERT_TRUE(rig.start());
    const QString layout = dir.filePath("demo.LPan");
    ASSERT_TRUE(rig->installation().writePanelFile(layout));
    // A setting only the rig's cabinet 2/3 holds: the saved show has it from the answer.
    rig->installation().find(2, 3)->user->gain.setGain(0, 41); // -20 dB

    Program p;
    ASSERT_TRUE(p.panel.load(layout));
    p.window.connectTo("127.0.0.1", rig->port());
    ASSERT_TRUE(spinUntil([&] { return p.panel.model().device(1, 0).online; }));
    const int recallsBefore = rig.count(13);

    const QString path = dir.filePath("live.LShow");
    p.window.showFiles().save(path);
    ASSERT_TRUE(spinUntil([&] { return !p.window.showFiles().saving(); }));
    ASSERT_TRUE(QFileInfo::exists(path));
    const auto missing = std::find_if(messages.said.begin(), messages.said.end(),
        [](const QString &m) { return m.contains("did not answer"); });
    ASSERT_NE(missing, messages.said.end()) << messages.said.join(" | ").toStdString();
    EXPECT_TRUE(
        missing->endsWith("did not answer: 3/3 Sub 1. The show keeps what it held for them."))
        << missing->toStdString();

    // Every cabinet of the panel was asked, once.
    int laidOut = 0;
    for (int line = 1; line <= 4; ++line)
        laidOut += p.panel.model().line(line).count;
    EXPECT_EQ(rig.count(13) - recallsBefore, laidOut);
    const QJsonObject show = onDisk(path);
    EXPECT_EQ(entry(show, "cabinets", 2, 3)["settings"]["gain_db"].toDouble(), -20);
    EXPECT_FALSE(entry(show, "cabinets", 3, 3).contains("settings"));
    EXPECT_EQ(p.window.windowTitle(), "Colonnade Editor 3.1.9 - live.LShow");
}
