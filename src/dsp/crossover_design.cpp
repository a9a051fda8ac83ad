/*
 * Builds the cascades that draw crossover filters. A type index maps to a family code, the family
 * picks Butterworth, Bessel or Linkwitz-Riley prototype rows, and each used row entry becomes one
 * first- or second-order section, bilinear-transformed at the corner frequency. The resulting
 * SectionList is what the cascade evaluation in biquad reads.
 */
#include "crossover_design.h"

#include <cmath>
#include <numbers>

namespace dsp {

namespace {

// Butterworth orders 1..8: entry 0 is 1 for odd orders, entries 1..4 the second-order a.
constexpr double kButterworth[8][5] = {
    {1, 0, 0, 0, 0},
    {0, 1.4142, 0, 0, 0},
    {1, 1, 0, 0, 0},
    {0, 0.7654, 1.8478, 0, 0},
    {1, 0.618, 1.618, 0, 0},
    {0, 0.5176, 1.4142, 1.9319, 0},
    {1, 0.445, 1.247, 1.8019, 0},
    {0, 0.3902, 1.1111, 1.6629, 1.9616},
};

// Bessel orders 1..8: a first-order a (0 = none) and up to four (a, b) pairs.
struct BesselRow
{
    double first;
    double pairs[4][2];
};
constexpr BesselRow kBessel[8] = {
    {1.0, {}},
    {0, {{1.3617, 0.618}}},
    {0.756, {{0.9996, 0.4772}}},
    {0, {{1.3397, 0.4889}, {0.7743, 0.389}}},
    {0.6656, {{1.1402, 0.4128}, {0.6216, 0.3245}}},
    {0, {{1.2217, 0.3887}, {0.9686, 0.3505}, {0.5131, 0.2756}}},
    {0.5937, {{1.0944, 0.3395}, {0.8304, 0.3011}, {0.4332, 0.2381}}},
    {0, {{1.1112, 0.3162}, {0.9754, 0.2979}, {0.7202, 0.2621}, {0.3728, 0.2087}}},
};

// Indexed by type index 0..20: index 2 gives 9, Bessel order 1, and index 5 gives 17,
// Linkwitz-Riley built from first-order Butterworth sections.
constexpr int kFamilyOfType[21]
    = {0, 1, 9, 2, 10, 17, 3, 11, 4, 12, 18, 5, 13, 6, 14, 19, 7, 15, 8, 16, 20};

void addButterworth(SectionList &out, int order, double fc, bool lowPass)
{
    // order must be 1..8. Order 4 reads {0, 0.7654, 1.8478}: there is no first-order section, and
    // there are two unit second-order sections with a of 0.7654 and 1.8478.
    const double *row = kButterworth[order - 1];
    if (row[0] == 1.0)
        out.add(crossoverSection(lowPass ? SectionLowPass1 : SectionHighPass1, fc, 1.0, 0));
    for (int i = 1; i < 5; ++i) {
        if (row[i] != 0)
            out.add(crossoverSection(
                lowPass ? SectionLowPass2Unit : SectionHighPass2Unit, fc, row[i], 0));
    }
}

void addBessel(SectionList &out, int order, double fc, bool lowPass)
{
    // A zero first value or a zero pair a marks an unused slot. Order 5 gives one first-order
    // section with a of 0.6656, then two second-order sections from its pairs.
    const BesselRow &row = kBessel[order - 1];
    if (row.first != 0)
        out.add(crossoverSection(lowPass ? SectionLowPass1 : SectionHighPass1, fc, row.first, 0));
    for (const auto &pair : row.pairs) {
        if (pair[0] != 0)
            out.add(crossoverSection(
                lowPass ? SectionLowPass2 : SectionHighPass2, fc, pair[0], pair[1]));
    }
}

} // namespace

Biquad crossoverSection(int kind, double fc, double a, double b)
{
    // Bilinear prewarp: a corner at a quarter of kSampleRate gives k = tan(pi/4) = 1.
    const double k = std::tan(std::numbers::pi * fc / kSampleRate);
    const double k2 = k * k;
    switch (kind) {
    case SectionLowPass1: {
        // With k of 1 and a of 1, d is 2, b0 and b1 are 0.5, and a1 is 0.
        const double d = 1 + k / a;
        return {(k / a) / d, (k / a) / d, 0, 1, (k / a - 1) / d, 0};
    }
    case SectionHighPass1: {
        const double d = 1 + a * k;
        return {1 / d, -1 / d, 0, 1, (a * k - 1) / d, 0};
    }
    case SectionLowPass2Unit: {
        const double d = k2 + a * k + 1;
        return {k2 / d, 2 * k2 / d, k2 / d, 1, 2 * (k2 - 1) / d, (k2 - a * k + 1) / d};
    }
    case SectionLowPass2: {
        const double d = k2 / b + (a / b) * k + 1;
        return {(k2 / b) / d, (2 * k2 / b) / d, (k2 / b) / d, 1, 2 * (k2 / b - 1) / d,
            (k2 / b + 1 - (a / b) * k) / d};
    }
    case SectionHighPass2Unit: {
        const double d = k2 + a * k + 1;
        return {1 / d, -2 / d, 1 / d, 1, 2 * (k2 - 1) / d, (k2 - a * k + 1) / d};
    }
    case SectionHighPass2: {
        const double d = b * k2 + a * k + 1;
        return {1 / d, -2 / d, 1 / d, 1, 2 * (b * k2 - 1) / d, (b * k2 + 1 - a * k) / d};
    }
    case SectionLowPassRbj:
    case SectionHighPassRbj: {
        const double w0 = 2 * std::numbers::pi * fc / kSampleRate;
        const double c = std::cos(w0);
        // The low-pass uses alpha sin/2 and the high-pass 0.4·sin. These two forms are not divided
        // by a0; the evaluators divide by the whole denominator polynomial, a0 included.
        const double alpha = kind == SectionLowPassRbj ? std::sin(w0) / 2 : 0.4 * std::sin(w0);
        if (kind == SectionLowPassRbj)
            return {(1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha};
        return {(1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha};
    }
    default:
        // SectionFlat and every unlisted kind yield the default Biquad, whose response is 1 at
        // every frequency.
        return {};
    }
}

int crossoverFamily(int typeIndex)
{
    return typeIndex >= 0 && typeIndex <= 20 ? kFamilyOfType[typeIndex] : 0;
}

SectionList crossoverSections(int typeIndex, double fc, bool lowPass)
{
    SectionList out;
    const int family = crossoverFamily(typeIndex);
    // No list exceeds four sections, which fits in SectionList's eight slots: four come from
    // Butterworth or Bessel of order 7 or 8, or from two order-4 Butterworth sets. Family 0 leaves
    // the list empty.
    if (family >= 1 && family <= 8) {
        addButterworth(out, family, fc, lowPass);
    } else if (family >= 9 && family <= 16) {
        addBessel(out, family - 8, fc, lowPass);
    } else if (family >= 17) {
        // Linkwitz-Riley: the Butterworth filter of half the slope, applied twice.
        const int order = family - 16;
        addButterworth(out, order, fc, lowPass);
        addButterworth(out, order, fc, lowPass);
    }
    return out;
}

} // namespace dsp
