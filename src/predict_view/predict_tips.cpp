/*
 * Holds the tooltip text for the controls of the Predict window, its Geometry panel and its Tune
 * page, keyed by each control's object name. PredictWindow hands this table to
 * platform::applyToolTips once it has built its controls, so an entry only takes effect when its
 * key equals an objectName that the code sets. Renaming a control without renaming its key here
 * leaves that control without this text. Keys ending in "#" have "%1" in their text and stand for
 * controls numbered at that place, such as the window's cbb_CurveBand1 onward and lbl_Drop1
 * onward.
 */
#include "predict_tips.h"

// Builds the table on the first call and returns that same instance on every later call. The
// reference stays valid until the program ends, so a caller may keep it instead of copying the
// table.
const platform::ToolTipTable &predictWindowToolTips()
{
    // A function-local static is initialised exactly once, even if several threads make the first
    // call at the same time, so the table is never rebuilt and never seen half-filled. Texts that
    // state a limit or a range must change together with the code that holds it: "up to 8" seats
    // matches the message and placeholder in PredictWindow, and "-30 to 30 dB", "two remain at
    // least" and "5 m behind" describe how other controls behave.
    static const platform::ToolTipTable table = {
        {"cbb_Fraction", "Width of the bands: octaves, one-third octaves or one-sixth octaves"},
        {"cbb_MapBand",
            "The band the map shows, or the broadband sum weighted as pink noise (every band "
            "with the same power)"},
        {"cbb_CurveBand#", "Band %1 of the levels along the audience line (none: not drawn)"},
        {"chk_LiveVsShow",
            "Shows the difference between the live settings and the open show's: 0 dB where "
            "they sound the same"},
        {"btn_ClearSeats", "Removes every seat placed on the audience line"},
        {"btn_Geometry", "Shows or hides the Geometry panel"},
        {"btn_Tune",
            "Opens the Tune page: each group's gain, EQ and delay computed so that the audience "
            "hears a target, sent to the cabinets and read back"},
        {"TunePage", "The Tune page: a target, Compute, the plan before and after, Send and Undo"},
        {"spn_TuneDrop",
            "The level the back of the audience should have less the front's (-30 to 30 dB; 0 "
            "is even)"},
        {"cbb_TuneTonal",
            "The tonal balance the seats should hear: flat, a tilt around 1 kHz or a house "
            "curve"},
        {"spn_TuneTilt", "The tonal tilt around 1 kHz, in dB per decade (with Tilt)"},
        {"btn_TuneHouse", "Reads a house curve from a measured response (text or FRD)"},
        {"lbl_TuneHouse", "The house curve read"},
        {"spn_TuneLowHz", "The lowest band tuned"},
        {"spn_TuneHighHz", "The highest band tuned"},
        {"chk_TuneNeverAbove", "No group's gain rises above what it holds now"},
        {"tree_TuneLocks",
            "Tick a zone to leave its gain, EQ and delay as they are, or one of its EQ bands to "
            "leave that band alone"},
        {"btn_TuneCompute", "Computes the plan from the settings the cabinets hold now"},
        {"btn_TuneCancel", "Stops the computation under way"},
        {"bar_TuneProgress", "How much of the plan is computed"},
        {"lbl_TuneState", "Whether a plan is computed, being computed, or why not"},
        {"txt_TunePlan", "Per zone, each setting the plan changes: its old value -> its new one"},
        {"txt_TuneLimits", "What keeps the result from the target, and the cabinets left out"},
        {"txt_TuneFigures",
            "Per octave band the audience's spread (largest less smallest level) and standard "
            "deviation, and the seats' deviation from the target, before -> after"},
        {"plot_TuneBands", "The audience's mean level per octave band before and after the plan"},
        {"spn_TuneSeat", "The seat along the audience line whose response the plot below shows"},
        {"plot_TuneSeat",
            "The chosen seat's response before and after the plan, against the target"},
        {"btn_TuneSend",
            "Sends the plan to the cabinets (one undo step per centre, \"Tune zones\") and reads "
            "every one back"},
        {"btn_TuneUndo", "Returns every cabinet the plan changed to what it held before"},
        {"lbl_TuneSent", "\"verified\" when every cabinet reads back the plan, or what differs"},
        {"btn_SeatsToEditor",
            "Lays each seat's predicted response over the device editor's curve, like a "
            "measurement, and its difference from a measurement whose name names the seat "
            "(\"seat 2\")"},
        {"lbl_PredictState",
            "Whether the picture shows the latest settings, or why nothing sounds in the plane"},
        {"bar_MapProgress", "How much of the map is computed; the seats are answered apart"},
        {"lbl_ScaleUnit",
            "What the colours and the levels count from: 0 dB is one cabinet with flat settings "
            "on its axis at 1 m"},
        {"SideView",
            "Side view of the lines and the audience; the colour is the level (scale at the "
            "right, 3 dB a step). Click the audience line to place a seat (up to 8)"},
        {"AudiencePlot", "Level along the audience line, front to back, for the chosen bands"},
        {"lbl_Drop#", "Level at the back of the audience less the level at the front"},
        {"lbl_Seats",
            "Each seat's level in the chosen bands and, where several lines sound, when and how "
            "loud each line arrives and whether the delays align them"},
        {"spn_Temperature", "Air temperature: sets the speed of sound and the air's absorption"},
        {"spn_Humidity", "Relative humidity of the air: sets its absorption (ISO 9613-1)"},
        {"spn_Pressure", "Air pressure: sets its absorption (ISO 9613-1)"},
        {"cbb_GeometryLine",
            "The line whose place the fields below set; on a site, each centre's lines by the "
            "centre's name"},
        {"chk_LineIncluded", "Whether the line sounds in the side view's plane"},
        {"spn_LineX", "Horizontal place of the line's top front edge"},
        {"spn_TopHeight", "Height of the top cabinet's top front edge above the floor"},
        {"spn_TopAngle", "Angle of the top cabinet's axis, positive aiming down"},
        {"spn_Splay#", "Splay angle between cabinet %1 from the top and the next one"},
        {"cbb_Kind", "The cabinet kind (by the model its cabinets report) the fields below set"},
        {"spn_KindHeight", "Height of the kind's front: the line piston's length"},
        {"spn_KindDepth", "Depth of the kind's box, for the drawing"},
        {"cbb_Element",
            "How the kind radiates in the vertical plane: a point source, a line piston of its "
            "height, or a measured directivity"},
        {"btn_ImportDirectivity",
            "Reads a measured vertical directivity (CSV: frequency_hz, angle_deg, level_db, "
            "phase_deg) into the kind"},
        {"lbl_Measured", "The measured directivity the kind holds"},
        {"cbb_NewKind",
            "A model the cabinets report that has no kind of its own yet, or a model typed in"},
        {"btn_AddKind",
            "Adds a kind for the model, shaped as the kind its cabinets took so far; then set "
            "its height, depth and element"},
        {"lbl_KindNote", "What adding a kind did, or why it did not"},
        {"tbl_Audience", "The audience line at ear height, front to back: up to 8 segments"},
        {"btn_AddAudiencePoint", "Adds a point 5 m behind the last one"},
        {"btn_RemoveAudiencePoint", "Removes the last point (two remain at least)"},
    };
    // The table is returned as const, so callers can read entries but cannot add or change them. A
    // new control gets its tooltip by adding a line to the list above with its exact object name
    // as the key.
    return table;
}
