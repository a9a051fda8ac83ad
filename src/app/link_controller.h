#pragma once

#include "status_line.h"

#include <QObject>
#include <QString>

class ControlCentreLink;
class MainStatusBar;
class MainToolBar;
class NoticeBar;
class QWidget;
namespace discovery {
struct Device;
}

// Opens and ends the link it watches as the operator asks (CONNECT, the discovery dialog's
// choice, Reconnect) and shows its state: the CONNECT button, the "Online" lamp, the status
// bar's link fields and texts, and the bar that tells of a lost link and offers to reconnect.
// Whatever else goes on- or offline with the link follows its signals.
class LinkController : public QObject
{
    Q_OBJECT
public:
    // `clock` stamps the lost-link bar's text.
    LinkController(ControlCentreLink &link, MainToolBar &bar, MainStatusBar &status,
        StatusLine::Clock clock, QWidget *window);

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
    // Before it is shown: where the link went, why it ended and whether it was lost.
    void ended(const QString &address, const QString &reason, bool lost);
    // CONNECT while there is no link: the operator chooses an address.
    void addressWanted();
    // CONNECT ended the link.
    void endedByOperator();

private:
    void onUp();
    void onDown();
    void onError(const QString &reason);
    void showOffline(bool afterError);
    void showLost();
    QString target() const;

    ControlCentreLink &m_link;
    MainToolBar &m_bar;
    MainStatusBar &m_status;
    StatusLine::Clock m_clock;
    QWidget *m_window;
    NoticeBar *m_lostBar;
    QString m_address; // while the link is open or opening
    QString m_host; // where the link was last opened to
    quint16 m_port = 0;
    bool m_wasUp = false; // the link was up: its end is a loss unless the operator ended it
    bool m_leaving = false; // the operator is ending the link
};
