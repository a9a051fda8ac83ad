/*
 * Builds the hover texts for the firmware window that serves many cabinets, keyed by the object
 * names that window gives its controls. Most texts are fixed, but two quote a time in seconds that
 * is computed when the table is built. One comes from the batch's default restart limit and the
 * other from the firmware dialogue's give-up time, so the texts follow those constants rather than
 * repeating them.
 */
#include "firmware_batch_tips.h"

#include "firmware/firmware_dialogue.h"
#include "firmware_batch.h"

// Each call returns a fresh table. Every key is the objectName that FirmwareBatchWindow sets on a
// control, so renaming a control there means renaming its key here.
platform::ToolTipTable firmwareBatchToolTips()
{
    // Both quoted times are integer quotients of milliseconds: a limit of 90000 ms reads as 90 s,
    // and 90999 ms would read as 90 s too. Timing {} is default-constructed, so the text shows the
    // default restart limit, not one set on a particular batch.
    return {
        {"batchImageBtn", "Chooses the image (.LMCU) every picked cabinet gets"},
        {"batchImage", "The image for the cabinets"},
        {"batchCentreImageBtn", "Chooses the control centre's own image (.bin)"},
        {"batchCentreImage", "The image for the control centre"},
        {"batchCentreMode",
            "How the control centre is programmed: Normal Program asks it to start first; Bad "
            "Rom Program asks at once whether it is ready"},
        {"batchEnumerate", "Asks every cabinet to answer again and lists those that do"},
        {"batchAll", "Picks every row"},
        {"batchNone", "Picks no row"},
        {"batchLine", "The line that Pick line picks"},
        {"batchPickLine", "Picks the cabinets of the line chosen beside"},
        {"batchGroup", "The group that Pick group picks"},
        {"batchPickGroup", "Picks the cabinets of the group chosen beside"},
        {"batchOlderThan",
            "A version as the panel shows it (1.19, or 1.2 for 1.20) or a firmware number "
            "(119): Pick all older than picks what runs less"},
        {"batchPickOlder",
            "Picks the cabinets whose firmware number is below the version typed beside; a "
            "version that cannot be compared is named on its row and left to you"},
        {"batchTable",
            "Every cabinet that answered and the control centre: tick the ones to update; the "
            "last column shows the check, then the progress, then the result"},
        {"batchSendBack",
            "Reads each cabinet's settings before its update and sends them back after it if "
            "the new firmware does not hold them"},
        {"batchOnFailure", "What happens to the cabinets still to come after an update fails"},
        {"batchCheck",
            "Shows for each picked row the mode, the segments and the time it will take, or "
            "why it cannot be updated; nothing is sent"},
        {"batchStart",
            QStringLiteral("Reads the cabinets again, asks, then updates the picked rows one "
                           "after another, each read again afterwards to see that the same "
                           "cabinet now reports the new version; one silent for %1 s after its "
                           "restart is reported")
                .arg(show::FirmwareBatch::Timing {}.restartLimitMs / 1000)},
        {"batchStop",
            QStringLiteral("Ends the update in progress (the cabinet is told to leave "
                           "programming) and starts no other; a cabinet that asks for nothing "
                           "for %1 s is stopped on its own")
                .arg(firmware::FirmwareDialogue::kGiveUpMs / 1000)},
        {"batchRetry",
            "Picks the rows whose last update failed, and no other, and updates them as Update "
            "does"},
        {"batchSaveReport",
            "Saves the report: the image's name, size and SHA-256 and every row's versions, "
            "result and times (.txt or .json)"},
        {"batchSummary", "What the window is doing"},
    };
}
