#pragma once

#include "protocol/parameter.h"

#include <QJsonObject>
#include <QString>

#include <stdexcept>
#include <vector>

namespace show {

// The first fault found while reading a show file: where it is, as a JSON path
// ("$.cabinets[3].settings.eq[2].gain_db"), and what is wrong there.
struct ShowFault : std::runtime_error
{
    ShowFault(const QString &path, const QString &what)
        : std::runtime_error((path + ": " + what).toStdString())
        , path(path)
        , what(what)
    {
    }
    QString text() const { return path + ": " + what; }
    QString path, what;
};

// One setting that reads differently in two snapshots.
struct Difference
{
    QString field; // "eq[2].gain_db", the show file's name
    QString show, cabinet; // the value as the show file writes it
    // For people: the setting as the editor and the history name it ("EQ 3 gain") and the
    // values with their units ("+8.0 dB"). A value no control can show reads
    // "out of range (byte 62)" in both forms.
    QString label, showText, cabinetText;
    bool operator==(const Difference &) const = default;
};

// A setting whose stored value no control can show: its name, and "byte 62" or
// "bytes 250, 55".
struct OutOfRange
{
    QString label, bytes;
};

// The named fields of the two snapshot layouts: the user settings (79-byte frame) and the
// factory settings (147-byte frame). Values are written in user units where the step maps to
// one exactly and back (dB, Hz, ms, type names), as the step index otherwise, with the shown
// value beside it for reading ("q_index": 29, "q": 2.1). The shown values are never read.
// A stored value that no control can show (a cabinet's gain byte 62) is written as its bytes,
// {"out_of_range": 62} or {"out_of_range": [250, 55]} for a base-100 pair, and read back as
// such.
enum class Layout { User, Factory };

// How a file writes a path's mute byte under `sound_on` (`low`, `high`, a factory path's):
// true for 0 (the path sounds, as every playing cabinet holds it), or, in shows written
// before that reading was settled, the byte as it stood (true for 1).
enum class PathMutes { SoundOn, TrueForOne };

// The settings of `frame` as a JSON object.
QJsonObject settingsJson(Layout layout, const protocol::Parameter &frame);
// Reads `o` into the payload of `frame`; throws ShowFault with `path` leading for the first
// missing field, wrong type or value out of range. Keys it does not know are left alone.
void readSettings(Layout layout, const QJsonObject &o, const QString &path,
    protocol::Parameter &frame, PathMutes pathMutes);
// Every field whose stored bytes differ between `show` and `cabinet`, in field order.
std::vector<Difference> differences(
    Layout layout, const protocol::Parameter &show, const protocol::Parameter &cabinet);
// The fields of `frame` whose stored value no control can show, in field order.
std::vector<OutOfRange> outOfRange(Layout layout, const protocol::Parameter &frame);
// Copies the bytes of every field (nothing of the header, reserved bytes or group).
void copyFields(Layout layout, const protocol::Parameter &from, protocol::Parameter &to);

} // namespace show
