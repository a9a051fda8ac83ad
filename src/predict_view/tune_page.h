#pragma once

#include "tune_page_model.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace predict_view {

// Curves over bands laid side by side (the bands named below), with a legend.
class BandCurvePlot : public QWidget
{
    Q_OBJECT
public:
    struct Curve
    {
        QString name;
        QColor colour;
        std::vector<double> db;
        bool dashed = false;
    };
    explicit BandCurvePlot(QWidget *parent = nullptr);
    void show(const QStringList &bands, std::vector<Curve> curves);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QStringList m_bands;
    std::vector<Curve> m_curves;
};

} // namespace predict_view

// The "Tune" page of Predict: the target, the locks, Compute; the plan, the audience's level
// per octave before and after, one seat's response against the target, the figures and what
// limits them; Send and Undo. It draws the model and routes the operator's input to it.
class TunePage : public QWidget
{
    Q_OBJECT
public:
    explicit TunePage(QWidget *parent = nullptr);
    TunePageModel &model() { return m_model; }

private:
    void redraw();
    void rebuildLocks();
    void readLocks();
    void readTarget();
    void chooseHouse();

    TunePageModel m_model;
    QDoubleSpinBox *m_drop, *m_tilt, *m_lowHz, *m_highHz;
    QComboBox *m_tonal;
    QPushButton *m_house, *m_compute, *m_cancel, *m_send, *m_undo;
    QLabel *m_houseName, *m_state, *m_sent;
    QCheckBox *m_neverAbove;
    QTreeWidget *m_locks;
    QProgressBar *m_progress;
    QPlainTextEdit *m_plan, *m_figures, *m_limits;
    QSpinBox *m_seat;
    predict_view::BandCurvePlot *m_bandPlot, *m_seatPlot;
    QString m_lockedZones; // the zones the lock list was built from
};
