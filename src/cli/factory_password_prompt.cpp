/*
 * Asks for the factory password on standard input and checks it against the factory password store
 * before anything is sent. Typing is hidden when the input is a terminal. A mismatch is reported
 * through the command and gives false.
 */
#include "backup.h"
#include "factory/factory_password.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace cli {

namespace {

// One line from standard input; typed characters are not echoed on a terminal.
QString readSecretLine(Context &c)
{
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    termios saved {};
    if (terminal) {
        c.err << "Factory password: ";
        c.err.flush();
        ::tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    // At most 256 characters are kept; reading stops at the end of input or at the first newline,
    // which is not kept.
    for (int ch = std::getchar(); ch != EOF && ch != '\n' && line.size() < 256; ch = std::getchar())
        line.push_back(char(ch));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        c.err << '\n';
        c.err.flush();
    }
    // A line ending in CR LF also loses its carriage return.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

} // namespace

bool confirmFactoryPassword(Context &c)
{
    if (factory::FactoryPasswordStore().matches(readSecretLine(c)))
        return true;
    c.fail("the factory password does not match; nothing was sent");
    return false;
}

} // namespace cli
