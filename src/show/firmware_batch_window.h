#pragma once

#include "firmware_batch.h"

#include <QDialog>
#include <QTimer>

#include <functional>

class ControlCentreLink;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace show {

// The firmware window for many cabinets: every enumerated cabinet and the control centre in
// a table with check boxes and selection helpers, the check per row, the progress and result
// of each update, Stop, "Retry failed" and the report. The work is the batch's; the window
// shows its rows and routes the operator's choices to it.
class FirmwareBatchWindow : public QDialog
{
    Q_OBJECT
public:
    // A view of `batch`, which runs on `link` and outlives the window.
    FirmwareBatchWindow(FirmwareBatch &batch, ControlCentreLink &link, QWidget *parent = nullptr);

    FirmwareBatch &batch() { return m_batch; }
    // How a file is chosen: (parent, filter, for saving) -> path, empty when cancelled. A file
    // dialog unless a test puts something else in place.
    using FileChooser = std::function<QString(QWidget *, const QString &, bool)>;
    void setFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }

    // Column of the table, for the tests and the row painter.
    enum Column {
        ColPick,
        ColTarget,
        ColName,
        ColVersion,
        ColNumber,
        ColBadRom,
        ColMode,
        ColSegments,
        ColEstimate,
        ColStatus,
        kColumns
    };

signals:
    // Shown: the panel's polling is to rest; hidden: it may run again.
    void pollingHeld(bool held);
    // The operator confirmed the run: the owner of the batch starts it.
    void startWanted();

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void build();
    void fillTable();
    void fillRow(int row);
    void updateButtons();
    void chooseImage(bool centre);
    // Reads the cabinets again, then asks before the run starts.
    void rereadAndAsk();
    void askAndStart();
    void saveReport();
    QPushButton *button(const char *name, const QString &text);

    ControlCentreLink &m_link;
    FirmwareBatch &m_batch;
    FileChooser m_chooser;
    bool m_filling = false;
    bool m_askToStart = false; // the next enumeration ends in the question before a run
    QTimer m_clock; // refreshes the time left while a run goes on

    QTableWidget *m_table = nullptr;
    QLineEdit *m_image = nullptr, *m_centreImage = nullptr, *m_olderThan = nullptr;
    QComboBox *m_centreMode = nullptr, *m_line = nullptr, *m_group = nullptr,
              *m_onFailure = nullptr;
    QCheckBox *m_sendBack = nullptr;
    QPushButton *m_enumerate = nullptr, *m_check = nullptr, *m_start = nullptr, *m_stop = nullptr,
                *m_retry = nullptr, *m_report = nullptr;
    QLabel *m_summary = nullptr;
};

} // namespace show
