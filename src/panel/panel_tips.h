#pragma once

#include "platform/tool_tips.h"

// What each control of the line-array panel, its line headers, its cabinet frames and its
// menus does.
const platform::ToolTipTable &panelToolTips();
