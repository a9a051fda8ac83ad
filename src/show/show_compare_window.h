#pragma once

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
// differ, with a report per cabinet. The comparison and the send run on the event loop: the
// window answers the operator throughout and shows how far it has come.
class ShowCompareWindow : public QWidget
{
    Q_OBJECT
public:
    // The cabinets that answer now (the panel's), and the hold on the panel's polling, taken
    // while a send runs.
    using Present = std::function<std::vector<show::PresentCabinet>()>;
    using HoldPolling = std::function<void(bool held)>;
    ShowCompareWindow(
        ControlCentreLink &link, Present present, HoldPolling hold, QWidget *parent = nullptr);
    ~ShowCompareWindow() override;

    // Takes `doc` (named `name` in the title) and compares it with the cabinets.
    void compareWith(const show::ShowDocument &doc, const QString &name);
    show::ShowEngine &engine() { return *m_engine; }
    const show::ShowComparison &results() const { return m_results; }
    // The rows the filters keep, as the table lists them.
    std::vector<show::CabinetRow> shownRows() const;
    show::RowFilter filter() const;

    void compareClicked(); // "Compare"
    void compareOtherClicked(); // "Other show...": chooses a show file and compares with it
    void sendClicked(); // "Send"
    void sendAgainClicked(); // "Send again to the failed ones"

signals:
    // A comparison or a send has ended and its results are on the screen.
    void done();
    // A comparison has ended: the engine's readings hold what the cabinets answered.
    void compared();
    // A send has ended: the engine's outcomes say which cabinets now hold the show's
    // settings (`results().show()`).
    void sent();

private:
    enum class Work { None, Comparing, Sending };
    void buildFilters(QWidget *bar);
    void buildButtons(QWidget *bar);
    // Asks, then sends to `targets`; nothing when the operator says No.
    void send(const std::vector<show::CabinetRef> &targets);
    void start(Work work, int steps);
    void stepDone();
    void showProgress();
    void finished();
    void releasePolling();
    // The link went down: what was found so far may no longer hold.
    void linkLost();
    void fillTable();
    void fillReport();
    void updateButtons();

    ControlCentreLink &m_link;
    Present m_present;
    HoldPolling m_hold;
    std::unique_ptr<show::LinkPort> m_port;
    std::unique_ptr<show::ShowEngine> m_engine;
    show::ShowComparison m_results;
    Work m_work = Work::None;
    bool m_holding = false;
    int m_steps = 0, m_stepsDone = 0;

    QLabel *m_title, *m_summary, *m_groupNotes, *m_progressText;
    QComboBox *m_line, *m_group;
    QCheckBox *m_differencesOnly;
    QTableWidget *m_table;
    QProgressBar *m_progress;
    QPushButton *m_compare, *m_compareOther, *m_send, *m_sendAgain;
    QPlainTextEdit *m_report;
};
