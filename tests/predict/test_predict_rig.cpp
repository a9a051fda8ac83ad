// "Predict" in the program connected to the rig: after the cabinets took a change, what the
// window shows at a seat is what the rig's cabinets hold, computed afresh.
#include "app/main_window.h"
#include "app/predict_link.h"
#include "app/show_files.h"
#include "controls/fft_draw.h"
#include "editor/line_array_editor.h"
#include "panel/device_frame.h"
#include "panel/line_array_panel.h"
#include "predict/transfer.h"
#include "predict_view/predict_window.h"
#include "protocol/commands.h"
#include "show/show_compare_window.h"
#include "support/loopback_rig.h"
#include "support/messages.h"
#include "support/operator_input.h"
#include "support/spin.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace protocol;

namespace {

// A seat's levels per band and its response on the editor's grid, as one list.
std::vector<double> seatCurve(const predict::SeatResult &s)
{
    std::vector<double> out = s.bandDb;
    out.insert(out.end(), s.responseDb.begin(), s.responseDb.end());
    return out;
}

bool same(const std::vector<double> &a, const std::vector<double> &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(std::abs(a[i] - b[i]) <= 1e-6))
            return false;
    return true;
}

double largestChange(const std::vector<double> &a, const std::vector<double> &b)
{
    double most = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (std::isfinite(a[i]) && std::isfinite(b[i]))
            most = std::max(most, std::abs(a[i] - b[i]));
    return most;
}

// The largest level of the map the window draws, away from 0 dB.
double largestLevel(const predict::PredictResult &picture)
{
    return largestChange(picture.mapDb, std::vector<double>(picture.mapDb.size(), 0.0));
}

// A bound for a broken computation, not a measurement.
constexpr int kComputing = 60000;

struct PredictOnRig : ::testing::TestWithParam<int>
{
    Answers answers; // Yes to every question
    TLineArrayEditor window;
    TLineArrySonForm &panel = *window.panel();
    TLine_Array &editor = *panel.editorWindow();
    LoopbackRig rig;
    PredictWindow *predict = nullptr;
    QTemporaryDir dir;

    void SetUp() override
    {
        panel.chooseColumn(1);
        panel.lineMenu(6);
        rig::Installation in = rig::Installation::demo();
        in.faults.delayMs = GetParam();
        ASSERT_TRUE(rig.start(std::move(in)));
        window.show();
        window.connectTo("127.0.0.1", rig->port());
        ASSERT_TRUE(spinUntil([&] {
            for (int id = 0; id < 6; ++id)
                if (!panel.model().device(1, id).online)
                    return false;
            return true;
        }));
        window.findChild<QPushButton *>("btnPredict")->click();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<PredictWindow *>(w))
                predict = p;
        ASSERT_TRUE(predict);
        // One band's map: each change then recomputes only the shares it touched.
        auto *map = predict->findChild<QComboBox *>("cbb_MapBand");
        map->setCurrentIndex(map->findText("1 kHz"));
        ASSERT_EQ(map->currentText(), "1 kHz");
        auto *view = predict->findChild<predict_view::SideView *>("SideView");
        ASSERT_TRUE(spinUntil([&] { return !predict->shown().audience.empty(); }, kComputing));
        QTest::mouseClick(
            view, Qt::LeftButton, {}, view->transform().toScreen({20, 1.2}).toPoint());
        ASSERT_TRUE(spinUntil([&] { return predict->shown().seats.size() == 1; }, kComputing));
    }
    rig::Cabinet &cabinet(int line, int id) { return *rig->installation().find(line, id); }

    std::vector<double> seat() const { return seatCurve(predict->shown().seats.at(0)); }
    std::vector<double> freshSeat(predict::PredictRequest r) const
    {
        r.withMap = false;
        r.seats = predict->seats();
        predict::PredictResult out;
        predict::Predictor().run(r, out);
        return seatCurve(out.seats.at(0));
    }
    const predict::Geometry &geometry() { return window.showFiles().session().document().geometry; }
    // From what the program's centre holds.
    std::vector<double> fromCentre()
    {
        return freshSeat(livePrediction(window.centre(), geometry()));
    }
    // From what the rig's cabinets hold, read on the rig's side.
    std::vector<double> fromRig()
    {
        predict::PredictRequest r = livePrediction(window.centre(), geometry());
        for (std::size_t i = 0; i < r.cabinets.size(); ++i) {
            const rig::Cabinet *c = rig->installation().find(r.cabinets[i].line, r.cabinets[i].id);
            if (!c)
                continue; // a frame without a cabinet
            r.settings[i] = predict::settingsOf(*c->user);
            r.sounding[i] = c->user->cabinetMute.mute() != 0;
        }
        return freshSeat(r);
    }
    // The window shows, at the seat, what the rig's cabinets hold.
    bool showsTheRig()
    {
        return spinUntil(
            [&] {
                const std::vector<double> rigSide = fromRig();
                return same(seat(), rigSide) && same(fromCentre(), rigSide);
            },
            kComputing);
    }
    // The editor on cabinet 2 of line 1 (group A), once the cabinet's answer to its recall came.
    void openEditor()
    {
        int answers = 0;
        const auto counting = QObject::connect(&window.link(), &ControlCentreLink::frameReceived,
            [&](const QByteArray &f) { answers += f.size() > 10 && quint8(f[10]) == CmdRecall; });
        panel.OpenDeviceEditor(1, 2);
        ASSERT_TRUE(spinUntil([&] { return answers > 0; }));
        QObject::disconnect(counting);
        editor.activateWindow();
    }
    // The map, live less show.
    void liveVsShow()
    {
        auto *box = predict->findChild<QCheckBox *>("chk_LiveVsShow");
        ASSERT_TRUE(spinUntil([&] { return box->isEnabled(); }));
        QTest::mouseClick(box, Qt::LeftButton);
        ASSERT_TRUE(box->isChecked());
    }
    // Saves a show, reading every cabinet.
    void saveShow()
    {
        window.showFiles().save(dir.filePath("rig.LShow"));
        ASSERT_TRUE(spinUntil([&] { return !window.showFiles().saving(); }, 60000));
        ASSERT_TRUE(window.showFiles().session().isOpen());
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Delay, PredictOnRig, ::testing::Values(0, 40));

TEST_P(PredictOnRig, AnEqDragIsShownAtTheSeatOnceTheCabinetsEchoedIt)
{
    EXPECT_TRUE(showsTheRig()) << "before any change";
    const std::vector<double> before = seat();
    // Dragged at once: the cabinet's answer to the editor's recall (the settings before the
    // drag) comes during or after the drag, and the echoes after it.
    panel.OpenDeviceEditor(1, 2);
    QCoreApplication::sendPostedEvents();
    // Band 5 of group A dragged up and to the left with the pointer.
    const int band = 4;
    const EqBand start = cabinet(1, 3).user->eq.band(0, band);
    const QPoint grab = editor.drawer().handleCentre(band);
    QTest::mousePress(editor.plot(), Qt::LeftButton, {}, grab);
    QPoint at = grab;
    for (int step = 1; step <= 4; ++step) {
        at = grab + QPoint(-10 * step, -6 * step);
        QTest::mouseMove(editor.plot(), at);
    }
    QTest::mouseRelease(editor.plot(), Qt::LeftButton, {}, at);
    // The cabinets took the last value the editor shows, and echoed it.
    ASSERT_TRUE(spinUntil([&] {
        const EqBand &held = cabinet(1, 3).user->eq.band(0, band);
        return held.gainIndex != start.gainIndex
            && editor.findChild<QLineEdit *>("Edit_Freq_5")->text().toInt() == held.frequency
            && editor.findChild<QSpinBox *>("UpDown_Gain_5")->value() == held.gainIndex;
    }));
    EXPECT_TRUE(showsTheRig());
    EXPECT_GT(largestChange(seat(), before), 1.0);
}

TEST_P(PredictOnRig, ACabinetMuteTakesItsShareAway)
{
    const std::vector<double> before = seat();
    QTest::mouseClick(panel.frame(1, 1)->muteButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return cabinet(1, 1).user->cabinetMute.mute() == 0; }));
    EXPECT_TRUE(showsTheRig());
    EXPECT_GT(largestChange(seat(), before), 0.1);
    // Sounding again: the seat is as before.
    QTest::mouseClick(panel.frame(1, 1)->muteButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return cabinet(1, 1).user->cabinetMute.mute() == 1; }));
    EXPECT_TRUE(showsTheRig());
    EXPECT_TRUE(same(seat(), before));
}

// The demo's cabinets report "LAC-1 1.19" (one "LAC-1 1.18"): their model has its kind.
TEST_P(PredictOnRig, TheReportedModelsHaveTheirKind)
{
    const predict::PredictRequest live = livePrediction(window.centre(), geometry());
    ASSERT_FALSE(live.cabinets.empty());
    for (const predict::CabinetRef &c : live.cabinets) {
        if (const rig::Cabinet *r = rig->installation().find(c.line, c.id); r && r->answers()) {
            EXPECT_EQ(c.model, "LAC-1") << c.line << "/" << c.id;
        }
    }
    EXPECT_EQ(predict->findChild<QComboBox *>("cbb_NewKind")->count(), 0);
}

// Cabinet 4 of line 1 has no group: the program knows its settings once it read them.
TEST_P(PredictOnRig, ACabinetWithoutAGroupSoundsAsItWasRead)
{
    cabinet(1, 4).user->eq.setGainIndex(0, 2, 8); // its own EQ band 3 at -8 dB
    EXPECT_FALSE(same(seat(), fromRig())) << "its EQ is not known before it is read";
    saveShow();
    EXPECT_TRUE(showsTheRig());
}

TEST_P(PredictOnRig, LiveVsShowIsFlatOnceASendVerified)
{
    saveShow();
    liveVsShow();
    ASSERT_TRUE(spinUntil([&] { return predict->picture().mapDb.size() > 0; }, kComputing));
    EXPECT_TRUE(spinUntil([&] { return largestLevel(predict->picture()) < 0.01; }, kComputing))
        << "the show was read from the cabinets";

    // Group A's EQ band 5 up by 6 dB, typed in the editor: the cabinets take it, the show not.
    openEditor();
    typeInto(editor.findChild<QLineEdit *>("Edit_Gain_5"), "6");
    ASSERT_TRUE(spinUntil([&] { return cabinet(1, 3).user->eq.band(0, 4).gainIndex == 36; }));
    EXPECT_TRUE(spinUntil([&] { return largestLevel(predict->picture()) > 3; }, kComputing));
    editor.close();

    // The show sent back: the cabinets and the program hold it again.
    ShowCompareWindow &compare = *window.compareWindow();
    int done = 0;
    QObject::connect(&compare, &ShowCompareWindow::done, [&] { ++done; });
    window.compareShow(window.showFiles().session().document(), "rig.LShow");
    ASSERT_TRUE(spinUntil([&] { return done == 1; }, 60000));
    QTest::mouseClick(compare.findChild<QPushButton *>("btnSend"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return done == 2; }, 60000));
    const QString report = compare.findChild<QPlainTextEdit *>("sendReport")->toPlainText();
    EXPECT_TRUE(report.contains("1/3 \"Main L 3\": verified")) << report.toStdString();
    EXPECT_NE(cabinet(1, 3).user->eq.band(0, 4).gainIndex, 36);
    EXPECT_TRUE(spinUntil([&] { return largestLevel(predict->picture()) < 0.01; }, kComputing));
    EXPECT_TRUE(showsTheRig());
}
