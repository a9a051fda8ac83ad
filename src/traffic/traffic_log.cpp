/*
 * Keeps a bounded table of traffic records for a view, and classifies and formats each record. New
 * records go into a pending queue and reach the visible rows in batches when a single-shot timer
 * fires, so a burst of frames gives one insert per interval; pausing holds them in the queue. The
 * queue and the rows are both capped at the capacity, the oldest dropped first. The free functions
 * find a record's cabinet, broadcast and poll status from fixed frame offsets and are shared with
 * the filter.
 */
#include "traffic_log.h"
#include "protocol/cabinet_address.h"

#include "factory/factory_describer.h"
#include "factory/factory_frames.h"

#include <QDateTime>

namespace traffic {

namespace {

// Borrows the array's bytes without copying; the view is valid only while the array lives
// unchanged.
protocol::ByteView view(const QByteArray &b)
{
    return {reinterpret_cast<const protocol::Byte *>(b.constData()), std::size_t(b.size())};
}

QString cabinetText(const Record &r)
{
    if (isDiscovery(r))
        return r.peer;
    if (const auto cabinet = cabinetOf(r))
        return QStringLiteral("%1/%2").arg(cabinet->first).arg(cabinet->second);
    const protocol::ByteView f = view(r.bytes);
    return f.size() > 8 && isBroadcast(f) ? QStringLiteral("all") : QString();
}

QString directionText(Direction d)
{
    switch (d) {
    case Direction::Sent:
        return QStringLiteral("->");
    case Direction::Received:
        return QStringLiteral("<-");
    case Direction::DiscoverySent:
        return QStringLiteral("UDP ->");
    case Direction::DiscoveryReceived:
        return QStringLiteral("UDP <-");
    }
    return {};
}

} // namespace

bool isBroadcast(protocol::ByteView f)
{
    return f.size() > 6 && f[5] == 0xFF && f[6] == 0xFF;
}

// A sent status request carries its target in bytes 11 and 12 rather than in the header, and 0xFF
// in both means no single cabinet; every other addressed frame uses the header's line and device.
std::optional<std::pair<int, int>> cabinetOf(const Record &r)
{
    const protocol::ByteView f = view(r.bytes);
    if (isDiscovery(r) || f.size() <= 8 || isBroadcast(f))
        return std::nullopt;
    if (r.direction == Direction::Sent && protocol::frameCommand(f) == protocol::CmdStatus) {
        if (f.size() <= 12 || (f[11] == 0xFF && f[12] == 0xFF))
            return std::nullopt;
        return std::pair {protocol::CabinetAddress::lineOf(f[11]), int(f[12])};
    }
    return std::pair {protocol::frameLine(f), protocol::frameDevice(f)};
}

bool isDiscovery(const Record &r)
{
    return r.direction == Direction::DiscoverySent || r.direction == Direction::DiscoveryReceived;
}

bool isPollOrMeter(const Record &r)
{
    if (isDiscovery(r))
        return false;
    const int command = protocol::frameCommand(view(r.bytes));
    return command == protocol::CmdStatus || command == protocol::CmdOnlineCheck
        || command == protocol::CmdMeter || command == factory::FCmdMeter;
}

QString hexText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ')).toUpper();
}

TrafficLog::TrafficLog(int capacity, QObject *parent)
    : QAbstractTableModel(parent)
    , m_capacity(std::max(1, capacity))
    , m_describer(factory::frameDescriber())
{
    m_batch.setSingleShot(true);
    m_batch.setInterval(kBatchMs);
    connect(&m_batch, &QTimer::timeout, this, &TrafficLog::flush);
}

void TrafficLog::record(Direction direction, const QByteArray &bytes, const QString &peer)
{
    record(Record {QDateTime::currentMSecsSinceEpoch(), direction, bytes, peer});
}

// The queue is capped too, so a paused log holds at most capacity records; the timer starts only
// when idle, so records arriving within kBatchMs share one flush.
void TrafficLog::record(Record r)
{
    m_incoming.push_back(std::move(r));
    if (m_incoming.size() > std::size_t(m_capacity))
        m_incoming.pop_front();
    if (!m_paused && !m_batch.isActive())
        m_batch.start();
}

void TrafficLog::flush()
{
    m_batch.stop();
    if (m_paused || m_incoming.empty())
        return;
    const int n = int(m_incoming.size());
    // Because the queue never exceeds capacity, overflow never exceeds the rows held: with
    // capacity 1000, 990 rows and 30 queued, rows 0 to 19 are removed and the 30 go in at 970 to
    // 999.
    const int overflow = int(m_rows.size()) + n - m_capacity;
    if (overflow > 0) {
        beginRemoveRows({}, 0, overflow - 1);
        m_rows.erase(m_rows.begin(), m_rows.begin() + overflow);
        endRemoveRows();
    }
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + n - 1);
    for (Record &r : m_incoming)
        m_rows.push_back(std::move(r));
    m_incoming.clear();
    endInsertRows();
}

// Unpausing flushes at once, since record() started no timer while the log was paused.
void TrafficLog::setPaused(bool paused)
{
    m_paused = paused;
    if (!paused)
        flush();
}

// Pending records are dropped too; a timer still running then finds the queue empty, and flush
// does nothing.
void TrafficLog::clear()
{
    beginResetModel();
    m_rows.clear();
    m_incoming.clear();
    endResetModel();
}

QString TrafficLog::text(const Record &r, int column) const
{
    const bool discovery = isDiscovery(r);
    switch (column) {
    case TimeColumn:
        return QDateTime::fromMSecsSinceEpoch(r.ms).toString(QStringLiteral("HH:mm:ss.zzz"));
    case DirectionColumn:
        return directionText(r.direction);
    case CabinetColumn:
        return cabinetText(r);
    case CommandColumn:
        if (discovery)
            return r.direction == Direction::DiscoverySent ? QStringLiteral("Discovery request")
                                                           : QStringLiteral("Discovery reply");
        if (r.bytes.size() < 11)
            return QStringLiteral("short frame");
        return QString::fromStdString(m_describer.name(protocol::frameCommand(view(r.bytes))));
    case FieldsColumn:
        // Discovery payloads are shown as their first 64 bytes read as Latin-1 text.
        if (discovery)
            return QString::fromLatin1(r.bytes.left(64)).simplified();
        return QString::fromStdString(m_describer.fields(view(r.bytes)));
    case BytesColumn:
        return hexText(r.bytes);
    }
    return {};
}

// The filter searches this text for its free-text match; the columns are joined by two spaces.
QString TrafficLog::lineText(const Record &r) const
{
    QStringList columns;
    for (int c = 0; c < kColumns; ++c)
        columns << text(r, c);
    return columns.join(QStringLiteral("  "));
}

int TrafficLog::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TrafficLog::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant TrafficLog::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    return text(at(index.row()), index.column());
}

QVariant TrafficLog::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char *const names[kColumns]
        = {"Time", "Dir", "Cabinet", "Command", "Details", "Bytes"};
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0
        || section >= kColumns)
        return {};
    return QString::fromLatin1(names[section]);
}

} // namespace traffic
