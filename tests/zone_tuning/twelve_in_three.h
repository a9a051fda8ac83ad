#pragma once

// One line of twelve cabinets in three groups of four (the top four throw farthest), splays
// from the top 0.5 to 10 degrees, the top edge at 9 m aimed 2 degrees down, and an audience
// at ear height from 8 m to 50 m.
#include "predict/prediction.h"

inline predict::PredictRequest twelveInThree()
{
    predict::PredictRequest r;
    r.geometry = predict::defaultGeometry();
    r.geometry.lines[0] = {true, 0.0, 9.0, 2.0, {0.5, 1, 1, 1.5, 2, 3, 4, 5, 6, 8, 10}};
    r.geometry.audience = {{8, 1.2}, {50, 1.2}};
    for (int id = 11; id >= 0; --id) {
        r.cabinets.push_back({1, id, "LAC-1", id >= 8 ? 1 : id >= 4 ? 2 : 3, 0});
        r.settings.push_back({});
        r.sounding.push_back(true);
    }
    return r;
}
