/*
 * Builds a show document from the rig's own state. Each answering cabinet brings its name, its
 * group and its user settings captured as a snapshot, and marks its line present.
 */
#pragma once

#include "protocol/snapshot.h"
#include "rig/rig_installation.h"
#include "show/show_document.h"

#include <algorithm>

// A show of what the rig's cabinets that answer hold, read at the rig's side.
inline show::ShowDocument showOfRig(const rig::Installation &in)
{
    show::ShowDocument doc;
    for (const auto &c : in.cabinets()) {
        if (!c->answers())
            continue;
        show::ShowCabinet &s = doc.cabinet(c->line, c->id);
        s.name = QString::fromStdString(c->name);
        s.group = c->group;
        protocol::PresetParameter p;
        protocol::fillSnapshot(p, *c->user);
        s.settings = show::keptSettings(p, c->line, c->id, c->group);
        show::ShowLine &line = doc.lines[std::size_t(c->line - 1)];
        line.present = true;
        // The count grows to the highest ID plus one, so IDs 0 and 3 give 4.
        line.count = std::max(line.count, c->id + 1);
    }
    return doc;
}
