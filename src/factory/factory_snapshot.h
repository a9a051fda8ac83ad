#pragma once

#include "factory_processors.h"
#include "protocol/parameter_files.h"
#include "protocol/snapshot.h"

#include <QString>

namespace factory {

// The 147-byte factory snapshot (command 28; 27 in a recall reply).
struct FPresetParameter : FParameter
{
    static constexpr int kLength = 147;
    FPresetParameter()
        : FParameter(kLength, FCmdSnapshot)
    {
    }
    int groupByte() const { return byte(144); }
};

// Writes offsets 11..144 from the processors; header, address and checksum untouched.
void captureFactorySnapshot(FPresetParameter &snap, const FactoryProcessorSet &p);
// Sets the processors through their clamping setters and recomputes every curve. The
// snapshot holds no compressor level: the current levels are kept.
void applyFactorySnapshot(const FPresetParameter &snap, FactoryProcessorSet &p);
// The frame that sends stored factory settings to a cabinet: applied to `p` (which clamps
// every value), captured back, addressed, stamped with `group` at 144 and sealed.
FPresetParameter storedFactoryFrame(const FPresetParameter &stored, FactoryProcessorSet &p,
    int lineAddress, int deviceId, int group);

// Brings values that a factory file or a cabinet's reply may hold but no control can show onto
// what the controls show, on both paths: EQ types, crossover types, gains, the clip LED
// threshold and every switch (polarity, limiter bypass). Recomputes the curves that change.
void fitToControls(FactoryProcessorSet &p);
// The same for the values without a curve alone.
void fitLevelsAndSwitches(FactoryProcessorSet &p);

// The factory editor's 80 slots, each captured from default processors.
class FactorySnapshots : public protocol::SnapshotSlots<FPresetParameter>
{
public:
    FactorySnapshots();
};

// Factory files: the snapshot followed by "FactoryFile" and a zero byte (159 bytes).
class FactoryFileOperator
{
public:
    static constexpr char kExtension[] = ".LFac";
    static constexpr char kMarker[] = "FactoryFile";
    static constexpr int kFileSize = 159;
    static constexpr protocol::FileKindText kKind {"factory", FPresetParameter::kLength, kMarker};
    // Returns 147, or -1 (with the reason in `why` when given) when the file could not be
    // written (the previous file is kept). The snapshot is written sealed.
    static int write(const QString &name, const FPresetParameter &snap, QString *why = nullptr);
    // Returns 147, or -1 (and the snapshot unchanged) when the file is missing or not one.
    static int read(const QString &name, FPresetParameter &snap);
    // The check `read` applies to a file's bytes: a 147-byte snapshot frame (01 20 03, length
    // 147, routing 00 02, command 28, end marker) followed by the marker.
    static bool isFactoryFile(protocol::ByteView contents);
    // `read` on a file's bytes, with no file access.
    static int parse(protocol::ByteView contents, FPresetParameter &snap);
};

} // namespace factory
