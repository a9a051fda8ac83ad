/*
 * Turns a show or a whole site into a prediction request. addCabinets appends one entry per
 * cabinet to the parallel lists of cabinets, settings and sounding flags, tagging each cabinet
 * with its centre's index.
 */
#include "show_prediction.h"

namespace show {

namespace {

// Adds the cabinets of `doc` as those of centre `centre`.
void addCabinets(const ShowDocument &doc, int centre, predict::PredictRequest &r)
{
    for (const ShowCabinet &c : doc.cabinets) {
        // A group number of 0 means the cabinet is in no group.
        const ShowGroup *group = c.group > 0 ? doc.group(c.line, c.group) : nullptr;
        const protocol::PresetParameter *held = c.settings ? &*c.settings
            : group                                        ? &group->settings
                                                           : nullptr;
        r.cabinets.push_back(
            {c.line, c.id, predict::modelOfVersion(c.version.toStdString()), c.group, centre});
        r.settings.push_back(held ? predict::settingsOf(*held) : predict::CabinetSettings {});
        // A cabinet counts as sounding only when its mute byte is nonzero and the settings it
        // holds, if any, sound.
        r.sounding.push_back(c.mute != 0 && (!held || held->sounds()));
    }
}

} // namespace

predict::PredictRequest predictionOf(const ShowDocument &doc)
{
    predict::PredictRequest r;
    r.geometry = doc.geometry;
    addCabinets(doc, 0, r);
    return r;
}

predict::PredictRequest predictionOf(const SiteShow &site)
{
    predict::PredictRequest r;
    r.geometry = site.geometry();
    for (std::size_t i = 0; i < site.centres.size(); ++i) {
        // Centre i's cabinets carry index i, and centreNames gets the same order.
        addCabinets(site.centres[i].show, int(i), r);
        r.centreNames.push_back(site.centres[i].name.toStdString());
    }
    return r;
}

} // namespace show
