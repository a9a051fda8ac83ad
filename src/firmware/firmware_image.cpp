/*
 * Loads a firmware file into memory with checks, names each refusal for the operator and cuts the
 * image into fixed-size segments. load checks the path and reads at most one byte past the limit,
 * then hands the bytes to fromBytes, so files and byte arrays share the empty and size rules.
 * segment pads the last piece with zeros.
 */
#include "firmware_image.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace firmware {

std::optional<FirmwareImage> FirmwareImage::load(const QString &path, Refusal *refusal)
{
    const QFileInfo info(path);
    // A missing path passes here and is refused by open as Unreadable; an existing directory is
    // NotAFile.
    if (info.exists() && !info.isFile()) {
        *refusal = Refusal::NotAFile;
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *refusal = Refusal::Unreadable;
        return std::nullopt;
    }
    // Read at most one byte past the limit: enough to know the file is too large.
    const QByteArray data = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        *refusal = Refusal::Unreadable;
        return std::nullopt;
    }
    // The limit is 255 × 1024 − 1 = 261119 bytes; a longer file yields 261120 bytes here, which
    // fromBytes refuses as TooLarge.
    return fromBytes(protocol::Bytes(data.begin(), data.end()), refusal);
}

std::optional<FirmwareImage> FirmwareImage::fromBytes(protocol::Bytes bytes, Refusal *refusal)
{
    if (bytes.empty()) {
        *refusal = Refusal::Empty;
        return std::nullopt;
    }
    if (qint64(bytes.size()) > kMaxFileBytes) {
        *refusal = Refusal::TooLarge;
        return std::nullopt;
    }
    *refusal = Refusal::None;
    return FirmwareImage(std::move(bytes));
}

QString FirmwareImage::refusalText(Refusal refusal)
{
    switch (refusal) {
    case Refusal::None:
        return {};
    case Refusal::Unreadable:
        return QStringLiteral("The firmware file cannot be read.");
    case Refusal::NotAFile:
        return QStringLiteral("This is not a firmware file.");
    case Refusal::Empty:
        return QStringLiteral("The firmware file is empty.");
    case Refusal::TooLarge:
        return QStringLiteral("The firmware file is too large: at most %1 bytes can be sent.")
            .arg(kMaxFileBytes);
    }
    // Reached only for a value outside the enum.
    return {};
}

protocol::Bytes FirmwareImage::segment(int k) const
{
    if (k < 0 || k >= segmentCount())
        return {};
    // Zero-filled, so a short final piece is padded without further work.
    protocol::Bytes out(kSegmentBytes, 0);
    const std::size_t from = std::size_t(k) * kSegmentBytes;
    // With 2500 bytes there are 3 segments and segment 2 copies 452 bytes from 2048; with exactly
    // 2048 bytes, segment 2 copies 0 bytes and is all zeros.
    const std::size_t n = std::min<std::size_t>(kSegmentBytes, m_bytes.size() - from);
    std::copy_n(m_bytes.begin() + std::ptrdiff_t(from), n, out.begin());
    return out;
}

} // namespace firmware
