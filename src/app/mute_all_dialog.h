#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
namespace centre {
class MuteAll;
}

// Mute all / Unmute all: the question naming the cabinets per centre, then what each centre
// confirmed. Not modal: the other windows stay usable while the cabinets report.
class MuteAllDialog : public QDialog
{
    Q_OBJECT
public:
    MuteAllDialog(centre::MuteAll &model, QWidget *parent = nullptr);

    // Asks whether to mute (or unmute) every centre's cabinets.
    void ask(bool mute);

private:
    void go();
    void showOutcome();

    centre::MuteAll &m_model;
    bool m_mute = true;
    QLabel *m_question, *m_state;
    QListWidget *m_outcome;
    QPushButton *m_go, *m_close;
};
