#include "predict_link.h"

#include "show_files.h"

#include "centre/control_centre.h"
#include "edit/measurement_bar.h"
#include "editor/line_array_editor.h"
#include "panel/line_array_panel.h"
#include "predict_view/predict_window.h"
#include "show/show_prediction.h"

#include <QTimer>

PredictLink::PredictLink(
    ShowFiles &files, TLineArrySonForm &panel, centre::ControlCentre &centre, QObject *parent)
    : QObject(parent)
    , m_files(files)
    , m_panel(panel)
{
    connect(&files, &ShowFiles::stateChanged, this, &PredictLink::refreshSoon);
    connect(&files, &ShowFiles::installationEdited, this, &PredictLink::refreshSoon);
    connect(&centre, &centre::ControlCentre::groupSettingsChanged, this, &PredictLink::refreshSoon);
    connect(&centre, &centre::ControlCentre::cabinetChanged, this, &PredictLink::refreshSoon);
    connect(&centre, &centre::ControlCentre::layoutChanged, this, &PredictLink::refreshSoon);
    connect(&centre, &centre::ControlCentre::edited, this, &PredictLink::refreshSoon);
}

PredictLink::~PredictLink()
{
    delete m_window;
}

void PredictLink::open()
{
    if (!m_window) {
        m_window = new PredictWindow;
        m_window->setAttribute(Qt::WA_QuitOnClose, false);
        connect(m_window, &PredictWindow::geometryEdited, this,
            [this](const predict::Geometry &g) { m_files.session().setGeometry(g); });
        connect(m_window, &PredictWindow::seatResponses, this,
            [this](const std::vector<predict::SeatResult> &seats) {
                std::vector<tuning::Response> responses;
                for (const predict::SeatResult &s : seats) {
                    tuning::Response r;
                    // The editor's grid from 20 Hz up.
                    for (std::size_t g = std::size_t(dsp::gridPosition(20)) + 1;
                         g < dsp::kGridPoints; ++g) {
                        r.hz.push_back(dsp::gridFrequency(g));
                        r.db.push_back(s.responseDb[g]);
                    }
                    responses.push_back(std::move(r));
                }
                m_panel.editorWindow()->measurements()->showPredictedSeats(responses);
            });
        refresh();
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void PredictLink::refreshSoon()
{
    if (!m_window || m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshPending = false;
        refresh();
    });
}

void PredictLink::refresh()
{
    if (!m_window)
        return;
    m_window->setLive(show::predictionOf(m_files.heldDocument()));
    if (m_files.session().isOpen())
        m_window->setShow(show::predictionOf(m_files.session().document()));
}
