// Differential: a stream cut into random reads through feed() must deliver exactly the frames
// that RecyByte delivers taking it one byte at a time, and leave the same partial frame.
#include "protocol/frame_assembler.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>

using namespace protocol;

namespace {

struct Collector : FrameReceiver
{
    std::vector<Bytes> frames;
    void receiveFrame(ByteView f) override
    {
        // Every delivered frame is whole and sound.
        const std::size_t n = f.size();
        if (n < 5 || (std::size_t(f[3]) << 8 | f[4]) > n || f[n - 1] != kEndMarker
            || f[n - 2] != frameChecksum(f.data(), n))
            std::abort();
        frames.emplace_back(f.begin(), f.end());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes choose the read sizes: a seed and the largest read.
    std::minstd_rand cut(data[0] + 1u);
    static constexpr std::size_t kLargest[] = {1, 2, 7, 16, 64, 300, 8192};
    const std::size_t largest = kLargest[data[1] % std::size(kLargest)];
    const ByteView stream(data + 2, size - 2);

    FrameAssembler byByte, chunked;
    chunked.setClock([] { return std::int64_t(0); });
    Collector one, many;
    byByte.addReceiver(&one);
    chunked.addReceiver(&many);
    for (Byte b : stream)
        byByte.RecyByte(b);
    for (std::size_t i = 0; i < stream.size();) {
        const std::size_t n = std::min<std::size_t>(1 + cut() % largest, stream.size() - i);
        chunked.feed(stream.subspan(i, n));
        i += n;
    }
    if (one.frames != many.frames || byByte.pending() != chunked.pending())
        std::abort();
    return 0;
}
