// The filter-settings reader on any text: what it reads is mapped onto the bands, and the
// bands written back read again.
#include "tuning/eq_import.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    tuning::FilterText file;
    if (tuning::readFilterText(text, file))
        return 0;
    static const protocol::EqBank flat(protocol::kUserEqScale);
    const tuning::EqImportPlan plan
        = tuning::planEqImport(file, tuning::bandsOf(flat, 0), protocol::kUserEqScale);
    if (plan.unmappable.size() > std::size_t(tuning::kListedLines) + 1)
        __builtin_trap();
    tuning::FilterText again;
    if (tuning::readFilterText(tuning::exportEq(plan.bands, protocol::kUserEqScale, "fuzz"), again)
        || again.filters.size() + again.preamps.size() == 0)
        __builtin_trap();
    return 0;
}
