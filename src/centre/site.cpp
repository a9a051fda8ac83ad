/*
 * Keeps the site's control centres as an ordered list of named entries, each centre owned by its
 * entry and built from the one set of options the site was given. A name is checked by nameFault
 * before add or rename stores it trimmed, and duplicates are found case-insensitively. Removal
 * signals before and after the centre goes, and indices above a removed one shift down by one.
 * openShowPart loads one show part into a centre and then bars undo from reaching past it.
 */
#include "site.h"

namespace centre {

Site::Site(Options options, const QString &firstName, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    m_centres.push_back({firstName, std::make_unique<ControlCentre>(m_options)});
}

Site::~Site() = default;

// Matches by address, not by contents, so only the centre object itself is found.
int Site::indexOf(const ControlCentre &centre) const
{
    for (int i = 0; i < count(); ++i)
        if (m_centres[std::size_t(i)].centre.get() == &centre)
            return i;
    return -1;
}

// Only the query is trimmed; stored names were trimmed on add and rename, so " main " finds
// "Main".
int Site::indexOf(const QString &name) const
{
    for (int i = 0; i < count(); ++i)
        if (m_centres[std::size_t(i)].name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The centre at `index` is left out of the taken names, so renaming "Main" to "MAIN" passes; with
// -1 every name counts.
QString Site::nameFault(const QString &name, int index) const
{
    QStringList others;
    for (int i = 0; i < count(); ++i)
        if (i != index)
            others << this->name(i);
    return nameFault(name, others);
}

QString Site::nameFault(const QString &name, const QStringList &others)
{
    // Format faults are reported first; the duplicate check is reached only by a name that passes
    // them.
    switch (show::centreNameFault(name)) {
    case show::CentreNameFault::None:
        break;
    case show::CentreNameFault::Empty:
        return QStringLiteral("A control centre needs a name.");
    case show::CentreNameFault::TooLong:
        return QStringLiteral("A control centre's name has at most %1 characters.")
            .arg(kMaxNameLength);
    case show::CentreNameFault::ControlCharacter:
        return QStringLiteral("A control centre's name holds a control character.");
    }
    const QString n = name.trimmed();
    for (const QString &other : others)
        if (other.compare(n, Qt::CaseInsensitive) == 0)
            return QStringLiteral("There is already a control centre named \"%1\".").arg(other);
    return {};
}

ControlCentre *Site::add(const QString &name, QString *why)
{
    // A full site is reported before the name is looked at.
    QString fault = count() >= kMaxCentres
        ? QStringLiteral("A site has at most %1 control centres.").arg(kMaxCentres)
        : nameFault(name);
    if (!fault.isEmpty()) {
        if (why)
            *why = fault;
        return nullptr;
    }
    m_centres.push_back({name.trimmed(), std::make_unique<ControlCentre>(m_options)});
    emit centreAdded(count() - 1);
    return m_centres.back().centre.get();
}

bool Site::rename(int index, const QString &name, QString *why)
{
    const QString fault = nameFault(name, index);
    if (!fault.isEmpty()) {
        if (why)
            *why = fault;
        return false;
    }
    m_centres.at(std::size_t(index)).name = name.trimmed();
    emit centreRenamed(index);
    return true;
}

bool Site::remove(int index, QString *why)
{
    if (count() <= 1) {
        if (why)
            *why = QStringLiteral("A site keeps at least one control centre.");
        return false;
    }
    // The order matters: views are told while the centre still exists, its link is ended, and only
    // then is the entry erased, which destroys the centre.
    emit centreRemoving(index);
    m_centres.at(std::size_t(index)).centre->disconnectLink();
    m_centres.erase(m_centres.begin() + index);
    emit centreRemoved(index);
    return true;
}

bool Site::anyConnected() const
{
    for (int i = 0; i < count(); ++i)
        if (centre(i).connected())
            return true;
    return false;
}

// The session adopts the part before the layout, stores and kept settings are filled from it;
// cabinets without settings are passed over.
void openShowPart(ControlCentre &centre, const show::ShowDocument &part, const QString &path)
{
    show::ShowSession &session = centre.openShow();
    session.adopt(part, path);
    centre.openLayout(part.panelImage(), part.panelTexts());
    session.fillStores(centre.settingsStores());
    for (const show::ShowCabinet &c : part.cabinets)
        if (c.settings)
            centre.keepCabinetSettings(c.line, c.id, *c.settings);
    centre.history().barrier("Open Show: earlier steps cannot be undone");
}

} // namespace centre
