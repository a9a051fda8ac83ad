// The editor driven by the pointer and the keyboard against the rig; what counts is what the
// rig received on its side of the socket, what it stored, and what the editor shows.

#include "editor_on_rig.h"

#include "controls/cmeter.h"
#include "controls/fft_draw.h"
#include "controls/meter_liveness.h"
#include "controls/picture_panels.h"
#include "controls/slider.h"
#include "traffic/traffic_log.h"
#include "traffic/traffic_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <functional>

using namespace protocol;

namespace {

// A drag as distances in pixels along the control's free direction, from where it is grabbed.
struct DragPath
{
    const char *name;
    std::vector<int> distances;
    int pauseMs; // between moves
};

const DragPath kDragPaths[] = {
    {"fast", {8, 20, 35, 50, 70}, 0},
    {"slow", {6, 14, 22, 30, 38, 46}, 45},
    {"reversing", {10, 25, 45, 60, 45, 30, 18}, 12},
    {"flick", {15, 40}, 1},
};

using Values = std::vector<int>;

// Where the pointer takes a control, and the value each pointer position then stands for.
struct Grip
{
    QPoint at;
    std::function<Values(QPoint pointer)> valueAt;
};

// A control dragged with the pointer, and the value it stands for in every place it shows.
struct DragTarget
{
    QWidget *widget;
    int command;
    int intervalMs; // the spacing of its frames on the wire
    std::function<Grip()> grip;
    std::function<QPoint(QPoint grab, int distance)> along;
    std::function<Values(const QByteArray &frame)> carried; // the value a frame carries
    std::function<Values()> stored; // the value the rig's cabinet keeps
    std::function<Values()> shown; // the value the editor shows
};

int pair(const QByteArray &f, int at)
{
    return (unsigned char)f[at] * 100 + (unsigned char)f[at + 1];
}

// Moves away from the nearer end of the control's range, so every path changes the value.
int towardsRoom(int at, int size)
{
    return at < size / 2 ? 1 : -1;
}

// Presses at the grip, moves through the path and lets go at its last point; returns the
// value under the pointer where it let go.
Values drag(const DragTarget &t, const DragPath &path)
{
    const Grip grip = t.grip();
    QTest::mousePress(t.widget, Qt::LeftButton, {}, grip.at);
    for (int d : path.distances) {
        QTest::mouseMove(t.widget, t.along(grip.at, d));
        spinFor(path.pauseMs);
    }
    const QPoint last = t.along(grip.at, path.distances.back());
    QTest::mouseRelease(t.widget, Qt::LeftButton, {}, last);
    return grip.valueAt(last);
}

struct Drags : EditorOnSlowRig
{
    rig::Cabinet &cabinet() { return *rig->installation().find(1, 3); }
    ProcessorSet &kept() { return *cabinet().user; }

    // Every path of the table, one after the other, on one control.
    void checkDrags(const DragTarget &t)
    {
        for (const DragPath &path : kDragPaths) {
            SCOPED_TRACE(path.name);
            const std::size_t before = tap.with(t.command).size();
            const std::size_t writtenBefore = written(t.command).size();
            const Values want = drag(t, path);
            auto lastOnWire = [&] {
                const auto frames = with(t.command);
                return frames.empty() ? Values() : t.carried(frames.back().frame);
            };
            // The cabinet ends where the pointer let go; nothing arriving later moves it
            // or the editor's controls back.
            ASSERT_TRUE(spinUntil([&] { return lastOnWire() == want; }))
                << "want " << testing::PrintToString(want) << ", last on the wire "
                << testing::PrintToString(lastOnWire());
            spinFor(6 * t.intervalMs + 100);
            EXPECT_EQ(lastOnWire(), want);
            EXPECT_EQ((unsigned char)with(t.command).back().frame[8], 3)
                << "addressed to the group's highest cabinet";
            EXPECT_EQ(t.stored(), want);
            EXPECT_EQ(t.shown(), want);
            // The spacing is a rate limit where the program writes the frames.
            const auto out = written(t.command);
            ASSERT_GT(out.size(), writtenBefore);
            for (std::size_t i = writtenBefore + 1; i < out.size(); ++i)
                EXPECT_GE(out[i].ns - out[i - 1].ns, t.intervalMs * 1'000'000LL)
                    << "writes " << i - 1 << " and " << i;
            // Where they reached the other side a loaded machine may deliver one frame late
            // and the next on time, but the frames never come faster than the rate allows,
            // give or take one interval.
            const auto stamped = tap.with(t.command);
            ASSERT_EQ(stamped.size() - before, out.size() - writtenBefore);
            const auto n = qint64(stamped.size() - before);
            if (n > 2) {
                EXPECT_GE(stamped.back().us - stamped[before].us, (n - 2) * t.intervalMs * 1000)
                    << n << " frames";
            }
        }
    }

    // A handle of the curve; `valueAt` tells what a pointer position sets.
    DragTarget curveHandle(int number, int command, std::function<Values(QPoint)> valueAt)
    {
        TFFTDraw *plot = editor.plot();
        DragTarget t;
        t.widget = plot;
        t.command = command;
        t.intervalMs = 30;
        t.grip = [this, number, valueAt] {
            return Grip {editor.drawer().handleCentre(number), valueAt};
        };
        t.along = [plot, number](QPoint grab, int d) {
            const int dx = towardsRoom(grab.x(), plot->width()) * d;
            // EQ handles move in level too; crossover handles only in frequency.
            const int dy = number < 8 ? towardsRoom(grab.y(), plot->height()) * d / 3 : 0;
            return grab + QPoint(dx, dy);
        };
        return t;
    }
    // What a pointer position sets on an EQ handle: the frequency, and the level over the
    // output gain in whole dB.
    Values eqValueAt(QPoint p)
    {
        const double g = gainStepDb(kept().gain.gain(0));
        const int db = std::clamp(int(std::trunc(editor.drawer().mouseToDb(p.y())) - g), -12, 12);
        return Values {hzAt(p), db * 2 + 24};
    }
    Values storedBand(int band)
    {
        const EqBand &b = kept().eq.band(0, band);
        return Values {b.frequency, b.gainIndex};
    }
    int hzAt(QPoint p)
    {
        return int(std::clamp(editor.drawer().mouseToFrequency(p.x()), 20.0, 20000.0));
    }

    DragTarget slider(
        const char *name, int command, int top, std::function<Values()> stored, const char *upDown)
    {
        auto *s = w<delay_button>(name);
        DragTarget t;
        t.widget = s;
        t.command = command;
        t.intervalMs = 40;
        // The thumb follows the pointer from where it was grabbed; the top is the highest value.
        t.grip = [s, top] {
            const QPoint at = s->thumbRect().center();
            const int offset = int(at.y() - s->Position() * s->Ratio());
            const int lowest = top == kMaxGainStep ? 1 : 0;
            return Grip {at, [s, top, offset, lowest](QPoint p) {
                             const int position = int((p.y() - offset) / s->Ratio());
                             return Values {std::clamp(top - position, lowest, top)};
                         }};
        };
        t.along = [s](QPoint grab, int d) {
            return grab + QPoint(0, towardsRoom(grab.y(), s->height()) * d);
        };
        t.stored = std::move(stored);
        t.shown = [this, upDown] { return Values {w<QSpinBox>(upDown)->value()}; };
        return t;
    }
};

} // namespace

TEST_F(Drags, EqHandleEndsWhereThePointerLetGo)
{
    const int band = 4; // 1000 Hz
    DragTarget t = curveHandle(band, CmdEQ, [this](QPoint p) { return eqValueAt(p); });
    t.carried = [](const QByteArray &f) { return Values {pair(f, 13), 48 - (unsigned char)f[16]}; };
    t.stored = [this] { return storedBand(band); };
    t.shown = [this] {
        return Values {
            w<QLineEdit>("Edit_Freq_5")->text().toInt(), w<QSpinBox>("UpDown_Gain_5")->value()};
    };
    checkDrags(t);
}

// The editor addresses a group's edits to its highest cabinet with the group byte: every
// cabinet of the group takes them, no cabinet of another group does.
TEST_F(Drags, EqDragReachesEveryCabinetOfTheGroup)
{
    constexpr int band = 5;
    const DragTarget t = curveHandle(band, CmdEQ, [this](QPoint p) { return eqValueAt(p); });
    const Values want = drag(t, kDragPaths[0]);
    auto storedAt = [this](int line, int id) {
        const EqBand &b = rig->installation().find(line, id)->user->eq.band(0, band);
        return Values {b.frequency, b.gainIndex};
    };
    ASSERT_TRUE(spinUntil([&] {
        return storedAt(1, 0) == want && storedAt(1, 1) == want && storedAt(1, 2) == want
            && storedAt(1, 3) == want;
    })) << "want "
        << testing::PrintToString(want);
    for (int id : {4, 5})
        EXPECT_NE(storedAt(1, id), want) << "1/" << id << " has no group";
    EXPECT_NE(storedAt(2, 3), want) << "group B of line 2";
    for (const Arrival &a : with(CmdEQ)) {
        EXPECT_EQ((unsigned char)a.frame[8], 3);
        EXPECT_EQ((unsigned char)a.frame[18], 1) << "group A";
    }
}

// A second handle grabbed within the interval of the first's last frame: both end where let go.
TEST_F(Drags, TwoHandlesInQuickSuccessionBothKeepTheirFinalValues)
{
    std::vector<std::pair<int, Values>> wanted;
    for (int band : {2, 6}) {
        const DragTarget t = curveHandle(band, CmdEQ, [this](QPoint p) { return eqValueAt(p); });
        wanted.emplace_back(band, drag(t, kDragPaths[0]));
    }
    ASSERT_TRUE(spinUntil([&] {
        return storedBand(wanted[0].first) == wanted[0].second
            && storedBand(wanted[1].first) == wanted[1].second;
    }));
    spinFor(300);
    for (const auto &[band, want] : wanted)
        EXPECT_EQ(storedBand(band), want) << "band " << band;
}

TEST_F(Drags, CrossoverHandleEndsWhereThePointerLetGo)
{
    editor.crossoverTypeChosen(0, 3); // "BW12": a filter that moves
    // The low bands' handles rise out of the way (the first handle under the pointer wins).
    for (int b = 0; b < 3; ++b)
        editor.bandGainStep(b, 40);
    ASSERT_TRUE(spinUntil([&] {
        return kept().xover.filter(0, 0).typeIndex == 3 && kept().eq.band(0, 2).gainIndex == 40;
    }));
    DragTarget t = curveHandle(8, CmdCrossover, [&](QPoint p) { return Values {hzAt(p)}; });
    t.carried = [](const QByteArray &f) { return Values {pair(f, 13)}; };
    t.stored = [&] { return Values {kept().xover.filter(0, 0).frequency}; };
    t.shown = [&] { return Values {w<QLineEdit>("Edit_XOver1")->text().toInt()}; };
    checkDrags(t);
}

TEST_F(Drags, GainSliderEndsWhereThePointerLetGo)
{
    DragTarget t = slider(
        "GainSlider2", CmdGain, kMaxGainStep, [&] { return Values {kept().gain.gain(0)}; },
        "UpDown_Gain");
    t.carried = [](const QByteArray &f) { return Values {(unsigned char)f[11]}; };
    checkDrags(t);
}

TEST_F(Drags, DelaySliderEndsWhereThePointerLetGo)
{
    DragTarget t = slider(
        "DelaySlider1", CmdDelay, kMaxDelaySteps, [&] { return Values {kept().delay.delay(0)}; },
        "UpDown_Delay_");
    t.carried = [](const QByteArray &f) { return Values {pair(f, 11)}; };
    checkDrags(t);
}

namespace {

// Frames that change a setting (every kind but the polls, enumeration and online checks).
int settingFrames(const LoopbackRig &rig)
{
    int n = 0;
    for (const LoopbackRig::Arrival &a : rig.received()) {
        const int command = (unsigned char)a.frame[10];
        n += command != CmdStatus && command != CmdEnumerate && command != CmdOnlineCheck;
    }
    return n;
}

void turnWheel(QWidget *w, int delta)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
}

} // namespace

TEST_F(EditorOnRig, MutedCabinetsGainSliderTakesNothing)
{
    auto *slider = w<delay_button>("GainSlider2");
    const QImage live = slider->grab().toImage();
    QTest::mouseClick(w<QPushButton>("xbuttx_GMute"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return count(CmdCabinetMute) == 1; }));
    EXPECT_NE(slider->grab().toImage(), live) << "a disabled slider looks disabled";
    const int before = settingFrames(rig), position = slider->Position();
    const QPoint thumb = slider->thumbRect().center();
    QTest::mousePress(slider, Qt::LeftButton, {}, thumb);
    for (int dy : {10, 30, 60})
        QTest::mouseMove(slider, thumb + QPoint(0, dy));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, thumb + QPoint(0, 60));
    turnWheel(slider, -120);
    turnWheel(slider, 120);
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_End})
        QTest::keyClick(slider, key);
    spinFor(300);
    EXPECT_EQ(settingFrames(rig), before);
    EXPECT_EQ(slider->Position(), position);
    EXPECT_EQ(rig->installation().find(1, 3)->user->gain.gain(0), kMaxGainStep);
}

TEST_F(EditorOnRig, UpDownsTakeNeitherTheWheelNorHiddenTyping)
{
    const int before = settingFrames(rig);
    const auto upDowns = editor.findChildren<QSpinBox *>();
    ASSERT_GE(upDowns.size(), 28);
    for (QSpinBox *s : upDowns) {
        const int value = s->value();
        turnWheel(s, 120);
        turnWheel(s, -120);
        turnWheel(s, -120);
        // The digits are transparent: typing into them must do nothing unseen.
        QTest::keyClicks(s, "5");
        QTest::keyClick(s, Qt::Key_Return);
        EXPECT_EQ(s->value(), value) << s->objectName().toStdString();
        spinFor(20);
        EXPECT_EQ(settingFrames(rig), before) << s->objectName().toStdString();
    }
    spinFor(300);
    EXPECT_EQ(settingFrames(rig), before);
}

// The close button, Escape and close() all run the same close handling.
TEST_F(EditorOnRig, EveryWayOfClosingPointsThePollAtNoCabinet)
{
    auto noCabinet = [](const Arrival &a) {
        return (unsigned char)a.frame[11] == 255 && (unsigned char)a.frame[12] == 255;
    };
    const std::vector<std::pair<const char *, std::function<void()>>> ways = {
        {"close button", [&] { QApplication::postEvent(&editor, new QCloseEvent); }},
        {"Escape", [&] { QTest::keyClick(&editor, Qt::Key_Escape); }},
        {"Escape in a drop-down list (where a pick with the mouse leaves the focus)",
            [&] {
                auto *list = w<QComboBox>("ComboBox_XOver1");
                list->setFocus();
                QTest::keyClick(list, Qt::Key_Escape);
            }},
        {"close()", [&] { editor.close(); }},
    };
    // With "Watch every cabinet" the polls after the close name the cabinets in turn; here
    // the poll alone is watched.
    panel.setWatchEveryCabinet(false);
    const auto restore = qScopeGuard([&] { panel.setWatchEveryCabinet(true); });
    for (const auto &[way, close] : ways) {
        SCOPED_TRACE(way);
        // Open, and polling the cabinet: no poll for no cabinet is still on its way.
        ASSERT_TRUE(spinUntil([&] {
            const auto polls = with(CmdStatus);
            return editor.isVisible() && !polls.empty() && !noCabinet(polls.back());
        }));
        const std::size_t before = with(CmdStatus).size();
        close();
        ASSERT_TRUE(spinUntil([&] { return !editor.isVisible(); }));
        // Polls already on their way may still arrive; from the close on, none names a cabinet.
        ASSERT_TRUE(spinUntil([&] {
            const auto polls = with(CmdStatus);
            return std::any_of(polls.begin() + before, polls.end(), noCabinet);
        }));
        auto firstNoCabinet = [&](const std::vector<Arrival> &polls) {
            return std::find_if(polls.begin() + before, polls.end(), noCabinet);
        };
        EXPECT_TRUE(spinUntil([&] {
            const auto polls = with(CmdStatus);
            return std::count_if(firstNoCabinet(polls), polls.end(), noCabinet) >= 2;
        })) << "the poll keeps running";
        const auto polls = with(CmdStatus);
        EXPECT_TRUE(std::all_of(firstNoCabinet(polls), polls.end(), noCabinet));
        panel.OpenDeviceEditor(1, 2);
    }
}

// The wheel leaves a closed drop-down list alone and scrolls an open one.
TEST_F(EditorOnRig, WheelScrollsOnlyAnOpenDropDownList)
{
    auto *list = w<QComboBox>("ComboBox_XOver2");
    const int index = list->currentIndex(), before = settingFrames(rig);
    turnWheel(list, -120);
    turnWheel(list, 120);
    EXPECT_EQ(list->currentIndex(), index);
    // Shown eight types at a time, as a long list is where the screen leaves less room.
    list->setStyleSheet("QComboBox { combobox-popup: 0; }");
    list->setMaxVisibleItems(8);
    list->showPopup();
    QAbstractItemView *open = list->view();
    ASSERT_TRUE(spinUntil([&] { return open->isVisible(); }));
    QScrollBar *bar = open->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the open list shows part of its 21 types";
    bar->setValue(0);
    turnWheel(open->viewport(), -120);
    EXPECT_GT(bar->value(), 0) << "the open list scrolls down";
    const int down = bar->value();
    turnWheel(open->viewport(), 120);
    EXPECT_LT(bar->value(), down) << "and back up";
    list->hidePopup();
    EXPECT_EQ(list->currentIndex(), index);
    spinFor(50);
    EXPECT_EQ(settingFrames(rig), before);
}

// The editor blocks the main window only: the traffic window beside it stays live, and its
// Pause holds the log while the editor's polls go on.
TEST_F(EditorOnRig, TrafficWindowWorksWhileTheEditorIsOpen)
{
    window.show();
    window.showTraffic();
    traffic::TrafficWindow *traffic = window.trafficWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(traffic));
    ASSERT_TRUE(editor.isVisible());
    // Clicks as the window system delivers them, where a modal window can block them.
    auto click = [](QWidget *button) {
        QWidget *top = button->window();
        QTest::mouseClick(
            top->windowHandle(), Qt::LeftButton, {}, button->mapTo(top, button->rect().center()));
        QApplication::processEvents();
    };
    auto *pause = traffic->findChild<QPushButton *>("btnPause");
    traffic::TrafficLog *log = window.trafficLog();
    auto rows = [log] {
        log->flush();
        return log->rowCount();
    };
    auto pollsReachTheRig = [&](int n) {
        const int polls = count(CmdStatus);
        return spinUntil([&] { return count(CmdStatus) >= polls + n; });
    };
    click(pause);
    EXPECT_EQ(pause->text(), "Resume");
    const int held = rows();
    ASSERT_TRUE(pollsReachTheRig(2));
    EXPECT_EQ(rows(), held) << "paused: the log shows nothing new";
    click(pause);
    EXPECT_EQ(pause->text(), "Pause");
    EXPECT_TRUE(spinUntil([&] { return rows() > held; })) << "resumed: the polls join the log";
    // The main window stays blocked while the editor is open.
    traffic->hide();
    click(window.findChild<QPushButton *>("btnTraffic"));
    EXPECT_FALSE(traffic->isVisible());
}

// A cabinet's reply may hold values no control can show. They are fitted when stored, so no
// edit passes them on; the crossover filter flag alone goes back as the cabinet reported it.
TEST_F(EditorOnRig, ValuesOutOfRangeInARecallReplyAreNotPassedOn)
{
    // The recall goes to the group's highest cabinet.
    ProcessorSet &cabinet = *rig->installation().find(1, 3)->user;
    for (int b = 0; b < EqBank::kBands; ++b)
        cabinet.eq.setType(0, b, 255);
    for (int f : {CrossoverBank::kHighPass, CrossoverBank::kLowPass})
        cabinet.xover.setTypeIndex(0, f, crossoverIndex(255));
    cabinet.gain.setGain(0, 40); // tells when the reply has been taken
    panel.OpenDeviceEditor(1, 2); // recalls the cabinet again
    ASSERT_TRUE(spinUntil([&] { return w<QLineEdit>("Label_dB")->text() == "-21.0dB"; }));
    // A crossover echo with a flag of the cabinet's own and a type code out of range.
    XORParameter echo;
    echo.setLineAddress(0x10);
    echo.setDeviceId(2);
    echo.setFilter(CrossoverBank::kLowPass);
    echo.setByte(12, 255);
    echo.setFrequency(9000);
    echo.setFlag(0x5A);
    echo.seal();
    window.link().take({echo.data(), std::size_t(echo.length())});

    auto enter = [&](const char *name, const char *text) {
        auto *e = w<QLineEdit>(name);
        e->setText(text);
        QTest::keyClick(e, Qt::Key_Return);
    };
    enter("Edit_XOver1", "100");
    enter("Edit_XOver2", "8000");
    for (int b = 1; b <= EqBank::kBands; ++b)
        enter(qPrintable(QStringLiteral("Edit_Freq_%1").arg(b)), "300");
    ASSERT_TRUE(
        spinUntil([&] { return count(CmdCrossover) == 2 && count(CmdEQ) == EqBank::kBands; }));
    for (const Arrival &a : with(CmdCrossover)) {
        const int code = quint8(a.frame[12]);
        EXPECT_TRUE(code == 0 || (code >= 4 && code < 4 + kCrossoverTypeCount - 1))
            << "type code " << code;
        const bool lowPass = a.frame[11] == 0;
        EXPECT_EQ(quint8(a.frame[15]), lowPass ? 0x5A : 0) << "the flag as reported";
    }
    for (const Arrival &a : with(CmdEQ))
        EXPECT_TRUE(quint8(a.frame[12]) >= 1 && quint8(a.frame[12]) <= 3)
            << "EQ type " << int(quint8(a.frame[12]));
}

// A Q typed between two table values takes the nearest one and says which; a Q outside the
// table is refused with the range in words. Leaving the box (Tab) applies it; Enter alone
// does nothing. What counts is the Q index the rig received and stored, and what is shown;
// the rig answers at once or late.
template<class Rig> struct TypedQ : Rig
{
    void typeQsAndLeave()
    {
        struct Case
        {
            const char *typed;
            int index; // -1: refused
            const char *shown;
            const char *notice; // part of the notice; "" for none
        };
        const Case cases[] = {
            {"1.35", 21, "1.30", "Q 1.35 is not in the table: EQ 1 takes the nearest, Q 1.30."},
            {"2.1", 29, "2.10", ""},
            {"4.1", 40, "4.00", "the nearest, Q 4.00"},
            {"30", -1, "4.00",
                "Q \"30\" not taken: EQ 1 takes a Q from 0.40 to 24.00 and keeps 4.00."},
            {"0.3", -1, "4.00", "from 0.40 to 24.00"},
        };
        TLine_Array &editor = this->editor;
        editor.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
        auto *q = this->template w<QLineEdit>("Edit_Q1");
        ASSERT_TRUE(q->isEnabled());
        int sent = 0;
        for (const Case &c : cases) {
            q->setFocus();
            q->selectAll();
            QTest::keyClicks(q, c.typed);
            QTest::keyClick(q, Qt::Key_Return);
            EXPECT_EQ(q->text(), c.typed) << c.typed << ": Enter has no action of its own";
            EXPECT_TRUE(q->hasFocus());
            // Not taken yet: it looks pending and says how it is taken.
            const QImage typed = q->grab().toImage();
            EXPECT_EQ(
                typed.pixelColor(typed.width() - 4, typed.height() / 2), QColor(0xff, 0xf4, 0xb0))
                << c.typed;
            EXPECT_TRUE(q->font().italic());
            EXPECT_TRUE(q->toolTip().endsWith(
                "Not taken yet: leaving the box (Tab or a click elsewhere) applies it."))
                << q->toolTip().toStdString();
            QTest::keyClick(q, Qt::Key_Tab);
            EXPECT_FALSE(q->hasFocus());
            const QImage left = q->grab().toImage();
            EXPECT_NE(
                left.pixelColor(left.width() - 4, left.height() / 2), QColor(0xff, 0xf4, 0xb0))
                << c.typed << ": taken or refused, no longer pending";
            EXPECT_FALSE(q->font().italic());
            EXPECT_FALSE(q->toolTip().contains("Not taken yet"));
            EXPECT_EQ(q->text(), c.shown) << c.typed;
            EXPECT_EQ(editor.notice().isEmpty(), std::string(c.notice).empty())
                << c.typed << ": " << editor.notice().toStdString();
            EXPECT_TRUE(editor.notice().contains(c.notice)) << editor.notice().toStdString();
            if (c.index < 0)
                continue;
            ++sent;
            ASSERT_TRUE(spinUntil([&] { return int(this->with(CmdEQ).size()) == sent; }))
                << c.typed;
            const QByteArray frame = this->with(CmdEQ).back().frame;
            EXPECT_EQ((unsigned char)frame[11], 0) << "band 1";
            EXPECT_EQ((unsigned char)frame[15], c.index) << c.typed;
            ASSERT_TRUE(spinUntil([&] {
                return this->rig->installation().find(1, 3)->user->eq.band(0, 0).qIndex == c.index;
            })) << c.typed;
            EXPECT_TRUE(spinUntil([&] { return q->text() == c.shown; })) << "after the echo";
        }
        // A polled round trip later, still nothing more than the taken ones.
        const int polls = this->count(CmdStatus);
        ASSERT_TRUE(spinUntil([&] { return this->count(CmdStatus) >= polls + 2; }));
        EXPECT_EQ(int(this->with(CmdEQ).size()), sent);
    }
};
using TypedQOnRig = TypedQ<EditorOnRig>;
using TypedQOnSlowRig = TypedQ<EditorOnSlowRig>;

TEST_F(TypedQOnRig, TypedQTakesTheTablesNearestOrSaysWhyNot)
{
    typeQsAndLeave();
}

TEST_F(TypedQOnSlowRig, TypedQTakesTheTablesNearestOrSaysWhyNot)
{
    typeQsAndLeave();
}

namespace {

const QColor kLampLime(0, 255, 0), kLampSilver(0xC0, 0xC0, 0xC0);

// The editor open on cabinet 2 of line 1 against a rig (answering after the test's delay)
// that the test can make end the link.
struct EditorOnDroppingRig : ::testing::TestWithParam<int>
{
    Messages messages;
    TLineArrayEditor window;
    TLineArrySonForm &panel = *window.panel();
    TLine_Array &editor = *panel.editorWindow();
    LoopbackRig rig;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startDemoRig(rig, GetParam()));
        ASSERT_NO_FATAL_FAILURE(openEditorOnDemoLine(window, rig, rig->port()));
    }
    // The rig closes the link after its next frame and is ready for the next one.
    void loseLink()
    {
        rig->installation().faults.dropAfter = 1;
        ASSERT_TRUE(spinUntil([&] { return !window.link().isActive(); }));
        rig->installation().faults.dropAfter = 0;
        ASSERT_TRUE(spinUntil([&] { return !rig->hasClient(); }));
    }
    template<class T> T *w(const QString &name) { return editor.findChild<T *>(name); }
};

} // namespace

// The Status and Sig/Clip lamps follow the status replies of the cabinet shown: its warning
// turns Status yellow and its clip Sig/Clip red, and back. While the link is lost both are
// grey; after the caption's Reconnect the rig's replies make them green again.
TEST_P(EditorOnDroppingRig, LampsFollowTheCabinetAndAreGreenAgainAfterReconnect)
{
    auto *status = w<xbuttx>("xbuttx_Statue");
    auto *signal = w<xbuttx>("xbuttx_Sign");
    const auto lamps = [&] { return std::pair {status->faceColor(), signal->faceColor()}; };
    ASSERT_TRUE(spinUntil([&] { return lamps() == std::pair {kLampLime, kLampLime}; }));
    rig::Cabinet *shown = rig->installation().find(1, 2);
    shown->warning = 1;
    shown->signal = 2;
    ASSERT_TRUE(spinUntil([&] {
        return lamps() == std::pair {QColor(Qt::yellow), QColor(Qt::red)};
    }));
    shown->warning = 0;
    shown->signal = 1;
    ASSERT_TRUE(spinUntil([&] { return lamps() == std::pair {kLampLime, kLampLime}; }));

    ASSERT_NO_FATAL_FAILURE(loseLink());
    EXPECT_EQ(lamps(), (std::pair {kLampSilver, kLampSilver}));
    const int polls = rig.count(CmdStatus);
    QTest::mouseClick(w<QPushButton>("btnOfflineReconnect"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return rig.count(CmdStatus) > polls + 2; }));
    ASSERT_TRUE(spinUntil([&] { return lamps() == std::pair {kLampLime, kLampLime}; }));
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(editor.windowTitle(), "Line Array");

    // A picture for the manual, when asked for: the editor over the program at 1366x768.
    if (const QString folder = qEnvironmentVariable("COLONNADE_SHOT_DIR"); !folder.isEmpty()) {
        window.resize(1366, 768);
        window.show();
        QApplication::processEvents();
        QPixmap screen(1366, 768);
        QPainter paint(&screen);
        paint.drawPixmap(0, 0, window.grab());
        const QPixmap face = editor.grab();
        paint.drawPixmap((1366 - face.width()) / 2, (768 - face.height()) / 2, face);
        paint.end();
        screen.save(folder + "/editor-after-reconnect.png");
    }
}

// The meters show the levels of the cabinet the editor's frames go to while its meter replies
// come; with none for the quiet time on the editor's clock they fall to their floor and look
// quiet, and a lost link drops them at once.
TEST_P(EditorOnDroppingRig, MetersFallToTheirFloorWithoutReplies)
{
    qint64 now = 0;
    editor.meterLiveness().setClock([&] { return now; });
    editor.close();
    panel.OpenDeviceEditor(1, 3); // the highest cabinet of the group: the editor takes its meters
    rig->peer().setMeterRate(20);
    auto *meter = w<CMeter>("pntmtr_Vol1");
    const auto lit = [&] {
        return int(meter->segments(meter->width(), meter->height()).size()) - meter->max();
    };
    ASSERT_TRUE(spinUntil([&] { return lit() > 0 && !meter->quiet(); }));

    rig->peer().setMeterRate(0);
    // Time passes on the editor's clock; a meter reply still on its way only puts the fall off.
    ASSERT_TRUE(spinUntil([&] {
        now += 50;
        return meter->quiet();
    }));
    EXPECT_EQ(meter->value(), 0);
    EXPECT_EQ(lit(), 0);
    EXPECT_GE(now, MeterLiveness::kQuietMs);

    rig->peer().setMeterRate(20);
    ASSERT_TRUE(spinUntil([&] { return lit() > 0 && !meter->quiet(); }));
    ASSERT_NO_FATAL_FAILURE(loseLink());
    EXPECT_TRUE(meter->quiet());
    EXPECT_EQ(lit(), 0);
    EXPECT_EQ(w<TCnSpeedButton>("CnHLPF_Limte1")->color(), kLampSilver);
}

INSTANTIATE_TEST_SUITE_P(Delay, EditorOnDroppingRig, ::testing::Values(0, 40));
