#pragma once

#include "show_document.h"

#include "predict/prediction.h"

namespace show {

// What a show predicts: its geometry and, per cabinet of the layout, the settings it holds
// (its own as read, else its group's on its line, else flat) and whether it sounds (its mute
// and the settings' cabinet mute, or both its paths muted).
//
// A cabinet that holds settings of its own predicts with them even where its group's differ:
// they are what the cabinet was last read to hold (or, saved offline after the group was
// edited, its group's already), while the group's are what the editor would send it.
predict::PredictRequest predictionOf(const ShowDocument &doc);

// A whole site: its one geometry and every centre's cabinets, each at its centre's lines.
predict::PredictRequest predictionOf(const SiteShow &site);

} // namespace show
