#pragma once

#include "report/report_pages.h"

#include <QDialog>

#include <functional>

namespace show {
class ReadProgress;
}

class QComboBox;
class ReadNotice;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "Report...": the installation report of what the program knows now, with a preview of its
// first page, written as a PDF. The operator's name, the paper and the period of alarms are
// asked here; the paper is kept for the next time.
class ReportDialog : public QDialog
{
    Q_OBJECT
public:
    // `source` gathers the report of the installation as it stands, with the alarms of the last
    // `hours` hours (none: 0), and hands it on when it has it.
    using Source = std::function<void(int hours, std::function<void(report::InstallationReport)>)>;
    ReportDialog(Source source, QWidget *parent = nullptr);

    // Gathers the report again and shows its first page once it is there.
    void refresh();
    // Shows how far `reads`, the source's reading of the cabinets, got, with its Cancel: a
    // cancelled reading leaves no report to save.
    void followReads(show::ReadProgress &reads);
    // The report is being gathered: it cannot be saved yet.
    bool gathering() const { return m_gathering; }
    // Writes the report shown to `path`; false (with a message saying why, the earlier file
    // kept) when it cannot.
    bool saveTo(const QString &path);
    // The file dialog of "Save PDF..."; a test may set its own. Empty: cancelled.
    std::function<QString()> choosePath;

    report::Paper paper() const;
    const report::InstallationReport &current() const { return m_report; }

signals:
    // For the status line: "Report written to site.pdf", or why it was not.
    void actionDone(const QString &what);
    void alarmRaised(const QString &what);

private:
    void saveClicked();
    void showPreview();
    void take(report::InstallationReport r);

    Source m_source;
    report::InstallationReport m_report;
    QLineEdit *m_operator;
    QComboBox *m_paper;
    QSpinBox *m_hours;
    QLabel *m_preview;
    ReadNotice *m_readNotice;
    QPushButton *m_save;
    bool m_gathering = false;
    int m_gatherings = 0; // the latest gathering is the one shown
};
