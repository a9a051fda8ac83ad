#include "centre_update.h"

#include "centre/control_centre.h"
#include "firmware/firmware_form.h"

CentreUpdate::CentreUpdate(centre::ControlCentre &centre, QWidget *window)
    : QObject(window)
    , m_centre(centre)
    , m_form(new TCenterForm(window))
{
    // Whatever held the polling for the form is let go when it closes.
    connect(m_form, &FirmwareForm::closed, &m_centre,
        [&centre = m_centre] { centre.holdPolling(false); });
}

void CentreUpdate::open()
{
    m_centre.holdPolling(true);
    m_form->showModal();
}
