// The prediction's map of 48 cabinets (four lines of twelve in eight groups) on a 200 x 100
// plane in 31 one-third-octave bands, against a bare loop doing the same complex
// multiply-adds with the same square roots and sine/cosine pairs (the floor); and the update
// of one band after one group's change, against that band's full map.
#include "predict/prediction.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>

using namespace predict;

namespace {

struct Rig
{
    Geometry geometry = defaultGeometry();
    std::vector<CabinetRef> refs;
    std::vector<CabinetSettings> settings;
    Plane plane;
    BandPlan bands;

    Rig()
    {
        for (int line = 1; line <= 4; ++line) {
            LineRig &l = geometry.lines[std::size_t(line - 1)];
            l.included = true;
            l.x = 2.0 * (line - 1);
            for (int id = 0; id < 12; ++id)
                refs.push_back({line, id, "LAC-1", 2 * (line - 1) + 1 + (id < 6 ? 0 : 1)});
        }
        settings.resize(refs.size());
        for (std::size_t i = 0; i < settings.size(); ++i)
            settings[i].delaySteps = int(i % 7);
        plane = planeFor(geometry, placeCabinets(geometry, refs));
    }
    std::vector<SceneCabinet> scene() const { return sceneOf(geometry, refs, settings, {}); }
};

void BM_PredictFloor31Bands(benchmark::State &state)
{
    const Rig rig;
    const std::vector<PlanePoint> points = rig.plane.points();
    const auto scene = rig.scene();
    std::vector<std::complex<double>> field(points.size() * BandPlan::kFrequenciesPerBand);
    for (auto _ : state) {
        for (int b = 0; b < rig.bands.count(); ++b) {
            const std::vector<double> f = rig.bands.frequencies(b);
            std::vector<double> k(f.size());
            for (std::size_t i = 0; i < f.size(); ++i)
                k[i] = 2 * 3.141592653589793 * f[i] / 343.0;
            std::fill(field.begin(), field.end(), std::complex<double>());
            for (const SceneCabinet &c : scene) {
                for (std::size_t p = 0; p < points.size(); ++p) {
                    const double dx = points[p].x - c.source.at.x, dz = points[p].z - c.source.at.z;
                    const double r = std::sqrt(dx * dx + dz * dz), a = 1 / r;
                    std::complex<double> *cell = &field[p * f.size()];
                    for (std::size_t i = 0; i < f.size(); ++i)
                        cell[i] += std::complex<double>(
                            a * std::cos(k[i] * r), -a * std::sin(k[i] * r));
                }
            }
            benchmark::DoNotOptimize(field.data());
            benchmark::ClobberMemory();
        }
    }
}
BENCHMARK(BM_PredictFloor31Bands)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PredictFullMap31Bands(benchmark::State &state)
{
    Rig rig;
    PredictRequest r;
    r.geometry = rig.geometry;
    r.cabinets = rig.refs;
    r.settings = rig.settings;
    r.mapBand = kPinkNoise;
    Predictor predictor;
    PredictResult out;
    for (auto _ : state) {
        predictor.run(r, out);
        benchmark::DoNotOptimize(out.mapDb.data());
    }
}
BENCHMARK(BM_PredictFullMap31Bands)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PredictOneBandMap(benchmark::State &state)
{
    const Rig rig;
    const auto scene = rig.scene();
    for (auto _ : state) {
        FieldCache cache;
        cache.setPlane(rig.plane.points(), rig.bands.frequencies(26), Medium(rig.geometry.air));
        cache.update(scene);
        benchmark::DoNotOptimize(cache.bandPower().data());
    }
}
BENCHMARK(BM_PredictOneBandMap)->Unit(benchmark::kMillisecond);

void BM_PredictOneBandAfterGroupChange(benchmark::State &state)
{
    Rig rig;
    FieldCache cache;
    cache.setPlane(rig.plane.points(), rig.bands.frequencies(26), Medium(rig.geometry.air));
    cache.update(rig.scene());
    int gain = 0;
    for (auto _ : state) {
        // An EQ drag in group 3: its six cabinets change together.
        gain = (gain + 1) % 49;
        for (std::size_t i = 12; i < 18; ++i)
            rig.settings[i].bands[3].gainIndex = gain;
        cache.update(rig.scene());
        benchmark::DoNotOptimize(cache.bandPower().data());
    }
}
BENCHMARK(BM_PredictOneBandAfterGroupChange)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
