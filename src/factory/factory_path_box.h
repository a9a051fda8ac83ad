#pragma once

#include "edit/editor_look.h"
#include "edit/eq_row.h"
#include "factory_processors.h"

#include <QGroupBox>

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The controls of one path of the factory editor ("LPF  " for path 0, "HPF  " for path 1):
// eight EQ rows, the crossover filters, gain, delay, phase and the compressor. Built once
// per path; control names carry the path's numbers (`Edit_Freq_1` / `Edit_Freq_11`, ...)
// and tags carry the path (below 10 for path 0).
class FactoryPathBox : public QGroupBox
{
    Q_OBJECT
public:
    FactoryPathBox(int path, QWidget *parent);
    int path() const { return m_path; }

    std::array<EqRow *, 8> rows {};
    std::array<QLabel *, 8> rowLabels {};
    std::array<QComboBox *, 2> xoverType {};
    std::array<QLineEdit *, 2> xoverFreq {};
    std::array<QSpinBox *, 2> xoverUpDown {};
    QLineEdit *gain, *delay;
    QSpinBox *gainUpDown, *delayUpDown;
    QPushButton *phase;
    // Compressor: threshold, ratio, attack, decay, level.
    enum CompressorValue { Threshold, Ratio, Attack, Decay, Level, kCompressorValues };
    std::array<QLineEdit *, kCompressorValues> compressorEdit {};
    std::array<QSpinBox *, kCompressorValues> compressorUpDown {};
    QPushButton *limiterBypass;

    // Displays (values as stored in the processors).
    void showCrossover(int filter, int typeIndex, int hz);
    void showGain(int step);
    void showDelay(int step);
    void showPolarity(int polarity);
    void showCompressor(const factory::LimiterSettings &s, int bypass);

signals:
    void entered(); // the pointer moved over the box

protected:
    void enterEvent(QEnterEvent *e) override;

private:
    QWidget *buildEq();
    QWidget *buildCrossover();
    QWidget *buildLevels();
    QWidget *buildCompressor();
    int m_path;
};
