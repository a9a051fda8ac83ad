#pragma once

#include "platform/tool_tips.h"

namespace traffic {

// What each control of the traffic window does.
const platform::ToolTipTable &trafficToolTips();

} // namespace traffic
