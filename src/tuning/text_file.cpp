#include "text_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tuning {

namespace {

std::string largerThanLimit()
{
    return "larger than " + std::to_string(kMaxTextFileBytes >> 20) + " MB";
}

// Closes the descriptor when the read ends, however it ends.
struct Descriptor
{
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

std::optional<std::string> readTextFile(const std::string &path, std::string &text)
{
    struct stat before
    {
    };
    if (::stat(path.c_str(), &before) != 0)
        return std::string(std::strerror(errno));
    if (!S_ISREG(before.st_mode))
        return std::string("not a regular file");
    if (before.st_size > kMaxTextFileBytes)
        return largerThanLimit();
    // Non-blocking: should the name now stand for a FIFO, the open does not wait for a writer,
    // and the check on the open file refuses it.
    const Descriptor file {::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0)
        return std::string(std::strerror(errno));
    struct stat opened
    {
    };
    if (::fstat(file.fd, &opened) != 0 || !S_ISREG(opened.st_mode))
        return std::string("not a regular file");
    // Only the size found at opening is read: a file that grows meanwhile stays within the limit.
    if (opened.st_size > kMaxTextFileBytes)
        return largerThanLimit();
    text.assign(std::size_t(opened.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(file.fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::string(std::strerror(errno));
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    text.resize(got);
    return std::nullopt;
}

} // namespace tuning
