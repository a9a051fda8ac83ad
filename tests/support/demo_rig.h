#pragma once

#include "app/main_window.h"
#include "panel/line_array_panel.h"
#include "support/loopback_rig.h"
#include "support/spin.h"

#include <gtest/gtest.h>

// Starts the rig on its demo installation, answering every frame after `answerDelayMs`.
inline void startDemoRig(LoopbackRig &rig, int answerDelayMs)
{
    rig::Installation installation = rig::Installation::demo();
    installation.faults.delayMs = answerDelayMs;
    ASSERT_TRUE(rig.start(std::move(installation)));
}

// Connects the program at `port` (the rig's, or a tap in front of it), waits until line 1
// reports, and opens the device editor on cabinet 2 of line 1 (group A, whose highest cabinet
// is 3) once the rig has seen the editor's recall.
inline void openEditorOnDemoLine(TLineArrayEditor &window, const LoopbackRig &rig, quint16 port)
{
    TLineArrySonForm &panel = *window.panel();
    panel.chooseColumn(1);
    panel.lineMenu(4);
    window.connectTo("127.0.0.1", port);
    ASSERT_TRUE(spinUntil([&] { return panel.model().device(1, 3).online; }, 20000));
    panel.OpenDeviceEditor(1, 2);
    ASSERT_TRUE(spinUntil([&] { return rig.count(13) == 1; }, 20000));
}
