#pragma once

#include "side_view.h"

#include "predict/background.h"

#include <QWidget>

#include <memory>

class GeometryPanel;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class TunePage;

namespace predict_view {

// The side view: the map with its scale, the cabinets, the audience line and the seats;
// a click on the audience line places a seat there.
class SideView : public QWidget
{
    Q_OBJECT
public:
    explicit SideView(QWidget *parent = nullptr);
    // The picture; its seats are those of `setSeats`.
    void show(const predict::PredictResult &r, const std::vector<predict::PlacedCabinet> &cabinets,
        const ColourScale &scale);
    // The seats, numbered from 1; one without a level is crossed out.
    void setSeats(const std::vector<predict::SeatResult> &seats);
    // The transform of the current picture.
    SideViewTransform transform() const;

signals:
    void audienceClicked(predict::PlanePoint at);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    QRectF viewRect() const;
    predict::PredictResult m_result;
    std::vector<predict::PlacedCabinet> m_cabinets;
    ColourScale m_scale;
};

// Level along the audience line for up to four bands, x in metres.
class AudiencePlot : public QWidget
{
    Q_OBJECT
public:
    explicit AudiencePlot(QWidget *parent = nullptr);
    void show(const std::vector<predict::PlanePoint> &along,
        const std::vector<std::vector<double>> &curves, const QStringList &names);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::vector<predict::PlanePoint> m_along;
    std::vector<std::vector<double>> m_curves;
    QStringList m_names;
};

// The nearest point of a polyline to `p`, and its distance.
std::pair<predict::PlanePoint, double> nearestOnPolyline(
    const std::vector<predict::PlanePoint> &line, predict::PlanePoint p);

} // namespace predict_view

// "Predict": the sound of the lines at the audience, computed from every cabinet's settings
// and the geometry, off the user-interface thread; a newer change supersedes an older one.
class PredictWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PredictWindow(QWidget *parent = nullptr);
    ~PredictWindow() override;

    // The installation as it sounds now (geometry, cabinets, settings, mutes), and as the open
    // show has it, for "Live vs show".
    void setLive(const predict::PredictRequest &inputs);
    void setShow(const predict::PredictRequest &inputs);
    const std::vector<predict::PlanePoint> &seats() const { return m_seats; }
    // The last result shown (the seats' among it, answered apart from the map).
    const predict::PredictResult &shown() const { return m_shown; }
    // What the side view and the audience plot draw: the live result, or with "Live vs show"
    // the live less the show's.
    const predict::PredictResult &picture() const { return m_picture; }
    GeometryPanel *geometryPanel() const { return m_geometry; }
    // The "Tune" page, a window of its own opened by "Tune".
    TunePage *tunePage() const { return m_tune; }
    // Called on the map's worker thread before each map job: a test holds the map there.
    void setMapGate(std::function<void()> gate);

signals:
    // The operator edited the geometry: to be kept in the show.
    void geometryEdited(const predict::Geometry &g);
    void seatsChanged();
    // A map and its curves are on the screen.
    void predictionShown();
    // The seats' levels are on the screen.
    void seatsShown();
    // "Seats in editor": each seat's predicted response on the editor's frequency grid (in
    // the order of the seats), or none when the button is off.
    void seatResponses(const std::vector<predict::SeatResult> &seats);

private:
    void resubmit();
    void resubmitSeats();
    void take(predict::JobResult r);
    void takeSeats(predict::JobResult r);
    void showSeatText();
    void progressed(std::uint64_t generation, double done);
    void placeSeat(predict::PlanePoint at);
    std::vector<int> curveBands() const;
    int fraction() const;

    predict::PredictRequest m_live;
    std::optional<predict::PredictRequest> m_show;
    std::vector<predict::PlanePoint> m_seats;
    predict::PredictResult m_shown, m_picture;
    std::uint64_t m_submitted = 0, m_seatsSubmitted = 0;
    // Whether the seats shown hold for the installation, and how many of them the newest
    // seat job keeps (it computes only the seats after them).
    bool m_seatsCurrent = false;
    std::size_t m_seatsKept = 0;

    QComboBox *m_mapBand, *m_fraction;
    std::array<QComboBox *, predict::kMaxCurveBands> m_curveBands {};
    QCheckBox *m_liveVsShow;
    QPushButton *m_seatsToEditor;
    QLabel *m_state, *m_scaleUnit;
    QProgressBar *m_progress;
    std::array<QLabel *, predict::kMaxCurveBands> m_drops {};
    QLabel *m_seatText;
    predict_view::SideView *m_view;
    predict_view::AudiencePlot *m_plot;
    GeometryPanel *m_geometry;
    TunePage *m_tune;
    // Last: they end first. The seats have their own, so that they never wait for a map.
    std::unique_ptr<predict::BackgroundPredictor> m_worker, m_seatWorker;
};
