/*
 * Keeps the open show: its path, its document and an unsaved flag, with stateChanged emitted
 * whenever the path or the flag changes through markSaved or markEdited. capture rebuilds the
 * document from the panel layout and the settings stores, comparing against the previous document
 * to find edited groups and changed factory slots. takeReadings then folds cabinet answers into
 * both the document and the stores, and fillStores goes the other way, loading the stores from the
 * open document. sameUser and sameFactory compare frames through the field trees of show_settings,
 * so only differences an editor can show count.
 */
#include "show_session.h"

#include "show_settings.h"

#include <QFileInfo>

#include <algorithm>
#include <array>

namespace show {

using factory::FPresetParameter;
using protocol::PresetParameter;

namespace {

// Built once; stands in for a group the previous document did not hold.
const protocol::GroupSnapshots &defaultGroups()
{
    static const protocol::GroupSnapshots defaults;
    return defaults;
}

const factory::FactorySnapshots &defaultFactory()
{
    static const factory::FactorySnapshots defaults;
    return defaults;
}

// The cabinet a group's settings are addressed to: the highest of the group on the line.
int groupTarget(const ShowDocument &doc, int line, int group)
{
    int target = 0;
    for (const ShowCabinet &c : doc.cabinets)
        if (c.line == line && c.group == group)
            target = std::max(target, c.id);
    return target;
}

// The stores hold what the editors show: a value of the show that no control can show is
// not an edit because the store holds it fitted.
bool sameUser(const PresetParameter &a, const PresetParameter &b)
{
    // Builds both stored frames with zero addresses into scratch processor sets and asks
    // differences for the User layout; an empty list means the two are equal.
    protocol::ProcessorSet p, q;
    return differences(Layout::User, protocol::storedSettingsFrame(a, p, 0, 0, 0),
        protocol::storedSettingsFrame(b, q, 0, 0, 0))
        .empty();
}

bool sameFactory(const FPresetParameter &a, const FPresetParameter &b)
{
    factory::FactoryProcessorSet p, q;
    return differences(Layout::Factory, factory::storedFactoryFrame(a, p, 0, 0, 0),
        factory::storedFactoryFrame(b, q, 0, 0, 0))
        .empty();
}

} // namespace

ShowSession::ShowSession(QObject *parent)
    : QObject(parent)
{
}

QString ShowSession::name() const
{
    return isOpen() ? QFileInfo(m_path).fileName() : QString();
}

bool ShowSession::open(const QString &path, QString *error)
{
    ShowDocument doc;
    if (!readShowFile(path, doc, error))
        return false;
    adopt(doc, path);
    return true;
}

void ShowSession::fillStores(const SettingsStores &stores) const
{
    // Both stores are reset to defaults first, so entries the show does not hold do not keep stale
    // values.
    stores.groups = protocol::GroupSnapshots();
    stores.factory = factory::FactorySnapshots();
    for (const ShowGroup &g : m_doc.groups)
        stores.groups.at(g.line, g.group) = g.settings;
    for (const ShowCabinet &c : m_doc.cabinets)
        if (c.factory)
            stores.factory.at(c.line, c.id + 1) = *c.factory;
}

void ShowSession::capture(const protocol::Load_AllParameter &layout, const SettingsStores &stores,
    const std::vector<protocol::CabinetTexts> &texts)
{
    // The copy is taken before setLayout replaces the cabinets, so edits are judged against what
    // the show held.
    const ShowDocument before = m_doc;
    m_doc.setLayout(layout, texts);

    // A group is edited when its stored settings differ from what the show held for it (or
    // from the defaults, for a group the show did not hold).
    std::array<std::array<bool, 16>, kLines + 1> edited {};
    // Lines run 1..kLines and groups 1..15; index 0 of each array is never set.
    for (int line = 1; line <= kLines; ++line)
        for (int g = 1; g <= 15; ++g) {
            const ShowGroup *old = before.group(line, g);
            const PresetParameter &stored = stores.groups.at(line, g);
            const bool used = std::any_of(m_doc.cabinets.begin(), m_doc.cabinets.end(),
                [&](const ShowCabinet &c) { return c.line == line && c.group == g; });
            edited[std::size_t(line)][std::size_t(g)]
                = !sameUser(stored, old ? old->settings : defaultGroups().at(line, g));
            // A group is written when edited, or when a cabinet now uses it that the show did not
            // hold, even if its stored settings still equal the defaults.
            if (edited[std::size_t(line)][std::size_t(g)] || (used && !old))
                m_doc.setGroup(line, g, keptSettings(stored, line, groupTarget(m_doc, line, g), g));
        }

    for (ShowCabinet &c : m_doc.cabinets) {
        // Only cabinets of an edited group take the group's stored settings; the others keep the
        // settings the show held for them.
        if (c.group >= 1 && c.group <= 15 && edited[std::size_t(c.line)][std::size_t(c.group)])
            c.settings = keptSettings(stores.groups.at(c.line, c.group), c.line, c.id, c.group);
        const FPresetParameter &slot = stores.factory.at(c.line, c.id + 1);
        const ShowCabinet *old = before.find(c.line, c.id);
        // The factory slot is compared with the cabinet's previous factory settings, or with the
        // default slot for a cabinet the show did not hold.
        const FPresetParameter &reference
            = old && old->factory ? *old->factory : defaultFactory().at(c.line, c.id + 1);
        if (!sameFactory(slot, reference))
            c.factory = keptFactory(slot, c.line, c.id, c.group);
    }
}

QStringList ShowSession::takeReadings(
    const std::vector<CabinetReading> &readings, const SettingsStores &stores)
{
    // Sorted by (line, ID) so that, within a group, the highest cabinet that answered writes the
    // group last.
    std::vector<CabinetReading> sorted = readings;
    std::sort(sorted.begin(), sorted.end(), [](const CabinetReading &a, const CabinetReading &b) {
        return std::pair(a.line, a.id) < std::pair(b.line, b.id);
    });
    QStringList missing;
    for (const CabinetReading &r : sorted) {
        ShowCabinet &c = m_doc.cabinet(r.line, r.id);
        // A cabinet without settings is only listed; its factory answer is ignored and its entries
        // stay as they were.
        if (!r.settings) {
            missing << QStringLiteral("%1/%2 %3").arg(r.line).arg(r.id).arg(c.name);
            continue;
        }
        c.settings = keptSettings(*r.settings, r.line, r.id, c.group);
        if (r.factory) {
            c.factory = keptFactory(*r.factory, r.line, r.id, c.group);
            stores.factory.at(r.line, r.id + 1) = *c.factory;
        }
        // In ascending order, so the highest cabinet of the group that answered stays.
        if (c.group >= 1 && c.group <= 15) {
            m_doc.setGroup(r.line, c.group, *c.settings);
            stores.groups.at(r.line, c.group) = *c.settings;
        }
    }
    return missing;
}

bool ShowSession::save(const QString &path, QString *error)
{
    // The saved path, extension included, becomes the session's path.
    const QString file = withShowExtension(path);
    if (!writeShowFile(file, m_doc, error))
        return false;
    markSaved(file);
    return true;
}

void ShowSession::adopt(const ShowDocument &doc, const QString &path)
{
    m_doc = doc;
    markSaved(path);
}

void ShowSession::markSaved(const QString &path)
{
    m_path = path;
    m_unsaved = false;
    emit stateChanged();
}

void ShowSession::setGeometry(const predict::Geometry &g)
{
    // An unchanged geometry does not mark the show unsaved.
    if (m_doc.geometry == g)
        return;
    m_doc.geometry = g;
    markEdited();
}

void ShowSession::markEdited()
{
    // Emits only on the change from saved to unsaved, so repeated edits signal once.
    if (isOpen() && !m_unsaved) {
        m_unsaved = true;
        emit stateChanged();
    }
}

std::vector<CabinetRef> cabinetsOf(const protocol::Load_AllParameter &layout)
{
    std::vector<CabinetRef> out;
    for (int k = 0; k < kLines; ++k) {
        if (!layout.lineExists(k))
            continue;
        // layout.count is clamped into 0..kPositions; lineExists takes the 0-based line, group the
        // 1-based one.
        const int count = std::clamp(layout.count(k), 0, kPositions);
        for (int id = 0; id < count; ++id)
            out.push_back({k + 1, id, layout.group(k + 1, id)});
    }
    return out;
}

} // namespace show
