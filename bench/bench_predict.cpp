// The prediction of 48 cabinets (four lines of twelve in eight groups, delays of 0 to 6 steps)
// as users get it, beside what it costs at least: the broadband map on a 200 x 100 plane in 31
// one-third-octave bands with the audience curves of 125 Hz, 1 kHz and 4 kHz, timed as
// - the terminal tool: `colonnade-cli predict SHOW --png OUT`, its whole process;
// - the window's worker: a job submitted to the background predictor until its result;
// - the kernel: the same request computed on the calling thread;
// - the floor: a bare loop doing the map's complex multiply-adds with the same square roots
//   and sine/cosine pairs;
// each by CPU time in one run, with the ratios of the goals printed at the end. Besides, the
// update of one band after one group's change against that band's full map.
#include "predict_48.h"

#include "predict/background.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <spawn.h>

#include <cmath>
#include <complex>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>

extern char **environ;

using namespace predict;

namespace {

using bench48::Rig;

const Rig &rig()
{
    static const Rig r;
    return r;
}

double processCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double childrenCpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_CHILDREN, &u);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// Reports the CPU seconds of one iteration as the counter the summary compares.
void reportCpu(benchmark::State &state, double seconds)
{
    state.counters["cpu_s"] = seconds;
}

void BM_PredictFloor(benchmark::State &state)
{
    const std::vector<PlanePoint> points = rig().plane().points();
    const auto scene = rig().scene();
    const BandPlan &bands = rig().bands;
    std::vector<std::complex<double>> field(points.size() * BandPlan::kFrequenciesPerBand);
    for (auto _ : state) {
        const double cpu = processCpuSeconds();
        for (int b = 0; b < bands.count(); ++b) {
            const std::vector<double> f = bands.frequencies(b);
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
        reportCpu(state, processCpuSeconds() - cpu);
    }
}
BENCHMARK(BM_PredictFloor)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PredictKernel(benchmark::State &state)
{
    Predictor predictor;
    PredictResult out;
    for (auto _ : state) {
        const double cpu = processCpuSeconds();
        predictor.run(rig().request, out);
        benchmark::DoNotOptimize(out.mapDb.data());
        reportCpu(state, processCpuSeconds() - cpu);
    }
}
BENCHMARK(BM_PredictKernel)->Unit(benchmark::kMillisecond)->Iterations(1);

// The kernel on a thread whose vector registers' upper halves another library's wide (AVX)
// instructions left dirty, as a process full of libraries may: plain SSE instructions then
// pay for merging them.
void BM_PredictKernelAfterWideInstructions(benchmark::State &state)
{
#if defined(__x86_64__)
    if (!__builtin_cpu_supports("avx")) {
        state.SkipWithError("no AVX");
        return;
    }
    Predictor predictor;
    PredictResult out;
    for (auto _ : state) {
        asm volatile("vpcmpeqd %%ymm0, %%ymm0, %%ymm0\n\tvpcmpeqd %%ymm8, %%ymm8, %%ymm8\n\t"
                     "vpcmpeqd %%ymm15, %%ymm15, %%ymm15"
                     :
                     :
                     : "xmm0", "xmm8", "xmm15");
        const double cpu = processCpuSeconds();
        predictor.run(rig().request, out);
        benchmark::DoNotOptimize(out.mapDb.data());
        reportCpu(state, processCpuSeconds() - cpu);
    }
#else
    state.SkipWithError("not x86-64");
#endif
}
BENCHMARK(BM_PredictKernelAfterWideInstructions)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PredictWindowWorker(benchmark::State &state)
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    BackgroundPredictor worker([&](JobResult) {
        std::lock_guard lock(mutex);
        done = true;
        finished.notify_one();
    });
    for (auto _ : state) {
        const double cpu = processCpuSeconds();
        done = false;
        worker.submit({rig().request, std::nullopt});
        std::unique_lock lock(mutex);
        finished.wait(lock, [&] { return done; });
        reportCpu(state, processCpuSeconds() - cpu);
    }
}
BENCHMARK(BM_PredictWindowWorker)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_PredictTool(benchmark::State &state)
{
    QTemporaryDir dir;
    const QByteArray show = dir.filePath("48.LShow").toLocal8Bit();
    const QByteArray png = dir.filePath("map.png").toLocal8Bit();
    QString error;
    if (!show::writeShowFile(QString::fromLocal8Bit(show), rig().doc, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    const char *argv[]
        = {COLONNADE_CLI, "predict", show.constData(), "--png", png.constData(), nullptr};
    for (auto _ : state) {
        const double cpu = childrenCpuSeconds();
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, COLONNADE_CLI, nullptr, nullptr, const_cast<char **>(argv), environ)
                != 0
            || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("colonnade-cli predict failed");
            return;
        }
        reportCpu(state, childrenCpuSeconds() - cpu);
    }
}
BENCHMARK(BM_PredictTool)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_PredictOneBandMap(benchmark::State &state)
{
    const auto scene = rig().scene();
    for (auto _ : state) {
        FieldCache cache;
        cache.setPlane(rig().plane().points(), rig().bands.frequencies(26),
            Medium(rig().request.geometry.air));
        cache.update(scene);
        benchmark::DoNotOptimize(cache.bandPower().data());
    }
}
BENCHMARK(BM_PredictOneBandMap)->Unit(benchmark::kMillisecond);

void BM_PredictOneBandAfterGroupChange(benchmark::State &state)
{
    PredictRequest r = rig().request;
    FieldCache cache;
    cache.setPlane(rig().plane().points(), rig().bands.frequencies(26), Medium(r.geometry.air));
    cache.update(rig().scene());
    int gain = 0;
    for (auto _ : state) {
        // An EQ drag in group 3: its six cabinets change together.
        gain = (gain + 1) % 49;
        for (std::size_t i = 12; i < 18; ++i)
            r.settings[i].bands[3].gainIndex = gain;
        cache.update(sceneOf(r.geometry, r.cabinets, r.settings, r.sounding));
        benchmark::DoNotOptimize(cache.bandPower().data());
    }
}
BENCHMARK(BM_PredictOneBandAfterGroupChange)->Unit(benchmark::kMillisecond);

// The console's table, and at its end the goals' ratios of CPU time.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
            if (const auto c = r.counters.find("cpu_s"); c != r.counters.end())
                m_cpu[r.benchmark_name()] = c->second.value;
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto cpu = [&](const char *name) {
            const auto i = m_cpu.find(name);
            return i == m_cpu.end() ? std::nan("") : i->second;
        };
        const double floor = cpu("BM_PredictFloor/iterations:1"),
                     kernel = cpu("BM_PredictKernel/iterations:1"),
                     worker = cpu("BM_PredictWindowWorker/iterations:1/real_time"),
                     tool = cpu("BM_PredictTool/iterations:1/real_time"),
                     dirty = cpu("BM_PredictKernelAfterWideInstructions/iterations:1");
        std::printf("\nCPU s: floor %.2f, kernel %.2f (after wide instructions %.2f), worker "
                    "%.2f, tool %.2f\n",
            floor, kernel, dirty, worker, tool);
        std::printf("tool / kernel %.2f (goal 1.2), worker / kernel %.2f (goal 1.2), "
                    "kernel / floor %.2f (goal 2)\n",
            tool / kernel, worker / kernel, kernel / floor);
    }

private:
    std::map<std::string, double> m_cpu;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
