#pragma once

#include <QString>

namespace protocol {

// A group as the program writes it: "A".."O" for groups 1..15, "-" for none (0), and a value
// that names no group (a cabinet may report one) as its number, so that it is never read as
// a group or as none.
inline QString groupLetter(int group)
{
    if (group == 0)
        return QStringLiteral("-");
    if (group >= 1 && group <= 15)
        return QString(QChar(u'A' + group - 1));
    return QString::number(group);
}

} // namespace protocol
