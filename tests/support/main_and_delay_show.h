#pragma once

#include "protocol/processors.h"
#include "protocol/snapshot.h"
#include "show/show_document.h"

// Settings with a gain step (61 is 0 dB), a delay and the cabinet's mute (1 sound on).
inline protocol::PresetParameter presetWith(int gainStep, int delaySteps, int cabinetMute = 1)
{
    protocol::ProcessorSet p;
    p.gain.setGain(0, gainStep);
    p.delay.setDelay(0, delaySteps);
    p.cabinetMute.setMute(cabinetMute);
    protocol::PresetParameter snapshot;
    protocol::fillSnapshot(snapshot, p);
    return snapshot;
}

// Line 1 of `count` LAC-1 cabinets in group A: the group holds `group`, each cabinet `own`.
inline show::ShowDocument hangShow(
    int count, const protocol::PresetParameter &own, const protocol::PresetParameter &group)
{
    show::ShowDocument doc;
    doc.lines[0] = {true, count};
    for (int id = 0; id < count; ++id) {
        show::ShowCabinet &c = doc.cabinet(1, id);
        c.name = QStringLiteral("Hang %1").arg(id);
        c.version = "LAC-1 1.19";
        c.group = 1;
        c.settings = show::keptSettings(own, 1, id, 1);
    }
    doc.setGroup(1, 1, show::keptSettings(group, 1, 0, 1));
    return doc;
}

// A site of two centres: "Main", six cabinets at x 0, and "Delay 1", four cabinets 40 m out
// and 5 m up, aimed level and delayed by `delaySteps`.
inline show::SiteShow mainAndDelayShow(int delaySteps)
{
    show::SiteShow site;
    site.centres.resize(2);
    site.centres[0].name = "Main";
    site.centres[0].show = hangShow(6, presetWith(61, 0), presetWith(61, 0));
    site.centres[1].name = "Delay 1";
    site.centres[1].host = "127.0.0.3";
    site.centres[1].show = hangShow(4, presetWith(61, delaySteps), presetWith(61, delaySteps));
    predict::Geometry g = predict::defaultGeometry();
    g.moreCentres.push_back({});
    g.moreCentres[0][0] = {true, 40, 5, 0, {2, 2, 2}};
    site.setGeometry(g);
    return site;
}
