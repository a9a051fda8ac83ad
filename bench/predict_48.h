#pragma once

#include "predict/prediction.h"
#include "show/show_document.h"
#include "show/show_prediction.h"

#include "protocol/snapshot.h"

// The prediction's benchmark installation: four lines of twelve cabinets 2 m apart in eight
// groups, delays of 0 to 6 steps, as a show file holds it; its request is the broadband map
// with the audience curves of 125 Hz, 1 kHz and 4 kHz (what the terminal tool and the window
// compute by default).
namespace bench48 {

struct Rig
{
    show::ShowDocument doc;
    predict::PredictRequest request; // the map and the tool's default curves
    predict::BandPlan bands;

    Rig()
    {
        for (int line = 1; line <= 4; ++line) {
            predict::LineRig &l = doc.geometry.lines[std::size_t(line - 1)];
            l.included = true;
            l.x = 2.0 * (line - 1);
            doc.lines[std::size_t(line - 1)] = {true, 12};
            for (int id = 0; id < 12; ++id) {
                show::ShowCabinet &c = doc.cabinet(line, id);
                c.version = QStringLiteral("LAC-1 1.19");
                c.group = 2 * (line - 1) + 1 + (id < 6 ? 0 : 1);
                protocol::ProcessorSet p;
                p.delay.setDelay(0, int(doc.cabinets.size() - 1) % 7);
                protocol::PresetParameter snapshot;
                protocol::fillSnapshot(snapshot, p);
                snapshot.setCabinetMute(1);
                c.settings = show::keptSettings(snapshot, line, id, c.group);
            }
        }
        request = show::predictionOf(doc);
        for (double hz : {125.0, 1000.0, 4000.0})
            request.curveBands.push_back(bands.nearest(hz));
        request.mapBand = predict::kPinkNoise;
    }
    std::vector<predict::SceneCabinet> scene() const
    {
        return sceneOf(request.geometry, request.cabinets, request.settings, request.sounding);
    }
    predict::Plane plane() const
    {
        return planeFor(request.geometry, placeCabinets(request.geometry, request.cabinets));
    }
};

} // namespace bench48
