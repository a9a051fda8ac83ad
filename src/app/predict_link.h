#pragma once

#include "predict/prediction.h"

#include <QObject>

namespace centre {
class ControlCentre;
class Site;
} // namespace centre
class PredictWindow;
class ShowFiles;
class TuneSend;

// What the control centre holds, as a prediction of `geometry`: the cabinets laid out on the
// panel, each with the settings the centre knows it holds (its group's, or its own without a
// group; flat when unknown) and sounding unless its mute or the settings' cabinet mute say not,
// or both its paths are muted.
predict::PredictRequest livePrediction(
    const centre::ControlCentre &centre, const predict::Geometry &geometry);
// The same of every centre of a site, each centre's cabinets at its own lines of `geometry`.
predict::PredictRequest livePrediction(const centre::Site &site, const predict::Geometry &geometry);

// The "Predict" window fed with what every control centre of the site holds and the open
// show: every change a centre signals (an echo, a mute, a group, a layout), every edit on a
// panel or in the editors, a centre added, renamed or removed, a show opened and a geometry
// edit update it (once per pass of the event loop); geometry edits are kept in the show
// (the air, kinds and audience in every centre's part, each centre's lines in its own);
// seats go to the first centre on request, whose device editor lays them over its curve; the
// "Tune" page's plans go to the centres through TuneSend.
class PredictLink : public QObject
{
    Q_OBJECT
public:
    PredictLink(ShowFiles &files, centre::Site &site, QObject *parent = nullptr);
    ~PredictLink() override;
    void open();
    PredictWindow *window() const { return m_window; }
    // Sends the "Tune" page's plans through the centres.
    TuneSend *tuneSend() const { return m_tuneSend; }

private:
    void watch(centre::ControlCentre &centre);
    void refreshSoon();
    void refresh();
    // The site's one geometry, from the centres' parts of the show.
    predict::Geometry geometry() const;

    ShowFiles &m_files;
    centre::Site &m_site;
    PredictWindow *m_window = nullptr;
    TuneSend *m_tuneSend;
    bool m_refreshPending = false;
};
