#include "own_settings.h"

namespace centre {

namespace {

bool inTable(int line, int slot)
{
    return line >= 0 && line < OwnSettings::kLines && slot >= 0 && slot < OwnSettings::kSlots;
}

} // namespace

void OwnSettings::keep(int line, int slot, const protocol::PresetParameter &settings)
{
    if (inTable(line, slot))
        m_slots[std::size_t(line * kSlots + slot)] = settings;
}

const protocol::PresetParameter *OwnSettings::find(int line, int slot) const
{
    if (!inTable(line, slot))
        return nullptr;
    const auto &kept = m_slots[std::size_t(line * kSlots + slot)];
    return kept ? &*kept : nullptr;
}

} // namespace centre
