// The time from a click on the audience line to the seat's levels on the screen of the
// "Predict" window, while the broadband map of 48 cabinets (four lines of twelve) computes:
// eight clicks in a row, each answered before the next, and then one click after a change
// to one cabinet's delay (which computes every seat afresh). A plain program; it runs on
// Qt's offscreen platform unless told otherwise.
#include "predict_view/predict_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

predict::PredictRequest fortyEight()
{
    predict::PredictRequest r;
    r.geometry = predict::defaultGeometry();
    for (int line = 1; line <= 4; ++line) {
        r.geometry.lines[std::size_t(line - 1)].included = true;
        r.geometry.lines[std::size_t(line - 1)].x = 2.0 * (line - 1);
        for (int id = 0; id < 12; ++id) {
            r.cabinets.push_back({line, id, "LAC-1", 2 * line - 1 + (id < 6 ? 0 : 1)});
            r.settings.emplace_back();
        }
    }
    return r;
}

void click(QWidget *view, QPointF at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PredictWindow w;
    w.resize(1300, 700);
    w.show();
    predict::PredictRequest r = fortyEight();
    w.setLive(r);
    auto *view = w.findChild<predict_view::SideView *>("SideView");
    std::vector<double> ms;
    double afterChange = 0;
    for (int round = 0; round < predict::kMaxSeats; ++round) {
        if (round == predict::kMaxSeats - 1) {
            r.settings[0].delaySteps = 10;
            w.setLive(r);
        }
        QEventLoop wait;
        QObject::connect(&w, &PredictWindow::seatsShown, &wait, &QEventLoop::quit);
        QTimer::singleShot(60000, &wait, &QEventLoop::quit);
        const double x = 10 + 2.5 * round;
        QElapsedTimer t;
        t.start();
        click(view, view->transform().toScreen({x, 1.2}));
        wait.exec();
        (round == predict::kMaxSeats - 1 ? afterChange : ms.emplace_back())
            = double(t.nsecsElapsed()) / 1e6;
        QObject::disconnect(&w, &PredictWindow::seatsShown, &wait, &QEventLoop::quit);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("a seat after a click, while the 48-cabinet broadband map computes: median %.1f "
                "ms, longest %.1f ms (%zu clicks); after a change, with %d seats: %.1f ms (map "
                "%s)\n",
        ms[ms.size() / 2], ms.back(), ms.size(), predict::kMaxSeats, afterChange,
        w.shown().mapDb.empty() ? "still computing" : "done");
    return 0;
}
