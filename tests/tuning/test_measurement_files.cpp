/*
 * Tests the text readers behind the tuning tools. readResponse takes measurement files in many
 * dialects: comment styles, separators, decimal commas, thousands grouping, a byte-order mark,
 * trailing text and skipped rows. Damaged files are refused with a line and reason, and
 * writeResponse output must read back. Further tests cover readFilterText on filter lines, slots
 * and preamps, and readTextFile refusing anything but regular files. Both readers return an empty
 * problem on success.
 */
#include "tuning/filter_text.h"
#include "tuning/response_file.h"
#include "tuning/text_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

using namespace tuning;

namespace {

// One dialect of the same response. The name labels the trace and phase says whether a third
// column is expected.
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
    {"byte-order mark",
        "\xEF\xBB\xBF"
        "20 80.5\n1000 85\n20000 79.25\n",
        false},
    {"decimal commas, semicolons", "Freq;SPL\n20,0;80,5\n1000;85,0\n20000,0;79,25\n", false},
    {"decimal commas, tabs, phase", "20\t80,5\t-10\n1000\t85\t0,5\n20000\t79,25\t170\n", true},
    {"decimal commas, grouped by a no-break space (UTF-8 and Latin-1)",
        "20 80,5\n1\xC2\xA0"
        "000 85\n20\xA0"
        "000 79,25\n",
        false},
    {"thousands separators in a dot file", "20\t80.5\n1,000.0\t85\n20,000\t79.25\n", false},
    {"a summary line after the rows", "20 80.5\n1000 85\n20000 79.25\nAverage: 81.6 dB\n", false},
    {"rows at 0 Hz, without data, repeated, out of order",
        "0 70\n-1 70\n20000 79.25\n20 80.5\n500 ?\n700 NA\n1000 85\n1000 85\n", false},
};

// Every variant must give the same three points. Phase is filled only when the text has a third
// column.
TEST(ResponseFile, ReadsEveryVariant)
{
    for (const Variant &v : kVariants) {
        SCOPED_TRACE(v.name);
        Response r;
        const auto problem = readResponse(v.text, r);
        ASSERT_FALSE(problem) << problem->line << ": " << problem->reason;
        EXPECT_EQ(r.hz, (std::vector<double> {20, 1000, 20000}));
        EXPECT_EQ(r.db, (std::vector<double> {80.5, 85, 79.25}));
        if (v.phase)
            EXPECT_EQ(r.phase, (std::vector<double> {-10, 0.5, 170}));
        else
            EXPECT_TRUE(r.phase.empty());
    }
}

// The decimal-mark rule on its boundary: a comma is the decimal mark when no row has a dot and
// the columns are separated by semicolons, tabs or spaces.
TEST(ResponseFile, DecimalMarkRule)
{
    // Each text is paired with the frequencies and levels it must give. None of them has phase.
    const struct
    {
        const char *text;
        std::vector<double> hz, db;
    } cases[] = {
        {"20,0; 0,0\n30,0; 1,0\n", {20, 30}, {0, 1}},
        {"20,5 80\n30 81\n", {20.5, 30}, {80, 81}}, // not 20 Hz, 5 dB and 80 degrees
        {"20,80\n30,81\n", {20, 30}, {80, 81}}, // commas alone separate
        {"20, 80\n30, 81\n", {20, 30}, {80, 81}}, // a comma before a space separates
        {"1,000.49\t85.16\n2000\t86\n", {1000.49, 2000}, {85.16, 86}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Response r;
        const auto problem = readResponse(c.text, r);
        ASSERT_FALSE(problem) << problem->reason;
        EXPECT_EQ(r.hz, c.hz);
        EXPECT_EQ(r.db, c.db);
        EXPECT_TRUE(r.phase.empty());
    }
}

// The last two variants are taken by position, so their place at the end of kVariants matters.
TEST(ResponseFile, NotesWhatItPassedOverOrPutRight)
{
    Response r;
    ASSERT_FALSE(readResponse(kVariants[std::size(kVariants) - 1].text, r));
    // Notes come in a fixed order. They cover the "?" and "NA" rows, the rows at 0 and -1 Hz, 20
    // Hz coming after 20000, and the repeated 1000 Hz row.
    EXPECT_EQ(r.notes,
        (std::vector<std::string> {"2 rows without data (? or NA) skipped",
            "2 rows at or below 0 Hz skipped", "1 row out of order sorted by frequency",
            "1 row repeated exactly dropped"}));
    ASSERT_FALSE(readResponse(kVariants[std::size(kVariants) - 2].text, r));
    EXPECT_EQ(r.notes,
        (std::vector<std::string> {"the rows end at line 4; the text after is passed over"}));
    // With no dot anywhere and semicolons between the columns, the commas are read as decimal
    // marks, and the reader notes this.
    ASSERT_FALSE(readResponse("20,0;80,5\n30;81\n", r));
    EXPECT_EQ(r.notes, (std::vector<std::string> {"read with decimal commas"}));
}

TEST(ResponseFile, RefusesDamagedFilesWithTheirLine)
{
    // Each damaged text is paired with the line that must be reported and a part of the reason.
    const struct
    {
        const char *text;
        int line;
        const char *reason;
    } cases[] = {
        {"* only a comment\n\n", 2, "no rows"},
        {"", 0, "no rows"},
        {"-5 80\n0 81\n", 2, "no rows"},
        {"20 80\n1000 85\n1000 86\n", 3, "1000.000 Hz on line 2 and line 3 with different values"},
        {"20 80\n1000 85\n10 81\n20 82\n", 4, "20.000 Hz on line 1 and line 4"},
        {"20 80\n1000 9000\n", 2, "outside"},
        {"20 80\n300000 80\n", 2, "above 200000 Hz"},
        {"20 80\n1000 85\nend of data\n2000 85\n", 3, "not a number: \"end\""},
        {"20 80\nnan 0\n30 1\n", 2, "not a number: \"nan\""},
        {"20 80\n0x64 0\n30 1\n", 2, "not a number: \"0x64\""},
        {"20 80\n100Hz 0dB\n300 1\n", 2, "not a number: \"100Hz\""},
        {"20 80 1\n1000 85\n", 2, "columns where the rows before have 3"},
        {"20,5;80,5;1;2\n", 1, "4 columns"},
        {"20\n", 1, "1 columns"},
        {"20 80 1e9\n", 1, "phase"},
        {"1,000 80\n2,000 81\n", 1, "the commas read as decimal marks and as thousands separators"},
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

// Written values must read back within 1e-3.
TEST(ResponseFile, WrittenResponseReadsBack)
{
    const std::vector<double> hz {1, 12.5, 1000, 23765.25}, db {-3.25, 0, 6.125, -40};
    const std::string text = writeResponse(hz, db, "Group A line 1");
    // The title becomes a star comment on the first line.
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
    FilterText t;
    ASSERT_FALSE(readFilterText(text, t));
    const std::vector<FilterLine> &f = t.filters;
    ASSERT_EQ(f.size(), 4u);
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
    // "2.5 kHz" becomes 2500 Hz.
    EXPECT_EQ(*f[2].hz, 2500);
    EXPECT_EQ(*f[2].gainDb, -2);
    // An unnumbered filter takes the number after the previous slot, 4. The unknown word BW is
    // kept, not refused.
    EXPECT_EQ(f[3].number, 5); // counts on from the None slot
    EXPECT_EQ(*f[3].gainDb, 1);
    EXPECT_EQ(f[3].unknown, "BW");
}

// Lines of one filter each as the programs write them, and what they hold.
TEST(FilterText, ReadsEveryTypeAndLocale)
{
    // Each line holds one filter. The types come out in upper case, and NAN in the gain column
    // means the line has no gain.
    const struct
    {
        const char *text;
        const char *type;
        double hz, gain, q;
    } cases[] = {
        {"Filter  2: ON  HP Q     Fc    40,0 Hz  Q  0,707\n", "HP Q", 40, NAN, 0.707},
        {"Filter  3: ON  LS Q     Fc   100 Hz  Gain   5.0 dB  Q  0.900\n", "LS Q", 100, 5, 0.9},
        {"Filter  4: ON  Notch Q  Fc  1000 Hz  Q 10.00\n", "NOTCH Q", 1000, NAN, 10},
        {"Filter  5: ON  All pass Fc  1000 Hz  Q 0.707\n", "ALL PASS", 1000, NAN, 0.707},
        {"Filter  6: ON  Modal    Fc 45.80 Hz  Gain -5.0 dB  Q 8.000  T60 target 300 ms\n", "MODAL",
            45.8, -5, 8},
        {"Room EQ V5,01\nFilter  1: ON  PK       Fc    91,4 Hz  Gain  10,5 dB  Q  2,500\n", "PK",
            91.4, 10.5, 2.5},
        {"Filter 1: ON PK Fc 1\xC2\xA0"
         "276 Hz Gain -3,0 dB Q 4,00\n",
            "PK", 1276, -3, 4},
        {"Filter 1: ON PK Fc 1\xA0"
         "276 Hz Gain -3,0 dB Q 4,00\n",
            "PK", 1276, -3, 4},
        {"Filter 1: ON PK Fc 1,276 Hz Gain -3.0 dB Q 4\n", "PK", 1276, -3, 4},
        {"Filter  7: ON  PEQ      Fc    63 Hz  Gain  -5,0 dB  BW Oct 0,750\n", "PEQ", 63, -5,
            std::sqrt(std::pow(2, 0.75)) / (std::pow(2, 0.75) - 1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        FilterText t;
        const auto problem = readFilterText(c.text, t);
        ASSERT_FALSE(problem) << problem->reason;
        ASSERT_EQ(t.filters.size(), 1u);
        const FilterLine &f = t.filters[0];
        EXPECT_EQ(f.type, c.type);
        EXPECT_EQ(f.unknown, "");
        EXPECT_DOUBLE_EQ(*f.hz, c.hz);
        EXPECT_EQ(f.gainDb.has_value(), !std::isnan(c.gain));
        if (f.gainDb) {
            EXPECT_DOUBLE_EQ(*f.gainDb, c.gain);
        }
        EXPECT_DOUBLE_EQ(*f.q, c.q);
    }
}

TEST(FilterText, SlotsAreNotFiltersAndPreampsAreKept)
{
    FilterText t;
    // "OFF PK" without values and "ON None" are slots and are dropped. An OFF filter with values
    // is kept with on set to false, and preamps are kept apart from filters.
    ASSERT_FALSE(readFilterText("Preamp: -6,5 dB\nFilter 1: ON PK Fc 100 Hz Gain -1,5 dB Q 2\n"
                                "Filter 2: OFF PK\nFilter 3: ON None\nFilter 1: ON None\n"
                                "Filter 1: ON None\nFilter 4: OFF PK Fc 200 Hz Gain 1 dB Q 1\n",
        t));
    ASSERT_EQ(t.filters.size(), 2u);
    EXPECT_EQ(t.filters[0].line, 2);
    EXPECT_EQ(t.filters[1].line, 7);
    EXPECT_FALSE(t.filters[1].on);
    ASSERT_EQ(t.preamps.size(), 1u);
    EXPECT_EQ(t.preamps[0].line, 1);
    EXPECT_EQ(t.preamps[0].db, -6.5);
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
        {"Filter 1: ON PK Fc 100 Hz Gain 1e300 dB Q 1\n", 1, "Gain 1e300 is absurd"},
        {"Filter 1: ON PK Fc 4294968296 Hz Gain 1 dB Q 1\n", 1, "Fc 4294968296 is absurd"},
        {"Filter 1: ON PK Fc 100 Hz Gain 2147483648 dB Q 1\n", 1, "Gain 2147483648 is absurd"},
        {"Filter 1: ON PK Fc 100 Hz Gain 1 dB BW Oct 0\n", 1, "bandwidth"},
        {"Preamp: loud\nFilter 1: ON PK Fc 100 Hz Gain 1 dB Q 1\n", 1, "no number after Preamp"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        FilterText t;
        const auto problem = readFilterText(c.text, t);
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->line, c.line);
        EXPECT_NE(problem->reason.find(c.reason), std::string::npos) << problem->reason;
    }
}

// Anything but a regular file is refused without waiting for a writer.
TEST(TextFile, ReadsRegularFilesOnly)
{
    // mkdtemp replaces the XXXXXX with a unique name, creating a folder for the FIFO and the plain
    // file.
    char folder[] = "/tmp/colonnade-text-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string fifo = std::string(folder) + "/pipe.txt",
                      plain = std::string(folder) + "/a.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(plain) << "20 80\n";
    std::string text;
    // A FIFO would block on open until a writer appeared, so it must be refused by its type first.
    EXPECT_EQ(readTextFile(fifo, text), "not a regular file");
    EXPECT_EQ(readTextFile(folder, text), "not a regular file");
    // /dev/zero is a character device that never ends.
    EXPECT_EQ(readTextFile("/dev/zero", text), "not a regular file");
    // A missing file gives some error. The exact wording is not checked.
    EXPECT_TRUE(readTextFile(std::string(folder) + "/none.txt", text).has_value());
    // A regular file reads with no error and its text is returned unchanged.
    EXPECT_FALSE(readTextFile(plain, text));
    EXPECT_EQ(text, "20 80\n");
    unlink(fifo.c_str());
    unlink(plain.c_str());
    rmdir(folder);
}

} // namespace
