// Every file dialog of the program opens in the user's documents folder, or where the last file of
// its kind was.
#include "app/main_window.h"
#include "editor/line_array_editor.h"
#include "panel/line_array_panel.h"
#include "panel/panel_file_dialogs.h"
#include "support/operator_input.h"
#include "traffic/traffic_window.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Presses a button, waits for the file dialog it opens, notes its folder and cancels it.
QString folderOfDialogOpenedBy(const std::function<void()> &press)
{
    QString folder;
    QTimer poll;
    // The timer is polled from inside the event loop that runs while the pressed button's dialog
    // is open. It finds the active modal QFileDialog, reads its folder and rejects it, which ends
    // the dialog and lets press() return.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            folder = dialog->directory().absolutePath();
            dialog->reject();
        }
    });
    poll.start(20);
    press();
    // The result is empty if no QFileDialog was active while press() ran, and the caller's
    // comparison then fails naming that dialog.
    return folder;
}

TEST(FileDialogs, OpenInTheDocumentsFolder)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir(home.path()).mkpath("Documents"));
    // HOME and the config folder point into the temporary directory, so the expected documents
    // folder is <temporary home>/Documents rather than the real user's. No real user's settings
    // can supply a remembered folder either.
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    const QString documents = QDir(home.path()).absoluteFilePath("Documents");

    TLineArrayEditor window;
    TLine_Array *editor = window.panel()->editorWindow();
    const struct
    {
        const char *what;
        std::function<void()> press;
    } dialogs[] = {
        {"LOAD in the tool bar", [&] { window.findChild<QPushButton *>("btnLOAD")->click(); }},
        {"Save as... of the panel", [&] { window.panelFiles().BitBtn1Click(); }},
        {"SAVE of the editor", [&] { editor->findChild<QPushButton *>("SAVE")->click(); }},
        {"LOAD of the editor", [&] { editor->findChild<QPushButton *>("LOAD")->click(); }},
        {"Save of the traffic window",
            [&] { window.trafficWindow()->findChild<QPushButton *>("btnSave")->click(); }},
        {"Save Show...", [&] { window.findChild<QPushButton *>("btnSaveShow")->click(); }},
        {"Open Show...", [&] { window.findChild<QPushButton *>("btnOpenShow")->click(); }},
    };
    // None of these presses picks a file, so nothing is remembered between them and every dialog
    // is expected in the documents folder.
    for (const auto &d : dialogs)
        EXPECT_EQ(folderOfDialogOpenedBy(d.press).toStdString(), documents.toStdString()) << d.what;
    editor->hide();
}

// Each kind of file is asked for where the last one of its kind was, in this run or the next.
TEST(FileDialogs, OpenWhereTheLastFileOfTheirKindWas)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QDir root(home.path());
    for (const char *folder : {"Documents", "shows", "captures"})
        ASSERT_TRUE(root.mkpath(folder));
    qputenv("HOME", home.path().toLocal8Bit());
    const QString documents = root.absoluteFilePath("Documents");
    const QString shows = root.absoluteFilePath("shows"),
                  captures = root.absoluteFilePath("captures");
    {
        TLineArrayEditor window;
        // The first window saves a panel file into shows and a traffic capture into captures. Its
        // scope ends before the second window is built, so those folders must outlast that window
        // to be offered again.
        chooseInDialogOpenedBy(
            [&] { window.panelFiles().BitBtn1Click(); }, QDir(shows).filePath("main.LPan"));
        chooseInDialogOpenedBy(
            [&] { window.trafficWindow()->findChild<QPushButton *>("btnSave")->click(); },
            QDir(captures).filePath("log.txt"));
    }
    // These checks prove that both choices really wrote a file, so the folders expected below come
    // from completed saves.
    ASSERT_TRUE(QFileInfo::exists(QDir(shows).filePath("main.LPan")));
    ASSERT_TRUE(QFileInfo::exists(QDir(captures).filePath("log.txt")));

    TLineArrayEditor window;
    TLine_Array *editor = window.panel()->editorWindow();
    const struct
    {
        const char *what;
        std::function<void()> press;
        QString folder;
    } dialogs[] = {
        {"LOAD in the tool bar", [&] { window.findChild<QPushButton *>("btnLOAD")->click(); },
            shows},
        {"Save of the traffic window",
            [&] { window.trafficWindow()->findChild<QPushButton *>("btnSave")->click(); },
            captures},
        {"LOAD of the editor (another kind)",
            [&] { editor->findChild<QPushButton *>("LOAD")->click(); }, documents},
        {"Open Show... (another kind)",
            [&] { window.findChild<QPushButton *>("btnOpenShow")->click(); }, documents},
    };
    // The two kinds that were saved open where their file went. Loading editor settings and
    // opening a show are other kinds, and they still open in documents, which shows that a folder
    // is remembered per kind.
    for (const auto &d : dialogs)
        EXPECT_EQ(folderOfDialogOpenedBy(d.press).toStdString(), d.folder.toStdString()) << d.what;
    editor->hide();
}

} // namespace
