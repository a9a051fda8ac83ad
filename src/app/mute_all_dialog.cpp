/*
 * Drives a centre::MuteAll model through a dialog. ask() sets the direction, question and buttons,
 * go() starts the run, and the model's finished signal lists each cabinet's outcome. While the
 * model is busy, ask() only brings the window forward, so a run under way keeps its direction and
 * texts.
 */
#include "mute_all_dialog.h"

#include "centre/mute_all.h"
#include "dialog_parts.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

MuteAllDialog::MuteAllDialog(centre::MuteAll &model, QWidget *parent)
    : QDialog(parent)
    , m_model(model)
{
    setObjectName("dlgMuteAll");
    auto *layout = new QVBoxLayout(this);
    m_question = wrappedLabel(this, "lblMuteAllQuestion");
    layout->addWidget(m_question);
    m_state = wrappedLabel(this, "lblMuteAllState");
    layout->addWidget(m_state);
    m_outcome = plainList(this, "lstMuteAllOutcome");
    layout->addWidget(m_outcome);
    auto *buttons = new QDialogButtonBox(this);
    m_go = buttons->addButton(tr("Mute all"), QDialogButtonBox::AcceptRole);
    m_go->setObjectName("btnMuteAllGo");
    m_go->setToolTip(tr("Sends the mutes, then asks every cabinet to report its mute."));
    m_close = buttons->addButton(QDialogButtonBox::Cancel);
    m_close->setObjectName("btnMuteAllClose");
    layout->addWidget(buttons);
    connect(m_go, &QPushButton::clicked, this, &MuteAllDialog::go);
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);
    connect(&m_model, &centre::MuteAll::finished, this, &MuteAllDialog::showOutcome);
    resize(460, 300);
}

void MuteAllDialog::ask(bool mute)
{
    if (m_model.busy()) {
        // A run is under way: this window follows it.
        show();
        raise();
        return;
    }
    // Kept so that go() sends the direction the question shows.
    m_mute = mute;
    setWindowTitle(mute ? tr("Mute all") : tr("Unmute all"));
    m_question->setText(m_model.question(mute));
    m_state->clear();
    m_outcome->clear();
    m_go->setText(mute ? tr("Mute all") : tr("Unmute all"));
    // With nothing connected, the operator can only cancel.
    m_go->setEnabled(m_model.anyConnected());
    m_close->setText(tr("Cancel"));
    show();
    raise();
    activateWindow();
}

void MuteAllDialog::go()
{
    // When the model refuses, the window stays as it was and Go stays enabled.
    if (!m_model.start(m_mute))
        return;
    m_go->setEnabled(false);
    m_state->setText(m_mute ? tr("Muting; waiting for the cabinets to report their mute...")
                            : tr("Unmuting; waiting for the cabinets to report their mute..."));
}

void MuteAllDialog::showOutcome()
{
    // The texts follow the direction the model reports for the run.
    const bool mute = m_model.muting();
    m_outcome->clear();
    // Any incomplete outcome turns its line dark red and the summary into the partial one; with no
    // outcomes at all, the summary still says every cabinet confirmed.
    bool complete = true;
    for (const centre::MuteOutcome &o : m_model.outcomes()) {
        auto *item = new QListWidgetItem(o.text(mute), m_outcome);
        if (!o.complete()) {
            item->setForeground(Qt::darkRed);
            complete = false;
        }
    }
    m_state->setText(complete
            ? (mute ? tr("Every cabinet confirmed muted.") : tr("Every cabinet confirmed unmuted."))
            : tr("Not every cabinet confirmed:"));
    m_close->setText(tr("Close"));
    // Stays disabled after a run until ask() sets it again.
    m_go->setEnabled(false);
}
