#include "trace.h"

// Off by default: a support engineer turns it on with
// QT_LOGGING_RULES="colonnade.trace.debug=true".
Q_LOGGING_CATEGORY(lcTrace, "colonnade.trace", QtInfoMsg)
