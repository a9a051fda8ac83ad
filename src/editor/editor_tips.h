#pragma once

#include "platform/tool_tips.h"

// What each control of the device editor does, with its range or unit.
const platform::ToolTipTable &editorToolTips();
