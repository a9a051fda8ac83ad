#pragma once

#include "predict/prediction.h"

#include <QObject>

namespace centre {
class ControlCentre;
}
class PredictWindow;
class ShowFiles;
class TLineArrySonForm;

// What the control centre holds, as a prediction of `geometry`: the cabinets laid out on the
// panel, each with the settings the centre knows it holds (its group's, or its own without a
// group; flat when unknown) and sounding unless its mute or the settings' cabinet mute say not,
// or both its paths are muted.
predict::PredictRequest livePrediction(
    const centre::ControlCentre &centre, const predict::Geometry &geometry);

// The "Predict" window fed with what the control centre holds and the open show: every
// change the centre signals (an echo, a mute, a group, a layout), every edit on the panel or
// in the editors, a show opened and a geometry edit update it (once per pass of the event
// loop); geometry edits are kept in the show; seats go to the device editor's
// measurement strip on request.
class PredictLink : public QObject
{
    Q_OBJECT
public:
    PredictLink(ShowFiles &files, TLineArrySonForm &panel, centre::ControlCentre &centre,
        QObject *parent = nullptr);
    ~PredictLink() override;
    void open();
    PredictWindow *window() const { return m_window; }

private:
    void refreshSoon();
    void refresh();

    ShowFiles &m_files;
    TLineArrySonForm &m_panel;
    centre::ControlCentre &m_centre;
    PredictWindow *m_window = nullptr;
    bool m_refreshPending = false;
};
