#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace protocol {

// Milliseconds of a monotonic clock. Parts that time something take one, so tests can set
// the time instead of waiting for it.
using Clock = std::function<std::int64_t()>;

inline std::int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace protocol
