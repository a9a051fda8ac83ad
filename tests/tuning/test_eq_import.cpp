/*
 * Tests mapping filter text onto the eight EQ bands. readFilterText parses the text, then
 * planEqImport maps it onto the current bands at a given EQ scale. The plan holds the new bands,
 * one "sets" line per band, the source line of each band, and a list of unmappable lines with
 * their total count. The cases cover rounding to the nearest step, leftover bands, reasons for
 * refusal, shelves matched at half gain, export and reimport, the factory scale, slot numbers and
 * capping the list.
 */
#include "dsp/eq_design.h"
#include "protocol/commands.h"
#include "tuning/eq_import.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tuning;
using protocol::EqBand;
using protocol::kUserEqScale;

namespace {

// Every band starts as a peak at its default frequency, with gain index 30, the default Q index
// and no bypass.
Bands defaults()
{
    Bands b;
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = {dsp::EqPeak, protocol::kDefaultBandFrequencies[i], 30, protocol::kDefaultQIndex, 0};
    return b;
}

// The text must parse without a problem. It is then planned against the given bands on the user
// scale.
EqImportPlan plan(const std::string &text, const Bands &current = defaults())
{
    FilterText file;
    EXPECT_FALSE(readFilterText(text, file));
    return planEqImport(file, current, kUserEqScale);
}

// Converts a Q index to its Q value through the table of hundredths.
double qValue(int index)
{
    return protocol::kQHundredths[std::size_t(index)] / 100.0;
}

// Matches by substring, so a test can check a reason without its full wording.
bool mentions(const std::vector<std::string> &list, const std::string &what)
{
    for (const std::string &s : list)
        if (s.find(what) != std::string::npos)
            return true;
    return false;
}

// Each value rounds to its nearest step: 120.4 Hz gives 120, -3.6 dB gives -3.5 and Q 4.05 gives
// 4.00. The OFF filter becomes a bypassed band, and its 11.8 dB clamps to index 48, shown as
// +12.0.
TEST(EqImport, PeaksTakeTheNearestSteps)
{
    const EqImportPlan p = plan("Filter 1: ON PK Fc 120.4 Hz Gain -3.6 dB Q 4.05\n"
                                "Filter 2: OFF PK Fc 2000 Hz Gain 11.8 dB Q 0.4\n");
    const EqBand &b1 = p.bands[0];
    EXPECT_EQ(b1.type, dsp::EqPeak);
    EXPECT_EQ(b1.frequency, 120);
    EXPECT_EQ(kUserEqScale.gainDb(b1.gainIndex), -3.5);
    EXPECT_EQ(qValue(b1.qIndex), 4.0);
    EXPECT_EQ(b1.bypass, 0);
    const EqBand &b2 = p.bands[1];
    EXPECT_EQ(b2.frequency, 2000);
    EXPECT_EQ(b2.gainIndex, 48);
    EXPECT_EQ(b2.qIndex, 0);
    EXPECT_EQ(b2.bypass, 1);
    EXPECT_TRUE(p.unmappable.empty());
    // The plan holds eight sets lines, one per band, even though only two filters were given.
    ASSERT_EQ(p.sets.size(), 8u);
    EXPECT_EQ(p.sets[0], "Band 1: Peak 120 Hz -3.5 dB Q 4.00 (line 1)");
    EXPECT_EQ(p.sets[1], "Band 2: Peak 2000 Hz +12.0 dB Q 0.40 (bypassed) (line 2)");
}

// The low-pass filter in slot 5 cannot be mapped, so only band 1 is set. The other bands keep
// their type, frequency, Q and bypass, and drop to 0 dB.
TEST(EqImport, LeftoverBandsKeepTypeAndFrequencyAtZeroDb)
{
    Bands current = defaults();
    current[4] = {dsp::EqHighShelf, 5000, 40, 10, 1};
    const EqImportPlan p = plan("Filter 1: ON PK Fc 100 Hz Gain 2 dB Q 1\n"
                                "Filter 5: ON LP Fc 100 Hz\n",
        current);
    for (std::size_t b = 1; b < 8; ++b) {
        EXPECT_EQ(p.bands[b].type, current[b].type) << b;
        EXPECT_EQ(p.bands[b].frequency, current[b].frequency) << b;
        EXPECT_EQ(p.bands[b].qIndex, current[b].qIndex) << b;
        EXPECT_EQ(kUserEqScale.gainDb(p.bands[b].gainIndex), 0.0) << b;
    }
    EXPECT_EQ(p.sets[4], "Band 5: High shelf 5000 Hz +0.0 dB (bypassed) (no filter: 0 dB)");
}

// Each of the first seven lines fails for a different reason. "OFF None" is a slot, not a filter,
// so it is not listed. The ninth line is the only one that maps.
TEST(EqImport, ListsWhatCannotBeMappedWithTheReason)
{
    const EqImportPlan p = plan("Filter 1: ON PK Fc 100 Hz Gain 14 dB Q 1\n"
                                "Filter 2: ON PK Fc 15 Hz Gain 1 dB Q 1\n"
                                "Filter 3: ON PK Fc 100 Hz Gain 1 dB Q 30\n"
                                "Filter 4: ON LP Fc 100 Hz\n"
                                "Filter 5: ON PK Fc 100 Hz Gain 1 dB\n"
                                "Filter 6: ON LSC Fc 100 Hz Gain 6 dB Q 2\n"
                                "Filter 7: ON PK Fc 100 Hz Gain 1 dB BW 0.5\n"
                                "Filter 8: OFF None\n"
                                "Filter 9: ON PK Fc 100 Hz Gain 1 dB Q 1\n");
    ASSERT_EQ(p.unmappable.size(), 7u);
    EXPECT_EQ(p.unmappableCount, 7);
    EXPECT_EQ(p.unmappable[0], "Line 1: Filter 1: gain +14.0 dB outside -12.0 dB..+12.0 dB");
    EXPECT_EQ(p.unmappable[1], "Line 2: Filter 2: frequency 15 Hz outside 20..20000 Hz");
    EXPECT_EQ(p.unmappable[2], "Line 3: Filter 3: Q 30.00 outside 0.40..24.00");
    EXPECT_EQ(p.unmappable[3], "Line 4: Filter 4: type LP: the band has peak and shelves only");
    EXPECT_EQ(p.unmappable[4], "Line 5: Filter 5: a peak without Q");
    EXPECT_TRUE(mentions({p.unmappable[5]}, "Line 6: Filter 6: slope differs")) << p.unmappable[5];
    EXPECT_EQ(p.unmappable[6], "Line 7: Filter 7: unknown word \"BW\"");
    // The one filter that can be mapped takes the first band.
    EXPECT_EQ(p.sets[0], "Band 1: Peak 100 Hz +1.0 dB Q 1.00 (line 9)");
    for (std::size_t b = 1; b < 8; ++b)
        EXPECT_EQ(kUserEqScale.gainDb(p.bands[b].gainIndex), 0.0);
}

// A mapped shelf reaches half its gain where the proposed one does, whatever frequency the
// two designs name.
TEST(EqImport, ShelvesMatchAtTheirHalfGainFrequency)
{
    // Each case feeds a shelf type: a low shelf with Q, a high shelf without, a low shelf with a
    // 12 dB slope, and a plain high shelf.
    const struct
    {
        const char *line;
        int type;
        double gain, halfHz;
    } cases[] = {
        {"Filter 1: ON LSC Fc 100 Hz Gain 6 dB Q 0.7071\n", dsp::EqLowShelf, 6, 100},
        {"Filter 1: ON HSC Fc 4000 Hz Gain -4.5 dB\n", dsp::EqHighShelf, -4.5, 4000},
        {"Filter 1: ON LSC 12 dB Fc 300 Hz Gain -9 dB\n", dsp::EqLowShelf, -9, 300},
        {"Filter 1: ON HS Fc 8000 Hz Gain 3 dB\n", dsp::EqHighShelf, 3, 8000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const EqImportPlan p = plan(c.line);
        ASSERT_TRUE(p.unmappable.empty()) << p.unmappable[0];
        const EqBand &b = p.bands[0];
        EXPECT_EQ(b.type, c.type);
        EXPECT_EQ(kUserEqScale.gainDb(b.gainIndex), c.gain);
        // The mapped band is redesigned and its response read at the named frequency, where it
        // must reach half the gain within 0.05 dB.
        const auto shelf = *dsp::designEqBand(c.gain, b.frequency, 1, b.type);
        EXPECT_NEAR(dsp::magnitudeDbAt(shelf, c.halfHz), c.gain / 2, 0.05);
    }
    // A corner frequency lies where the shelf is 3 dB short of its gain.
    const EqImportPlan corner = plan("Filter 1: ON LS Fc 100 Hz Gain 10 dB\n");
    ASSERT_TRUE(corner.unmappable.empty());
    const auto shelf = *dsp::designEqBand(10, corner.bands[0].frequency, 1, dsp::EqLowShelf);
    EXPECT_NEAR(dsp::magnitudeDbAt(shelf, 100), 7, 0.1);
    // A first-order shelf is too gentle for the band's shelf.
    EXPECT_TRUE(
        mentions(plan("Filter 1: ON LSC 6 dB Fc 100 Hz Gain 10 dB\n").unmappable, "slope differs"));
}

// Bands are exported as filter text and imported again onto default bands. Type, frequency, gain
// index and bypass must return unchanged.
TEST(EqImport, ExportedBandsImportAsTheSameBands)
{
    Bands bands = defaults();
    bands[0] = {dsp::EqPeak, 63, 14, 16, 0};
    bands[1] = {dsp::EqLowShelf, 120, 36, 35, 0};
    bands[2] = {dsp::EqHighShelf, 9000, 15, 35, 0};
    bands[3] = {dsp::EqPeak, 445, 24, 30, 0}; // Q 2.10, the value of index 29 too
    bands[4] = {dsp::EqPeak, 20000, 0, 71, 1};
    bands[5] = {dsp::EqHighShelf, 1700, 24, 35, 0}; // a flat shelf
    bands[6] = {dsp::EqLowShelf, 20, 48, 35, 0};
    bands[7] = {dsp::EqPeak, 7130, 47, 0, 0};
    const std::string text = exportEq(bands, kUserEqScale, "Group A line 1");
    EXPECT_EQ(text.rfind("Filter Settings file\n", 0), 0u);
    const EqImportPlan p = plan(text, defaults());
    EXPECT_TRUE(p.unmappable.empty()) << p.unmappable.front();
    for (std::size_t b = 0; b < 8; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(p.bands[b].type, bands[b].type);
        EXPECT_EQ(p.bands[b].frequency, bands[b].frequency);
        EXPECT_EQ(p.bands[b].gainIndex, bands[b].gainIndex);
        EXPECT_EQ(p.bands[b].bypass, bands[b].bypass);
        // Q is compared by value, and only for peaks, since two indices can share one value.
        if (bands[b].type == dsp::EqPeak) {
            EXPECT_EQ(qValue(p.bands[b].qIndex), qValue(bands[b].qIndex));
        }
    }
}

// The factory scale accepts -20 dB and Q 128, which lie outside the user scale. Q 128 takes index
// 100.
TEST(EqImport, FactoryScaleReachesItsWiderRanges)
{
    FilterText file;
    ASSERT_FALSE(readFilterText("Filter 1: ON PK Fc 50 Hz Gain -20 dB Q 128\n", file));
    const EqImportPlan p = planEqImport(file, defaults(), protocol::kFactoryEqScale);
    ASSERT_TRUE(p.unmappable.empty());
    EXPECT_EQ(protocol::kFactoryEqScale.gainDb(p.bands[0].gainIndex), -20);
    EXPECT_EQ(p.bands[0].qIndex, 100);
}

// The bands take the filters that can be mapped in the file's order, whatever their slots.
TEST(EqImport, SlotNumbersDoNotChooseTheBand)
{
    // The slots run 1, 2, 3 (None), 12, 13 and 14 (None). The four real filters fill bands 1 to 4
    // in file order.
    const EqImportPlan p = plan("Filter  1: ON  PK Fc 100 Hz Gain -1 dB Q 1\n"
                                "Filter  2: ON  PK Fc 200 Hz Gain -2 dB Q 1\n"
                                "Filter  3: OFF None\n"
                                "Filter 12: ON  PK Fc 300 Hz Gain -3 dB Q 1\n"
                                "Filter 13: ON  PK Fc 400 Hz Gain -4 dB Q 1\n"
                                "Filter 14: ON  None\n");
    EXPECT_TRUE(p.unmappable.empty()) << p.unmappable.front();
    for (std::size_t b = 0; b < 4; ++b) {
        EXPECT_EQ(p.bands[b].frequency, 100 * int(b + 1));
        EXPECT_EQ(kUserEqScale.gainDb(p.bands[b].gainIndex), -double(b + 1));
    }
    // fromLine gives the source line of each band, and 0 for bands no line sets.
    EXPECT_EQ(p.fromLine, (std::array<int, 8> {1, 2, 4, 5, 0, 0, 0, 0}));
}

TEST(EqImport, ListsEachLineThatSetsNoBandOnce)
{
    std::string text = "Preamp: -6.5 dB\n";
    for (int n = 1; n <= 9; ++n)
        text += "Filter " + std::to_string(n) + ": ON PK Fc " + std::to_string(100 * n)
            + " Hz Gain -1 dB Q 1\n";
    // After nine peaks fill eight bands and leave one over, the lines add an HP Q, an All pass,
    // None slots and an OFF PK without values.
    text += "Filter 10: ON HP Q Fc 40 Hz Q 0.707\nFilter 11: ON All pass Fc 1000 Hz Q 0.7\n"
            "Filter 12: ON None\nFilter 1: ON None\nFilter 1: ON None\nFilter 13: OFF PK\n";
    const EqImportPlan p = plan(text);
    // Only lines that carry something unmappable are listed, each once. None slots and the bare
    // OFF PK are left out.
    EXPECT_EQ(p.unmappable,
        (std::vector<std::string> {"Line 1: Preamp -6.5 dB: the bands have no preamp",
            "Line 10: Filter 9: left over: the 8 bands are taken",
            "Line 11: Filter 10: type HP Q: the band has peak and shelves only",
            "Line 12: Filter 11: type ALL PASS: the band has peak and shelves only"}));
    // Band 8 takes filter 8, at 800 Hz, and filter 9 is the one left over.
    EXPECT_EQ(p.bands[7].frequency, 800);
}

TEST(EqImport, ModalBandwidthAndShelfWithQFiltersAreMapped)
{
    // Decimal commas are used throughout. A Modal filter maps to a peak at 45.80 rounded to 46 Hz,
    // PEQ takes its Q from an octave bandwidth, and LS Q maps to a low shelf.
    const EqImportPlan p
        = plan("Filter 1: ON Modal Fc 45,80 Hz Gain -5,0 dB Q 8,000 T60 target 300 ms\n"
               "Filter 2: ON PEQ Fc 63 Hz Gain -5,0 dB BW Oct 0,750\n"
               "Filter 3: ON LS Q Fc 100 Hz Gain 6,0 dB Q 0,7071\n");
    EXPECT_TRUE(p.unmappable.empty()) << p.unmappable.front();
    EXPECT_EQ(p.sets[0], "Band 1: Peak 46 Hz -5.0 dB Q 8.00 (line 1)");
    EXPECT_EQ(p.bands[1].type, dsp::EqPeak);
    EXPECT_EQ(p.bands[1].frequency, 63);
    EXPECT_NEAR(qValue(p.bands[1].qIndex), 1.9, 0.1); // 0.75 octaves
    EXPECT_EQ(p.bands[2].type, dsp::EqLowShelf);
}

// A file of many lines that cannot be mapped lists a screenful and counts the rest.
TEST(EqImport, ListsAScreenfulAndCountsTheRest)
{
    std::string text;
    // 100000 lines that cannot be mapped.
    for (int n = 0; n < 100000; ++n)
        text += "Filter: ON LP Fc 100 Hz\n";
    const EqImportPlan p = plan(text);
    EXPECT_EQ(p.unmappableCount, 100000);
    // The list holds kListedLines entries and one summary line. Since 100000 - 99970 = 30,
    // kListedLines is 30.
    ASSERT_EQ(p.unmappable.size(), std::size_t(kListedLines) + 1);
    EXPECT_EQ(p.unmappable.back(), "... and 99970 more lines that cannot be mapped");
}

} // namespace
