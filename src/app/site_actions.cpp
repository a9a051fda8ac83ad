/*
 * Puts the site-wide actions on a menu. Mute and unmute both open the one mute dialog, asking with
 * true or false, and the delay action opens the delay helper. Each action carries an object name
 * and a status tip.
 */
#include "site_actions.h"

#include "delay_helper_dialog.h"
#include "mute_all_dialog.h"

#include "centre/mute_all.h"

#include <QAction>
#include <QMenu>

// The mute dialog is built from *m_muteAll; this works because m_muteAll is declared first, and so
// is initialised first.
SiteActions::SiteActions(centre::Site &site, QMenu &menu, QWidget *window)
    : QObject(window)
    , m_muteAll(new centre::MuteAll(site, this))
    , m_muteDialog(new MuteAllDialog(*m_muteAll, window))
    , m_delayDialog(new DelayHelperDialog(site, window))
{
    QAction *mute = menu.addAction(tr("Mute all..."));
    mute->setObjectName("actMuteAll");
    mute->setStatusTip(tr("Mutes every cabinet of every connected control centre, after one "
                          "question, and shows what each centre's cabinets confirmed."));
    connect(mute, &QAction::triggered, this, [this] { m_muteDialog->ask(true); });
    QAction *unmute = menu.addAction(tr("Unmute all..."));
    unmute->setObjectName("actUnmuteAll");
    unmute->setStatusTip(tr("Unmutes every cabinet of every connected control centre, after one "
                            "question, and shows what each centre's cabinets confirmed."));
    connect(unmute, &QAction::triggered, this, [this] { m_muteDialog->ask(false); });
    QAction *delay = menu.addAction(tr("Delay helper..."));
    delay->setObjectName("actDelayHelper");
    delay->setStatusTip(
        tr("Works out a delay tower's delay from its distance to the main system "
           "and the air temperature, sends it to chosen groups and reads it back."));
    connect(delay, &QAction::triggered, m_delayDialog, &DelayHelperDialog::showHelper);
}

SiteActions::~SiteActions() = default;
