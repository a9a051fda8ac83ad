// Redraw of the response plot page against the floor of the bare curve. Run offscreen:
// QT_QPA_PLATFORM=offscreen build/bench/colonnade_bench_plot
#include "controls/fft_draw.h"
#include "edit/drawer.h"
#include "editor/editor_path.h"
#include "editor/line_array_editor.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

std::vector<double> curve()
{
    std::vector<double> y(1024);
    for (int i = 0; i < 1024; ++i)
        y[std::size_t(i)] = 8 * std::sin(i * 0.013) + 3 * std::cos(i * 0.07);
    return y;
}

// The plot as the editor configures it, with a curve and ten handles.
void setup(TFFTDraw &p)
{
    Drawer editorLook(&p);
    p.resize(900, 400);
    p.ResizePaintPage();
    const auto y = curve();
    p.FFTDraw(3, y.data(), 1024, 0, Qt::red, 0);
    for (int b = 0; b < 10; ++b)
        p.DrawBlock(b - 5, 0, 300 + 70 * b, 35, Qt::yellow, b, false, 0, b >= 8 ? 1 : 0);
    p.SETmyData(3, 35, true);
}

} // namespace

// Grid, curve and ten handles, rebuilt as after a drag step.
static void BM_PlotPageRedraw(benchmark::State &state)
{
    TFFTDraw plot;
    setup(plot);
    QPixmap page;
    for (auto _ : state) {
        plot.renderPage(page);
        benchmark::DoNotOptimize(page.cacheKey());
    }
}
BENCHMARK(BM_PlotPageRedraw);

// Floor: only the 1024-point antialiased polyline on a pixmap of the same size.
static void BM_BarePolyline(benchmark::State &state)
{
    TFFTDraw plot;
    setup(plot);
    QPixmap page(plot.plotPage().size());
    const auto y = curve();
    for (auto _ : state) {
        page.fill(Qt::black);
        QPainter p(&page);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::red, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath path;
        path.moveTo(plot.FFTScreenX(0), plot.FFTScreenY(y[0]));
        for (int i = 1; i < 1024; ++i)
            path.lineTo(plot.FFTScreenX(i), plot.FFTScreenY(y[std::size_t(i)]));
        p.drawPath(path);
        p.end();
        benchmark::DoNotOptimize(page.cacheKey());
    }
}
BENCHMARK(BM_BarePolyline);

// One step of dragging an EQ handle offline: store, recompute the band, compose the curve,
// refresh the row and rebuild the plot page.
static void BM_EditorDragStep(benchmark::State &state)
{
    EditorModel model;
    DeviceEditorPath path {model};
    TLine_Array editor(path);
    editor.resize(1000, 800);
    editor.show();
    QApplication::processEvents();
    const QPoint start = editor.drawer().handleCentre(4);
    editor.plotPress(start);
    QPixmap page;
    int i = 0;
    for (auto _ : state) {
        editor.plotMove(start + QPoint((i % 40) - 20, -(i % 30)));
        editor.plot()->renderPage(page);
        ++i;
    }
    editor.plotRelease();
}
BENCHMARK(BM_EditorDragStep);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
