/*
 * Tests the reader and writer for frequency-response text and the reader for filter-settings text.
 * Both readers return a false value on success and fill the output. On failure they return a
 * problem carrying a line number and a reason, and the tests check the number and a substring of
 * the reason.
 */
#include "dsp/filter_text.h"
#include "dsp/response_file.h"

#include <gtest/gtest.h>

using namespace dsp;

namespace {

// phase tells whether the text has a third column, which readResponse must then return in r.phase.
struct Variant
{
    const char *name, *text;
    bool phase;
};

// The same three points as measurement programs write them.
const Variant kVariants[] = {
    {"star comments, spaces",
        "* Measurement data\n* Freq(Hz) SPL(dB)\n20 80.5\n1000 85\n"
        "20000 79.25\n",
        false},
    {"hash comments, tabs, phase",
        "# exported\n20\t80.5\t-10\r\n1000\t85\t0.5\r\n20000\t79.25\t170\r\n", true},
    {"header line, commas, phase", "Freq,SPL,Phase\n20,80.5,-10\n1000, 85, 0.5\n20000,79.25,170\n",
        true},
    {"semicolons", "20;80.5\n\n1000;85\n20000;79.25\n", false},
    {"FRD",
        "* FRD file\n*\n  20.000   80.500  -10.0\n  1000.0   85.000    0.5\n"
        "20000.000 79.250 170.0",
        true},
};

TEST(ResponseFile, ReadsEveryVariant)
{
    for (const Variant &v : kVariants) {
        SCOPED_TRACE(v.name);
        Response r;
        ASSERT_FALSE(readResponse(v.text, r));
        EXPECT_EQ(r.hz, (std::vector<double> {20, 1000, 20000}));
        EXPECT_EQ(r.db, (std::vector<double> {80.5, 85, 79.25}));
        // Without a third column r.phase stays empty rather than being filled with zeros.
        if (v.phase)
            EXPECT_EQ(r.phase, (std::vector<double> {-10, 0.5, 170}));
        else
            EXPECT_TRUE(r.phase.empty());
    }
}

TEST(ResponseFile, RefusesDamagedFilesWithTheirLine)
{
    const struct
    {
        const char *text;
        int line;
        const char *reason;
    } cases[] = {
        {"* only a comment\n\n", 2, "no rows"},
        {"", 0, "no rows"},
        {"20 80\n1000 85\n1000 86\n", 3, "not above"},
        {"20 80\n10 85\n", 2, "not above"},
        {"20 80\n1000 9000\n", 2, "outside"},
        {"-5 80\n", 1, "outside"},
        {"20 80\n1000 85\nend of data\n", 3, "not a number"},
        {"20 80 1\n1000 85\n", 2, "columns where the rows before have 3"},
        {"20,5;80,5\n", 1, "4 columns"},
        {"20\n", 1, "1 columns"},
        {"20 80 1e9\n", 1, "phase"},
        {"20 80\n30 nan\n", 2, "not a number"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Response r;
        const auto problem = readResponse(c.text, r);
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->line, c.line);
        EXPECT_NE(problem->reason.find(c.reason), std::string::npos) << problem->reason;
    }
}

TEST(ResponseFile, WrittenResponseReadsBack)
{
    const std::vector<double> hz {1, 12.5, 1000, 23765.25}, db {-3.25, 0, 6.125, -40};
    const std::string text = writeResponse(hz, db, "Group A line 1");
    // rfind with position 0 only matches at the start, so this checks that the title is written
    // first as a '*' comment line.
    EXPECT_EQ(text.rfind("* Group A line 1\n", 0), 0u);
    Response r;
    ASSERT_FALSE(readResponse(text, r));
    ASSERT_EQ(r.hz.size(), hz.size());
    for (std::size_t i = 0; i < hz.size(); ++i) {
        EXPECT_NEAR(r.hz[i], hz[i], 1e-3);
        EXPECT_NEAR(r.db[i], db[i], 1e-3);
    }
}

TEST(FilterText, ReadsTheLinesMeasurementProgramsWrite)
{
    const char *text = "Filter Settings file\n\nRoom EQ V5.20\nNotes: Filter bank\n\n"
                       "Equaliser: Generic\n"
                       "Filter  1: ON  PK       Fc   120 Hz  Gain  -3.5 dB  Q  4.00\n"
                       "Filter  2: ON  LS       Fc   80.5 Hz  Gain   6.0 dB\n"
                       "Filter  3: ON  HSC 6 dB Fc 2.5 kHz Gain -2dB Q 0.8\n"
                       "Filter  4: OFF None\n"
                       "Filter: ON PK Fc 1000Hz Gain +1.0 dB Q 2 BW 3\n";
    std::vector<FilterLine> f;
    ASSERT_FALSE(readFilterText(text, f));
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(f[0].line, 7);
    EXPECT_EQ(f[0].number, 1);
    EXPECT_TRUE(f[0].on);
    EXPECT_EQ(f[0].type, "PK");
    EXPECT_EQ(*f[0].hz, 120);
    EXPECT_EQ(*f[0].gainDb, -3.5);
    EXPECT_EQ(*f[0].q, 4);
    EXPECT_EQ(f[1].type, "LS");
    EXPECT_FALSE(f[1].q);
    EXPECT_EQ(*f[1].hz, 80.5);
    EXPECT_EQ(f[2].type, "HSC");
    EXPECT_EQ(*f[2].slopeDb, 6);
    EXPECT_EQ(*f[2].hz, 2500);
    EXPECT_EQ(*f[2].gainDb, -2);
    EXPECT_FALSE(f[3].on);
    EXPECT_EQ(f[3].type, "NONE");
    EXPECT_EQ(f[4].number, 5);
    EXPECT_EQ(*f[4].gainDb, 1);
    EXPECT_EQ(f[4].unknown, "BW");
}

TEST(FilterText, RefusesDamagedFilesWithTheirLine)
{
    const struct
    {
        const char *text;
        int line;
        const char *reason;
    } cases[] = {
        {"Equaliser: Generic\nPreamp: -3 dB\n", 2, "no filter lines"},
        {"Filter 1: ON PK Fc 100 Hz Gain 1 dB Q 1\nFilter 2: ON PK Fc abc Hz Gain 1 dB Q 1\n", 2,
            "no number after Fc"},
        {"Filter 1: PK Fc 100 Hz\n", 1, "no ON or OFF"},
        {"Filter 1: ON\n", 1, "no filter type"},
        {"Filter 1x: ON PK Fc 100 Hz Gain 1 dB Q 1\n", 1, "unreadable"},
        {"Filter 1 ON PK\n", 1, "no colon"},
        {"\n\nFilter 3: ON PK Fc 100ms Gain 1 dB Q 1\n", 3, "unit"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<FilterLine> f;
        const auto problem = readFilterText(c.text, f);
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->line, c.line);
        EXPECT_NE(problem->reason.find(c.reason), std::string::npos) << problem->reason;
    }
}

} // namespace
