#include "site_actions.h"

#include "delay_helper_dialog.h"
#include "mute_all_dialog.h"

#include "centre/mute_all.h"

#include <QAction>
#include <QMenu>

SiteActions::SiteActions(centre::Site &site, QMenu &menu, QWidget *window)
    : QObject(window)
    , m_muteAll(new centre::MuteAll(site, this))
    , m_muteDialog(new MuteAllDialog(*m_muteAll, window))
    , m_delayDialog(new DelayHelperDialog(site, window))
{
    QAction *mute = menu.addAction(tr("Mute all..."));
    mute->setObjectName("actMuteAll");
    connect(mute, &QAction::triggered, this, [this] { m_muteDialog->ask(true); });
    QAction *unmute = menu.addAction(tr("Unmute all..."));
    unmute->setObjectName("actUnmuteAll");
    connect(unmute, &QAction::triggered, this, [this] { m_muteDialog->ask(false); });
    QAction *delay = menu.addAction(tr("Delay helper..."));
    delay->setObjectName("actDelayHelper");
    connect(delay, &QAction::triggered, m_delayDialog, &DelayHelperDialog::showHelper);
}

SiteActions::~SiteActions() = default;
