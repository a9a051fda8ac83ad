// File readers on a buffer: a settings, panel or factory file that passes its checks is taken
// apart as LOAD takes it.
#include "factory/factory_snapshot.h"
#include "protocol/parameter_files.h"

#include <cstddef>
#include <cstdint>

using namespace protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const ByteView contents(data, size);

    PresetParameter snap;
    // A positive result means the file passed its checks; only then is it applied to the
    // processors, fitted to the controls and captured back into a sealed snapshot, the round trip
    // a load makes.
    if (parseUserFile(contents, snap) > 0) {
        // Static, so processor state carries from one input to the next, as it would over several
        // loads in one session.
        static ProcessorSet p;
        applySnapshot(snap, p);
        fitToControls(p);
        fillSnapshot(snap, p);
        snap.seal();
    }

    factory::FPresetParameter fsnap;
    // Factory files get the same apply-and-capture round trip, with their own processor set.
    if (factory::FactoryFileOperator::parse(contents, fsnap) > 0) {
        static factory::FactoryProcessorSet fp;
        factory::applyFactorySnapshot(fsnap, fp);
        factory::captureFactorySnapshot(fsnap, fp);
        fsnap.seal();
    }

    Load_AllParameter image;
    if (parsePanelFile(contents, image) > 0) {
        for (int L = 1; L <= 4; ++L)
            for (int P = 0; P < Load_AllParameter::kPositions; ++P) {
                (void)image.name(L, P);
                (void)image.secondText(L, P);
            }
        for (int s = 0; s < Load_AllParameter::kHomeSlots; ++s) {
            (void)image.homeSlot(s);
            (void)image.homeName(s);
        }
    }
    return 0;
}
