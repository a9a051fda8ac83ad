#pragma once

#include "control_centre.h"

#include "show/show_document.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace centre {

// The control centres one laptop runs, each named ("Main", "Delay 1", "Front fill") and each
// with its own link, models, polling, undo history and event log. A site always holds at
// least one centre; a site of one is the program as it was before sites.
class Site : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxCentres = show::kMaxCentres;
    static constexpr int kMaxNameLength = show::kMaxCentreName;

    // Starts as a site of one centre named `firstName`.
    explicit Site(Options options = {}, const QString &firstName = QStringLiteral("Main"),
        QObject *parent = nullptr);
    ~Site() override;

    // Some centre of the site is connected.
    bool anyConnected() const;
    int count() const { return int(m_centres.size()); }
    ControlCentre &centre(int index) const { return *m_centres.at(std::size_t(index)).centre; }
    QString name(int index) const { return m_centres.at(std::size_t(index)).name; }
    // The index of `centre`, or of the centre named `name` (case-insensitive); -1 when none.
    int indexOf(const ControlCentre &centre) const;
    int indexOf(const QString &name) const;

    // Why `name` cannot name a new centre or centre `index` ("" when it can): empty, too long,
    // holding a control character (as a show file would refuse it), or taken by another centre.
    QString nameFault(const QString &name, int index = -1) const;
    // The same against the names `others` already taken.
    static QString nameFault(const QString &name, const QStringList &others);
    // Adds a centre at the end; nullptr with the reason in `why` when the name is refused or
    // the site is full.
    ControlCentre *add(const QString &name, QString *why = nullptr);
    bool rename(int index, const QString &name, QString *why = nullptr);
    // Ends a centre's link and removes it; the last centre stays (false, with why).
    bool remove(int index, QString *why = nullptr);

signals:
    void centreAdded(int index);
    // Emitted before the centre ends: views of it let go of it.
    void centreRemoving(int index);
    void centreRemoved(int index);
    void centreRenamed(int index);

private:
    struct Entry
    {
        QString name;
        std::unique_ptr<ControlCentre> centre;
    };
    Options m_options;
    std::vector<Entry> m_centres;
};

// Opens a show's part for `centre`: its layout, names, stored settings and each cabinet's
// kept settings, as the show file at `path` holds them; the history cannot undo past it.
void openShowPart(ControlCentre &centre, const show::ShowDocument &part, const QString &path);

} // namespace centre
