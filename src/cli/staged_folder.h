#pragma once

#include <QString>

namespace cli {

// A folder that replaces another one whole or not at all. Its files are written into a new
// sibling of the target; `commit` then swaps the sibling in (an atomic exchange of the two
// folders where the file system offers one) and removes the previous folder. Until `commit`
// succeeds the target is untouched, and a staging folder that is not committed is removed.
class StagedFolder
{
public:
    explicit StagedFolder(const QString &target);
    ~StagedFolder();
    StagedFolder(const StagedFolder &) = delete;
    StagedFolder &operator=(const StagedFolder &) = delete;

    // Creates the staging folder beside the target; false with the reason otherwise.
    bool create(QString *error);
    QString filePath(const QString &name) const;
    // Puts the staged folder in the target's place; false with the reason, and the target as
    // it was, otherwise. A previous folder that cannot be removed afterwards is reported in
    // `warning` (the new one is in place).
    bool commit(QString *error, QString *warning);

private:
    QString m_target; // absolute, without a trailing separator
    QString m_staging;
};

} // namespace cli
