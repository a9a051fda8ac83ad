#pragma once

#include "protocol/parameter.h"

#include <QString>

#include <optional>

namespace firmware {

// A firmware image cut into 1024-byte segments. The count is length / 1024 + 1, so a length
// that is a multiple of 1024 gets one more segment of zeros; the last segment is padded with
// zeros. The cabinet asks for segments and takes the count in 8 bits, so at most 255 segments
// can be transferred completely.
class FirmwareImage
{
public:
    static constexpr int kSegmentBytes = 1024;
    static constexpr int kMaxSegments = 255;
    // The largest file whose segments the cabinet can all ask for.
    static constexpr qint64 kMaxFileBytes = qint64(kMaxSegments) * kSegmentBytes - 1;

    enum class Refusal { None, Unreadable, NotAFile, Empty, TooLarge };

    // Reads the whole file at once, so what is sent is what was chosen even if the file
    // changes afterwards. On refusal returns nothing and says why in `refusal`.
    static std::optional<FirmwareImage> load(const QString &path, Refusal *refusal);
    static std::optional<FirmwareImage> fromBytes(protocol::Bytes bytes, Refusal *refusal);
    // The operator's message for a refusal.
    static QString refusalText(Refusal refusal);

    qint64 size() const { return qint64(m_bytes.size()); }
    const protocol::Bytes &bytes() const { return m_bytes; }
    int segmentCount() const { return int(m_bytes.size() / kSegmentBytes) + 1; }
    // Segment k (0-based), always 1024 bytes; empty for k outside 0..count-1.
    protocol::Bytes segment(int k) const;

private:
    explicit FirmwareImage(protocol::Bytes bytes)
        : m_bytes(std::move(bytes))
    {
    }
    protocol::Bytes m_bytes;
};

} // namespace firmware
