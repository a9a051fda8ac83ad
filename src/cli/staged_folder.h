#pragma once

#include <QString>
#include <QStringList>

namespace cli {

// A folder that replaces another one whole or not at all. Its files are written into a new
// sibling of the target; `commit` then swaps the sibling in (an atomic exchange of the two
// folders where the file system offers one) and removes the previous folder. Until `commit`
// succeeds the target is untouched, and a staging folder that is not committed is removed.
// A target that is a symbolic link is followed: the swap happens where it points, and the
// link stays.
class StagedFolder
{
public:
    explicit StagedFolder(const QString &target);
    // `path` absolute, with symbolic links on the way to it followed.
    static QString resolved(const QString &path);
    QString target() const { return m_target; }
    ~StagedFolder();
    StagedFolder(const StagedFolder &) = delete;
    StagedFolder &operator=(const StagedFolder &) = delete;

    // Creates the staging folder beside the target; false with the reason otherwise.
    bool create(QString *error);
    QString filePath(const QString &name) const;
    // Puts the target's entries `names` (files, folders, links) into the staging folder too,
    // so that the swap keeps them: files are linked where the file system allows it, else
    // copied. False with the reason otherwise; the target is never changed.
    bool carry(const QStringList &names, QString *error);
    // Puts the staged folder in the target's place; false with the reason, and the target as
    // it was, otherwise. A previous folder that cannot be removed afterwards is reported in
    // `warning` (the new one is in place).
    bool commit(QString *error, QString *warning);

private:
    QString m_target; // absolute, without a trailing separator
    QString m_staging;
};

} // namespace cli
