#pragma once

#include "platform/tool_tips.h"

// What each control of the factory editor does, with its range or unit.
const platform::ToolTipTable &factoryToolTips();
// The factory password dialog's controls.
const platform::ToolTipTable &passwordToolTips();
