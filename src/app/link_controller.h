#pragma once

#include "status_line.h"

#include <QObject>
#include <QString>

class CentreStatus;
class MainToolBar;
class NoticeBar;
class QWidget;
namespace centre {
class ControlCentre;
enum class LinkState;
} // namespace centre
namespace discovery {
struct Device;
}

// Opens and ends the control centre's link as the operator asks (CONNECT, the discovery
// dialog's choice, Reconnect) and shows the state the centre gives it: the CONNECT button, the
// "Online" lamp, the status bar's link fields and texts, and the bar that tells of a lost link
// and offers to reconnect. The centre logs the link's events; whatever else goes on- or offline
// with the link follows the centre or this controller's signals.
class LinkController : public QObject
{
    Q_OBJECT
public:
    // `clock` stamps the lost-link bar's text.
    LinkController(centre::ControlCentre &centre, MainToolBar &bar, CentreStatus &status,
        StatusLine::Clock clock, QWidget *window);

    // Whether its centre is the one in view: only then CONNECT acts on it and the tool bar
    // shows its link; shown again, the tool bar takes its state.
    void setShown(bool shown);
    bool shown() const { return m_shown; }

    // The lost-link bar, hidden until a link is lost; the window places it.
    NoticeBar *lostLinkBar() const { return m_lostBar; }

    // Opens the link to host:port, or ends the link that is open.
    void connectTo(const QString &host, quint16 port);
    // The discovery dialog's choice: its port checked first.
    void connectToChosen(const discovery::Device &device);
    // CONNECT: ends the link that is open, else asks for an address.
    void connectClicked();
    // Opens the link again to where it last went, unless it is open.
    void reconnect();
    // "host:port" while the link is open or opening, else empty.
    QString address() const { return m_address; }
    // What quitting would end: "" unless the link is open.
    QString quitStake() const;

signals:
    // The link is up and shown so: the rest of the program goes online.
    void wentOnline(const QString &address);
    // The link is down (`afterError`: failed) and shown so; `byOperator`: the operator ended it.
    void wentOffline(bool afterError, bool byOperator);
    // CONNECT while there is no link: the operator chooses an address.
    void addressWanted();

private:
    void linkChanged(centre::LinkState state, const QString &reason);
    void onUp();
    void onDown(bool byOperator);
    void onError(const QString &reason);
    void showOffline(bool afterError, bool byOperator);
    void showLost();
    // The CONNECT button and the lamp as the link stands (nothing while another centre is in
    // view).
    void paintBar();

    centre::ControlCentre &m_centre;
    MainToolBar &m_bar;
    CentreStatus &m_status;
    StatusLine::Clock m_clock;
    QWidget *m_window;
    NoticeBar *m_lostBar;
    QString m_address; // while the link is open or opening
    bool m_shown = true;
    enum class Look { Start, Online, Offline } m_look = Look::Start;
    QString m_upText; // the lamp's tooltip while the link is up
};
