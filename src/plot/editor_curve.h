#pragma once

#include "plot_canvas.h"

#include "dsp/frequency_grid.h"
#include "protocol/processors.h"

#include <QColor>

// The response plot as the editors draw it, on any plot canvas: the editor's window, a picture
// or a report page.
namespace plot {

// Channel colours and the colours of EQ bands 1..8 of the device editor.
inline const QColor kChannelColour[2] = {Qt::red, Qt::yellow};
inline const QColor kBandColour[8] = {Qt::red, Qt::yellow, Qt::magenta, Qt::cyan, QColor(0, 255, 0),
    QColor(0xA6, 0xCA, 0xF0), QColor(0, 0x80, 0x80), QColor(0x80, 0x80, 0)};

enum HandleKind { EqHandle = 0, CrossoverHandle = 1 };

// The editors' look: grid points 256..1024 of the 2048-point axis at 48 kHz, -30..30 dB with
// nine grid lines, boxed axes through zero, fixed scales, no titles.
void setEditorLook(PlotCanvas &plot);
// A handle at `levelDb` and `hz` (number: channel * 10 + band, or + 8 + filter).
void placeHandle(PlotCanvas &plot, double levelDb, double hz, int width, const QColor &colour,
    int number, bool hidden, HandleKind kind);
// A channel's curve on the grid, its pen `width` + 2 wide.
void drawCurve(PlotCanvas &plot, int width, const double *points, int count, int channel,
    const QColor &colour);

// The curve of a channel: output gain + EQ sum (unless EQ bypass) + crossover sum (unless
// crossover bypass), in dB.
dsp::Curve channelCurve(const protocol::ProcessorSet &p, int channel);
// Level of an EQ band's handle: output gain plus the band's gain.
double bandHandleDb(const protocol::ProcessorSet &p, int band);
// A channel of the device editor: its crossover handles (shown when the cabinet flags them),
// the handles of the EQ bands in use (with `handles`) and the curve.
void drawChannel(
    PlotCanvas &plot, const protocol::ProcessorSet &p, int channel, bool handles, int width);

} // namespace plot
