/*
 * Builds the table of tool tips keyed by the object names of the update form's controls. Each text
 * is filled with the target's name, its file pattern and the segment limits from FirmwareImage, so
 * the texts follow those constants.
 */
#include "firmware_tips.h"

#include "firmware_image.h"

using firmware::FirmwareImage;

platform::ToolTipTable firmwareToolTips(const QString &target, const QString &files)
{
    // For "cabinet" and "*.LMCU" this reads "Chooses the cabinet's firmware image (*.LMCU), at
    // most 255 segments of 1024 bytes".
    const QString browse = QStringLiteral("Chooses the %1's firmware image (%2), at most %3 "
                                          "segments of %4 bytes")
                               .arg(target, files)
                               .arg(FirmwareImage::kMaxSegments)
                               .arg(FirmwareImage::kSegmentBytes);
    // Both browse button names get the same text because each form names its button differently.
    return {
        {"firmwareOpenBtn", browse},
        {"btnOpenBtn", browse},
        {"programBTN",
            QStringLiteral("Starts the update: the image goes to the %1 in %2-byte segments as "
                           "it asks for them; closing this window stops it")
                .arg(target)
                .arg(FirmwareImage::kSegmentBytes)},
        {"xled", QStringLiteral("Link lamp: lime while the program is connected")},
        {"progres", QStringLiteral("Segments sent of the image's total")},
        {"fileMemo", QStringLiteral("What the update has done so far")},
        {"rbNormal",
            QStringLiteral("Normal Program: for a %1 whose program runs; the update first asks "
                           "it to start programming, then waits until it is ready")
                .arg(target)},
        {"rbBadRom",
            QStringLiteral("Bad Rom Program: for a %1 whose program is damaged and cannot "
                           "answer the start; the update skips it and asks whether the target "
                           "is ready at once")
                .arg(target)},
    };
}
