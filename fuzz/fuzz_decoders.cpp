// Feeds arbitrary bytes through reassembly into every decoder, whatever the command, and
// the raw input straight into them too.
#include "factory/factory_snapshot.h"
#include "protocol/frame_assembler.h"
#include "protocol/processors.h"

#include <cstddef>
#include <cstdint>

using namespace protocol;

namespace {

// Every decoder sees every frame, whatever its command.
struct DecodeAll : FrameReceiver
{
    ProcessorSet p;
    factory::FactoryProcessorSet fp;
    void receiveFrame(ByteView f) override { decodeEverything(f); }
    void decodeEverything(ByteView f)
    {
        p.gain.decode(f);
        p.delay.decode(f);
        p.eq.decode(f);
        p.xover.decode(f);
        p.invert.decode(f);
        p.bypass.decode(f);
        p.mute.decode(f);
        p.cabinetMute.decode(f);
        p.group.decode(f);
        p.meter.decode(f);
        CabinetReport e;
        CabinetReport::decode(f, e);
        StatusReply s;
        StatusReply::decode(f, s);
        PresetParameter snap;
        snap.assign(f);
        applySnapshot(snap, p);

        fp.eq.decode(f);
        fp.xover.decode(f);
        fp.delay.decode(f);
        fp.invert.decode(f);
        fp.mute.decode(f);
        fp.gain.decode(f);
        fp.meter.decode(f);
        fp.limiter.decode(f);
        fp.limiterBypass.decode(f);
        fp.clipLed.decode(f);
        factory::FPresetParameter fsnap;
        fsnap.assign(f);
        factory::applyFactorySnapshot(fsnap, fp);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const ByteView input(data, size);
    static DecodeAll decoder;
    FrameAssembler assembler;
    assembler.addReceiver(&decoder);
    assembler.feed(input);
    // Raw input straight into the decoders too, as any received length would arrive.
    decoder.decodeEverything(input);

    return 0;
}
