#pragma once

#include "show_document.h"

#include "predict/prediction.h"

namespace show {

// What a show predicts: its geometry and, per cabinet of the layout, the settings it holds
// (its own as read, else its group's on its line, else flat) and whether it sounds (its mute
// and the settings' cabinet mute, or both its paths muted).
predict::PredictRequest predictionOf(const ShowDocument &doc);

} // namespace show
