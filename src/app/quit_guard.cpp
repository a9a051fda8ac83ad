/*
 * Collects the non-empty stake names and joins them into one quit question.
 */
#include "quit_guard.h"

QStringList QuitGuard::atStake() const
{
    QStringList out;
    for (const Stake &stake : m_stakes)
        if (const QString s = stake(); !s.isEmpty())
            out << s;
    return out;
}

QString QuitGuard::question() const
{
    const QStringList stakes = atStake();
    if (stakes.isEmpty())
        return {};
    // Stakes A and B give one sentence ending "ends A and B."
    return QStringLiteral("Quit Colonnade? Quitting now ends %1.")
        .arg(stakes.join(QStringLiteral(" and ")));
}
