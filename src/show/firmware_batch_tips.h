#pragma once

#include "platform/tool_tips.h"

// What each control of the firmware window for many cabinets does.
platform::ToolTipTable firmwareBatchToolTips();
