#pragma once

#include <QLoggingCategory>

// Diagnostic trace lines (frames sent by the factory side, handed-over mutes).
Q_DECLARE_LOGGING_CATEGORY(lcTrace)
