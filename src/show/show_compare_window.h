#pragma once

#include "read_progress.h"
#include "show_comparison.h"

#include <QWidget>

#include <functional>
#include <memory>

class ControlCentreLink;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

// Compares a show with the cabinets that answer and sends the show's settings to those that
// differ, with a report per cabinet: on one control centre of the site or on all of them, each
// centre's cabinets compared with the centre's part of the show. The comparison and the send
// run on the event loop: the window answers the operator throughout and shows how far it has
// come.
class ShowCompareWindow : public QWidget
{
    Q_OBJECT
public:
    // The cabinets that answer now (the panel's).
    using Present = std::function<std::vector<show::PresentCabinet>()>;
    // The centre's one show send (which holds the polling meanwhile): sends `show` (named
    // `name`) to `targets`, calls `step` as each cabinet is done with and `done` with the
    // outcomes; false with the reason in `why` when it cannot start.
    struct SendRequest
    {
        const show::ShowDocument &show;
        const QString &name;
        const std::vector<show::CabinetRef> &targets;
        std::function<void()> step;
        std::function<void(const std::vector<show::SendOutcome> &)> done;
    };
    using Send = std::function<bool(const SendRequest &request, QString *why)>;
    // The centre's reader: reads `cabinets` in their turn and gives `done` what they answered;
    // the read it returns tells how far it got and can be cancelled (then `done` is not
    // called).
    using Done = std::function<void(const std::vector<show::CabinetReading> &)>;
    using Read = std::function<show::ReadProgress *(
        const std::vector<show::CabinetRef> &cabinets, Done done)>;
    // One control centre of the site as the window reaches it.
    struct Centre
    {
        QString name;
        ControlCentreLink *link = nullptr;
        Present present;
        Send send;
        Read read;
        // A comparison of this centre ended: what its cabinets answered.
        std::function<void(const std::vector<show::CabinetReading> &)> compared;
        bool inView = false; // the centre the main window shows
    };
    // The site's centres now, in their order.
    using Centres = std::function<std::vector<Centre>()>;
    explicit ShowCompareWindow(Centres centres, QWidget *parent = nullptr);
    ~ShowCompareWindow() override;

    // Takes `site` (named `name` in the title) and compares it with the cabinets of the
    // centres chosen ("filterCentre": the centre in view, or all).
    void compareWith(const show::SiteShow &site, const QString &name);
    // What the last comparison and send found at the centre named `centre`; nullptr when it
    // was not compared.
    const show::ShowComparison *results(const QString &centre) const;
    // The rows the filters keep, as the table lists them, each with its centre.
    std::vector<show::CabinetRow> shownRows() const;
    show::RowFilter filter() const;

    // The centres "filterCentre" offers, from the site as it is now (a centre was added,
    // renamed or removed).
    void refreshCentres();
    // "filterCentre" on the centre named `name`, or on "All centres" when it is empty (not
    // while a comparison or a send runs).
    void chooseCentre(const QString &name);
    void compareClicked(); // "Compare"
    void compareOtherClicked(); // "Other show...": chooses a show file and compares with it
    void sendClicked(); // "Send"
    void sendAgainClicked(); // "Send again to the failed ones"
    // "Cancel" while comparing: nothing more is read, and nothing stays to be sent.
    void cancelClicked();

signals:
    // A comparison or a send has ended and its results are on the screen.
    void done();

private:
    struct Part; // one centre: its reading and what was found there
    enum class Work { None, Comparing, Sending };
    void buildFilters(QWidget *bar);
    void buildButtons(QWidget *bar);
    std::vector<Centre> chosenCentres() const;
    Part &partOf(const Centre &centre);
    // The parts of the last comparison that the centre filter keeps.
    std::vector<Part *> shownParts() const;
    bool several() const; // the results span more than one centre
    // Asks, then sends each part's targets; nothing when the operator says No.
    void send(bool failedOnly);
    void start(Work work, int steps);
    // The part's centre reads `cabinets` for the comparison.
    void readFor(Part &part, const std::vector<show::CabinetRef> &cabinets);
    void stepDone();
    void partDone();
    void showProgress();
    void finished();
    // A centre's link went down: what was found there so far may no longer hold.
    void linkLost(Part &part);
    void fillTable();
    void fillReport();
    void updateButtons();

    Centres m_centres;
    QString m_showName;
    show::SiteShow m_show;
    std::vector<std::unique_ptr<Part>> m_parts; // every centre the window has worked on
    std::vector<Part *> m_compared; // the centres of the last comparison, in the site's order
    QStringList m_skipped; // centres of the last comparison that were not compared, and why
    Work m_work = Work::None;
    int m_steps = 0, m_stepsDone = 0, m_pending = 0;

    QLabel *m_title, *m_summary, *m_groupNotes, *m_progressText, *m_centreLabel;
    QComboBox *m_centre, *m_line, *m_group;
    QCheckBox *m_differencesOnly;
    QTableWidget *m_table;
    QProgressBar *m_progress;
    QPushButton *m_compare, *m_compareOther, *m_send, *m_sendAgain, *m_cancel;
    QPlainTextEdit *m_report;
};
