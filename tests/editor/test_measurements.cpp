// Measurements over the editor's curve, checked on the grabbed image, and the EQ and curve
// files of measurement programs, checked at the rig and on disk.

#include "controls/fft_draw.h"
#include "dsp/eq_design.h"
#include "dsp/my_fft.h"
#include "edit/measurement_bar.h"
#include "editor_on_rig.h"
#include "factory/factory_line_array.h"
#include "support/file_bytes.h"
#include "tuning/filter_text.h"
#include "tuning/response_file.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace protocol;

namespace {

// A failed open ends only this helper through the fatal assertion, not the calling test, which
// then goes on without the file.
void writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// A file that cannot be opened reads as an empty array, so callers see it the same as an empty
// file.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The curves are drawn smoothed: a pixel on a line has nearly the line's colour.
bool near(QColor a, QColor b)
{
    // Each channel may differ by up to 24 of 255. This lets the smoothed edges of a curve still
    // count as the curve's colour.
    return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24
        && std::abs(a.blue() - b.blue()) <= 24;
}

// Whether the plot as the screen shows it has `colour` at the point of (hz, dB), give or take
// a pixel up or down. (Points on grid lines are left out: the grid shows through there.)
bool drawnAt(TFFTDraw *plot, double hz, double db, QColor colour)
{
    // The grab is what the widget paints. The point is the plot page's corner plus the screen
    // position the plot computes for the grid position of hz and for db, so the check follows the
    // plot's own mapping.
    const QImage image = plot->grab().toImage();
    const QPoint at = plot->plotPage().topLeft()
        + QPoint(plot->ScreenX(dsp::gridPosition(hz)), plot->ScreenY(db));
    // Three rows are tried (dy of -1, 0 and +1), because rounding can put a thin line one pixel
    // off the computed row.
    for (int dy = -1; dy <= 1; ++dy)
        if (near(QColor(image.pixel(at + QPoint(0, dy))), colour))
            return true;
    return false;
}

// A staircase in each variant measurement programs write: 86 dB up to 300 Hz, 71 dB from
// 400 Hz.
const char *const kVariants[] = {
    "* REW export\n* Freq(Hz) SPL(dB)\n100 86\n200 86\n300 86\n400 71\n1000 71\n20000 71\n",
    "# with "
    "phase\n100\t86\t10\n200\t86\t20\n300\t86\t30\n400\t71\t40\n1000\t71\t50\n20000\t71\t60\n",
    "Freq;SPL\n100;86\n200;86\n300;86\n400;71\n1000;71\n20000;71\n",
    "* FRD\n100.0, 86.0, -1.0\n200.0, 86.0, -2.0\n300, 86, -3\n400, 71, -4\n1000, 71, -5\n"
    "20000, 71, -6\n",
};

// Members are built in the order they are declared. The path takes the model and the editor takes
// the path, so reordering them would hand out members that are not yet built. Each test gets its
// own editor and temporary directory.
struct Measured : ::testing::Test
{
    Messages messages;
    EditorModel model;
    DeviceEditorPath path {model};
    TLine_Array editor {path};
    QTemporaryDir dir;

    Measured()
    {
        // The window is shown at a fixed size and pending events are run, so the plot is laid out
        // before the first grab.
        editor.resize(1000, 800);
        editor.show();
        QApplication::processEvents();
    }
    // Looks the child up by object name. It gives null when no child has that name, and the next
    // call through it would then crash.
    template<class T> T *w(const QString &name) { return editor.findChild<T *>(name); }
    TFFTDraw *plot() { return editor.plot(); }
    // Writes the text into the test's temporary directory and returns the path, so every file goes
    // away with the fixture.
    QString file(const QString &name, const QByteArray &text)
    {
        const QString path = dir.filePath(name);
        writeFile(path, text);
        return path;
    }
};

// These are the colours the tests expect for the first measurement's trace, for its sum with the
// curve, and for the second measurement's trace.
const QColor kFirst(0x40, 0xC0, 0xFF), kFirstSum(0x9F, 0xDF, 0xFF), kSecond(0xFF, 0x90, 0x20);

// Every variant describes the same staircase. With the offset at -80, 86 dB shows at 6 dB at 150
// Hz, and 71 dB shows at -9 dB at 1500 and 6500 Hz. Nothing may show at 6 dB at 1500 Hz, and the
// trace must go once the measurement is removed.
TEST_F(Measured, EveryVariantLandsWhereThePlotMapsItsPoints)
{
    int n = 0;
    for (const char *text : kVariants) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(editor.measurements()->open(file(QString("m%1.txt").arg(n++), text)));
        w<QDoubleSpinBox>("spnMeasurementOffset")->setValue(-80);
        // The colour is read from the measurement just added, the last overlay item, rather than
        // assumed.
        const QColor c = QColor::fromRgb(editor.measurements()->overlay().items().back().rgb);
        EXPECT_TRUE(drawnAt(plot(), 150, 6, c));
        EXPECT_TRUE(drawnAt(plot(), 1500, -9, c));
        EXPECT_TRUE(drawnAt(plot(), 6500, -9, c));
        EXPECT_FALSE(drawnAt(plot(), 1500, 6, c));
        w<QPushButton>("btnMeasurementRemove")->click();
        EXPECT_FALSE(drawnAt(plot(), 1500, -9, c));
    }
    // No variant may raise a message, not even a warning.
    EXPECT_TRUE(messages.said.isEmpty());
}

// The offset spin box acts on the measurement last opened. The second one at -74 puts 71 dB at -3
// dB, and the first one stays at -9 dB. Hiding entry 0 removes its trace and its legend text, and
// leaves the other trace and its "+ EQ" legend.
TEST_F(Measured, SeveralMeasurementsHideAndShow)
{
    ASSERT_TRUE(editor.measurements()->open(file("a.txt", kVariants[0])));
    w<QDoubleSpinBox>("spnMeasurementOffset")->setValue(-80);
    ASSERT_TRUE(editor.measurements()->open(file("b.frd", kVariants[3])));
    w<QDoubleSpinBox>("spnMeasurementOffset")->setValue(-74);
    EXPECT_TRUE(drawnAt(plot(), 1500, -9, kFirst));
    EXPECT_TRUE(drawnAt(plot(), 1500, -3, kSecond));
    w<QComboBox>("cbbMeasurement")->setCurrentIndex(0);
    w<QCheckBox>("chkMeasurementShown")->setChecked(false);
    EXPECT_FALSE(drawnAt(plot(), 1500, -9, kFirst));
    EXPECT_TRUE(drawnAt(plot(), 1500, -3, kSecond));
    EXPECT_FALSE(w<QLabel>("lblMeasurementLegend")->text().contains("a.txt"));
    EXPECT_TRUE(w<QLabel>("lblMeasurementLegend")->text().contains("b.frd + EQ"));
    w<QCheckBox>("chkMeasurementShown")->setChecked(true);
    EXPECT_TRUE(drawnAt(plot(), 1500, -9, kFirst));
}

// The sum is the measurement plus the curve the plot draws for the path, at the grid points.
TEST_F(Measured, SumIsMeasurementPlusTheComputedCurve)
{
    ASSERT_TRUE(editor.measurements()->open(file("a.txt", kVariants[0])));
    w<QDoubleSpinBox>("spnMeasurementOffset")->setValue(-80);
    editor.bandGainStep(4, 36); // band 5: +6 dB at 1000 Hz, Q 3.00
    dsp::Curve band;
    // This is the reference curve of that band on the plot's grid. Its values at grid index s are
    // what the sum adds to the measurement's -9 dB.
    dsp::MyFFT::band(6, 1000, 3.0, 1, band);
    for (double hz : {750.0, 1100.0, 1450.0}) {
        // The fractional grid position is rounded to the nearest grid index, so the check uses a
        // frequency the curve was actually computed at.
        const auto s = std::size_t(std::lround(dsp::gridPosition(hz)));
        EXPECT_TRUE(drawnAt(plot(), dsp::gridFrequency(s), -9 + band[s], kFirstSum)) << hz;
    }
    // The exported curve carries the same values.
    ASSERT_TRUE(editor.measurements()->exportResponse(dir.filePath("curve.txt")));
    tuning::Response r;
    // A false result from readResponse is the good read.
    ASSERT_FALSE(tuning::readResponse(readFile(dir.filePath("curve.txt")).toStdString(), r));
    // The export has one row per grid point.
    ASSERT_EQ(r.hz.size(), dsp::kGridPoints);
    // The exported values match the band alone, without the measurement or its offset.
    for (std::size_t s : {100u, 700u, 717u, 900u})
        EXPECT_NEAR(r.db[s], band[s], 0.001) << s;
}

// Entry 1 is a flat line at the level. Entry 2 tilts it by the given dB per octave about 1000 Hz.
// At -1.5, 150 Hz sits at about 13.1 dB and 6500 Hz at about 4.9 dB. Entry 0 removes the line.
TEST_F(Measured, TargetLineFlatOrTilted)
{
    w<QComboBox>("cbbTarget")->setCurrentIndex(1);
    w<QDoubleSpinBox>("spnTargetLevel")->setValue(9);
    for (double hz : {150.0, 1500.0, 6500.0})
        EXPECT_TRUE(drawnAt(plot(), hz, 9, Qt::white)) << hz;
    w<QComboBox>("cbbTarget")->setCurrentIndex(2);
    w<QDoubleSpinBox>("spnTargetTilt")->setValue(-1.5);
    for (double hz : {150.0, 1500.0, 6500.0})
        EXPECT_TRUE(drawnAt(plot(), hz, 9 - 1.5 * std::log2(hz / 1000), Qt::white)) << hz;
    w<QComboBox>("cbbTarget")->setCurrentIndex(0);
    EXPECT_FALSE(drawnAt(plot(), 1500, 9 - 1.5 * std::log2(1.5), Qt::white));
}

TEST_F(Measured, DamagedFilesAreRefusedWithTheirLine)
{
    // Rows are counted from the comment row. 100 Hz appears in the second and fourth rows with 80
    // and 82, so the file is refused and the detail names both rows.
    EXPECT_FALSE(editor.measurements()->open(file("bad.txt", "* x\n100 80\n90 81\n100 82\n")));
    ASSERT_EQ(messages.said, QStringList {"Measurement not opened"});
    EXPECT_TRUE(messages.details.back().endsWith(
        "bad.txt, line 4: frequency 100.000 Hz on line 2 and line 4 with different values"))
        << messages.details.back().toStdString();
    EXPECT_FALSE(
        editor.measurements()->importEq(file("bad filters.txt", "Filter 1: ON PK Fc abc Hz\n")));
    EXPECT_EQ(messages.said.back(), "EQ not imported");
    EXPECT_TRUE(messages.details.back().contains("bad filters.txt, line 1: no number after Fc"));
    // A FIFO is refused at once, not opened to wait for a writer.
    const QString fifo = dir.filePath("pipe.txt");
    // A read open of a FIFO would block until a writer appears, so the test checks that the
    // refusal comes from the file type instead.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(editor.measurements()->open(fifo));
    EXPECT_TRUE(messages.details.back().endsWith("pipe.txt: not a regular file"))
        << messages.details.back().toStdString();
    // None of the three refused files left an item in the overlay.
    EXPECT_TRUE(editor.measurements()->overlay().items().empty());
}

// What the reader passed over or put right is on the measurement's entry in the list.
TEST_F(Measured, SkippedAndSortedRowsAreNamedOnTheEntry)
{
    // Each rule fires once here. The 0 Hz row is dropped, "500 ? ?" has no data, and 20 Hz comes
    // after 1000 Hz, so it is sorted. The file still opens without a message.
    ASSERT_TRUE(editor.measurements()->open(
        file("driver.frd", "0 80 0\n1000 85 10\n20 80.5 -10\n500 ? ?\n20000 79.25 170\n")));
    EXPECT_TRUE(messages.said.isEmpty());
    const QString tip = w<QComboBox>("cbbMeasurement")->itemData(0, Qt::ToolTipRole).toString();
    EXPECT_EQ(tip.toStdString(),
        "1 row without data (? or NA) skipped; 1 row at or below 0 Hz skipped; 1 row out of "
        "order sorted by frequency");
}

// Every plot line of a large file fits the plot's width: at most two points per column.
TEST_F(Measured, LargeFilesAreDrawnDecimated)
{
    // The 100000 rows run logarithmically from 20 Hz up to just below 20000 Hz. Odd rows are 78 dB
    // and even rows 72 dB, a ripple far finer than a pixel column.
    QByteArray text;
    for (int i = 0; i < 100000; ++i)
        text += QByteArray::number(20 * std::pow(1000.0, i / 100000.0), 'f', 4) + " "
            + QByteArray::number(75 + (i % 2 ? 3 : -3)) + "\n";
    ASSERT_TRUE(editor.measurements()->open(file("big.txt", text)));
    const int points = plot()->GetPlotNumPoints(61);
    // The number of plotted points stays between half the plot width and twice the width plus two.
    EXPECT_GT(points, plot()->GetPlotWidth() / 2);
    EXPECT_LE(points, 2 * plot()->GetPlotWidth() + 2);
    // The ripple's top and bottom both survive.
    const double offset = editor.measurements()->overlay().items()[0].offsetDb;
    EXPECT_TRUE(drawnAt(plot(), 1300, 78 + offset, kFirst));
    EXPECT_TRUE(drawnAt(plot(), 1300, 72 + offset, kFirst));
    // A narrower plot gets a trace reduced to its own width at the next redraw.
    const int wide = plot()->GetPlotWidth();
    editor.resize(editor.minimumSize().width(), 800);
    QApplication::processEvents();
    // The width must fall by more than 20 pixels, so the bound below is really tested against a
    // new width.
    ASSERT_LT(plot()->GetPlotWidth(), wide - 20);
    // A band edit causes the redraw that reduces the trace again.
    editor.bandGainStep(4, 36);
    EXPECT_LE(plot()->GetPlotNumPoints(61), 2 * plot()->GetPlotWidth() + 2);
    EXPECT_TRUE(drawnAt(plot(), 1300, 72 + offset, kFirst));
}

// The factory editor lays measurements over the path it shows and imports into that path.
TEST(FactoryMeasured, OverlayAndImportFollowThePathShown)
{
    QStringList asked;
    // The hook answers every question yes and keeps its text, so imports go ahead without a
    // dialog.
    platform::setDetailedMessageHook(
        [&](platform::MessageKind, const QString &text, const QString &) {
            asked << text;
            return true;
        });
    TLineArrayEditor window;
    TFactoryLine_Array &factory = *window.panel()->factoryWindow();
    factory.resize(1200, 900);
    factory.show();
    QApplication::processEvents();
    QTemporaryDir dir;
    writeFile(dir.filePath("m.txt"), kVariants[0]);
    ASSERT_TRUE(factory.measurements()->open(dir.filePath("m.txt")));
    factory.findChild<QDoubleSpinBox *>("spnMeasurementOffset")->setValue(-80);
    EXPECT_TRUE(drawnAt(factory.plot(), 1500, -9, kFirst));
    EXPECT_TRUE(drawnAt(factory.plot(), 150, 6, kFirst));

    // The notch is deep and narrow, so the LPF path's curve at 120 Hz drags the sum of the 6 dB
    // measurement point below zero.
    writeFile(dir.filePath("f.txt"), "Filter 1: ON PK Fc 120 Hz Gain -20.5 dB Q 50\n");
    factory.selectPath(0);
    ASSERT_TRUE(factory.measurements()->importEq(dir.filePath("f.txt")));
    EXPECT_EQ(asked.back(), "Import the EQ of f.txt into Factory line 0 cabinet 0 LPF?");
    EXPECT_EQ(factory.findChild<QLineEdit *>("Edit_Freq_1")->text(), "120");
    EXPECT_EQ(factory.findChild<QLineEdit *>("Edit_Gain_1")->text(), "-20.5dB");
    // The Q shown is 51.00, not the file's 50.
    EXPECT_EQ(factory.findChild<QLineEdit *>("Edit_Q1")->text(), "51.00");
    // The other path's field must not take the value imported into the LPF path.
    EXPECT_NE(factory.findChild<QLineEdit *>("Edit_Freq_11")->text(), "120");
    // The sum follows the curve of the path shown: the LPF path's notch, then the HPF path's
    // boost once that path is shown and given its own EQ.
    const auto s = std::size_t(std::lround(dsp::gridPosition(120)));
    const double hz = dsp::gridFrequency(s);
    const double onLpf = 6 + factory.model().composeCurve(0)[s];
    ASSERT_LT(onLpf, 0);
    EXPECT_TRUE(drawnAt(factory.plot(), hz, onLpf, kFirstSum));
    factory.selectPath(1);
    EXPECT_FALSE(drawnAt(factory.plot(), hz, onLpf, kFirstSum));
    writeFile(dir.filePath("g.txt"), "Filter 1: ON PK Fc 120 Hz Gain 10 dB Q 2\n");
    ASSERT_TRUE(factory.measurements()->importEq(dir.filePath("g.txt")));
    EXPECT_EQ(asked.back(), "Import the EQ of g.txt into Factory line 0 cabinet 0 HPF?");
    EXPECT_EQ(factory.findChild<QLineEdit *>("Edit_Freq_11")->text(), "120");
    EXPECT_EQ(factory.findChild<QLineEdit *>("Edit_Gain_1")->text(), "-20.5dB");
    const double onHpf = 6 + factory.model().composeCurve(1)[s];
    // The +10 dB peak lifts the 6 dB point above 12 dB, well clear of the LPF sum.
    ASSERT_GT(onHpf, 12);
    EXPECT_TRUE(drawnAt(factory.plot(), hz, onHpf, kFirstSum));
    EXPECT_FALSE(drawnAt(factory.plot(), hz, onLpf, kFirstSum));
    // The hook is cleared so later tests get no automatic answers.
    platform::setDetailedMessageHook({});
}

// The program against the rig; questions are answered OK and recorded with their detail.
struct ImportOnRig : EditorOnRig
{
    QStringList asked, details;
    QTemporaryDir dir;
    void SetUp() override
    {
        // The hook is installed before the rig's SetUp, so questions raised during setup are
        // recorded too.
        platform::setDetailedMessageHook(
            [this](platform::MessageKind, const QString &text, const QString &detail) {
                asked << text;
                details << detail;
                return true;
            });
        EditorOnRig::SetUp();
    }
    void TearDown() override { platform::setDetailedMessageHook({}); }
    // This reads back the band as the rig stores it for cabinet (1, 3), not as the editor shows
    // it.
    EqBand stored(int band) { return rig->installation().find(1, 3)->user->eq.band(0, band); }
};

struct WireBand
{
    int band, type, hz, qIndex, gainIndex, bypass;
    bool operator==(const WireBand &) const = default;
};
void PrintTo(const WireBand &b, std::ostream *os)
{
    *os << "band " << b.band << " type " << b.type << " " << b.hz << " Hz q " << b.qIndex
        << " gain " << b.gainIndex << " bypass " << b.bypass;
}
// Bytes 13 and 14 are hundreds and units, so 120 Hz travels as 1 and 20. The gain byte counts down
// from 48, so a byte of 31 gives gain index 17.
WireBand carried(const QByteArray &f)
{
    const auto at = [&](int i) { return int((unsigned char)f[i]); };
    return {at(11), at(12), at(13) * 100 + at(14), at(15), 48 - at(16), at(17)};
}

TEST_F(ImportOnRig, ImportSendsTheMappedBandsAsOneStep)
{
    editor.flatClicked();
    // After Flat, band 0 is at 55 Hz. The short spin lets trailing frames arrive, so `from` counts
    // only what came before the import.
    ASSERT_TRUE(spinUntil([&] { return count(CmdFlat) == 1 && stored(0).frequency == 55; }));
    spinFor(100);
    const std::size_t from = with(CmdEQ).size();
    const QString path = dir.filePath("proposed.txt");
    writeFile(path,
        "Filter Settings file\n\nEqualiser: Generic\n"
        "Filter  1: ON  PK       Fc   120 Hz  Gain  -3.5 dB  Q  4.00\n"
        "Filter  2: ON  LSC      Fc   100 Hz  Gain   6.0 dB  Q  0.7071\n"
        "Filter  3: ON  LP       Fc   100 Hz\n"
        "Filter  4: ON  PK       Fc    15 Hz  Gain  -2.0 dB  Q  1.00\n"
        "Filter  9: ON  PK       Fc  1000 Hz  Gain  -2.0 dB  Q  1.00\n");
    ASSERT_TRUE(editor.measurements()->importEq(path));
    // Only two questions are asked: the one for Flat and the one for the import.
    ASSERT_EQ(asked.size(), 2); // Flat, then the import
    EXPECT_EQ(asked[1], "Import the EQ of proposed.txt into Group A line 1?");
    const QString plan = details[1];
    EXPECT_TRUE(plan.contains("Band 1: Peak 120 Hz -3.5 dB Q 4.00 (line 4)")) << plan.toStdString();
    // The filters that can be mapped fill the bands in order, whatever their numbers.
    EXPECT_TRUE(plan.contains("Band 3: Peak 1000 Hz -2.0 dB Q 1.00 (line 8)"))
        << plan.toStdString();
    // Filters 1, 2 and 9 take bands 1 to 3. A band no filter reaches is listed at 0 dB. The file's
    // LP filter and its 15 Hz filter are named with their row and skipped.
    EXPECT_TRUE(plan.contains("Band 4: Peak 445 Hz +0.0 dB Q 3.00 (no filter: 0 dB)"));
    EXPECT_TRUE(plan.contains("Line 6: Filter 3: type LP: the band has peak and shelves only"));
    EXPECT_TRUE(plan.contains("Line 7: Filter 4: frequency 15 Hz outside 20..20000 Hz"));

    ASSERT_TRUE(spinUntil([&] { return with(CmdEQ).size() >= from + 3; }));
    // The extra wait lets any stray frame show up before the exact count is checked.
    spinFor(200);
    const auto all = with(CmdEQ);
    ASSERT_EQ(all.size(), from + 3) << "the three bands the import changed, nothing else";
    // Gain index 17 is 24 + 2 × -3.5, the same index scale as 36 for +6 dB.
    EXPECT_EQ(carried(all[from].frame), (WireBand {0, 1, 120, 40, 17, 0}));
    const WireBand shelf = carried(all[from + 1].frame);
    EXPECT_EQ(shelf.band, 1);
    EXPECT_EQ(shelf.type, 2);
    EXPECT_EQ(shelf.gainIndex, 36);
    // The shelf is sent at a frequency chosen so that 100 Hz, the file's Fc, sits at half the 6 dB
    // gain.
    EXPECT_NEAR(dsp::magnitudeDbAt(*dsp::designEqBand(6, shelf.hz, 1, 2), 100), 3, 0.05);
    EXPECT_EQ(carried(all[from + 2].frame).band, 2);
    EXPECT_EQ(carried(all[from + 2].frame).hz, 1000);
    EXPECT_EQ(stored(0).frequency, 120);
    EXPECT_EQ(stored(1).gainIndex, 36);
    EXPECT_TRUE(spinUntil([&] { return w<QLineEdit>("Edit_Gain_1")->text() == "-3.5dB"; }));
    EXPECT_EQ(w<QLineEdit>("Edit_Freq_1")->text(), "120");
    EXPECT_EQ(w<QComboBox>("ComboBox_Type_2")->currentIndex(), 1);

    // What export writes is what was imported.
    ASSERT_TRUE(editor.measurements()->exportEq(dir.filePath("back.txt")));
    const QByteArray written = readFile(dir.filePath("back.txt"));
    EXPECT_TRUE(
        written.contains("\nFilter  1: ON  PK       Fc    120 Hz  Gain  -3.5 dB  Q    4.00\n"));
    tuning::FilterText back;
    ASSERT_FALSE(tuning::readFilterText(written.toStdString(), back));
    // The export lists one filter per band, eight in all, including the ones left at 0 dB.
    ASSERT_EQ(back.filters.size(), 8u);
    EXPECT_EQ(back.filters[1].type, "LSC");
    EXPECT_NEAR(*back.filters[1].hz, 100, 1);

    // One step undoes the import: both bands go back at once.
    editor.activateWindow();
    // The window is activated first so that Ctrl+Z reaches the editor.
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(spinUntil([&] { return with(CmdEQ).size() >= from + 6; }));
    EXPECT_TRUE(spinUntil([&] {
        // Undo restores the Flat values: band 0 at 55 Hz, band 1 at gain index 24 (0 dB) and band
        // 2 at 222 Hz.
        return stored(0).frequency == 55 && stored(1).gainIndex == 24 && stored(2).frequency == 222;
    }));
    EXPECT_EQ(stored(0).gainIndex, 24);
    EXPECT_EQ(stored(1).type, 1);
}

} // namespace
