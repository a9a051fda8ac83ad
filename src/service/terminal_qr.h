#pragma once

#include "remote/qr_code.h"

#include <QString>

namespace service {

// A QR code drawn with the block characters of a terminal, two rows of modules to a line,
// dark modules as blanks on a light ground (as a camera reads a light-on-dark terminal too),
// within a quiet zone of kQuietModules.
QString terminalQr(const remote::QrMatrix &code);
inline constexpr int kQuietModules = 2;

} // namespace service
