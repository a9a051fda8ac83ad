// Load and draw time of a 100 000-point measured response. Run offscreen:
// QT_QPA_PLATFORM=offscreen build/bench/colonnade_bench_measurement
#include "controls/fft_draw.h"
#include "edit/drawer.h"
#include "edit/measurement_bar.h"
#include "tuning/response_file.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <memory>

namespace {

constexpr int kPoints = 100000;

// A measurement file as programs write it: 20 Hz to 20 kHz with a ripple, and phase.
std::string measurementText()
{
    std::string text = "* Measurement data\n* Freq(Hz) SPL(dB) Phase(degrees)\n";
    for (int i = 0; i < kPoints; ++i) {
        const double hz = 20 * std::pow(1000.0, double(i) / kPoints);
        text += tuning::fixed(hz, 4) + " " + tuning::fixed(85 + 4 * std::sin(i * 0.01), 3) + " "
            + tuning::fixed(std::fmod(i * 0.7, 360) - 180, 2) + "\n";
    }
    return text;
}

// The strip without an editor behind it: its EQ buttons are not used here.
MeasurementBar *strip(TFFTDraw &plot)
{
    return new MeasurementBar(nullptr, &plot, [] { return dsp::Curve {}; },
        {protocol::kUserEqScale, [] { return tuning::Bands {}; },
            [](const tuning::Bands &, const QString &) {}, [] { return QString(); }});
}

} // namespace

// Parsing the text into frequencies, levels and phases.
// A 100k-point measurement on disk and a plot of the editor's size to draw it on.
struct BigFileOnPlot
{
    QTemporaryDir dir;
    QString path = dir.filePath("big.txt");
    TFFTDraw plot;
    Drawer editorLook {&plot};
    QPixmap page;

    BigFileOnPlot()
    {
        std::ofstream(path.toStdString()) << measurementText();
        plot.resize(1200, 400);
        plot.ResizePaintPage();
    }
};

static void BM_ReadResponse100k(benchmark::State &state)
{
    const std::string text = measurementText();
    tuning::Response r;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tuning::readResponse(text, r));
        benchmark::DoNotOptimize(r.hz.data());
    }
    state.SetBytesProcessed(qint64(state.iterations()) * qint64(text.size()));
}
BENCHMARK(BM_ReadResponse100k)->Unit(benchmark::kMillisecond);

// Opening the file in the editor's measurement strip: read, checked, decimated and drawn,
// then the plot page rendered.
static void BM_OpenAndDraw100k(benchmark::State &state)
{
    BigFileOnPlot f;
    for (auto _ : state) {
        std::unique_ptr<MeasurementBar> bar(strip(f.plot));
        bar->open(f.path);
        f.plot.renderPage(f.page);
        benchmark::DoNotOptimize(f.page.cacheKey());
    }
}
BENCHMARK(BM_OpenAndDraw100k)->Unit(benchmark::kMillisecond);

// Redrawing the curves with the file shown, as at each step of dragging a handle: the reduced
// trace is kept, the sum with the computed curve is made again and the plot page rendered.
static void BM_RedrawWithMeasurement100k(benchmark::State &state)
{
    BigFileOnPlot f;
    std::unique_ptr<MeasurementBar> bar(strip(f.plot));
    bar->open(f.path);
    for (auto _ : state) {
        bar->redraw();
        f.plot.renderPage(f.page);
        benchmark::DoNotOptimize(f.page.cacheKey());
    }
}
BENCHMARK(BM_RedrawWithMeasurement100k)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
