#pragma once

#include "app/main_window.h"
#include "editor/line_array_editor.h"
#include "panel/line_array_panel.h"
#include "rig/rig_server.h"
#include "support/demo_rig.h"
#include "support/loopback_rig.h"
#include "support/messages.h"
#include "support/spin.h"
#include "support/wire_tap.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

// The program connected to the rig through a tap that stamps every frame where it arrives,
// with the editor open on cabinet 2 of line 1 (group A, whose highest cabinet is 3).
struct EditorOnRig : ::testing::Test
{
    Messages messages;
    // Every frame the program wrote to its socket, stamped at the write (nanoseconds); kept
    // until the window has gone.
    struct Write
    {
        QByteArray frame;
        qint64 ns;
    };
    std::vector<Write> writes;
    QElapsedTimer writeClock;
    TLineArrayEditor window;
    TLineArrySonForm &panel = *window.panel();
    TLine_Array &editor = *panel.editorWindow();
    LoopbackRig rig;
    WireTap tap;
    using Arrival = LoopbackRig::Arrival;

    // The rig answers every frame after `answerDelayMs`.
    void open(int answerDelayMs)
    {
        ASSERT_NO_FATAL_FAILURE(startDemoRig(rig, answerDelayMs));
        ASSERT_TRUE(tap.start(rig->port()));
        writeClock.start();
        QObject::connect(
            &window.link(), &ControlCentreLink::bytesSent, [this](const QByteArray &b) {
                writes.push_back({b, writeClock.nsecsElapsed()});
            });
        ASSERT_NO_FATAL_FAILURE(openEditorOnDemoLine(window, rig, tap.port()));
        spinFor(100);
    }
    void SetUp() override { open(0); }
    std::vector<Arrival> with(int command) const { return rig.with(command); }
    std::vector<Write> written(int command) const { return framesWith(writes, command); }
    int count(int command) const { return rig.count(command); }
    template<class T> T *w(const QString &name) { return editor.findChild<T *>(name); }
};

// The same with a rig that answers after 15 ms, as a real installation may.
struct EditorOnSlowRig : EditorOnRig
{
    void SetUp() override { open(15); }
};
