#include "protocol/commands.h"
#include "traffic/traffic_filter.h"
#include "traffic/traffic_log.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

using traffic::Direction;
using traffic::TrafficLog;

namespace {

QByteArray eqFrame(int i)
{
    protocol::Parameter p(21, protocol::CmdEQ);
    p.setLineAddress(16 * (1 + i % 4));
    p.setDeviceId(i % 12);
    p.setByte(11, i % 8);
    p.seal();
    return QByteArray(reinterpret_cast<const char *>(p.data()), p.length());
}

// Resident memory of this process in KiB.
long residentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Records arrive one by one and join the model in batches of 50 (a 100 ms batch at 500
// frames a second), with the window's filter attached and polls hidden.
void appendFrames(TrafficLog &log, int count)
{
    for (int i = 0; i < count; ++i) {
        log.record(Direction::Received, eqFrame(i));
        if (i % 50 == 49)
            log.flush();
    }
    log.flush();
}

} // namespace

static void BM_Append100kFrames(benchmark::State &state)
{
    for (auto _ : state) {
        TrafficLog log;
        traffic::TrafficFilter filter(&log);
        filter.setHidePollsAndMeters(true);
        appendFrames(log, 100000);
        benchmark::DoNotOptimize(filter.rowCount());
    }
    state.counters["per_frame"] = benchmark::Counter(double(state.iterations()) * 100000,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Append100kFrames)->Unit(benchmark::kMillisecond);

// Memory after a million frames stays at the bound of the ring.
static void BM_MemoryAfterAMillionFrames(benchmark::State &state)
{
    for (auto _ : state) {
        const long before = residentKiB();
        TrafficLog log;
        traffic::TrafficFilter filter(&log);
        appendFrames(log, 100000);
        const long atBound = residentKiB();
        appendFrames(log, 900000);
        const long after = residentKiB();
        state.counters["rows"] = log.rowCount();
        state.counters["MiB_at_100k"] = double(atBound - before) / 1024;
        state.counters["MiB_at_1M"] = double(after - before) / 1024;
    }
}
BENCHMARK(BM_MemoryAfterAMillionFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
