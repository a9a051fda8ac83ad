/*
 * Narrows the traffic log's rows for the traffic window by direction, cabinet address, command,
 * free text and poll or meter frames. Each setter stores its criterion and re-runs the row filter,
 * and filterAcceptsRow reads records straight from the log rather than through model indexes.
 */
#include "traffic_filter.h"

#include "traffic_log.h"

#include <QRegularExpression>

namespace traffic {

TrafficFilter::TrafficFilter(TrafficLog *log, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_log(log)
{
    setSourceModel(log);
}

void TrafficFilter::refilter()
{
    invalidateRowsFilter();
}

void TrafficFilter::setDirection(DirectionFilter direction)
{
    m_direction = direction;
    refilter();
}

bool TrafficFilter::setCabinet(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{1,2})\\s*(?:/\\s*(\\d{1,3}))?\\s*$"));
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        m_line = m_device = -1;
    } else {
        const QRegularExpressionMatch m = pattern.match(t);
        if (!m.hasMatch())
            return false;
        m_line = m.captured(1).toInt();
        m_device = m.captured(2).isEmpty() ? -1 : m.captured(2).toInt();
    }
    refilter();
    return true;
}

void TrafficFilter::setCommand(int command)
{
    m_command = command;
    refilter();
}

void TrafficFilter::setText(const QString &text)
{
    m_text = text.trimmed();
    refilter();
}

void TrafficFilter::setHidePollsAndMeters(bool hide)
{
    m_hidePolls = hide;
    refilter();
}

// Cheap checks come first and the text match last, because lineText formats every column of the
// record.
bool TrafficFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    const Record &r = m_log->at(sourceRow);
    const bool sent = r.direction == Direction::Sent || r.direction == Direction::DiscoverySent;
    if ((m_direction == SentOnly && !sent) || (m_direction == ReceivedOnly && sent))
        return false;
    if (m_hidePolls && isPollOrMeter(r))
        return false;
    const protocol::ByteView f {
        reinterpret_cast<const protocol::Byte *>(r.bytes.constData()), std::size_t(r.bytes.size())};
    if (m_line >= 0 || m_command >= 0) {
        // A cabinet or command filter drops discovery records and frames shorter than 11 bytes; a
        // device of -1 matches every device on the line.
        if (isDiscovery(r) || f.size() < 11)
            return false;
        if (m_line >= 0) {
            const auto cabinet = cabinetOf(r);
            if (!cabinet || cabinet->first != m_line
                || (m_device >= 0 && cabinet->second != m_device))
                return false;
        }
        if (m_command >= 0 && protocol::frameCommand(f) != m_command)
            return false;
    }
    return m_text.isEmpty() || m_log->lineText(r).contains(m_text, Qt::CaseInsensitive);
}

} // namespace traffic
