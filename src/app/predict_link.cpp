/*
 * Turns what each control centre of a site holds into a prediction request and keeps the
 * prediction window fed with it. The per-centre livePrediction walks one panel into three parallel
 * lists, and the site version joins those lists centre by centre. PredictLink listens to the show
 * files, the site, every centre's signals and every centre's link frames, and funnels them all
 * through refreshSoon, which queues at most one refresh per event-loop pass. The link makes the
 * window on the first open and owns it; the window's geometry edits, seat responses and tune
 * requests flow back to the show sessions, to centre 0 and to TuneSend.
 */
#include "predict_link.h"

#include "show_files.h"
#include "tune_send.h"

#include "centre/control_centre.h"
#include "centre/site.h"
#include "edit/window_keys.h"
#include "link/link.h"
#include "predict_view/predict_window.h"
#include "predict_view/tune_page.h"
#include "protocol/commands.h"
#include "show/show_prediction.h"

#include <QTimer>

#include <algorithm>

namespace {

// Whether a frame of `command` sets something the prediction hears.
bool changesSound(int command)
{
    using namespace protocol;
    // Every other command returns false, so frames carrying it trigger no refresh.
    switch (command) {
    case CmdEQ:
    case CmdCrossover:
    case CmdGain:
    case CmdDelay:
    case CmdInvert:
    case CmdEQBypass:
    case CmdCrossoverBypass:
    case CmdFlat:
    case CmdRecall:
    case CmdCabinetMute:
        return true;
    default:
        return false;
    }
}

// The version text as the cabinet sends it: the panel keeps it behind one blank.
std::string sentText(const std::string &shown)
{
    // Exactly one leading blank is dropped, and any further blanks stay; text without a leading
    // blank is returned as it is.
    return shown.starts_with(' ') ? shown.substr(1) : shown;
}

} // namespace

predict::PredictRequest livePrediction(
    const centre::ControlCentre &centre, const predict::Geometry &geometry)
{
    // The cabinets, settings and sounding lists are pushed together for each cabinet, so index k
    // of each list describes the same cabinet.
    predict::PredictRequest r;
    r.geometry = geometry;
    const PanelModel &panel = centre.panel();
    for (int line = 1; line <= 4; ++line) {
        if (!panel.line(line).present)
            continue;
        // Slots run from 0 up to the line's count, capped at kSlots, so a count above kSlots never
        // reads past the panel's slots.
        for (int id = 0; id < std::min(panel.line(line).count, PanelModel::kSlots); ++id) {
            const PanelDevice &d = panel.device(line, id);
            // held is null when the centre knows no settings for this cabinet; the cabinet then
            // gets default-constructed settings.
            const protocol::PresetParameter *held = centre.cabinetSettings(line, id);
            r.cabinets.push_back({line, id, predict::modelOfVersion(sentText(d.version)), d.group});
            r.settings.push_back(held ? predict::settingsOf(*held) : predict::CabinetSettings {});
            // A cabinet sounds only when its panel audio flag is nonzero and, if settings are
            // held, those settings also say it sounds.
            r.sounding.push_back(d.audioOn != 0 && (!held || held->sounds()));
        }
    }
    return r;
}

predict::PredictRequest livePrediction(const centre::Site &site, const predict::Geometry &geometry)
{
    predict::PredictRequest r;
    r.geometry = geometry;
    // Each centre is predicted on its own and then appended. For example, centres with 3 and 2
    // cabinets give 5 entries: the first 3 belong to centre 0 and the last 2 to centre 1.
    for (int i = 0; i < site.count(); ++i) {
        const predict::PredictRequest one = livePrediction(site.centre(i), geometry);
        for (predict::CabinetRef c : one.cabinets) {
            // Each ref is copied and stamped with its centre's index i, the same index its name
            // gets in centreNames.
            c.centre = i;
            r.cabinets.push_back(c);
        }
        // Settings and sounding are appended in the same order as the cabinets, which keeps the
        // three lists aligned.
        r.settings.insert(r.settings.end(), one.settings.begin(), one.settings.end());
        r.sounding.insert(r.sounding.end(), one.sounding.begin(), one.sounding.end());
        r.centreNames.push_back(site.name(i).toStdString());
    }
    return r;
}

PredictLink::PredictLink(ShowFiles &files, centre::Site &site, QObject *parent)
    : QObject(parent)
    , m_files(files)
    , m_site(site)
    , m_tuneSend(new TuneSend(site, this))
{
    // Edits to the show and to its installation both reach the window through the same coalescing
    // refresh.
    connect(&files, &ShowFiles::stateChanged, this, &PredictLink::refreshSoon);
    connect(&files, &ShowFiles::installationEdited, this, &PredictLink::refreshSoon);
    // Centres present now are watched here; later centres are watched when centreAdded fires.
    for (int i = 0; i < site.count(); ++i)
        watch(site.centre(i));
    connect(&site, &centre::Site::centreAdded, this, [this](int index) {
        watch(m_site.centre(index));
        refreshSoon();
    });
    connect(&site, &centre::Site::centreRenamed, this, &PredictLink::refreshSoon);
    connect(&site, &centre::Site::centreRemoved, this, &PredictLink::refreshSoon);
}

void PredictLink::watch(centre::ControlCentre &centre)
{
    connect(&centre, &centre::ControlCentre::groupSettingsChanged, this, &PredictLink::refreshSoon);
    connect(&centre, &centre::ControlCentre::cabinetChanged, this, &PredictLink::refreshSoon);
    connect(&centre, &centre::ControlCentre::layoutChanged, this, &PredictLink::refreshSoon);
    connect(&centre, &centre::ControlCentre::edited, this, &PredictLink::refreshSoon);
    connect(&centre, &centre::ControlCentre::cabinetSettingsKept, this, &PredictLink::refreshSoon);
    // An echo of a setting: read once the editor has stored it.
    connect(&centre.link(), &ControlCentreLink::frameReceived, this, [this](const QByteArray &f) {
        // The command is read from the byte at index 10, and frames of 10 bytes or fewer are
        // ignored.
        if (f.size() > 10 && changesSound(quint8(f[10])))
            refreshSoon();
    });
}

PredictLink::~PredictLink()
{
    // open creates the window without a parent, so the link deletes it itself.
    delete m_window;
}

void PredictLink::open()
{
    // The window is built once, on the first open; later calls only bring it forward.
    if (!m_window) {
        m_window = new PredictWindow;
        // Closing this window alone does not count toward quitting the application.
        m_window->setAttribute(Qt::WA_QuitOnClose, false);
        addEscapeClose(m_window, QStringLiteral("Close the prediction"));
        connect(m_window, &PredictWindow::geometryEdited, this, [this](const predict::Geometry &g) {
            // Each centre's session keeps only its own part of the edited geometry, picked by the
            // centre's index.
            for (int i = 0; i < m_site.count(); ++i)
                m_files.session(m_site.centre(i)).setGeometry(g.centrePart(i));
        });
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
                // All seats go to centre 0 only.
                m_site.centre(0).setPredictedSeats(std::move(responses));
            });
        TunePageModel &tune = m_window->tunePage()->model();
        connect(&tune, &TunePageModel::sendRequested, m_tuneSend, &TuneSend::send);
        connect(&tune, &TunePageModel::undoRequested, m_tuneSend, &TuneSend::undo);
        connect(m_tuneSend, &TuneSend::finished, &tune, &TunePageModel::sendFinished);
        // The window is filled before it is first shown.
        refresh();
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void PredictLink::refreshSoon()
{
    // Without a window nothing is computed, and while a refresh is already queued further signals
    // add nothing.
    if (!m_window || m_refreshPending)
        return;
    m_refreshPending = true;
    // A zero-delay timer runs after the current event-loop pass, so an echo frame and a
    // cabinetChanged in the same pass give one refresh. The flag is cleared before refresh, so
    // signals raised during the refresh queue another one.
    QTimer::singleShot(0, this, [this] {
        m_refreshPending = false;
        refresh();
    });
}

predict::Geometry PredictLink::geometry() const
{
    // Centre 0's geometry is the base; its moreCentres list is rebuilt so that entry k holds the
    // lines of centre k+1.
    predict::Geometry g = m_files.session(m_site.centre(0)).document().geometry;
    g.moreCentres.clear();
    for (int i = 1; i < m_site.count(); ++i)
        g.moreCentres.push_back(m_files.session(m_site.centre(i)).document().geometry.lines);
    return g;
}

void PredictLink::refresh()
{
    if (!m_window)
        return;
    m_window->setLive(livePrediction(m_site, geometry()));
    // The live prediction is set on every refresh, but setShow is called only while a show file is
    // open.
    if (m_files.isOpen())
        m_window->setShow(show::predictionOf(m_files.site()));
}
