#pragma once

#include <optional>
#include <string>

namespace tuning {

// The largest measurement or filter-settings file read.
inline constexpr long long kMaxTextFileBytes = 64LL << 20;

// Reads a whole text file of at most kMaxTextFileBytes into `text`, or says why not. Anything
// but a regular file (a FIFO, a device, a folder) is refused before it is opened for reading,
// so that reading never waits on a writer.
std::optional<std::string> readTextFile(const std::string &path, std::string &text);

} // namespace tuning
