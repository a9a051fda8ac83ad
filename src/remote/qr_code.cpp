/*
 * Encodes bytes as a QR code with libqrencode at error correction level M and copies its modules,
 * row by row, into a QrMatrix of bools.
 */
#include "qr_code.h"

#include <qrencode.h>

#include <memory>

namespace remote {

std::optional<QrMatrix> qrMatrix(const QByteArray &text)
{
    // The deleter frees the libqrencode result on every return path.
    const std::unique_ptr<QRcode, void (*)(QRcode *)> code(
        QRcode_encodeString8bit(text.constData(), 0, QR_ECLEVEL_M), QRcode_free);
    if (!code)
        return std::nullopt;
    QrMatrix matrix;
    matrix.size = code->width;
    matrix.dark.resize(std::size_t(code->width) * std::size_t(code->width));
    for (std::size_t i = 0; i < matrix.dark.size(); ++i)
        matrix.dark[i] = (code->data[i] & 1) != 0; // bit 0: a dark module
    return matrix;
}

} // namespace remote
