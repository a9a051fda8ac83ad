#include "show_prediction.h"

namespace show {

predict::PredictRequest predictionOf(const ShowDocument &doc)
{
    predict::PredictRequest r;
    r.geometry = doc.geometry;
    for (const ShowCabinet &c : doc.cabinets) {
        const ShowGroup *group = c.group > 0 ? doc.group(c.line, c.group) : nullptr;
        const protocol::PresetParameter *held = c.settings ? &*c.settings
            : group                                        ? &group->settings
                                                           : nullptr;
        r.cabinets.push_back(
            {c.line, c.id, predict::modelOfVersion(c.version.toStdString()), c.group});
        r.settings.push_back(held ? predict::settingsOf(*held) : predict::CabinetSettings {});
        r.sounding.push_back(c.mute != 0 && (!held || held->sounds()));
    }
    return r;
}

} // namespace show
