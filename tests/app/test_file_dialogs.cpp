// Every file dialog of the program opens in the user's documents folder.
#include "app/main_window.h"
#include "editor/line_array_editor.h"
#include "panel/line_array_panel.h"
#include "traffic/traffic_window.h"

#include <QApplication>
#include <QFileDialog>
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
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            folder = dialog->directory().absolutePath();
            dialog->reject();
        }
    });
    poll.start(20);
    press();
    return folder;
}

TEST(FileDialogs, OpenInTheDocumentsFolder)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir(home.path()).mkpath("Documents"));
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
        {"Save as... of the panel", [&] { window.panel()->BitBtn1Click(); }},
        {"SAVE of the editor", [&] { editor->findChild<QPushButton *>("SAVE")->click(); }},
        {"LOAD of the editor", [&] { editor->findChild<QPushButton *>("LOAD")->click(); }},
        {"Save of the traffic window",
            [&] { window.trafficWindow()->findChild<QPushButton *>("btnSave")->click(); }},
    };
    for (const auto &d : dialogs)
        EXPECT_EQ(folderOfDialogOpenedBy(d.press).toStdString(), documents.toStdString()) << d.what;
    editor->hide();
}

} // namespace
