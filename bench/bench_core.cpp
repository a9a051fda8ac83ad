/*
 * Times the protocol core's coefficient recomputation and frame reassembly, each beside a floor of
 * bare arithmetic (logarithms, an XOR pass) to compare against. The reassembly cases share one 1
 * MiB stream of sealed frames built from a fixed seed. That stream is fed in 8192-byte slices to a
 * FrameAssembler, whose receiver only counts frames.
 */
#include "protocol/frame_assembler.h"
#include "protocol/processors.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

using namespace protocol;

// Floor: 1024 logarithms over a precomputed array.
static void BM_Log10Floor(benchmark::State &state)
{
    std::array<double, 1024> in {}, out {};
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = 0.5 + double(i) * 0.01;
    for (auto _ : state) {
        for (std::size_t i = 0; i < in.size(); ++i)
            out[i] = std::log10(in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Log10Floor);

static void BM_EqBandRecompute(benchmark::State &state)
{
    EQProcessor eq;
    int gain = 0;
    for (auto _ : state) {
        // The index steps 1, 2, …, 48, 0, so every iteration stores a value different from the
        // previous one before recomputing.
        eq.setGainIndex(0, 3, gain = (gain + 1) % 49);
        eq.recompute(0, 3);
        benchmark::DoNotOptimize(eq.sum(0).data());
    }
}
BENCHMARK(BM_EqBandRecompute);

static void BM_CrossoverRecompute(benchmark::State &state)
{
    XOVERProcessor x;
    // The crossover type comes from the benchmark argument, so each registered Arg times one type.
    x.setTypeIndex(0, 1, int(state.range(0)));
    x.setFrequency(0, 1, 2000);
    for (auto _ : state) {
        x.recompute(0, 1);
        benchmark::DoNotOptimize(x.sum(0).data());
    }
}
// Type index 19 is "BES48", 20 is "LK48".
BENCHMARK(BM_CrossoverRecompute)->ArgName("type")->Arg(19)->Arg(20);

static void BM_FullRefresh(benchmark::State &state)
{
    EQProcessor eq;
    XOVERProcessor x;
    x.setTypeIndex(0, 0, 10);
    x.setTypeIndex(0, 1, 19);
    for (int b = 0; b < 8; ++b)
        eq.setGainIndex(0, b, 10 + 4 * b);
    for (auto _ : state) {
        eq.recomputeAll(0);
        x.recomputeAll(0);
        benchmark::DoNotOptimize(eq.sum(0).data());
        benchmark::DoNotOptimize(x.sum(0).data());
    }
}
BENCHMARK(BM_FullRefresh);

namespace {

Bytes frameStream(std::size_t size)
{
    // A fixed seed makes every run and every benchmark see the same bytes.
    std::mt19937 rng(1);
    Bytes out;
    // The loop stops only after passing size, so the last frame can overshoot it by up to 79
    // bytes.
    out.reserve(size + 200);
    while (out.size() < size) {
        const int len = 14 + int(rng() % 66); // the user-side frames: 14..79 bytes
        Parameter f(len, int(rng() % 40));
        // Only bytes 11 to len-3 are randomized; the rest stay as the constructor and seal() leave
        // them.
        for (int i = 11; i < len - 2; ++i)
            f.setByte(i, int(rng()));
        f.seal();
        out.insert(out.end(), f.data(), f.data() + len);
    }
    return out;
}

struct Counter : FrameReceiver
{
    std::size_t frames = 0;
    // Empty frames are not counted.
    void receiveFrame(ByteView f) override { frames += f.size() != 0; }
};

} // namespace

// Floor: one XOR pass over the same 1 MiB.
static void BM_XorFloor(benchmark::State &state)
{
    const Bytes stream = frameStream(1 << 20);
    for (auto _ : state) {
        Byte x = 0;
        for (Byte b : stream)
            x ^= b;
        benchmark::DoNotOptimize(x);
    }
    // Reporting the same byte count lets this floor's throughput be read directly against
    // reassembly's.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}
BENCHMARK(BM_XorFloor);

// Reassembly of 1 MiB of valid frames arriving in socket-sized reads.
static void BM_Reassembly(benchmark::State &state)
{
    const Bytes stream = frameStream(1 << 20);
    FrameAssembler a;
    Counter c;
    a.addReceiver(&c);
    for (auto _ : state) {
        // The last slice is clamped: with 1,048,600 bytes, the final read is 24 bytes, not 8192.
        for (std::size_t i = 0; i < stream.size(); i += 8192)
            a.feed(ByteView(stream).subspan(i, std::min<std::size_t>(8192, stream.size() - i)));
    }
    benchmark::DoNotOptimize(c.frames);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}
BENCHMARK(BM_Reassembly);

BENCHMARK_MAIN();
