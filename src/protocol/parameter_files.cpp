/*
 * Reads and writes the two fixed-size settings files and turns a refused file into a message for
 * the user. Each file is an image followed by a signature text and its zero byte: writeSignedFile
 * builds it and replaces the target, while readFileHead, hasSignature and isStoredFrame check it
 * on the way back in. unreadableFileText opens the file again to say which of these checks failed.
 * The panel image accessors turn line, position and slot numbers into fixed offsets in the
 * 3000-byte array.
 */
#include "parameter_files.h"

#include "atomic_file.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace protocol {

// Matching is case-sensitive: "show" gives "show.LUse" and "show.LUse" stays as it is, but
// "show.luse" becomes "show.luse.LUse".
QString withExtension(const QString &name, const char *extension)
{
    const QString ext = QString::fromLatin1(extension);
    return name.endsWith(ext, Qt::CaseSensitive) ? name : name + ext;
}

QString unsealedFileQuestion(const QString &name)
{
    return QStringLiteral("The check byte of %1 does not match its contents: it may be damaged. "
                          "Load it anyway?")
        .arg(name);
}

int writeSignedFile(
    const QString &name, const char *extension, ByteView image, const char *signature, QString *why)
{
    // The file holds the image and then the signature with its terminating zero. The returned
    // count is the image size, not the file size: a panel file has 3000 + 15 = 3015 bytes on disk
    // and returns 3000.
    Bytes contents(image.begin(), image.end());
    contents.insert(contents.end(), signature, signature + std::strlen(signature) + 1);
    return replaceFileContents(withExtension(name, extension), contents, why) ? int(image.size())
                                                                              : -1;
}

QString readRegularFile(const QString &path, QByteArray &data)
{
    // O_NONBLOCK stops the open from waiting for a writer when the path is a FIFO; fstat then
    // refuses anything that is not a regular file before any read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("cannot read %1: %2").arg(path, systemReason());
    struct stat st
    {
    };
    QFile file;
    QString problem;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        problem = QStringLiteral("%1 is not a regular file").arg(path);
    else if (st.st_size > kLargestFile)
        problem = QStringLiteral("%1 is not a Colonnade file (%2 bytes)").arg(path).arg(st.st_size);
    else if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        problem = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
    else
        data = file.read(kLargestFile + 1);
    // If QFile never took the descriptor, it has to be closed here. Once QFile has opened it,
    // AutoCloseHandle makes QFile close it when it is destroyed.
    if (!file.isOpen())
        ::close(fd);
    return problem;
}

QString missingSignatureText(const QString &path, const FileKindText &kind, std::size_t size)
{
    return QStringLiteral("%1 is a damaged %2 file: the signature \"%3\" is not after its "
                          "first %4 bytes (the file has %5)")
        .arg(path, kind.word, kind.signature)
        .arg(kind.imageSize)
        .arg(size);
}

QString damagedFrameText(const QString &path, const FileKindText &kind)
{
    return QStringLiteral("%1 is a damaged %2 file: the stored frame does not start and end "
                          "as a %2 snapshot does")
        .arg(path, kind.word);
}

QString unreadableFileText(const QString &path, const FileKindText &kind)
{
    QByteArray data;
    // The checks run in the same order the readers apply them: first the file must be readable,
    // then it must carry the signature. Only a file that passes both is blamed on its stored
    // frame.
    if (const QString problem = readRegularFile(path, data); !problem.isEmpty())
        return problem;
    const ByteView bytes(
        reinterpret_cast<const Byte *>(data.constData()), std::size_t(data.size()));
    if (!hasSignature(bytes, kind.imageSize, kind.signature))
        return missingSignatureText(path, kind, bytes.size());
    return damagedFrameText(path, kind);
}

QString unwritableFileText(const QString &path, const QString &why)
{
    return QStringLiteral("cannot save %1: %2").arg(path, why);
}

std::optional<Bytes> readFileHead(const QString &name, std::size_t imageSize, const char *signature)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A file shorter than image plus signature yields a shorter vector rather than a failure;
    // hasSignature then rejects it.
    const QByteArray head = file.read(qint64(imageSize + std::strlen(signature) + 1));
    return Bytes(head.begin(), head.end());
}

bool hasSignature(ByteView contents, std::size_t imageSize, const char *signature)
{
    // A file with no bytes after the image cannot hold a signature.
    if (contents.size() <= imageSize)
        return false;
    // The signature area starts zeroed, so a missing final zero byte still compares equal.
    const std::size_t sigLength = std::strlen(signature) + 1;
    std::vector<char> area(sigLength, 0);
    const auto rest = contents.subspan(imageSize);
    std::copy_n(rest.begin(), std::min(rest.size(), sigLength), area.begin());
    // Example: a panel file of 3014 bytes ends right after the 14 signature letters. The fifteenth
    // byte of area stays zero, so the comparison still succeeds.
    return std::strncmp(area.data(), signature, sigLength) == 0;
}

bool isStoredFrame(ByteView image, int length, int command)
{
    const Byte header[] = {kStart1, kStart2, kStart3, Byte(length >> 8), Byte(length), 0x00, 0x02};
    // The size and minimum-length checks come first so that indexes 9, 10 and length-1 fall inside
    // the image. Bytes 7 and 8, the line and the device, are not compared.
    return image.size() >= std::size_t(length) && length >= kMinFrameLength
        && std::equal(std::begin(header), std::end(header), image.begin())
        && image[9] == Byte(command >> 8) && image[10] == Byte(command)
        && image[std::size_t(length) - 1] == kEndMarker;
}

int parseUserFile(ByteView contents, PresetParameter &snapshot)
{
    constexpr std::size_t size = PresetParameter::kLength;
    if (!hasSignature(contents, size, kUserFileSignature)
        || !isStoredFrame(contents, PresetParameter::kLength, CmdSnapshot))
        return -1;
    // Only the frame is copied. The check byte is left for the caller to judge.
    std::copy_n(contents.begin(), size, snapshot.data());
    return int(size);
}

int parsePanelFile(ByteView contents, Load_AllParameter &panel)
{
    // A panel image is accepted on its signature alone; no frame layout is checked.
    if (!hasSignature(contents, kPanelImageSize, kPanelFileSignature))
        return -1;
    std::copy_n(contents.begin(), kPanelImageSize, panel.image().begin());
    return kPanelImageSize;
}

int writeUserFile(const QString &name, const PresetParameter &snapshot, QString *why)
{
    // Sealing a copy stores the check byte so the file can later tell a damaged frame from a sound
    // one.
    PresetParameter sealed = snapshot;
    sealed.seal();
    return writeSignedFile(name, kUserFileExtension, sealed.bytes(), kUserFileSignature, why);
}

int readUserFile(const QString &name, PresetParameter &snapshot)
{
    const auto head = readFileHead(name, PresetParameter::kLength, kUserFileSignature);
    return head ? parseUserFile(*head, snapshot) : -1;
}

int writePanelFile(const QString &name, const Load_AllParameter &panel, QString *why)
{
    return writeSignedFile(name, kPanelFileExtension, panel.image(), kPanelFileSignature, why);
}

int readPanelFile(const QString &name, Load_AllParameter &panel)
{
    const auto head = readFileHead(name, kPanelImageSize, kPanelFileSignature);
    return head ? parsePanelFile(*head, panel) : -1;
}

void Load_AllParameter::putText(int base, int stride, int cells, const std::string &text)
{
    // Cells past the end of the text are written as zero, so shorter text never leaves old
    // characters behind.
    for (int c = 0; c < cells; ++c)
        put(base + stride * c, std::size_t(c) < text.size() ? Byte(text[std::size_t(c)]) : 0);
}

std::string Load_AllParameter::getText(int base, int stride, int maxChars) const
{
    std::string s;
    // Reading stops at the first zero cell or after maxChars cells, whichever comes first.
    for (int c = 0; c < maxChars; ++c) {
        const int ch = get(base + stride * c);
        if (ch == 0)
            break;
        s.push_back(char(ch));
    }
    return s;
}

void Load_AllParameter::setName(int L, int P, const std::string &name)
{
    // The 17 cells take at most 16 characters, so the last cell always holds a zero. With a stride
    // of 4 the four lines interleave. Example: L = 2, P = 1 starts at 360 and uses 360, 364, ...,
    // 424.
    if (cabinet(L, P))
        putText(290 + L + 68 * P, 4, 17, name.substr(0, 16));
}

std::string Load_AllParameter::name(int L, int P) const
{
    return cabinet(L, P) ? getText(290 + L + 68 * P, 4, 16) : std::string();
}

// The second-text cells advance by only 36 bytes per position, so cell 9 of position P
// is cell 0 of position P + 1: written in increasing P, it ends up holding the latter.
void Load_AllParameter::setSecondText(int L, int P, const std::string &text)
{
    if (cabinet(L, P))
        putText(1440 + L + 36 * P, 4, 10, text.substr(0, 10));
}

std::string Load_AllParameter::secondText(int L, int P) const
{
    return cabinet(L, P) ? getText(1440 + L + 36 * P, 4, 9) : std::string();
}

void Load_AllParameter::setHomeName(int s, const std::string &name)
{
    // Here the ten cells can all hold characters, so the reader stops after 9 even when no zero
    // follows.
    if (s >= 0 && s < kHomeSlots)
        putText(2000 + 10 * s, 1, 10, name.substr(0, 10));
}

std::string Load_AllParameter::homeName(int s) const
{
    return s >= 0 && s < kHomeSlots ? getText(2000 + 10 * s, 1, 9) : std::string();
}

void Load_AllParameter::setHomeSlot(int s, const HomeSlot &h)
{
    if (s < 0 || s >= kHomeSlots)
        return;
    // Each slot is a 32-byte record; slot 4 covers 1338 to 1369. Bytes 10 and 11 of a record are
    // never written.
    const int o = 1210 + 32 * s;
    put(o + 0, h.port);
    // Pairs are stored remainder first: startX = 1234 puts 34 at o + 1 and 12 at o + 2.
    putPair(o + 1, h.startX);
    putPair(o + 3, h.startY);
    putPair(o + 5, h.endX);
    putPair(o + 7, h.endY);
    put(o + 9, h.fromCentre);
    put(o + 12, h.toLine);
    put(o + 13, h.made);
    put(o + 14, h.attached);
    put(o + 15, h.visible);
    putPair(o + 16, h.centreLeft);
    putPair(o + 18, h.centreTop);
    put(o + 20, h.centreSlot);
    put(o + 21, h.centrePort);
    put(o + 22, h.centreInUse);
    putPair(o + 23, h.lineLeft);
    putPair(o + 25, h.lineTop);
    put(o + 27, h.lineSlot);
    put(o + 28, h.lineLinked);
    put(o + 29, h.lineInUse);
    put(o + 30, h.centreListIndex);
    put(o + 31, h.linePort);
}

HomeSlot Load_AllParameter::homeSlot(int s) const
{
    HomeSlot h;
    // An out-of-range slot returns a default HomeSlot, with centreListIndex at 100.
    if (s < 0 || s >= kHomeSlots)
        return h;
    const int o = 1210 + 32 * s;
    h.port = get(o + 0);
    h.startX = getPair(o + 1);
    h.startY = getPair(o + 3);
    h.endX = getPair(o + 5);
    h.endY = getPair(o + 7);
    h.fromCentre = get(o + 9);
    h.toLine = get(o + 12);
    h.made = get(o + 13);
    h.attached = get(o + 14);
    h.visible = get(o + 15);
    h.centreLeft = getPair(o + 16);
    h.centreTop = getPair(o + 18);
    h.centreSlot = get(o + 20);
    h.centrePort = get(o + 21);
    h.centreInUse = get(o + 22);
    h.lineLeft = getPair(o + 23);
    h.lineTop = getPair(o + 25);
    h.lineSlot = get(o + 27);
    h.lineLinked = get(o + 28);
    h.lineInUse = get(o + 29);
    h.centreListIndex = get(o + 30);
    h.linePort = get(o + 31);
    return h;
}

} // namespace protocol
