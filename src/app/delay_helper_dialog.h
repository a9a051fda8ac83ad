#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPushButton;
namespace centre {
class ControlCentre;
class DelayHelper;
class Site;
} // namespace centre

// The delay helper: for a centre of the site, the distance to the main system, the air
// temperature and an offset give the delay shown live; Send gives it to the checked groups
// and lists what each member was read back to hold.
class DelayHelperDialog : public QDialog
{
    Q_OBJECT
public:
    DelayHelperDialog(centre::Site &site, QWidget *parent = nullptr);
    ~DelayHelperDialog() override;

    // Shows the window with the site's centres and their groups as they are now.
    void showHelper();

private:
    void fillCentres();
    void fillGroups();
    void updateFigures();
    void send();
    void showOutcome();
    // The outcome of the last send when it went to the centre chosen; nothing otherwise.
    void showChosenOutcome();
    int centreIndex() const;

    centre::Site &m_site;
    std::unique_ptr<centre::DelayHelper> m_helper;
    // The centre the operator chose, and the one whose groups the list shows.
    QPointer<centre::ControlCentre> m_chosen, m_listed;
    QComboBox *m_centre;
    QListWidget *m_groups, *m_outcome;
    QDoubleSpinBox *m_distance, *m_temperature, *m_offset;
    QLabel *m_figures, *m_state;
    QPushButton *m_send;
    QString m_sending; // the state while the last send reads back
};
