#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

// Types `text` into the edit and presses Enter, as the operator does.
inline void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Runs `press`, types `file` into the file dialog it opens as the operator would, and answers
// Yes when the dialog asks whether to replace the file.
inline void chooseInDialogOpenedBy(const std::function<void()> &press, const QString &file)
{
    QTimer poll;
    bool typed = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Yes)->click();
        else if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                 dialog && !typed) {
            // Typed: selectFile() leaves a focused name field as it is.
            auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setText(file);
            typed = true;
            // Queued, so that this timer sees the question the dialog may ask.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        }
    });
    poll.start(20);
    press();
}
