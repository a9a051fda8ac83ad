// The measured-response reader on any text: what it accepts has rising frequencies within its
// bounds and one level (and phase, when there is one) per frequency.
#include "tuning/response_file.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    tuning::Response r;
    if (tuning::readResponse(text, r))
        return 0;
    if (r.hz.empty() || r.db.size() != r.hz.size()
        || (!r.phase.empty() && r.phase.size() != r.hz.size()))
        __builtin_trap();
    for (std::size_t i = 0; i < r.hz.size(); ++i) {
        const bool inBounds = r.hz[i] > 0 && r.hz[i] <= tuning::kMaxResponseHz
            && std::fabs(r.db[i]) <= tuning::kMaxResponseDb;
        if (!inBounds || (i > 0 && r.hz[i] <= r.hz[i - 1]))
            __builtin_trap();
    }
    return 0;
}
