#pragma once

#include "snapshot.h"

#include <QString>

#include <array>
#include <optional>
#include <string>

namespace protocol {

inline constexpr char kUserFileExtension[] = ".LUse";
inline constexpr char kPanelFileExtension[] = ".LPan";
inline constexpr char kUserFileSignature[] = "Line Array File"; // + zero: 16 bytes
inline constexpr char kPanelFileSignature[] = "MAIN FACE FILE"; // + zero: 15 bytes
inline constexpr int kUserFileSize = 95, kPanelImageSize = 3000, kPanelFileSize = 3015;

// `name` with `extension` appended unless it already ends with it exactly (case-sensitive).
QString withExtension(const QString &name, const char *extension);

// One home-page slot of the panel image: a connection, a control-centre frame and a line frame.
struct HomeSlot
{
    int port = 0, startX = 0, startY = 0, endX = 0, endY = 0;
    int fromCentre = 0, toLine = 0, made = 0, attached = 0, visible = 0;
    int centreLeft = 0, centreTop = 0, centreSlot = 0, centrePort = 0, centreInUse = 0;
    int lineLeft = 0, lineTop = 0, lineSlot = 0, lineLinked = 0, lineInUse = 0;
    int centreListIndex = 100; // 100 before any port was chosen
    int linePort = 0;
    bool operator==(const HomeSlot &) const = default;
};

// The 3000-byte panel image: lines, cabinets and the home-page layout.
class Load_AllParameter
{
public:
    static constexpr int kLineSlots = 5; // k = 0..4
    static constexpr int kPositions = 13; // P = 0..12
    static constexpr int kHomeSlots = 5;

    Load_AllParameter() { m_image.fill(0); }

    void setCount(int k, int n) { put(1 + 5 * k, n); }
    int count(int k) const { return get(1 + 5 * k); }
    void setLineExists(int k, int v) { put(1200 + k, v); }
    int lineExists(int k) const { return get(1200 + k); }

    // Lines L = 1..4, positions P = 0..12.
    void setKind(int L, int P, int kind) { put(cabinet(L, P) ? 5 * P + L + 1 : -1, kind); }
    int kind(int L, int P) const { return cabinet(L, P) ? get(5 * P + L + 1) : 0; }
    void setGroup(int L, int P, int g) { put(cabinet(L, P) ? 70 + L + 4 * P : -1, g); }
    int group(int L, int P) const { return cabinet(L, P) ? get(70 + L + 4 * P) : 0; }
    void setMute(int L, int P, int m) { put(cabinet(L, P) ? 125 + L + 4 * P : -1, m); }
    int mute(int L, int P) const { return cabinet(L, P) ? get(125 + L + 4 * P) : 0; }
    void setName(int L, int P, const std::string &name); // at most 16 characters
    std::string name(int L, int P) const;
    void setSecondText(int L, int P, const std::string &text); // 10 cells; see below
    std::string secondText(int L, int P) const; // at most 9 characters

    void setHomeSlot(int s, const HomeSlot &slot);
    HomeSlot homeSlot(int s) const;
    void setHomeName(int s, const std::string &name); // at most 10 cells
    std::string homeName(int s) const; // at most 9 characters

    const std::array<Byte, kPanelImageSize> &image() const { return m_image; }
    std::array<Byte, kPanelImageSize> &image() { return m_image; }

private:
    static bool cabinet(int L, int P) { return L >= 1 && L <= 4 && P >= 0 && P < kPositions; }
    void put(int offset, int v)
    {
        if (offset >= 0 && offset < kPanelImageSize)
            m_image[std::size_t(offset)] = Byte(v);
    }
    int get(int offset) const
    {
        return offset >= 0 && offset < kPanelImageSize ? m_image[std::size_t(offset)] : 0;
    }
    // Pairs in the image are stored remainder first.
    void putPair(int offset, int v)
    {
        put(offset, v % 100);
        put(offset + 1, v / 100);
    }
    int getPair(int offset) const { return get(offset) + get(offset + 1) * 100; }
    void putText(int base, int stride, int cells, const std::string &text);
    std::string getText(int base, int stride, int maxChars) const;

    std::array<Byte, kPanelImageSize> m_image;
};

// A cabinet's name and version text whole, as the panel shows them (behind the display's
// leading blank); a panel image keeps at most 16 and 9 characters of them.
struct CabinetTexts
{
    int line = 1, position = 0;
    std::string name, version;
};

// The file routines return the number of data bytes read or written, or -1. A failed read
// leaves the target unchanged; a write replaces the target only once every byte is on the
// device, so a failed save never destroys the previous file and leaves nothing beside it.
// A settings file is refused unless its image starts as a snapshot frame does. The stored
// frame is written sealed, so its check byte tells a damaged file (`isSealed` false on the
// snapshot read) from a sound one; the reader leaves that judgement to its caller.
// A failed write says why in `why` when given.
int writeUserFile(const QString &name, const PresetParameter &snapshot, QString *why = nullptr);
int readUserFile(const QString &name, PresetParameter &snapshot);
int writePanelFile(const QString &name, const Load_AllParameter &panel, QString *why = nullptr);
int readPanelFile(const QString &name, Load_AllParameter &panel);

// What the editors ask before using a stored frame whose check byte does not match it.
QString unsealedFileQuestion(const QString &name);

// The same readings on a file's bytes, with no file access.
int parseUserFile(ByteView contents, PresetParameter &snapshot);
int parsePanelFile(ByteView contents, Load_AllParameter &panel);

// Shared by every fixed-size file format: image + signature text with its zero byte.
int writeSignedFile(const QString &name, const char *extension, ByteView image,
    const char *signature, QString *why = nullptr);

// What is wrong with a file, in words that name it: the program's windows and the command-line
// tool say the same. `word` names the kind ("settings", "panel", "factory").
struct FileKindText
{
    const char *word;
    std::size_t imageSize;
    const char *signature;
};
inline constexpr FileKindText kUserFileKind {
    "settings", PresetParameter::kLength, kUserFileSignature};
inline constexpr FileKindText kPanelFileKind {"panel", kPanelImageSize, kPanelFileSignature};
inline constexpr qint64 kLargestFile = 64 * 1024;
// Reads a whole regular file of at most kLargestFile bytes into `data`; the reason when it
// cannot. A FIFO, a device or a folder is refused without reading, so nothing can block.
QString readRegularFile(const QString &path, QByteArray &data);
QString missingSignatureText(const QString &path, const FileKindText &kind, std::size_t size);
QString damagedFrameText(const QString &path, const FileKindText &kind);
// Why a file of `kind` that its reader refused cannot be used: it cannot be read, it lacks
// the signature, or its stored frame is damaged.
QString unreadableFileText(const QString &path, const FileKindText &kind);
// Why a file could not be written to `path` (`why` from the writer).
QString unwritableFileText(const QString &path, const QString &why);
// The first `imageSize` bytes and what follows them, as far as a signed file of that image
// size reaches; nothing when the file cannot be opened.
std::optional<Bytes> readFileHead(
    const QString &name, std::size_t imageSize, const char *signature);
// True when the bytes after the first `imageSize` hold the signature and a zero (a file that
// ends right after the signature's letters passes).
bool hasSignature(ByteView contents, std::size_t imageSize, const char *signature);
// True when `image` starts and ends as an addressed frame of `length` bytes with `command`
// does: start bytes, declared length, routing 00 02, command, end marker.
bool isStoredFrame(ByteView image, int length, int command);

} // namespace protocol
