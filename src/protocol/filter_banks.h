#pragma once

#include "dsp/frequency_grid.h"

#include <array>
#include <vector>

namespace protocol {

// Two channels (user side) or two paths (factory side) share these banks.
inline constexpr int kChannels = 2;
inline constexpr std::array<int, 8> kDefaultBandFrequencies
    = {55, 111, 222, 445, 1000, 1700, 3570, 7130};
inline constexpr int kDefaultQIndex = 35;
inline constexpr int kDefaultHighPassHz = 27, kDefaultLowPassHz = 14260;
inline constexpr int kFirstEqType = 1, kLastEqType = 3; // peak .. high shelf

// A switch (bypass, mute, polarity) as its button shows it: 0 off, any other value on.
inline int switchValue(int v)
{
    return v != 0 ? 1 : 0;
}

// How the EQ steps of one side map to dB and Q.
struct EqScale
{
    int maxGainIndex; // gain index runs 0..max, max/2 is 0 dB
    double gainOffsetDb; // dB = index * 0.5 - offset
    int qCount; // Q index runs 0..qCount-1 into the Q table
    constexpr double gainDb(int index) const { return index * 0.5 - gainOffsetDb; }
};
inline constexpr EqScale kUserEqScale {48, 12.0, 72};
inline constexpr EqScale kFactoryEqScale {96, 24.0, 101};

struct EqBand
{
    int type = 1; // 1 peak, 2 low shelf, 3 high shelf
    int frequency = 1000;
    int gainIndex = 0;
    int qIndex = kDefaultQIndex;
    int bypass = 0;
};

// Eight EQ bands per channel with their magnitude curves and the per-channel sum.
class EqBank
{
public:
    static constexpr int kBands = 8;
    explicit EqBank(EqScale scale);

    const EqScale &scale() const { return m_scale; }
    static bool validBand(int channel, int band);
    // Out-of-range channel or band reads band 0 of channel 0.
    const EqBand &band(int channel, int band) const;

    void setType(int channel, int band, int type);
    void setFrequency(int channel, int band, int hz); // clamped 20..20000
    void setGainIndex(int channel, int band, int index); // clamped 0..max
    void setQIndex(int channel, int band, int index); // clamped into the Q table
    void setBypass(int channel, int band, int bypass);
    // Brings a band read from a cabinet or a file onto what its controls show: the type onto
    // the type list, the bypass onto 0 or 1. Recomputes the band when that changed it.
    void fitBand(int channel, int band);

    double gainDb(int gainIndex) const { return m_scale.gainDb(gainIndex); }
    double qValue(int qIndex) const;
    int zeroGainIndex() const { return m_scale.maxGainIndex / 2; }

    // Copies a band into an EQ frame of either side, band number included.
    template<class Frame> void writeBand(int channel, int b, Frame &f) const
    {
        const EqBand &e = band(channel, b);
        f.setBand(b);
        f.setType(e.type);
        f.setFrequency(e.frequency);
        f.setQIndex(e.qIndex);
        f.setGainIndex(e.gainIndex);
        f.setBypass(e.bypass);
    }
    // Stores the fields of a received EQ frame of either side in a band and recomputes it.
    template<class Frame> void readBand(int channel, int b, const Frame &f)
    {
        setFrequency(channel, b, f.frequency());
        setType(channel, b, f.type());
        setQIndex(channel, b, f.qIndex());
        setGainIndex(channel, b, f.gainIndex());
        setBypass(channel, b, f.bypass());
        recompute(channel, b);
    }

    // Rebuilds one band's curve (zeros when bypassed) and the channel's sum.
    void recompute(int channel, int band);
    void recomputeAll(int channel);
    // Every band back to its default and all band curves of the channel cleared.
    void resetChannel(int channel);

    const dsp::Curve &bandCurve(int channel, int band) const;
    const dsp::Curve &sum(int channel) const;

private:
    EqBand &at(int channel, int band) { return m_bands[std::size_t(channel * kBands + band)]; }
    dsp::Curve &curveAt(int channel, int band);
    void computeBand(int channel, int band); // the band's curve only
    void rebuildSum(int channel);

    EqScale m_scale;
    std::array<EqBand, kChannels * kBands> m_bands;
    std::vector<dsp::Curve> m_curves; // kChannels * kBands band curves, then kChannels sums
};

struct CrossoverFilter
{
    int typeIndex = 0; // 0 bypass .. 20
    int frequency = kDefaultHighPassHz;
    int flag = 0; // reported by the cabinet, sent back as reported
};

// High-pass (filter 0) and low-pass (filter 1) per channel with curves and their sum.
class CrossoverBank
{
public:
    static constexpr int kHighPass = 0, kLowPass = 1;
    CrossoverBank();

    static bool validFilter(int channel, int filter);
    const CrossoverFilter &filter(int channel, int filter) const;
    void setTypeIndex(int channel, int filter, int index);
    void setFrequency(int channel, int filter, int hz); // clamped 20..20000
    void setFlag(int channel, int filter, int flag);
    // The type index onto the type list; the flag stays as reported. Recomputes the filter
    // when that changed it.
    void fitFilter(int channel, int filter);

    void recompute(int channel, int filter);
    void recomputeAll(int channel);
    void resetChannel(int channel);

    const dsp::Curve &filterCurve(int channel, int filter) const;
    const dsp::Curve &sum(int channel) const;

private:
    CrossoverFilter &at(int channel, int filter)
    {
        return m_filters[std::size_t(channel * 2 + filter)];
    }
    std::array<CrossoverFilter, kChannels * 2> m_filters;
    std::vector<dsp::Curve> m_curves; // kChannels * 2 filter curves, then kChannels sums
};

int clampFrequency(int hz);

} // namespace protocol
