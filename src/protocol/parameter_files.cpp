#include "parameter_files.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <vector>

namespace protocol {

QString withExtension(const QString &name, const char *extension)
{
    const QString ext = QString::fromLatin1(extension);
    return name.endsWith(ext, Qt::CaseSensitive) ? name : name + ext;
}

int writeSignedFile(
    const QString &name, const char *extension, ByteView image, const char *signature)
{
    QSaveFile file(withExtension(name, extension));
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    const qint64 sigLength = qint64(std::strlen(signature)) + 1;
    if (file.write(reinterpret_cast<const char *>(image.data()), qint64(image.size()))
            != qint64(image.size())
        || file.write(signature, sigLength) != sigLength || !file.commit())
        return -1;
    return int(image.size());
}

int readSignedFile(const QString &name, std::span<Byte> image, const char *signature)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const std::size_t sigLength = std::strlen(signature) + 1;
    const QByteArray head = file.read(qint64(image.size() + sigLength));
    if (std::size_t(head.size()) <= image.size())
        return -1;
    // The signature area starts zeroed, so a missing final zero byte still compares equal.
    std::vector<char> area(sigLength, 0);
    std::copy(head.begin() + qsizetype(image.size()), head.end(), area.begin());
    if (std::strncmp(area.data(), signature, sigLength) != 0)
        return -1;
    std::copy_n(head.begin(), image.size(), image.begin());
    return int(image.size());
}

int writeUserFile(const QString &name, const PresetParameter &snapshot)
{
    return writeSignedFile(name, kUserFileExtension, snapshot.bytes(), kUserFileSignature);
}

int readUserFile(const QString &name, PresetParameter &snapshot)
{
    return readSignedFile(
        name, {snapshot.data(), std::size_t(snapshot.length())}, kUserFileSignature);
}

int writePanelFile(const QString &name, const Load_AllParameter &panel)
{
    return writeSignedFile(name, kPanelFileExtension, panel.image(), kPanelFileSignature);
}

int readPanelFile(const QString &name, Load_AllParameter &panel)
{
    return readSignedFile(name, panel.image(), kPanelFileSignature);
}

void Load_AllParameter::putText(int base, int stride, int cells, const std::string &text)
{
    for (int c = 0; c < cells; ++c)
        put(base + stride * c, std::size_t(c) < text.size() ? Byte(text[std::size_t(c)]) : 0);
}

std::string Load_AllParameter::getText(int base, int stride, int maxChars) const
{
    std::string s;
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
    const int o = 1210 + 32 * s;
    put(o + 0, h.port);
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
