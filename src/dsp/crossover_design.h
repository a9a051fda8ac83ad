#pragma once

#include "biquad.h"

#include <array>
#include <cstddef>

namespace dsp {

// Section kinds of the crossover evaluation: the normalized analogue prototypes
// 1/(1 + a s) and 1/(1 + a s + b s^2), their high-pass mirrors, and three RBJ-style forms.
enum SectionKind {
    SectionFlat = 10,
    SectionLowPass1 = 11,
    SectionHighPass1 = 12,
    SectionLowPass2Unit = 13,
    SectionLowPass2 = 14,
    SectionLowPassRbj = 16,
    SectionHighPass2Unit = 17,
    SectionHighPass2 = 18,
    SectionHighPassRbj = 20,
};

// Coefficients of one section at corner frequency fc. An unknown kind is flat.
Biquad crossoverSection(int kind, double cornerHz, double a, double b);

// Family code of a crossover type index (0..20 of the type list): 1..8 Butterworth of that
// order, 9..16 Bessel of order 1..8, 17..20 Linkwitz-Riley 12/24/36/48; 0 for bypass and
// anything unknown.
int crossoverFamily(int typeIndex);

// The cascade that draws one crossover filter.
struct SectionList
{
    std::array<Biquad, 8> sections {};
    std::size_t count = 0;
    void add(const Biquad &q) { sections[count++] = q; }
    std::span<const Biquad> span() const { return {sections.data(), count}; }
};
SectionList crossoverSections(int typeIndex, double cornerHz, bool lowPass);

} // namespace dsp
