#pragma once

#include "commands.h"

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace protocol {

// One setting of a snapshot or file in words: "EQ band 4" -> "1200 Hz, +3.0 dB, Q 2.10, Peak".
struct Setting
{
    std::string label;
    std::string text;
    bool operator==(const Setting &) const = default;
};
using Settings = std::vector<Setting>;

// Names commands and puts the fields of a frame into words, for logs and the terminal tool.
// The default describer knows the user-side and firmware commands; the factory side adds
// its own entries (factory::frameDescriber()).
class FrameDescriber
{
public:
    // The fields of a frame that holds at least the entry's minimum length.
    using Fields = std::string (*)(ByteView frame);
    struct Entry
    {
        int command;
        std::string_view name;
        std::size_t minLength; // shorter frames are reported as short, their fields unread
        Fields fields; // null: the command has no fields
    };

    FrameDescriber();
    // Adds entries; an entry for a command already known replaces it.
    void add(std::span<const Entry> entries);

    // Every command it knows, in ascending order.
    std::vector<int> commands() const;
    // "EQ", or "unknown command N".
    std::string name(int command) const;
    // "band 4: 1200 Hz, +3.0 dB, Q 2.10, Peak, group A"; empty when the command has no
    // fields or is unknown; "short frame (N bytes)" when the frame is shorter than its layout.
    std::string fields(ByteView frame) const;
    // The name followed by the fields: "EQ band 4: 1200 Hz, ...". Frames shorter than a
    // header read "short frame (N bytes)".
    std::string describe(ByteView frame) const;

private:
    std::map<int, Entry> m_entries;
};

// Value texts shared by frame and file descriptions.
std::string groupName(int group); // "none", "A".."O", "16"
std::string groupText(int group); // "no group", "group A".."group O", "group 16"
std::string muteText(int mute); // 1 "sound on", 0 "muted"
// A path's mute byte: 0 "sound on", any other value "muted", as the editors paint it and as
// every playing cabinet holds it.
std::string pathMuteText(int mute);
std::string polarityName(int polarity); // 0 "normal", 1 "invert"
std::string eqBandText(int frequency, double gainDb, int qIndex, int type, int bypass);
// "BW24, 80 Hz" from a wire slope code, with the user or the factory list of type names.
std::string crossoverText(int code, int frequency,
    const std::array<std::string_view, kCrossoverTypeCount> &typeNames = kCrossoverTypes);
std::string delayMsText(int steps); // "1.2480 ms"
std::string dbText(double db); // "+3.0 dB", "-10.0 dB": every level in the descriptions

// Every setting of a 79-byte snapshot (command 11, a recall reply or a settings file).
Settings snapshotSettings(ByteView snapshot);

} // namespace protocol
