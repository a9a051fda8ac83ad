/*
 * Builds the table of tooltip texts for the main window's controls once and hands it out by
 * reference. Its keys are the names the window gives its buttons, menu entries and log controls,
 * such as "btnSAVE", "Save as..." and "eventKind". The texts for saving and loading a panel take
 * the panel file extension from the protocol's constant, so they name the same extension the panel
 * file dialogues use.
 */
#include "main_tips.h"

#include "protocol/parameter_files.h"

const platform::ToolTipTable &mainWindowToolTips()
{
    // panelFile is worked out on every call, but only the first call reads it. That is the call
    // that builds the static table below.
    const QString panelFile = QString::fromLatin1(protocol::kPanelFileExtension);
    // A function-local static is built once, on the first call, and lives for the rest of the run.
    // That is why the reference returned stays valid after this function ends.
    static const platform::ToolTipTable table = {
        {"btnSAVE",
            "Saves the panel: Save to its file, Save as... to a new " + panelFile + " file"},
        {"Save", "Saves the panel to the file it was loaded from or last saved to"},
        {"Save as...", "Saves the panel to a new " + panelFile + " file"},
        {"btnLOAD", "Loads a panel (" + panelFile + " file): its lines, cabinets and groups"},
        {"btnCONNECT",
            "Connects to a control centre or module, found on the network or typed in; while "
            "connected, disconnects"},
        {"btnCenter", "Updates the firmware of the HX-9 control centre"},
        {"btnhelp", "About this program"},
        {"btnSite", "The site's control centres: add, rename or remove one"},
        {"Add centre...", "Adds a control centre, offline, in a tab of its own"},
        {"Rename centre...", "Renames the control centre in view"},
        {"Remove centre", "Removes the control centre in view and ends its link"},
        {"btnTraffic", "Traffic on the link (Ctrl+T)"},
        {"btnPredict",
            "Predict: the lines' level over the audience and at seats, from every cabinet's "
            "settings and the show's geometry"},
        {"btnCompactView",
            "Compact view: smaller cabinet frames, so a whole line of 12 fits on a small screen"},
        {"btnCompareShow",
            "Compares a show file (.LShow) with the cabinets that answer, and sends it to those "
            "that differ"},
        {"actCompareShow", "Compares a show file (.LShow) with the cabinets that answer"},
        {"firmwareBatch",
            "Updates the firmware of many cabinets in turn: pick them, check, update, verify"},
        {"btnSaveShow",
            "Saves the whole installation as one show file (.LShow): the layout and every "
            "group's and cabinet's settings; while connected, reads every cabinet first "
            "(Ctrl+Alt+S)"},
        {"btnOpenShow",
            "Opens a show file (.LShow): lays the panel out and gives the editors the show's "
            "settings; sends nothing (Ctrl+Alt+O)"},
        {"btnReport",
            "The installation report as a PDF: the cabinets, each group's settings with its "
            "curve, what differs from the show and the alarms of the day"},
        {"editOperator", "The operator's name on the report's cover"},
        {"cbbPaper", "The paper the report is laid out for"},
        {"spinAlarmHours", "The alarms of the installation log of this many hours are listed"},
        {"btnSaveReport", "Writes the report as a PDF file"},
        {"btnEventLog", "The installation log: what happened to which cabinet and when (Ctrl+L)"},
        {"btnRemote",
            "Remote control: the WebSocket and OSC servers for show control, scripts and "
            "phones, their token and address"},
        {"eventKind", "Shows the events of one kind only"},
        {"eventLine",
            "Shows the events of one line only, or those of no cabinet (the link, files)"},
        {"eventCabinet", "Shows the events of one cabinet ID only"},
        {"eventSearch", "Shows the events whose line of text holds these words"},
        {"standingOnly",
            "Shows the alarms that still stand (the status line's), the latest event of each"},
        {"eventSaveAs", "Saves the events shown as text or as CSV (by the name's ending)"},
        {"eventTable", "Newest first; warnings in yellow, alarms in red"},
        {"watchEveryCabinet",
            "Polls every cabinet that answers for its status in turn, so temperatures and lamps "
            "of all cabinets are watched, not only of the one open in the editor"},
        {"hotThreshold", "A cabinet this hot or hotter is an alarm; it clears 5 °C below"},
        {"eventCount", "Events shown and events of this run"},
    };
    // Every call returns the same table, which is never changed after it is built.
    return table;
}
