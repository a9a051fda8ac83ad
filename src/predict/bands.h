#pragma once

#include <string>
#include <vector>

namespace predict {

// One of the equal parts (on a log scale) of a band: the frequency at which the field is
// computed (the part's middle on the log scale) and the part's edges.
struct BandPart
{
    double hz = 0, low = 0, high = 0;
    bool operator==(const BandPart &) const = default;
};

// Fractional-octave bands of base ten between 20 Hz and 20 kHz: 1 (octaves), 3 (one-third
// octaves, the default: 31 bands) or 6. A band's power is the mean of the powers of its
// equal parts (so every part of it weighs the same on a log scale, as in pink noise), each
// part's power its average across the part's frequencies.
class BandPlan
{
public:
    static constexpr int kFrequenciesPerBand = 6;
    explicit BandPlan(int fraction = 3);

    int fraction() const { return m_fraction; }
    int count() const { return int(m_centres.size()); }
    double centre(int band) const { return m_centres[std::size_t(band)]; }
    // The band whose centre lies nearest to `hz` (on a log scale).
    int nearest(double hz) const;
    // The band's parts, ascending.
    std::vector<BandPart> parts(int band) const;
    // The frequencies of the band's parts, ascending.
    std::vector<double> frequencies(int band) const;
    // "4 kHz", "31.5 Hz": the nominal name of the band's centre.
    std::string name(int band) const;

private:
    int m_fraction;
    std::vector<double> m_centres;
};

} // namespace predict
