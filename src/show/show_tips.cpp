/*
 * Builds the tip text for each control of the show comparison window, keyed by the control's name,
 * as one table that the caller attaches to the controls.
 */
#include "show_tips.h"

platform::ToolTipTable showCompareToolTips()
{
    // Each entry pairs a control's name with the sentence shown for it; the tips describe what the
    // compare, filter and send controls do, so a change in what a control does should be matched
    // by its text here.
    return {
        {"filterCentre",
            "Compares, lists and sends on one control centre of the site, or on all of them, "
            "each centre's cabinets with its own part of the show"},
        {"filterLine", "Lists the cabinets of every line, or of one line only"},
        {"filterGroup", "Lists the cabinets of every group, of no group, or of one group only"},
        {"differencesOnly",
            "Lists only the cabinets that differ from the show, did not answer or are not in it; "
            "off, every cabinet"},
        {"compareTable",
            "Per cabinet, each setting that differs between the show and the cabinet (the "
            "show's value and the cabinet's), and the cabinets that did not answer or are not "
            "in the show"},
        {"groupNotes",
            "The cabinets whose settings differ from the rest of their group, with what differs"},
        {"btnCompare", "Reads every cabinet the show names again and compares it with the show"},
        {"btnCompareOther", "Chooses another show file and compares the cabinets with it"},
        {"btnCancelCompare", "Stops reading the cabinets: nothing is compared or sent"},
        {"btnSend",
            "Sends the show's settings to the listed cabinets that differ, one snapshot each, "
            "one cabinet at a time, and reads each back to verify it; asks first"},
        {"btnSendAgain",
            "Sends again to the cabinets the last send could not verify, and to no other"},
        {"sendReport",
            "What the last send did to each cabinet: verified, differs, no answer, not sent or "
            "not verified"},
    };
}
