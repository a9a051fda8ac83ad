#pragma once

#include "platform/tool_tips.h"

// What each control of the window that compares a show with the cabinets does.
platform::ToolTipTable showCompareToolTips();
