#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

namespace remote {

// A QR code's modules, drawn by libqrencode (error correction level M).
struct QrMatrix
{
    int size = 0; // modules per side
    std::vector<bool> dark; // row by row
    bool at(int x, int y) const { return dark[std::size_t(y * size + x)]; }
};

// The code of `text`; none when the text is too long for a QR code.
std::optional<QrMatrix> qrMatrix(const QByteArray &text);

} // namespace remote
