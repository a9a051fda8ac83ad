/*
 * Turns the steps that the factory editor stores into the dB, ms and text figures it shows, and
 * turns typed numbers back into steps. Most scales are linear, at 0.5 dB per step plus an offset.
 * Ratio and Q are looked up in tables, and decay changes its slope partway. Text is built by
 * `snprintf` into a small buffer, with the unit added after it.
 */
#include "factory_values.h"

#include "protocol/commands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace factory {

namespace {

// Holds the ratio for each of steps 0..21 in hundredths; step 5 is 200, which shows as "2.00".
constexpr std::array<int, 22> kRatioHundredths = {100, 118, 128, 147, 169, 200, 217, 223, 271, 303,
    329, 348, 389, 459, 499, 606, 696, 778, 822, 869, 971, 1085};

std::string format(const char *fmt, double v, const char *unit)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, fmt, v);
    return std::string(buf) + unit;
}

// Largest step s of lo..hi with s * 0.5 + offset <= value.
int largestStepBelow(double value, int lo, int hi, double offset)
{
    // The 1e-9 keeps a value that lies exactly on a step from dropping one step through rounding.
    // For example, -39.5 gives (−39.5 + 40) / 0.5 = 1, so the step is 1.
    const double s = std::floor((value - offset) / 0.5 + 1e-9);
    return int(std::clamp(s, double(lo), double(hi)));
}

} // namespace

double pathGainDb(int step)
{
    // Step 121 gives 0.0 dB and step 140 gives +9.5 dB.
    return step * 0.5 - 60.5;
}
double thresholdDb(int step)
{
    return step * 0.5 - 40;
}
double levelDb(int step)
{
    return step * 0.5 - 10;
}

std::string pathGainText(int step)
{
    return format("%.1f", pathGainDb(step), "dB");
}
std::string delayText(int step)
{
    // Step 600 gives 12.48 ms, which shows as "12.4800ms".
    return format("%.4f", step * 0.0208, "ms");
}
std::string eqGainText(int index)
{
    // Index 48 is 0.0 dB and index 96 is +24.0 dB.
    return format("%.1f", index * 0.5 - 24, "dB");
}
std::string qText(int index)
{
    const int i = std::clamp(index, 0, protocol::kFactoryQCount - 1);
    return format("%.2f", protocol::kQHundredths[std::size_t(i)] / 100.0, "");
}
std::string thresholdText(int step)
{
    return format("%.1f", thresholdDb(step), "dB");
}
std::string ratioText(int step)
{
    if (step > 21)
        return "Limiter";
    // Steps above 21 have already returned "Limiter"; a negative step reads as step 0.
    return format("%.2f", kRatioHundredths[std::size_t(std::max(step, 0))] / 100.0, "");
}
int attackMs(int step)
{
    return step * 10 + 10;
}
int decayMs(int step)
{
    // Decay rises 20 ms per step up to step 24 (500 ms), then 50 ms per step, so step 25 is 550
    // ms.
    return step <= 24 ? step * 20 + 20 : step * 50 - 700;
}
std::string attackText(int step)
{
    return std::to_string(attackMs(step)) + "ms";
}
std::string decayText(int step)
{
    return std::to_string(decayMs(step)) + "ms";
}
std::string levelText(int step)
{
    return format("%.1f", levelDb(step), "dB");
}
std::string clipLedText(int step)
{
    return format("%.1f", levelDb(step), "db");
}
std::string polarityText(int polarity)
{
    return polarity ? "180." : "0.";
}

int FEQSort(FEQSortKind kind, double value)
{
    switch (kind) {
    case FEQSortKind::EqGain:
        // EQ gain runs from -24 to +24 dB over indexes 0..96. For example, 3.2 gives floor(27.2 /
        // 0.5) = 54, which shows as 3.0 dB.
        return largestStepBelow(value, 0, 96, -24);
    case FEQSortKind::Q: {
        const auto &t = protocol::kQHundredths;
        const double hundredths = value * 100;
        int i = 0;
        // Finds the last Q entry that is not above the typed value; a value below the first entry
        // gives index 0.
        while (i + 1 < protocol::kFactoryQCount && t[std::size_t(i + 1)] <= hundredths + 1e-9)
            ++i;
        return i;
    }
    case FEQSortKind::PathGain:
        // Values of 9.5 dB or more take step 141. Others are clamped to 1..140, so step 0 never
        // comes from typed text: -100 becomes step 1.
        if (value >= 9.5)
            return 141;
        return largestStepBelow(value, 1, 140, -60.5);
    }
    // Reached only for a kind outside the three enumerated ones.
    return 0;
}

int thresholdStep(double value)
{
    // Steps 0..92 cover -40 to +6 dB.
    return largestStepBelow(value, 0, 92, -40);
}

} // namespace factory
