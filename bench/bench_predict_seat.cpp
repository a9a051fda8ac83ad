// A seat's latency in the "Predict" window: with the 48-cabinet installation's broadband map
// on the screen, from a click on the audience line until the seat's levels are written,
// beside the time of the first picture. Run by hand (the offscreen platform unless
// QT_QPA_PLATFORM says otherwise): colonnade_bench_predict_seat
#include "bench_loop.h"
#include "predict_48.h"

#include "predict_view/predict_window.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bench48::Rig rig;
    PredictWindow w;
    w.resize(1300, 700);
    w.show();
    bool shown = false;
    QObject::connect(&w, &PredictWindow::predictionShown, [&] { shown = true; });
    QElapsedTimer t;
    t.start();
    w.setLive(rig.request);
    if (!runUntil([&] { return shown; }, 600000))
        return 1;
    const double mapMs = double(t.nsecsElapsed()) / 1e6;

    auto *view = w.findChild<predict_view::SideView *>("SideView");
    const auto *seats = w.findChild<QLabel *>("lbl_Seats");
    const QPoint onLine = view->transform().toScreen({30, 1.2}).toPoint() + QPoint(0, 3);
    t.restart();
    QTest::mouseClick(view, Qt::LeftButton, {}, onLine);
    if (!runUntil([&] { return seats->text().startsWith("Seat 1 ("); }, 600000, 1))
        return 1;
    const double seatMs = double(t.nsecsElapsed()) / 1e6;
    std::printf("first picture %.0f ms; a seat's levels after a click %.0f ms\n", mapMs, seatMs);
    return 0;
}
