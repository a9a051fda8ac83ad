#pragma once

#include "zone_tuning/tune_worker.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

// What the "Tune" page of Predict shows and what its buttons do, without widgets: the target
// and locks, the plan computed on the tuner's worker (superseded or cancelled, never waited
// for), the plan's lines, figures and limits, and the send, verify and undo sequence. The
// sending itself is the program's (it knows the centres): it hears `sendRequested` and
// `undoRequested` and answers with `sendFinished`.
class TunePageModel : public QObject
{
    Q_OBJECT
public:
    enum class Phase { Idle, Computing, Planned, Sending, Sent, Undoing, Undone };

    explicit TunePageModel(QObject *parent = nullptr);
    ~TunePageModel() override;

    // The installation as it sounds now: what Compute starts from. A plan computed from an
    // older one stays shown (a send replaces the settings it was computed from).
    void setScene(const predict::PredictRequest &scene);
    const predict::PredictRequest &scene() const { return m_scene; }
    // The zones of the scene (a group of a line, or a cabinet without a group), named.
    std::vector<std::pair<zone_tuning::ZoneKey, QString>> zones() const;

    zone_tuning::Target target;
    zone_tuning::Locks locks;
    bool neverAboveCurrent = false;

    // Reads a house curve (a measured response, text or FRD) into the target; the fault
    // ("line 3: ...") when it cannot, the target unchanged.
    QString readHouseCurve(const QString &path);

    // Starts a computation (one under way is superseded); false with the fault in `state`
    // when the target is out of range or nothing sounds.
    bool compute();
    void cancel();
    Phase phase() const { return m_phase; }
    // One line for the operator: "Computing… 40%", "Plan ready: 3 zones change", "verified".
    QString state() const { return m_state; }
    double progress() const { return m_progress; }

    const std::optional<zone_tuning::TunePlan> &plan() const { return m_plan; }
    // Per changed zone its name, then "  old -> new" per changed setting.
    QStringList planLines() const;
    // Per octave band "1 kHz: spread 7.1 -> 2.3 dB, std 2.0 -> 0.7 dB"; then the deviation
    // from the target at the seats before and after.
    QStringList figureLines() const;
    // What limits the result, and the cabinets left out.
    QStringList limitLines() const;
    // A seat's 1/3-octave levels before, after and the target (dB), on the plan's bands.
    struct SeatCurves
    {
        std::vector<double> hz, before, after, target;
    };
    SeatCurves seatCurves(int seat) const;
    // The seats that a zone covers, as indexes into the plan's seats.
    std::vector<int> coveredSeats() const;

    bool canSend() const;
    // Asks the program to send the plan (`sendRequested`).
    void send();
    bool canUndo() const { return m_phase == Phase::Sent; }
    // Asks the program to undo the send (`undoRequested`).
    void undo();
    // The program's answer to a send or an undo: whether every cabinet holds what was sent,
    // and the text ("verified", or what differs).
    void sendFinished(bool verified, const QString &text);
    QString sendText() const { return m_sendText; }

signals:
    void changed();
    void sendRequested(const zone_tuning::TunePlan &plan);
    void undoRequested();

private:
    void take(std::uint64_t generation, bool finished, zone_tuning::TunePlan plan);
    void setState(Phase phase, const QString &state);

    predict::PredictRequest m_scene;
    std::optional<zone_tuning::TunePlan> m_plan;
    Phase m_phase = Phase::Idle;
    QString m_state, m_sendText;
    double m_progress = 0;
    std::uint64_t m_submitted = 0;
    std::unique_ptr<zone_tuning::TuneWorker> m_worker; // last: ends first
};
