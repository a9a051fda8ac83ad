#pragma once

#include "platform/tool_tips.h"

// What each control of the discovery dialog does.
const platform::ToolTipTable &scanfToolTips();
