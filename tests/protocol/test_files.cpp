/*
 * Tests the user (.LUse), panel (.LPan) and factory (.LFac) files. A write returns the number of
 * frame or image bytes it stored, or -1; a read returns the same count or -1. A user file is a
 * 79-byte frame followed by a signature text and a zero; a panel file is a 3000-byte image
 * followed by its own signature and a zero. Damaged or missing files are refused and leave the
 * target as it was, and a failed save leaves the previous file untouched with nothing beside it.
 */
#include "factory/factory_snapshot.h"
#include "protocol/parameter_files.h"
#include "support/file_bytes.h"
#include "support/full_disk.h"
#include "support/recording_client.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace protocol;

namespace {

// A failing ASSERT here ends only this helper, so the calling test still runs on.
void writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(UserFile, LayoutAndExtension)
{
    QTemporaryDir dir;
    PresetParameter s;
    fillSnapshot(s, ProcessorSet {});
    s.setLineAddress(0x30);
    // 79 frame bytes, then 15 signature letters at 79..93 and a zero at 94, 95 in all; the line
    // address lands in byte 7.
    EXPECT_EQ(writeUserFile(dir.filePath("a"), s), 79);
    const QByteArray bytes = fileBytes(dir.filePath("a.LUse"));
    ASSERT_EQ(bytes.size(), 95);
    EXPECT_EQ(bytes.mid(79, 15), QByteArray("Line Array File"));
    EXPECT_EQ(bytes[94], 0);
    EXPECT_EQ(std::uint8_t(bytes[7]), 0x30);

    EXPECT_EQ(writeUserFile(dir.filePath("b.LUse"), s), 79);
    EXPECT_TRUE(QFile::exists(dir.filePath("b.LUse")));
    // The extension check is case-sensitive: c.luse gets .LUse appended, while b.LUse is kept as
    // given.
    EXPECT_EQ(writeUserFile(dir.filePath("c.luse"), s), 79);
    EXPECT_TRUE(QFile::exists(dir.filePath("c.luse.LUse")));

    PresetParameter back;
    EXPECT_EQ(readUserFile(dir.filePath("a.LUse"), back), 79);
    PresetParameter sealed = s; // the frame is stored sealed
    sealed.seal();
    EXPECT_EQ(hex(back.bytes()), hex(sealed.bytes()));
}

TEST(UserFile, BadFilesRefusedAndTargetKept)
{
    QTemporaryDir dir;
    PresetParameter good;
    fillSnapshot(good, ProcessorSet {});
    writeUserFile(dir.filePath("g"), good);
    QByteArray image = fileBytes(dir.filePath("g.LUse"));
    // Every case below starts from this byte 11 of 5, so the one read that succeeds shows it in
    // the target; each damaged case changes just one more byte.
    image[11] = 5;

    auto damaged = [&](int offset, int value) {
        QByteArray d = image;
        d[offset] = char(value);
        return d;
    };
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"short", image.left(60)},
        {"image only", image.left(79)},
        {"wrong signature", damaged(85, 'x')},
        {"start byte", damaged(0, 0x55)},
        {"third start byte", damaged(2, 0x04)},
        {"length high", damaged(3, 0xFF)},
        {"length low", damaged(4, 147)},
        {"routing", damaged(5, 0xFF)},
        {"routing low", damaged(6, 0x00)},
        {"command high", damaged(9, 0x01)},
        {"command", damaged(10, 13)},
        {"end marker", damaged(78, 0x0D)},
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name).replace(' ', '_'));
        writeRaw(path, c.bytes);
        PresetParameter target;
        // 42 marks the target, which a refused read must leave as it was.
        target.setByte(11, 42);
        EXPECT_EQ(readUserFile(path, target), -1) << c.name;
        EXPECT_EQ(target.byte(11), 42) << c.name;
    }
    PresetParameter target;
    EXPECT_EQ(readUserFile(dir.filePath("missing.LUse"), target), -1);
    // A file that ends right after the signature letters passes.
    writeRaw(dir.filePath("nozero"), image.left(94));
    EXPECT_EQ(readUserFile(dir.filePath("nozero"), target), 79);
    EXPECT_EQ(target.byte(11), 5);
}

TEST(UserFile, FailedSaveKeepsPreviousFile)
{
    QTemporaryDir dir;
    PresetParameter s;
    writeUserFile(dir.filePath("keep"), s);
    const QByteArray before = fileBytes(dir.filePath("keep.LUse"));
    // A target inside a missing folder cannot be written.
    EXPECT_EQ(writeUserFile(dir.filePath("nofolder/x"), s), -1);
    // A target that is a folder cannot be replaced: the save fails and nothing is lost.
    QDir(dir.path()).mkdir("isdir.LUse");
    EXPECT_EQ(writeUserFile(dir.filePath("isdir"), s), -1);
    EXPECT_EQ(fileBytes(dir.filePath("keep.LUse")), before);
    // Only files are listed, so the isdir.LUse folder does not count; no temporary file may remain
    // beside keep.LUse.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {"keep.LUse"});
}

// Every file kind, on a device that takes no more bytes: the save reports failure, the
// previous file keeps every byte and nothing is left beside it.
TEST(Files, SaveOnFullDeviceKeepsPreviousFile)
{
    PresetParameter user;
    user.setByte(20, 7);
    Load_AllParameter panel;
    panel.setCount(0, 4);
    factory::FPresetParameter fac;
    fac.setByte(20, 9);
    const struct
    {
        const char *file;
        std::function<int(const QString &)> save;
    } kinds[] = {
        {"show.LUse", [&](const QString &f) { return writeUserFile(f, user); }},
        {"show.LPan", [&](const QString &f) { return writePanelFile(f, panel); }},
        {"show.LFac",
            [&](const QString &f) { return factory::FactoryFileOperator::write(f, fac); }},
    };
    // For both FullDisk kinds and every file kind, a fresh disk gets a 40-byte file first and is
    // then filled, so the save must fail without changing that file.
    for (FullDisk::Kind device : {FullDisk::Kind::Best, FullDisk::Kind::SizeLimit}) {
        for (const auto &k : kinds) {
            FullDisk disk(device);
            const QString path = disk.filePath(k.file);
            writeRaw(path, QByteArray(40, 'p'));
            const QByteArray before = fileBytes(path);
            disk.fill();
            EXPECT_EQ(k.save(path), -1) << k.file << " mounted " << disk.mounted();
            EXPECT_EQ(fileBytes(path), before) << k.file;
            EXPECT_EQ(disk.files(), QStringList {k.file}) << k.file;
        }
    }
}

TEST(PanelFile, LayoutOverlapAndRoundTrip)
{
    Load_AllParameter p;
    p.setCount(1, 3);
    p.setLineExists(0, 1);
    p.setLineExists(2, 1);
    p.setGroup(2, 3, 5);
    p.setMute(2, 3, 1);
    p.setKind(2, 3, 2);
    p.setName(2, 3, "Left hang top box");
    for (int P = 0; P < 13; ++P)
        p.setSecondText(1, P, "V" + std::to_string(P) + "abcdefgh");
    HomeSlot h;
    h.port = 2;
    h.startX = 1234;
    h.endY = 99;
    h.centreListIndex = 100;
    h.lineInUse = 1;
    p.setHomeSlot(3, h);
    p.setHomeName(1, "Stage left wing");

    EXPECT_EQ(p.image()[84], 5);
    EXPECT_EQ(p.image()[139], 1);
    // startX 1234 is stored as 34 then 12, that is 1234 % 100 followed by 1234 / 100.
    EXPECT_EQ(p.image()[1210 + 96 + 1], 34); // remainder first
    EXPECT_EQ(p.image()[1210 + 96 + 2], 12);
    // Cell 9 of position 0 is cell 0 of position 1.
    EXPECT_EQ(p.image()[1440 + 1 + 36], 'V');

    QTemporaryDir dir;
    // 3000 image bytes, 14 signature letters and a zero make the 3015 bytes checked next.
    EXPECT_EQ(writePanelFile(dir.filePath("show"), p), 3000);
    const QByteArray bytes = fileBytes(dir.filePath("show.LPan"));
    ASSERT_EQ(bytes.size(), 3015);
    EXPECT_EQ(bytes.mid(3000, 14), QByteArray("MAIN FACE FILE"));
    EXPECT_EQ(bytes[3014], 0);

    Load_AllParameter q;
    EXPECT_EQ(readPanelFile(dir.filePath("show.LPan"), q), 3000);
    EXPECT_EQ(q.count(1), 3);
    EXPECT_EQ(q.group(2, 3), 5);
    EXPECT_EQ(q.kind(2, 3), 2);
    // Names come back at 16 characters and home names at 9; second texts of 10 or 11 characters
    // run into the next position's cells, and each reads back as its first nine.
    EXPECT_EQ(q.name(2, 3), "Left hang top bo");
    EXPECT_EQ(q.secondText(1, 4), "V4abcdefg");
    EXPECT_EQ(q.secondText(1, 12), "V12abcdef");
    EXPECT_EQ(q.homeSlot(3), h);
    EXPECT_EQ(q.homeName(1), "Stage lef");
    EXPECT_EQ(q.lineExists(2), 1);

    QByteArray bad = bytes;
    // Byte 3005 lies inside the signature; the refused read must keep r's count of 9.
    bad[3005] = 'x';
    writeRaw(dir.filePath("bad.LPan"), bad);
    Load_AllParameter r;
    r.setCount(0, 9);
    EXPECT_EQ(readPanelFile(dir.filePath("bad.LPan"), r), -1);
    EXPECT_EQ(r.count(0), 9);
}
