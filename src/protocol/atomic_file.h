#pragma once

#include "parameter.h"

#include <QString>

namespace protocol {

// Who may read the file that takes the old one's place.
enum class FileAccess {
    // As the old file allowed (a new file: as the process's file mode mask allows). A
    // symbolic link is followed, so the file it points at is the one replaced.
    AsBefore,
    // A secret's file: its owner alone (mode 0600) from its creation on, whatever the old one
    // allowed; the file at `path` is the one replaced, a symbolic link there included.
    OwnerOnly,
};

// Replaces the file at `path` with `contents`, or leaves it as it was. The bytes go to a
// new file beside the target; only when every byte is known to be on the device (all
// written, the size checked through the handle, synced) does it take the target's name.
// On any failure the temporary file is removed and the target is untouched. On failure
// `why` (when given) says what went wrong, in words, without the path.
bool replaceFileContents(const QString &path, ByteView contents, QString *why = nullptr,
    FileAccess access = FileAccess::AsBefore);

// The system's words for the last failed call (errno).
QString systemReason();

} // namespace protocol
