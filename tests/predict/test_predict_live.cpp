// "Predict" in the program: it follows the operator's edits, and what it shows at a seat is a
// fresh computation from what the program holds.
#include "app/main_window.h"
#include "app/predict_link.h"
#include "app/show_files.h"
#include "centre/control_centre.h"
#include "edit/measurement_bar.h"
#include "editor/line_array_editor.h"
#include "panel/device_frame.h"
#include "panel/line_array_panel.h"
#include "predict_view/predict_window.h"
#include "show/show_document.h"
#include "show/show_prediction.h"
#include "support/main_and_delay_show.h"
#include "support/messages.h"
#include "support/operator_input.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Program
{
    TLineArrayEditor window;
    TLineArrySonForm &panel = *window.panel();
    TLine_Array &editor = *panel.editorWindow();

    void assign(int line, int device, int group)
    {
        QComboBox *groups = panel.frame(line, device)->groupList();
        groups->setCurrentIndex(group);
        emit groups->activated(group);
    }
    PredictWindow *openPredict()
    {
        window.findChild<QPushButton *>("btnPredict")->click();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<PredictWindow *>(w))
                return p;
        return nullptr;
    }
    // The seat levels a fresh computation gives for what the program holds now.
    std::vector<double> freshSeat(const PredictWindow &w)
    {
        predict::PredictRequest r
            = livePrediction(window.centre(), window.showFiles().session().document().geometry);
        r.withMap = false;
        r.seats = w.seats();
        predict::PredictResult out;
        predict::Predictor().run(r, out);
        return out.seats.at(0).bandDb;
    }
};

bool shown(PredictWindow &w)
{
    QSignalSpy spy(&w, &PredictWindow::predictionShown);
    return spy.wait(60000);
}

// The seats' levels answered anew.
bool seatsShown(PredictWindow &w)
{
    QSignalSpy spy(&w, &PredictWindow::seatsShown);
    return spy.wait(60000);
}

// A seat placed by a click on the audience line 20 m out, once a picture is shown.
bool seatAt20m(PredictWindow &w)
{
    if (!shown(w))
        return false;
    auto *view = w.findChild<predict_view::SideView *>("SideView");
    QSignalSpy spy(&w, &PredictWindow::seatsShown);
    QTest::mouseClick(view, Qt::LeftButton, {}, view->transform().toScreen({20, 1.2}).toPoint());
    return spy.wait(60000);
}

} // namespace

TEST(PredictLive, AnEqEditInTheEditorReachesTheSeatAsAFreshComputationGivesIt)
{
    Messages messages;
    Program p;
    p.window.show();
    p.panel.chooseColumn(1);
    p.panel.lineMenu(6);
    for (int d = 0; d < 6; ++d)
        p.assign(1, d, 1);
    PredictWindow *w = p.openPredict();
    ASSERT_TRUE(w);
    ASSERT_TRUE(seatAt20m(*w));
    ASSERT_EQ(w->shown().seats.size(), 1u);
    const std::vector<double> before = w->shown().seats[0].bandDb;
    EXPECT_EQ(before, p.freshSeat(*w));

    // EQ band 5 (1 kHz) of group A up by 6 dB, typed in the editor.
    p.panel.OpenDeviceEditor(1, 0);
    typeInto(p.editor.findChild<QLineEdit *>("Edit_Gain_5"), "6");
    ASSERT_TRUE(seatsShown(*w));
    const std::vector<double> after = w->shown().seats[0].bandDb;
    EXPECT_EQ(after, p.freshSeat(*w));
    const predict::BandPlan plan;
    EXPECT_NEAR(
        after[std::size_t(plan.nearest(1000))] - before[std::size_t(plan.nearest(1000))], 6.0, 0.5);
    EXPECT_NEAR(after[std::size_t(plan.nearest(125))], before[std::size_t(plan.nearest(125))], 0.1);
}

// The responses at seats the prediction hands over go to the first centre, and its device
// editor lays them over its curve.
TEST(PredictLive, SeatsHandedOverLieOverTheDeviceEditorsCurve)
{
    Messages messages;
    Program p;
    PredictWindow *w = p.openPredict();
    ASSERT_TRUE(w);
    predict::SeatResult seat;
    seat.responseDb.fill(-20.0);
    emit w->seatResponses(std::vector<predict::SeatResult> {seat, seat});
    EXPECT_EQ(p.window.centre().predictedSeats().size(), 2u);
    std::vector<std::string> names;
    for (const edit::Measurement &m : p.editor.measurements()->overlay().items())
        names.push_back(m.name);
    EXPECT_EQ(names, (std::vector<std::string> {"Predicted seat 1", "Predicted seat 2"}));
    w->close();
}

// A show opened offline whose cabinet without a group holds its own EQ: the seat sounds as the
// show has it, not as if that cabinet were flat.
TEST(PredictLive, ACabinetWithoutAGroupSoundsWithTheSettingsTheShowGaveIt)
{
    Messages messages;
    Program p;
    show::ShowDocument doc;
    doc.lines[0] = {true, 6};
    protocol::ProcessorSet own;
    own.eq.setGainIndex(0, 4, 40); // band 5 (1 kHz) +8 dB
    protocol::PresetParameter settings;
    protocol::fillSnapshot(settings, own);
    for (int id = 0; id < 6; ++id) {
        show::ShowCabinet &c = doc.cabinet(1, id);
        c.version = "LAC-1 1.19";
        c.group = id < 4 ? 1 : 0;
        if (id == 5)
            c.settings = show::keptSettings(settings, 1, id, 0);
    }
    doc.setGroup(1, 1, show::keptSettings(protocol::PresetParameter(), 1, 3, 1));
    QTemporaryDir dir;
    const QString path = dir.filePath("own.LShow");
    QString error;
    ASSERT_TRUE(show::writeShowFile(path, doc, &error)) << error.toStdString();
    ASSERT_TRUE(p.window.showFiles().open(path)) << messages.said.join('\n').toStdString();

    PredictWindow *w = p.openPredict();
    ASSERT_TRUE(w);
    ASSERT_TRUE(seatAt20m(*w));
    predict::PredictRequest asShown = show::predictionOf(p.window.showFiles().session().document());
    asShown.withMap = false;
    asShown.seats = w->seats();
    predict::PredictResult out;
    predict::Predictor().run(asShown, out);
    EXPECT_EQ(w->shown().seats.at(0).bandDb, out.seats.at(0).bandDb);
    // The cabinet's +8 dB is in it: as flat, the seat would sound otherwise.
    asShown.settings[5] = {};
    predict::Predictor().run(asShown, out);
    const predict::BandPlan plan;
    const std::size_t k1 = std::size_t(plan.nearest(1000));
    EXPECT_GT(w->shown().seats.at(0).bandDb[k1] - out.seats.at(0).bandDb[k1], 0.5);
}

// A site show of a main hang and a delay line 40 m out on a second centre, opened in the
// program: Predict sums both centres, and a seat lists when and how loud each one arrives.
TEST(PredictLive, ASiteShowIsPredictedWholeWithEachCentresArrivalAtASeat)
{
    Messages messages;
    Program p;
    QTemporaryDir dir;
    const QString path = dir.filePath("site.LShow");
    QString error;
    ASSERT_TRUE(show::writeSiteFile(path, mainAndDelayShow(0), &error)) << error.toStdString();
    ASSERT_TRUE(p.window.showFiles().open(path)) << messages.said.join('\n').toStdString();
    ASSERT_EQ(p.window.site().count(), 2);

    PredictWindow *w = p.openPredict();
    ASSERT_TRUE(w);
    ASSERT_TRUE(seatAt20m(*w));
    show::SiteShow site;
    ASSERT_TRUE(show::readSiteFile(path, site, &error)) << error.toStdString();
    predict::PredictRequest r = show::predictionOf(site);
    r.seats = w->seats();
    const predict::SeatResult expected = predict::seatResults(r).at(0);
    ASSERT_EQ(expected.arrivals.size(), 2u);
    const QString text = w->findChild<QLabel *>("lbl_Seats")->text();
    EXPECT_TRUE(text.contains("Arrivals: ")) << text.toStdString();
    for (const predict::Arrival &a : expected.arrivals)
        EXPECT_TRUE(text.contains(
            QStringLiteral("%1\u00a0ms")
                .arg(QString::fromStdString(predict::lineName(r.centreNames, a.centre, a.line))
                    + " " + QString::number(a.ms, 'f', 1))))
            << text.toStdString();
    ASSERT_EQ(w->shown().seats.size(), 1u);
    const std::vector<double> &shown = w->shown().seats[0].bandDb;
    ASSERT_EQ(shown.size(), expected.bandDb.size());
    for (std::size_t b = 0; b < shown.size(); ++b)
        EXPECT_NEAR(shown[b], expected.bandDb[b], 1e-9) << b;
}
