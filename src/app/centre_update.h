#pragma once

#include <QObject>

class QWidget;
class TCenterForm;
namespace centre {
class ControlCentre;
}

// The control centre's own firmware update ("HX-9UPDATE"): its form, and the polling, which
// rests from the form's opening until it closes.
class CentreUpdate : public QObject
{
    Q_OBJECT
public:
    CentreUpdate(centre::ControlCentre &centre, QWidget *window);

    TCenterForm *form() const { return m_form; }
    // Shows the form, modal to the application, with the polling held.
    void open();

private:
    centre::ControlCentre &m_centre;
    TCenterForm *m_form;
};
