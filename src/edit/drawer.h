#pragma once

#include <QColor>
#include <QPoint>
#include <QSize>

#include <array>
#include <functional>

class QWidget;
class TFFTDraw;

// The editor's adapter around the response plot: configures it, draws a channel's curve,
// places handles in frequency and dB, and converts pointer positions back.
class Drawer
{
public:
    enum HandleKind { EqHandle = 0, CrossoverHandle = 1 };
    explicit Drawer(TFFTDraw *plot);
    // An editor's response plot "FFTDraw1" on `parent`: at least `minimum` in size, following
    // the pointer, its mouse presses, moves and releases handed to the three steps of a drag,
    // and each shown handle naming itself in a tooltip.
    static TFFTDraw *newPlot(QWidget *parent, QSize minimum, std::function<void(QPoint)> press,
        std::function<void(QPoint)> move, std::function<void()> release);
    // The same, the drag steps being the editor's plotPress, plotMove and plotRelease.
    template<class Editor> static TFFTDraw *newPlot(QWidget *parent, QSize minimum, Editor *editor)
    {
        return newPlot(
            parent, minimum, [editor](QPoint at) { editor->plotPress(at); },
            [editor](QPoint at) { editor->plotMove(at); }, [editor] { editor->plotRelease(); });
    }

    void drawCurve(int width, const double *points, int count, int channel, const QColor &colour);
    void placeHandle(double levelDb, double hz, int width, const QColor &colour, int number,
        bool hidden, HandleKind kind);
    void showQGrips(int number, int width, bool show);

    // Centres in the plot control's coordinates.
    QPoint handleCentre(int number) const { return handleCentre(*m_plot, number); }
    static QPoint handleCentre(const TFFTDraw &plot, int number);
    std::array<QPoint, 2> qGripCentres() const;
    double mouseToFrequency(int mouseX) const; // Hz
    double mouseToDb(int mouseY) const;
    // A handle dragged straight up or down keeps its frequency: one pixel of the log axis spans
    // several hertz, so the pointer's x read back would move it. The press that takes a handle
    // records its x; only a move away from that x changes the frequency.
    void handleTaken(int mouseX) { m_takenX = mouseX; }
    bool movedAcross(int mouseX) const { return mouseX != m_takenX; }
    double pointPosition(int mouseX) const; // grid point under the pointer

    static double pointOf(double hz);

private:
    TFFTDraw *m_plot;
    int m_takenX = -1;
};
