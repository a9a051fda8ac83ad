/*
 * Builds the operator's progress line for a cabinet read, singular or plural by total.
 */
#include "read_progress.h"

namespace show {

QString readingText(int read, int total)
{
    return QStringLiteral("Reading %1 of %2 %3")
        .arg(read)
        .arg(total)
        .arg(total == 1 ? QStringLiteral("cabinet") : QStringLiteral("cabinets"));
}

} // namespace show
