#pragma once

#include "platform/tool_tips.h"

// What each control of the main window's tool bar and save menu does.
const platform::ToolTipTable &mainWindowToolTips();
