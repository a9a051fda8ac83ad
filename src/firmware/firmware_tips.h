#pragma once

#include "platform/tool_tips.h"

// What each control of a firmware update form does; `target` is who is updated ("cabinet",
// "control centre") and `files` the image files it takes ("*.LMCU").
platform::ToolTipTable firmwareToolTips(const QString &target, const QString &files);
