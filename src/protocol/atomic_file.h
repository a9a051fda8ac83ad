#pragma once

#include "parameter.h"

#include <QString>

namespace protocol {

// Replaces the file at `path` with `contents`, or leaves it as it was. The bytes go to a
// new file beside the target; only when every byte is known to be on the device (all
// written, the size checked through the handle, synced) does it take the target's name.
// On any failure the temporary file is removed and the target is untouched. A symbolic
// link is followed, so the file it points at is the one replaced. On failure `why` (when
// given) says what went wrong, in words, without the path.
bool replaceFileContents(const QString &path, ByteView contents, QString *why = nullptr);

// The system's words for the last failed call (errno).
QString systemReason();

} // namespace protocol
