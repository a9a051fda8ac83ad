/*
 * Draws the editors' response view from a protocol::ProcessorSet onto a PlotCanvas. setEditorLook
 * sets the canvas's fixed scales and grid. drawChannel places a channel's two crossover handles
 * and eight EQ handles, then draws the channel's summed curve. Handles are numbered channel * 10 +
 * band (0..7) or channel * 10 + 8 + filter, so channel 1's band 3 is 13 and its second crossover
 * filter is 19.
 */
#include "editor_curve.h"

#include "protocol/commands.h"

namespace plot {

void setEditorLook(PlotCanvas &plot)
{
    plot.setPlotTitle(" ");
    plot.setYTitle("");
    plot.setXTitle("");
    plot.setAxisStyle(PlotCanvas::CenteredBox);
    plot.setSampleRate(PlotCanvas::n48000);
    plot.setFFTNuimber(PlotCanvas::n2048);
    plot.setMouseControl(true);
    plot.setAutoRedraw(true);
    plot.setXAutoScale(false);
    plot.setYAutoScale(false);
    plot.setXAxisFormat(PlotCanvas::Linear);
    plot.setYAxisFormat(PlotCanvas::Linear);
    plot.SetXYMinMax(256, 1024, -30, 30);
    plot.setNumHorzGrid(9);
}

void placeHandle(PlotCanvas &plot, double levelDb, double hz, int width, const QColor &colour,
    int number, bool hidden, HandleKind kind)
{
    // The handle's grid position comes from dsp::gridPosition(hz), and its kind is passed as an
    // int.
    plot.DrawBlock(levelDb, hz, dsp::gridPosition(hz), width, colour, number, hidden, 0, int(kind));
}

void drawCurve(
    PlotCanvas &plot, int width, const double *points, int count, int channel, const QColor &colour)
{
    plot.FFTDraw(width + 2, points, count, channel, colour, 0);
}

dsp::Curve channelCurve(const protocol::ProcessorSet &p, int channel)
{
    // The output gain comes from gain index 0 whichever channel is drawn.
    const double g = protocol::gainStepDb(p.gain.gain(0));
    const bool eqOff = p.bypass.eqBypass(channel) != 0;
    const bool xoverOff = p.bypass.crossoverBypass(channel) != 0;
    const dsp::Curve &eq = p.eq.sum(channel);
    const dsp::Curve &x = p.xover.sum(channel);
    dsp::Curve out;
    // Adds the three parts in dB at each grid point, with a bypassed part adding 0. For example,
    // gain -6, EQ +3 and crossover -10 give -13, or -16 with EQ bypassed.
    for (std::size_t s = 0; s < dsp::kGridPoints; ++s)
        out[s] = g + (eqOff ? 0.0 : eq[s]) + (xoverOff ? 0.0 : x[s]);
    return out;
}

double bandHandleDb(const protocol::ProcessorSet &p, int band)
{
    return protocol::gainStepDb(p.gain.gain(0)) + protocol::eqGainDb(p.eq.band(0, band).gainIndex);
}

void drawChannel(
    PlotCanvas &plot, const protocol::ProcessorSet &p, int channel, bool handles, int width)
{
    const bool eqOff = p.bypass.eqBypass(channel) != 0;
    // With EQ off, SETmyData gets false for this channel's eight band numbers before the handles
    // are placed.
    if (eqOff)
        for (int b = 0; b < 8; ++b)
            plot.SETmyData(channel * 10 + b, 0, false);
    for (int f = 0; f < 2; ++f) {
        const protocol::CrossoverFilter &x = p.xover.filter(channel, f);
        // Crossover handles sit at 0 dB. They are hidden unless handles are requested and the
        // filter's flag is set.
        placeHandle(plot, 0, x.frequency, 0, kChannelColour[channel], channel * 10 + 8 + f,
            handles ? x.flag != 0 : true, CrossoverHandle);
    }
    for (int b = 0; b < 8; ++b) {
        const protocol::EqBand &e = p.eq.band(channel, b);
        // A band's handle is hidden when EQ is off, when handles are not requested or when that
        // band is bypassed.
        const bool hidden = eqOff || !handles || e.bypass != 0;
        placeHandle(plot, bandHandleDb(p, b), e.frequency, e.qIndex, kBandColour[b],
            channel * 10 + b, hidden, EqHandle);
    }
    const dsp::Curve curve = channelCurve(p, channel);
    // The curve is drawn after all the handles.
    drawCurve(plot, width, curve.data(), int(curve.size()), channel, kChannelColour[channel]);
}

} // namespace plot
