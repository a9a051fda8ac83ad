#pragma once

#include "platform/tool_tips.h"

// What each control of the "Predict" window and its "Geometry" panel does.
const platform::ToolTipTable &predictWindowToolTips();
