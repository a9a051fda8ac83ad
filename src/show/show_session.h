#pragma once

#include "show_document.h"
#include "show_engine.h"

#include "factory/factory_snapshot.h"
#include "protocol/parameter_files.h"
#include "protocol/snapshot.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace show {

// The stored settings the program keeps between the cabinets and the files: every group's
// snapshot per line, and each cabinet's factory snapshot (the slot of line and ID + 1).
struct SettingsStores
{
    protocol::GroupSnapshots &groups;
    factory::FactorySnapshots &factory;
};

// The factory slot kept for the cabinet at (line, ID).
inline int factorySlotOf(int line, int id)
{
    return factory::FactorySnapshots::slotIndex(line, id + 1);
}

// The show open in the program: its file, its document and whether the operator changed the
// installation since it was opened or saved.
//
// The document is built from what the program holds: the panel's layout, the stored group
// snapshots and the factory store. A cabinet keeps its settings as last read, unless the
// operator changed its group's stored settings since the show was opened or saved: then it
// takes the group's settings, which are what it holds once sent. Read from the cabinets,
// each answer replaces the cabinet's entry and the group's settings become those of the
// group's highest cabinet that answered; the others keep what the show held for them.
class ShowSession : public QObject
{
    Q_OBJECT
public:
    explicit ShowSession(QObject *parent = nullptr);

    bool isOpen() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    // The file name ("demo.LShow"), "" while none is open.
    QString name() const;
    const ShowDocument &document() const { return m_doc; }
    bool unsaved() const { return m_unsaved; }

    // Reads a show; on a fault returns false with the JSON path of the first fault in
    // `error`, and nothing changes.
    bool open(const QString &path, QString *error);
    // Every stored group snapshot and factory slot from the open show; those the show does
    // not hold go back to their defaults.
    void fillStores(const SettingsStores &stores) const;

    // The document from the layout and the stores, as described above; `texts` give the
    // cabinets' names and versions whole.
    void capture(const protocol::Load_AllParameter &layout, const SettingsStores &stores,
        const std::vector<protocol::CabinetTexts> &texts = {});
    // Takes the cabinets' answers into the document (after `capture`) and into the stores:
    // the settings of each group that answered and the factory settings read. Returns the
    // cabinets asked that gave no settings, as "line/ID name" texts.
    QStringList takeReadings(
        const std::vector<CabinetReading> &readings, const SettingsStores &stores);
    // Writes the document to `path` (the extension added when missing); the show is then
    // that file, saved.
    bool save(const QString &path, QString *error);
    // One centre's part of the site show at `path`, opened: the document is `doc`, saved.
    void adopt(const ShowDocument &doc, const QString &path);
    // The document was written as part of the show at `path`: saved.
    void markSaved(const QString &path);

    // The operator changed the installation: the open show is unsaved. Nothing while no show
    // is open.
    void markEdited();
    // The prediction's geometry, kept in the document; an open show becomes unsaved.
    void setGeometry(const predict::Geometry &g);

signals:
    // The file in use or its unsaved mark changed.
    void stateChanged();

private:
    QString m_path;
    ShowDocument m_doc;
    bool m_unsaved = false;
};

// The cabinets laid out in `layout` (positions 0..count-1 of each present line) with their
// groups, as the engine reads them.
std::vector<CabinetRef> cabinetsOf(const protocol::Load_AllParameter &layout);

} // namespace show
