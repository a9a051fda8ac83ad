// What reading a large measurement or filter-settings file holds on the heap at its peak,
// against the size of the file's text.
#include "support/counting_heap.h"
#include "tuning/eq_import.h"
#include "tuning/response_file.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The peak heap of `read` beyond what was in use before it, in multiples of `bytes`.
double peakOver(std::size_t bytes, const std::function<void()> &read)
{
    const std::size_t before = counting_heap::inUse();
    counting_heap::resetPeak();
    read();
    return double(counting_heap::peak() - before) / double(bytes);
}

// Reading may keep a few times the file's size at most.
constexpr double kMostTimesTheFile = 4;

// `start`, then `unit` again and again up to `bytes` bytes.
std::string filled(std::string start, const std::string &unit, std::size_t bytes)
{
    while (start.size() < bytes)
        start += unit;
    return start;
}

std::string risingRows(std::size_t bytes)
{
    std::string s;
    for (int i = 1; s.size() < bytes; ++i)
        s += std::to_string(i) + " 1\n";
    return s;
}

TEST(ReaderMemory, StaysWithinAFewTimesTheFile)
{
    constexpr std::size_t kBytes = 8 << 20;
    const struct
    {
        const char *what;
        std::string text;
    } cases[] = {
        {"one long line of numbers", filled("1", " 1", kBytes)},
        {"rows of a response", risingRows(kBytes)},
        {"short filter lines", filled("", "Filter:ON PK\n", kBytes)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const double times = peakOver(c.text.size(), [&] {
            if (c.text.rfind("Filter", 0) == 0) {
                tuning::FilterText file;
                EXPECT_FALSE(tuning::readFilterText(c.text, file));
                const tuning::EqImportPlan plan
                    = tuning::planEqImport(file, {}, protocol::kUserEqScale);
                EXPECT_EQ(std::size_t(plan.unmappableCount), c.text.size() / 13);
            } else {
                tuning::Response r;
                tuning::readResponse(c.text, r);
            }
        });
        EXPECT_LE(times, kMostTimesTheFile);
    }
}

} // namespace
