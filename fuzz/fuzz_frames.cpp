// Feeds arbitrary bytes through reassembly, then every decoder, then the file readers.
#include "factory/factory_snapshot.h"
#include "protocol/frame_assembler.h"
#include "protocol/parameter_files.h"
#include "protocol/processors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

using namespace protocol;

namespace {

// Every decoder sees every frame, whatever its command.
struct DecodeAll : FrameReceiver
{
    // Both sets persist with the static decoder, so each input decodes on top of whatever earlier
    // inputs left behind.
    ProcessorSet p;
    factory::FactoryProcessorSet fp;
    // Called by the assembler once for each whole frame it reassembles from the input.
    void receiveFrame(ByteView f) override { decodeEverything(f); }
    // Each decoder is handed the same bytes whatever command they carry, so each one must cope
    // with frames that are not its own.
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
        EnumerationReply e;
        EnumerationReply::decode(f, e);
        StatusReply s;
        StatusReply::decode(f, s);
        // A snapshot is filled from the frame and then applied, which pushes the decoded values
        // through the processor setters as well.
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

// The process id keeps parallel fuzzing processes from writing the same file; the static computes
// the path once per process.
QString scratchFile()
{
    static const QString path = QDir::temp().filePath(
        QStringLiteral("colonnade_fuzz_%1.bin").arg(QCoreApplication::applicationPid()));
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const ByteView input(data, size);
    static DecodeAll decoder;
    // A fresh assembler per input, so a partial frame left by one input never joins the next.
    FrameAssembler assembler;
    assembler.addReceiver(&decoder);
    assembler.feed(input);
    // Raw input straight into the decoders too, as any received length would arrive.
    decoder.decodeEverything(input);

    // The file readers take a path, so the input is written to disk first and read back through
    // each reader.
    QFile file(scratchFile());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(reinterpret_cast<const char *>(data), qint64(size));
        file.close();
        PresetParameter snap;
        readUserFile(file.fileName(), snap);
        factory::FPresetParameter fsnap;
        factory::FactoryFileOperator::read(file.fileName(), fsnap);
        Load_AllParameter panel;
        // Only a panel file that reads with a positive result has its names and home slots walked.
        if (readPanelFile(file.fileName(), panel) > 0) {
            for (int L = 1; L <= 4; ++L)
                for (int P = 0; P < Load_AllParameter::kPositions; ++P) {
                    (void)panel.name(L, P);
                    (void)panel.secondText(L, P);
                }
            for (int s = 0; s < Load_AllParameter::kHomeSlots; ++s) {
                (void)panel.homeSlot(s);
                (void)panel.homeName(s);
            }
        }
    }
    return 0;
}
