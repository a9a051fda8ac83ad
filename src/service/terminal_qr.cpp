/*
 * Draws a QR matrix as terminal text, two module rows to a line, with light modules drawn as block
 * halves.
 */
#include "terminal_qr.h"

namespace service {

QString terminalQr(const remote::QrMatrix &code)
{
    const int side = code.size + 2 * kQuietModules;
    const auto dark = [&code](int x, int y) {
        x -= kQuietModules;
        y -= kQuietModules;
        return x >= 0 && y >= 0 && x < code.size && y < code.size && code.at(x, y);
    };
    // Light is drawn: each character holds a module of two rows.
    static const QChar kBoth(0x2588), kUpper(0x2580), kLower(0x2584), kNone(' ');
    QString text;
    for (int y = 0; y < side; y += 2) {
        for (int x = 0; x < side; ++x) {
            // When the side is odd, the last line's lower half falls past the code and is drawn
            // blank; size 21 gives side 25 and 13 lines.
            const bool top = !dark(x, y), bottom = y + 1 < side && !dark(x, y + 1);
            text += top && bottom ? kBoth : top ? kUpper : bottom ? kLower : kNone;
        }
        text += '\n';
    }
    return text;
}

} // namespace service
