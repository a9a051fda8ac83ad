/*
 * Gives the traffic window's controls their tool tips, keyed by the object names the window sets
 * on them; the table is built once, on the first call, as a function-local static, and every later
 * call returns that same table.
 */
#include "traffic_tips.h"

namespace traffic {

const platform::ToolTipTable &trafficToolTips()
{
    // Each key repeats a name passed to named() in the window, so a control that is renamed there
    // loses its tip here.
    static const platform::ToolTipTable table = {
        {"cbbDirection",
            "Shows the frames of both directions, only those sent or only those received"},
        {"edtCabinet", "A line (\"2\") or a cabinet (\"2/3\"); empty for every cabinet"},
        {"cbbCommand", "Shows the frames of one command only, or of all"},
        {"edtSearch", "Shows only the frames whose text holds this"},
        {"chkHidePolls", "Hides the status polls and meter frames that come many times a second"},
        {"chkBytes", "Shows each frame's bytes in hexadecimal"},
        {"btnPause", "Pause holds new frames back so that the list stands still; Resume adds them"},
        {"btnClear", "Empties the log"},
        {"btnSave",
            "Saves the frames shown as a text log, or every frame as a capture that "
            "colonnade-rig --replay plays back"},
        {"tblTraffic", "Frames on the link and discovery requests and replies, newest last"},
    };
    return table;
}

} // namespace traffic
