#pragma once

#include "predict/prediction.h"

// Six flat cabinets of group A on line A, in the default geometry.
inline predict::PredictRequest sixOnLineA()
{
    predict::PredictRequest r;
    r.geometry = predict::defaultGeometry();
    for (int id = 0; id < 6; ++id) {
        r.cabinets.push_back({1, id, "LAC-1", 1});
        r.settings.emplace_back();
    }
    return r;
}
