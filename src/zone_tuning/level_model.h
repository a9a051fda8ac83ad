#pragma once

#include "predict/engine.h"

#include <vector>

namespace zone_tuning {

// The audience's 1/3-octave levels as the prediction computes them, for a scene whose zones
// each hold one set of settings: per zone the field of its sounding cabinets without
// settings is kept, so that a zone's new gain or EQ costs one multiplication per seat and
// frequency. Lines add as the prediction adds them (`bandPowerOf`); their cross terms depend
// only on the arrivals, which a change of gain or EQ leaves alone, and are kept too.
class LevelModel
{
public:
    struct ZoneField
    {
        std::vector<const predict::SceneCabinet *> members; // sounding ones
        int line = 0; // index of its coherent sum
    };
    // `parts`: the parts of each band in turn, `partsPerBand` of them.
    LevelModel(std::vector<ZoneField> zones, std::vector<predict::PlanePoint> seats,
        std::vector<predict::BandPart> parts, const predict::Medium &m);

    // Computes the fields; false when cancelled.
    bool build(const predict::Cancelled &cancelled);
    // Sets the arrivals from each zone's delay (members' travel plus the delay, averaged per
    // line as the prediction does) and the lines' cross terms.
    void setDelays(const std::vector<int> &delaySteps);

    std::size_t seats() const { return m_seats.size(); }
    std::size_t bands() const { return m_parts.size() / kPerBand; }
    std::size_t zones() const { return m_zones.size(); }
    // The zone's transfer at every part's frequency.
    std::vector<predict::Complex> transferOf(const predict::CabinetSettings &s) const;
    // Levels [seat * bands + band] in dB with each zone's transfer.
    std::vector<double> levels(const std::vector<std::vector<predict::Complex>> &transfers) const
    {
        return levels(transfers, 0, bands());
    }
    // Levels [seat * (last - first) + band - first] of the bands from `first` to before `last`.
    std::vector<double> levels(const std::vector<std::vector<predict::Complex>> &transfers,
        std::size_t first, std::size_t last) const;
    // The share [seat * bands + band] of zone `z` in the power at each seat and band, without
    // the lines' cross terms.
    std::vector<double> shares(
        const std::vector<std::vector<predict::Complex>> &transfers, std::size_t z) const;
    // The mean travel time (s) of a zone's sound to a seat.
    double travel(std::size_t zone, std::size_t seat) const;

    static constexpr std::size_t kPerBand = predict::BandPlan::kFrequenciesPerBand;

private:
    std::vector<ZoneField> m_zones;
    std::vector<predict::PlanePoint> m_seats;
    std::vector<predict::BandPart> m_parts;
    predict::Medium m_medium;
    std::size_t m_lines = 0;
    std::vector<std::vector<predict::Complex>> m_fields; // per zone [seat * parts + part]
    std::vector<predict::Complex> m_kernels; // [(seat * pairs + pair) * parts + part]
};

} // namespace zone_tuning
