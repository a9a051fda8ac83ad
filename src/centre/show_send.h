#pragma once

#include "show/show_engine.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

namespace centre {

class ControlCentre;
class CabinetRead;

// What a show send did at each cabinet it reports on.
struct ShowSendReport
{
    QString show; // the show's name as the event log gives it
    QString who; // "remote 127.0.0.1"; empty: the operator at this computer
    std::vector<show::SendOutcome> outcomes;
    // "4 verified, 1 differs, 1 no answer", the states in the order they first appear.
    QString summary() const;
    // Some cabinet differs, did not answer or could not be sent to.
    bool failed() const;
};

// One cabinet's outcome for people: "1/2: verified", "1/3: differs: EQ 3 gain, Gain",
// "2/1: no answer (it did not answer the enumeration)".
QString outcomeText(const show::SendOutcome &outcome);
bool failedOutcome(const show::SendOutcome &outcome);

// A show send asked of the centre: the show, whom it goes to, who asks, and what hears of it.
struct ShowSendRequest
{
    show::ShowDocument show;
    QString name; // as the event log names the show
    // Sent to those of these the show names; empty: every cabinet the show names (those
    // that do not answer are reported so).
    std::vector<show::CabinetRef> targets;
    QString who; // "remote 127.0.0.1"; empty: the operator at this computer
    std::function<void(int line, int id)> progress; // a cabinet is done with
    std::function<void(const ShowSendReport &)> done;
};

// The centre's compare-and-send of a show: each cabinet is recalled, gets the show's settings
// only where it differs, and is read back. It runs in its turn in the centre's reader queue, so
// its recalls never overlap another read on the link. The polling is held while it runs; the event
// log says who sent which show and what became of it at every cabinet that failed; a send that
// changed a cabinet marks the panel and the open show unsaved. One send at a time.
class ShowSend : public QObject
{
    Q_OBJECT
public:
    explicit ShowSend(ControlCentre &centre);
    ~ShowSend() override;

    // Waiting for its turn or running.
    bool busy() const { return m_turn != nullptr; }
    // Its engine, for the timeouts (tests shorten them).
    show::ShowEngine &engine() { return m_engine; }
    // False with the reason in `why` when it cannot start: offline, or a send under way.
    bool start(ShowSendRequest request, QString *why = nullptr);

private:
    // Its turn has come: the send goes out to the cabinets the panel has now.
    void run();
    void finished();
    void log(const ShowSendReport &report);

    ControlCentre &m_centre;
    show::LinkPort m_port;
    show::ShowEngine m_engine;
    ShowSendRequest m_request;
    std::vector<show::CabinetRef> m_present; // when the send started
    bool m_holding = false;
    QPointer<CabinetRead> m_turn; // in the centre's reader queue, until the send ends
};

} // namespace centre
