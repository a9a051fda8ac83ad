/*
 * Writes traffic records as line-based capture text and reads such text back into records,
 * rejecting the whole capture at the first bad line. captureText and parseCapture share the header
 * and the direction word table, so text written by one reads back through the other. readCapture
 * puts a file size cap in front of parseCapture. With wholeFrames, each link record must also pass
 * the protocol's frame check.
 */
#include "capture.h"

#include <QFile>

#include <algorithm>
#include <cctype>

namespace traffic {

namespace {

// Maps each direction to its word in both directions; the words are distinct, so at most one
// matches when parsing.
constexpr std::pair<Direction, const char *> kDirectionWords[] = {
    {Direction::Sent, "out"},
    {Direction::Received, "in"},
    {Direction::DiscoverySent, "udp-out"},
    {Direction::DiscoveryReceived, "udp-in"},
};

// Header and three short fields, then at most two hex digits a byte.
constexpr qsizetype kMaxLineLength = 128 + 2 * kMaxCapturedBytes;

} // namespace

QByteArray captureText(const std::vector<Record> &records)
{
    QByteArray out = QByteArray(kCaptureHeader) + '\n';
    for (const Record &r : records) {
        const char *word = "out";
        for (const auto &[d, w] : kDirectionWords)
            if (d == r.direction)
                word = w;
        // Bytes past kMaxCapturedBytes are dropped so each line stays within kMaxLineLength, and
        // an empty peer is written as "-" so the line still splits into four fields.
        out += QByteArray::number(r.ms) + ' ' + word + ' '
            + (r.peer.isEmpty() ? QByteArray("-") : r.peer.toLatin1()) + ' '
            + r.bytes.left(kMaxCapturedBytes).toHex() + '\n';
    }
    return out;
}

std::optional<std::vector<Record>> parseCapture(
    const QByteArray &text, QString *error, bool wholeFrames)
{
    auto fail = [error](int line, const QString &why) {
        if (error)
            *error = line ? QStringLiteral("line %1: %2").arg(line).arg(why) : why;
        return std::nullopt;
    };
    const QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || lines.first().trimmed() != kCaptureHeader)
        return fail(0, QStringLiteral("not a Colonnade capture"));
    std::vector<Record> records;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        // Blank lines are skipped, including the empty piece after the final newline; trimming
        // also removes a trailing carriage return.
        if (line.isEmpty())
            continue;
        if (line.size() > kMaxLineLength)
            return fail(int(i + 1), QStringLiteral("line too long"));
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 4)
            return fail(int(i + 1), QStringLiteral("expected time, direction, peer and bytes"));
        Record r;
        bool ok = false;
        r.ms = fields[0].toLongLong(&ok);
        if (!ok)
            return fail(int(i + 1), QStringLiteral("bad time"));
        ok = false;
        for (const auto &[d, w] : kDirectionWords)
            if (fields[1] == w) {
                r.direction = d;
                ok = true;
            }
        if (!ok)
            return fail(int(i + 1), QStringLiteral("bad direction"));
        if (fields[2] != "-")
            r.peer = QString::fromLatin1(fields[2]);
        const QByteArray &hex = fields[3];
        // Odd length or a non-hex character fails here, since fromHex would otherwise skip such
        // characters quietly; "0a1" fails on its length.
        if (hex.size() % 2 != 0
            || !std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(uchar(c)); }))
            return fail(int(i + 1), QStringLiteral("bad bytes"));
        r.bytes = QByteArray::fromHex(hex);
        // Only TCP link records are frame-checked; discovery records are taken as they stand.
        const bool onLink = r.direction == Direction::Sent || r.direction == Direction::Received;
        if (wholeFrames && onLink) {
            const std::string fault = protocol::frameFault(
                {reinterpret_cast<const protocol::Byte *>(r.bytes.constData()),
                    std::size_t(r.bytes.size())});
            if (!fault.empty())
                return fail(int(i + 1), QString::fromStdString(fault));
        }
        records.push_back(std::move(r));
    }
    return records;
}

std::optional<std::vector<Record>> readCapture(
    const QString &path, QString *error, bool wholeFrames)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return std::nullopt;
    }
    // One line per frame at most 128 KiB: a capture of 100,000 frames stays far below this.
    constexpr qint64 kMaxCaptureSize = qint64(1) << 30;
    // The size is checked before readAll, so an oversized file is never loaded into memory.
    if (f.size() > kMaxCaptureSize) {
        if (error)
            *error = QStringLiteral("capture larger than 1 GiB");
        return std::nullopt;
    }
    return parseCapture(f.readAll(), error, wholeFrames);
}

} // namespace traffic
