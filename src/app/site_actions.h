#pragma once

#include <QObject>

class DelayHelperDialog;
class MuteAllDialog;
class QAction;
class QMenu;
class QWidget;
namespace centre {
class MuteAll;
class Site;
} // namespace centre

// The site's own actions on a menu: "Mute all...", "Unmute all..." and "Delay helper...",
// with the windows they open (owned here, parented to `window`).
class SiteActions : public QObject
{
    Q_OBJECT
public:
    SiteActions(centre::Site &site, QMenu &menu, QWidget *window);
    ~SiteActions() override;

    centre::MuteAll &muteAll() { return *m_muteAll; }
    MuteAllDialog *muteAllDialog() const { return m_muteDialog; }
    DelayHelperDialog *delayHelperDialog() const { return m_delayDialog; }

private:
    centre::MuteAll *m_muteAll;
    MuteAllDialog *m_muteDialog;
    DelayHelperDialog *m_delayDialog;
};
