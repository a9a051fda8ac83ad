// The "Predict" window as the operator sees it: the front-to-back drop it writes, seats
// placed by clicking the audience line, geometry edits, and the newest change winning.
#include "predict_view/geometry_panel.h"
#include "predict_view/predict_window.h"
#include "six_on_line_a.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <future>

using namespace predict;

namespace {

// What the engine computes for the window's request, without the window.
PredictResult fresh(PredictRequest r, std::vector<PlanePoint> seats = {})
{
    r.withMap = false;
    const BandPlan plan;
    r.curveBands = {plan.nearest(125), plan.nearest(1000), plan.nearest(4000)};
    r.seats = std::move(seats);
    PredictResult out;
    Predictor().run(r, out);
    return out;
}

QString label(const PredictWindow &w, const char *name)
{
    return w.findChild<QLabel *>(name)->text();
}

// The drop a label writes ("4 kHz: -7.5 dB from 8 m to 52 m"), checked against the text's
// form; within a rounding step of `expected` (the window sums the same terms, kept per group,
// in its own order).
void expectDrop(const QString &text, const char *band, double expected)
{
    const QString head = QString::fromLatin1(band) + ": ";
    ASSERT_TRUE(text.startsWith(head) && text.endsWith(" dB from 8 m to 52 m"))
        << text.toStdString();
    bool ok = false;
    const double db = text.mid(head.size(), text.indexOf(" dB") - head.size()).toDouble(&ok);
    ASSERT_TRUE(ok) << text.toStdString();
    EXPECT_NEAR(db, expected, 0.051) << text.toStdString();
}

bool shown(PredictWindow &w)
{
    QSignalSpy spy(&w, &PredictWindow::predictionShown);
    return spy.wait(60000);
}

// Clicks the audience line at `at` and waits for the seats' text.
bool seatClicked(PredictWindow &w, PlanePoint at)
{
    auto *view = w.findChild<predict_view::SideView *>("SideView");
    QSignalSpy spy(&w, &PredictWindow::seatsShown);
    QTest::mouseClick(view, Qt::LeftButton, {}, view->transform().toScreen(at).toPoint());
    return spy.wait(60000);
}

// Holds the map's worker until released (at the latest when it goes out of scope, before
// the window that it holds: declare it after the window).
struct Latch
{
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    bool released = false;
    std::function<void()> gate()
    {
        return [f = opened] { f.wait(); };
    }
    void release()
    {
        if (!released)
            open.set_value();
        released = true;
    }
    ~Latch() { release(); }
};

// "125 Hz 3.1 dB": numbers and their units joined so that they never part at a line's end.
QString kept(QString text)
{
    for (const char *unit : {" dB", " m,", " m)", " Hz", " kHz", " ms"})
        text.replace(QString::fromLatin1(unit), "\u00a0" + QString::fromLatin1(unit + 1));
    return text;
}

} // namespace

TEST(PredictWindow, WritesTheDropOfEachBandAndFitsTheSmallScreen)
{
    PredictWindow w;
    w.show();
    EXPECT_LE(w.width(), 1366);
    EXPECT_LE(w.height(), 768 - 40);
    EXPECT_LE(w.minimumSizeHint().width(), 1366);
    EXPECT_LE(w.minimumSizeHint().height(), 768 - 40);
    w.setLive(sixOnLineA());
    ASSERT_TRUE(shown(w));
    const PredictResult expected = fresh(sixOnLineA());
    const auto &c = expected.curvesDb[2];
    expectDrop(label(w, "lbl_Drop3"), "4 kHz", c.back() - c.front());
    EXPECT_TRUE(label(w, "lbl_Drop1").startsWith("125 Hz: "));
    EXPECT_EQ(label(w, "lbl_Drop4"), "");
}

TEST(PredictWindow, ClickingTheAudienceLinePlacesASeatAndElsewhereNone)
{
    PredictWindow w;
    w.resize(1300, 700);
    w.show();
    w.setLive(sixOnLineA());
    ASSERT_TRUE(shown(w));
    auto *view = w.findChild<predict_view::SideView *>("SideView");
    const QPoint onLine = view->transform().toScreen({25, 1.2}).toPoint();
    // Well above the audience: nothing.
    QTest::mouseClick(view, Qt::LeftButton, {}, onLine - QPoint(0, 60));
    EXPECT_TRUE(w.seats().empty());
    QSignalSpy seats(&w, &PredictWindow::seatsShown);
    QTest::mouseClick(view, Qt::LeftButton, {}, onLine + QPoint(0, 3));
    ASSERT_EQ(w.seats().size(), 1u);
    EXPECT_NEAR(w.seats()[0].x, 25, 0.3);
    EXPECT_NEAR(w.seats()[0].z, 1.2, 1e-9); // on the line, not where the pointer was
    ASSERT_TRUE(seats.wait(60000));
    const PredictResult expected = fresh(sixOnLineA(), w.seats());
    EXPECT_EQ(label(w, "lbl_Seats"),
        kept(QStringLiteral("Seat 1 (%1 m, 1.2 m): 125 Hz %2 dB, 1 kHz %3 dB, 4 kHz %4 dB")
                 .arg(w.seats()[0].x, 0, 'f', 1)
                 .arg(expected.seats[0].bandDb[8], 0, 'f', 1)
                 .arg(expected.seats[0].bandDb[17], 0, 'f', 1)
                 .arg(expected.seats[0].bandDb[23], 0, 'f', 1)));
}

// A seat is a few points: its levels are on the screen while the map is still held back, the
// map's progress shows meanwhile, and the map follows once released.
TEST(PredictWindow, ASeatsLevelsAppearWhileTheMapIsStillComputing)
{
    PredictWindow w;
    w.resize(1300, 700);
    Latch latch;
    w.setMapGate(latch.gate());
    w.show();
    w.setLive(sixOnLineA());
    // The audience line is drawn at once, so that it takes a seat before any map.
    ASSERT_TRUE(seatClicked(w, {30, 1.2}));
    const PredictResult expected = fresh(sixOnLineA(), w.seats());
    EXPECT_TRUE(
        label(w, "lbl_Seats")
            .contains(
                kept(QStringLiteral("1 kHz %1 dB").arg(expected.seats[0].bandDb[17], 0, 'f', 1))))
        << label(w, "lbl_Seats").toStdString();
    // A second seat: the first keeps its levels, the second has its own.
    ASSERT_TRUE(seatClicked(w, {20, 1.2}));
    const PredictResult both = fresh(sixOnLineA(), w.seats());
    ASSERT_EQ(w.shown().seats.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(w.shown().seats[i].bandDb, both.seats[i].bandDb) << i;
    EXPECT_TRUE(label(w, "lbl_Seats").contains("\nSeat 2 (20.0\u00a0m, 1.2\u00a0m): "))
        << label(w, "lbl_Seats").toStdString();
    EXPECT_TRUE(w.shown().mapDb.empty()) << "the map is held";
    EXPECT_TRUE(w.findChild<QProgressBar *>("bar_MapProgress")->isVisible());
    EXPECT_EQ(label(w, "lbl_PredictState"), "Computing the map...");
    latch.release();
    ASSERT_TRUE(shown(w));
    EXPECT_FALSE(w.shown().mapDb.empty());
    EXPECT_FALSE(w.findChild<QProgressBar *>("bar_MapProgress")->isVisible());
    EXPECT_EQ(label(w, "lbl_ScaleUnit"), "dB re one cabinet at 1 m");
    EXPECT_EQ(w.shown().seats.size(), 2u) << "the map keeps the seats";
}

TEST(PredictWindow, NothingSoundingGivesNoLevelAndSaysWhy)
{
    PredictWindow w;
    w.resize(1300, 700);
    w.show();
    PredictRequest r = sixOnLineA();
    r.sounding.assign(6, false);
    w.setLive(r);
    ASSERT_TRUE(shown(w));
    EXPECT_EQ(label(w, "lbl_PredictState"),
        "Nothing sounds in the plane: every cabinet on the lines in the plane is muted");
    for (const char *name : {"lbl_Drop1", "lbl_Drop2", "lbl_Drop3"})
        EXPECT_EQ(label(w, name), "") << name;
    EXPECT_TRUE(w.shown().mapDb.empty());
    ASSERT_TRUE(seatClicked(w, {30, 1.2}));
    EXPECT_EQ(label(w, "lbl_Seats"), kept("Seat 1 (30.0 m, 1.2 m): no level, nothing sounds"));
}

// An audience line drawn through the top cabinet: a seat there is marked, without a level.
TEST(PredictWindow, ASeatInsideACabinetIsMarkedWithoutALevel)
{
    PredictWindow w;
    w.resize(1300, 700);
    w.show();
    PredictRequest r = sixOnLineA();
    r.geometry.audience = {{-0.2, 8.8}, {30, 1.2}};
    w.setLive(r);
    ASSERT_TRUE(shown(w));
    ASSERT_TRUE(seatClicked(w, {-0.2, 8.8}));
    EXPECT_TRUE(label(w, "lbl_Seats").endsWith(": at cabinet 1/5, no level"))
        << label(w, "lbl_Seats").toStdString();
    ASSERT_EQ(w.shown().seats.size(), 1u);
    EXPECT_EQ(w.shown().seats[0].inside, 0);
}

// A site: the main hang and a delay line 40 m out on a second centre. The seat lists when
// and how loud each centre's line arrives, and the Geometry panel sets each centre's lines.
TEST(PredictWindow, ASiteSeatListsTheArrivalOfEachCentresLines)
{
    PredictWindow w;
    w.resize(1300, 700);
    w.show();
    PredictRequest r = sixOnLineA();
    r.geometry.moreCentres.push_back({});
    r.geometry.moreCentres[0][0] = {true, 40, 5, 0, {2, 2, 2}};
    r.centreNames = {"Main", "Delay 1"};
    for (int id = 0; id < 4; ++id) {
        r.cabinets.push_back({1, id, "LAC-1", 1, 1});
        r.settings.emplace_back();
    }
    w.setLive(r);
    ASSERT_TRUE(shown(w));
    ASSERT_TRUE(seatClicked(w, {30, 1.2}));
    const QString text = label(w, "lbl_Seats");
    const PredictResult expected = fresh(r, w.seats());
    ASSERT_EQ(expected.seats[0].arrivals.size(), 2u);
    EXPECT_TRUE(text.contains("\nArrivals: "
        + kept(QString::fromStdString(arrivalsText(expected.seats[0].arrivals, r.centreNames)))))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Delay 1 line A")) << text.toStdString();
    auto *lines = w.findChild<QComboBox *>("cbb_GeometryLine");
    ASSERT_EQ(lines->count(), 8);
    EXPECT_EQ(lines->itemText(4), "Delay 1 line A");
    // Setting the delay line's place edits the second centre's lines.
    QSignalSpy edits(&w, &PredictWindow::geometryEdited);
    lines->setCurrentIndex(4);
    EXPECT_DOUBLE_EQ(w.findChild<QDoubleSpinBox *>("spn_LineX")->value(), 40);
    w.findChild<QDoubleSpinBox *>("spn_LineX")->setValue(45);
    ASSERT_EQ(edits.size(), 1);
    const Geometry g = edits[0][0].value<Geometry>();
    EXPECT_DOUBLE_EQ(g.linesOf(1)[0].x, 45);
    EXPECT_DOUBLE_EQ(g.lines[0].x, 0);
}

TEST(PredictWindow, GeometryEditIsSignalledAndTheNewestChangeIsShown)
{
    PredictWindow w;
    w.show();
    QSignalSpy edits(&w, &PredictWindow::geometryEdited);
    auto *height = w.findChild<QDoubleSpinBox *>("spn_TopHeight");
    height->setValue(12.5);
    ASSERT_EQ(edits.size(), 1);
    EXPECT_DOUBLE_EQ(edits[0][0].value<Geometry>().lines[0].topHeight, 12.5);

    // Three changes in a row: only the last one's result reaches the screen.
    PredictRequest r = sixOnLineA();
    r.geometry.lines[0].topHeight = 12.5;
    for (int delay : {10, 200, 480}) {
        r.settings[3].delaySteps = delay;
        w.setLive(r);
    }
    ASSERT_TRUE(shown(w));
    const std::vector<double> c = fresh(r).curvesDb[1]; // a copy: the result is a temporary
    expectDrop(label(w, "lbl_Drop2"), "1 kHz", c.back() - c.front());
}

// "Live vs show": flat where both hold the same, not where the show mutes half the line.
TEST(PredictWindow, LiveVsShowIsFlatWhenBothHoldTheSame)
{
    PredictWindow w;
    w.show();
    const PredictRequest r = sixOnLineA();
    w.setLive(r);
    w.setShow(r);
    ASSERT_TRUE(shown(w));
    w.findChild<QCheckBox *>("chk_LiveVsShow")->click();
    ASSERT_TRUE(shown(w));
    for (const char *name : {"lbl_Drop1", "lbl_Drop2", "lbl_Drop3"})
        EXPECT_TRUE(label(w, name).contains(": +0.0 dB from 8 m to 52 m"))
            << label(w, name).toStdString();
    PredictRequest halfMuted = r;
    halfMuted.sounding = {true, true, true, false, false, false};
    w.setShow(halfMuted);
    ASSERT_TRUE(shown(w));
    EXPECT_FALSE(label(w, "lbl_Drop3").contains(": +0.0 dB"))
        << label(w, "lbl_Drop3").toStdString();
}

TEST(PredictWindow, EveryControlSaysWhatItDoes)
{
    PredictWindow w;
    for (QWidget *c : w.findChildren<QWidget *>()) {
        if (c->objectName().isEmpty() || c->objectName().startsWith("qt_")
            || c->objectName() == "GeometryScroll" || c->objectName() == "GeometryPanel")
            continue;
        EXPECT_FALSE(c->toolTip().isEmpty()) << c->objectName().toStdString();
    }
}

// A model the geometry does not name gets a kind of its own, shaped as the kind it took so far;
// a model with a kind, or no model, is refused with a note.
TEST(PredictWindow, GeometryAddsAKindForAModelItDoesNotName)
{
    PredictWindow w;
    PredictRequest r = sixOnLineA();
    r.cabinets[4].model = r.cabinets[5].model = "LAC-2";
    w.setLive(r);
    auto *offered = w.findChild<QComboBox *>("cbb_NewKind");
    ASSERT_EQ(offered->count(), 1);
    EXPECT_EQ(offered->itemText(0), "LAC-2");
    QSignalSpy edits(&w, &PredictWindow::geometryEdited);
    w.findChild<QPushButton *>("btn_AddKind")->click();
    ASSERT_EQ(edits.size(), 1);
    Geometry g = edits.back()[0].value<Geometry>();
    ASSERT_EQ(g.kinds.size(), 2u);
    CabinetKind expected = defaultGeometry().kinds.front();
    expected.model = "LAC-2";
    EXPECT_EQ(g.kinds[1], expected);
    EXPECT_EQ(offered->count(), 0) << "named now";

    // The new kind is the one the fields set: its height, not LAC-1's.
    EXPECT_EQ(w.findChild<QComboBox *>("cbb_Kind")->currentText(), "LAC-2");
    w.findChild<QDoubleSpinBox *>("spn_KindHeight")->setValue(0.5);
    g = edits.back()[0].value<Geometry>();
    EXPECT_DOUBLE_EQ(g.kind("LAC-2").height, 0.5);
    EXPECT_DOUBLE_EQ(g.kind("LAC-1").height, defaultGeometry().kinds.front().height);

    const int before = int(edits.size());
    for (const char *typed : {"LAC-1", "  ", " LAC-2 "}) {
        offered->setCurrentText(typed);
        w.findChild<QPushButton *>("btn_AddKind")->click();
        EXPECT_FALSE(w.findChild<QLabel *>("lbl_KindNote")->text().startsWith("Added")) << typed;
    }
    EXPECT_EQ(edits.size(), before);
}
