#pragma once

#include "measurement_overlay.h"
#include "tuning/eq_import.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class TFFTDraw;

// What the strip reaches of the editor's EQ: the bands of the path shown, and setting them
// all as one step of the history, sent as edits are.
struct EqAccess
{
    protocol::EqScale scale;
    std::function<tuning::Bands()> bands;
    std::function<void(const tuning::Bands &bands, const QString &what)> set;
    std::function<QString()> place; // where the EQ goes: "Group A line 1"
};

// The measurement strip of an editor: opens measured responses onto the editor's plot, shows
// or hides each, sets its offset, chooses a target line, imports and exports the EQ in the
// measurement programs' filter-settings text and exports the computed curve.
class MeasurementBar : public QWidget
{
    Q_OBJECT
public:
    // Two rows (controls, then legend and file buttons) or, where height is short, all in one.
    enum class Rows { Two, One };
    // `curve` gives the computed curve of the path the plot shows.
    MeasurementBar(QWidget *parent, TFFTDraw *plot, std::function<dsp::Curve()> curve, EqAccess eq,
        Rows rows = Rows::Two);

    // Reads a measured response and lays it over the plot; a file it refuses is named with
    // its line and the reason, and nothing changes.
    bool open(const QString &file);
    // Draws the measurements, their sums with the computed curve and the target again.
    void redraw();
    edit::MeasurementOverlay &overlay() { return m_overlay; }
    // Predicted responses at seats laid over the plot like measurements, with their
    // differences from measurements taken at those seats (see MeasurementOverlay).
    void showPredictedSeats(const std::vector<tuning::Response> &seats);

    // The buttons without their dialogs. An import shows what it will set and what it cannot
    // map before anything changes; each says why a file was refused or not written.
    bool importEq(const QString &file);
    bool exportEq(const QString &file);
    bool exportResponse(const QString &file);

    // A text file of at most 64 MB, or why it cannot be read (anything but a regular file is
    // refused unopened).
    static std::optional<QString> readText(const QString &file, std::string &text);
    // Writes a text file whole (through a temporary file), or says why it could not.
    static std::optional<QString> writeText(const QString &file, const std::string &text);
    static constexpr int kMaxMeasurements = 8;

private:
    void choose(int index); // the measurement the controls show
    void listChanged();
    // A button that asks for a file to open or to save and hands a chosen one to `act`.
    QPushButton *fileButton(const char *name, const QString &text, bool save, const QString &filter,
        std::function<void(const QString &)> act);

    TFFTDraw *m_plot;
    std::function<dsp::Curve()> m_curve;
    EqAccess m_eq;
    edit::MeasurementOverlay m_overlay;
    QComboBox *m_list = nullptr, *m_targetKind = nullptr;
    QCheckBox *m_shown = nullptr;
    QDoubleSpinBox *m_offset = nullptr, *m_level = nullptr, *m_tilt = nullptr;
    QPushButton *m_remove = nullptr;
    QLabel *m_legend = nullptr;
    bool m_showing = false; // controls being set from the model
};
