#include "panel_tips.h"

#include "panel_model.h"
#include "protocol/commands.h"

namespace {

platform::ToolTipTable build()
{
    // The name-length limit in the Rename and RichEdit1 texts comes from
    // protocol::DeviceParameter::kNameLength, so these tips follow that constant. "#PCS" matches a
    // name such as "3PCS", which yields "Lays out 3 cabinets on this line".
    platform::ToolTipTable t = {
        // A cabinet's frame.
        {"newline",
            "Cabinet: double-click to open it in the editor; right-click for its menu (rename, "
            "remove, copy settings, firmware)"},
        {"ComboBox1",
            "Group of the cabinet, A to O, or Group for none: the cabinets of a group are "
            "edited together"},
        {"xbtx1", "Mute: switches this cabinet's sound off and on"},
        {"lampStatus",
            "Status: lime when the cabinet answers, yellow on a warning, red when its program is "
            "damaged, grey when it does not answer"},
        {"lampSignal", "Signal: lime with signal, red on clipping, grey without"},
        {"lampLimit", "Limit: red while the cabinet's limiter holds the level"},
        {"BitBtn_Bad", "The cabinet's program is damaged: choose Fireware Updata in its menu"},
        {"groupMark",
            "The cabinets of this group hold different settings: red on a cabinet that differs "
            "from the rest. Check group in the cabinet menu reads them again"},
        // A line's header and column.
        {"Mutebtn", "Mute: switches the sound of every cabinet of this line off and on"},
        {"#PCS", "Lays out %1 cabinets on this line"},
        // The cabinet menu.
        {"Rename",
            QStringLiteral("Gives the cabinet a name of up to %1 characters")
                .arg(protocol::DeviceParameter::kNameLength)},
        {"Remove All Device", "Removes every cabinet of this line from the panel"},
        {"Remove Device", "Removes the last cabinet of this line from the panel"},
        {"Add Device", "Adds a cabinet below the last one of this line"},
        {"Copy Factory Setting",
            "Copies this cabinet's factory settings; then click each cabinet to paste them onto"},
        {"Copy Group Setting ",
            "Copies the settings of this cabinet's group; then click a cabinet of another group "
            "to paste them onto that group"},
        {"Fireware Updata", "Updates this cabinet's firmware from an image file"},
        {"Check group",
            "Reads every cabinet of this cabinet's group and marks the group when they hold "
            "different settings"},
        {"Update Many Cabinets...",
            "Opens the firmware window for many cabinets: pick, check, update in turn, verify"},
        // The rename dialog.
        {"RichEdit1",
            QStringLiteral("The cabinet's new name, up to %1 characters; Enter sends it")
                .arg(protocol::DeviceParameter::kNameLength)},
        {"Button1", "Sends the new name to the cabinet"},
    };
    for (int n = 1; n <= 4; ++n) {
        // n = 1 gives 'A' and n = 4 gives 'D'.
        const QString letter(QChar(u'A' + n - 1));
        // SCrolled1 to SCrolled4 are exact names, not '#' patterns, so each line gets its own
        // entry.
        t.push_back({QStringLiteral("SCrolled%1").arg(n),
            QStringLiteral("Line %1: lime once its cabinets have answered").arg(letter)});
        // Both placeholders are filled here, %1 with the letter and %2 with
        // PanelModel::kMaxDevices. The finished text keeps no "%1" for toolTipFor to replace.
        t.push_back({QStringLiteral("AccessPointx%1").arg(n),
            QStringLiteral("Cabinets of line %1: double-click to make it the current line; "
                           "right-click to lay out 1 to %2 cabinets")
                .arg(letter)
                .arg(PanelModel::kMaxDevices)});
    }
    return t;
}

} // namespace

const platform::ToolTipTable &panelToolTips()
{
    // A function-local static is built on the first call only, and that initialisation is
    // thread-safe in C++11. The returned reference stays valid until the program ends.
    static const platform::ToolTipTable table = build();
    return table;
}
