#pragma once

#include <string>
#include <vector>

namespace predict {

// Fractional-octave bands of base ten between 20 Hz and 20 kHz: 1 (octaves), 3 (one-third
// octaves, the default: 31 bands) or 6. A band's level is the power average of a few
// frequencies spread evenly on a log scale across it, so that one frequency's comb filter
// does not stand for the band.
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
    // The frequencies averaged for the band, ascending.
    std::vector<double> frequencies(int band) const;
    // "4 kHz", "31.5 Hz": the nominal name of the band's centre.
    std::string name(int band) const;

private:
    int m_fraction;
    std::vector<double> m_centres;
};

} // namespace predict
