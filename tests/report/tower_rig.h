#pragma once

#include "rig/rig_installation.h"

#include <QString>

// The demo installation as a site's delay tower: its cabinets named "Tower LINE-ID", so that a
// report tells them from the main's.
inline rig::Installation towerInstallation()
{
    rig::Installation tower = rig::Installation::demo();
    for (auto &c : tower.cabinets())
        c->name = QStringLiteral("Tower %1-%2").arg(c->line).arg(c->id).toStdString();
    return tower;
}
