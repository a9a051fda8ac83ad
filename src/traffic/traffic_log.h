#pragma once

#include "protocol/frame_describer.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QString>
#include <QTimer>

#include <deque>
#include <optional>
#include <utility>

namespace traffic {

enum class Direction : quint8 { Sent, Received, DiscoverySent, DiscoveryReceived };

// One frame or discovery datagram as it crossed the wire.
struct Record
{
    qint64 ms = 0; // milliseconds since the epoch
    Direction direction = Direction::Sent;
    QByteArray bytes;
    QString peer; // discovery datagrams: the address on the other side
};

bool isDiscovery(const Record &r);
// Requests to every cabinet (routing FF FF), such as enumeration and the online check.
bool isBroadcast(protocol::ByteView frame);
// The cabinet a frame concerns, {line, device}: a sent status poll names it in its payload,
// every other frame in its address; nothing for discovery, broadcasts, a poll of no cabinet
// and frames too short to say.
std::optional<std::pair<int, int>> cabinetOf(const Record &r);
// Status polls and their replies, online checks and meter frames: most of a live link's traffic.
bool isPollOrMeter(const Record &r);
// "01 20 03 ..."
QString hexText(const QByteArray &bytes);

// The traffic of the link, newest last, bounded to `capacity` records: the oldest go when
// new ones arrive. Records join the model in batches (at most every kBatchMs), so a flood
// costs one view update per batch. While paused, arrivals wait (within the same bound) and
// join on resume.
class TrafficLog : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        TimeColumn,
        DirectionColumn,
        CabinetColumn,
        CommandColumn,
        FieldsColumn,
        BytesColumn,
        kColumns
    };
    static constexpr int kDefaultCapacity = 100000;
    static constexpr int kBatchMs = 100;

    explicit TrafficLog(int capacity = kDefaultCapacity, QObject *parent = nullptr);

    void record(Direction direction, const QByteArray &bytes, const QString &peer = {});
    void record(Record r);
    // Moves what has arrived into the model now (the batch timer does it otherwise).
    void flush();
    void setPaused(bool paused);
    bool paused() const { return m_paused; }
    void clear();

    int capacity() const { return m_capacity; }
    const Record &at(int row) const { return m_rows[std::size_t(row)]; }
    QString text(const Record &r, int column) const;
    // The record as one line of text, its columns separated by two spaces.
    QString lineText(const Record &r) const;
    std::string commandName(int command) const { return m_describer.name(command); }
    std::vector<int> commands() const { return m_describer.commands(); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    int m_capacity;
    std::deque<Record> m_rows;
    std::deque<Record> m_incoming;
    bool m_paused = false;
    QTimer m_batch;
    protocol::FrameDescriber m_describer;
};

} // namespace traffic
