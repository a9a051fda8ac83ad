// A path's mute byte read one way everywhere: 0 sounds, as the rig's cabinets hold it when they
// play; the show file, the comparison, the report's texts and the traffic's words agree, and a
// show written before is read as it was written.
#include "factory/factory_describer.h"
#include "factory/factory_snapshot.h"
#include "protocol/frame_describer.h"
#include "rig/rig_installation.h"
#include "show/show_document.h"
#include "show/show_settings.h"

#include "support/json_edit.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace protocol;
using namespace show;

namespace {

// The settings a cabinet of the rig's demo holds from the start.
PresetParameter rigDefault()
{
    rig::Installation in = rig::Installation::demo();
    PresetParameter s;
    fillSnapshot(s, *in.find(1, 0)->user);
    return s;
}

factory::FPresetParameter rigFactoryDefault()
{
    rig::Installation in = rig::Installation::demo();
    factory::FPresetParameter s;
    factory::captureFactorySnapshot(s, *in.find(1, 0)->factory);
    return s;
}

std::string settingText(const Settings &settings, const std::string &label)
{
    for (const Setting &s : settings)
        if (s.label == label)
            return s.text;
    return "(no " + label + ")";
}

} // namespace

TEST(PathMutes, OneReadingFromTheRigsDefaultOnward)
{
    const struct
    {
        int low, high; // the mute bytes of the low and high path
        bool lowSounds, highSounds;
        const char *lowText, *highText;
        bool sounds; // for the prediction
    } cases[] = {
        {0, 0, true, true, "sound on", "sound on", true}, // the rig's default: playing
        {1, 0, false, true, "muted", "sound on", true},
        {0, 1, true, false, "sound on", "muted", true},
        {1, 1, false, false, "muted", "muted", false},
    };
    const PresetParameter playing = rigDefault();
    ASSERT_EQ(playing.pathMute(0), 0);
    ASSERT_EQ(playing.pathMute(1), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "bytes " << c.low << ", " << c.high);
        PresetParameter s = playing;
        s.setByte(73, c.low);
        s.setByte(74, c.high);
        const QJsonObject json = settingsJson(Layout::User, s);
        EXPECT_EQ(json["sound_on"]["low"].toBool(!c.lowSounds), c.lowSounds);
        EXPECT_EQ(json["sound_on"]["high"].toBool(!c.highSounds), c.highSounds);
        EXPECT_TRUE(json["sound_on"]["cabinet"].toBool(false));
        PresetParameter back;
        readSettings(Layout::User, json, "$", back, PathMutes::SoundOn);
        EXPECT_EQ(back.pathMute(0), c.low);
        EXPECT_EQ(back.pathMute(1), c.high);

        const Settings words = snapshotSettings(s.bytes());
        EXPECT_EQ(settingText(words, "LPF mute"), c.lowText);
        EXPECT_EQ(settingText(words, "HPF mute"), c.highText);
        EXPECT_EQ(settingText(words, "Cabinet mute"), "sound on");
        EXPECT_EQ(s.sounds(), c.sounds);

        // Compared with the playing cabinet: named as the editors name the switch.
        const std::vector<Difference> d = differences(Layout::User, playing, s);
        ASSERT_EQ(d.size(), std::size_t(c.low + c.high));
        if (c.low) {
            EXPECT_EQ(d.front().label, "LPF mute");
            EXPECT_EQ(d.front().showText, "sound on");
            EXPECT_EQ(d.front().cabinetText, "muted");
            EXPECT_EQ(d.front().field, "sound_on.low");
            EXPECT_EQ(d.front().show, "true");
            EXPECT_EQ(d.front().cabinet, "false");
        }

        MteParameter frame;
        frame.setPath(0);
        frame.setValue(c.low);
        frame.seal();
        EXPECT_NE(FrameDescriber().describe(frame.bytes()).find(std::string("path 0 ") + c.lowText),
            std::string::npos)
            << FrameDescriber().describe(frame.bytes());
    }
    // A byte no switch shows is muted in words and kept as its byte in the file.
    PresetParameter odd = playing;
    odd.setByte(73, 2);
    EXPECT_EQ(settingText(snapshotSettings(odd.bytes()), "LPF mute"), "muted (byte 2)");
    const QJsonObject oddJson = settingsJson(Layout::User, odd);
    EXPECT_EQ(oddJson["sound_on"]["low"].toObject()["out_of_range"].toInt(), 2);

    // The factory side: the same reading for each path.
    factory::FPresetParameter fac = rigFactoryDefault();
    ASSERT_EQ(fac.byte(141), 0);
    fac.setByte(142, 1);
    const QJsonObject f = settingsJson(Layout::Factory, fac);
    EXPECT_TRUE(f["paths"][0]["sound_on"].toBool(false));
    EXPECT_FALSE(f["paths"][1]["sound_on"].toBool(true));
    const Settings words = factory::factorySnapshotSettings(fac.bytes());
    EXPECT_EQ(settingText(words, "LPF mute"), "sound on");
    EXPECT_EQ(settingText(words, "HPF mute"), "muted");
}

// A show of version 3 wrote each path's byte as it stood (false for 0): read so, it keeps the
// bytes the cabinets held, and is saved in the current form.
TEST(PathMutes, OlderShowsAreReadAsTheyWereWritten)
{
    ShowDocument doc;
    doc.lines[0] = {true, 1};
    ShowCabinet &c = doc.cabinet(1, 0);
    c.name = "Main L";
    c.version = "LAC-1 1.19";
    PresetParameter s = rigDefault();
    s.setByte(74, 1); // the high path muted
    c.settings = s;
    factory::FPresetParameter fac = rigFactoryDefault();
    fac.setByte(141, 1); // the factory low path muted
    c.factory = fac;
    const QJsonObject now = QJsonDocument::fromJson(showJson(doc)).object();
    ASSERT_EQ(now["format_version"].toInt(), kFormatVersion);
    EXPECT_TRUE(now["cabinets"][0]["settings"]["sound_on"]["low"].toBool(false));
    EXPECT_FALSE(now["cabinets"][0]["settings"]["sound_on"]["high"].toBool(true));

    const struct
    {
        int version;
        bool low, high, factoryLow, factoryHigh; // as that version wrote the bytes 0, 1, 1, 0
    } versions[] = {
        {1, false, true, true, false}, {3, false, true, true, false},
        {kPathSoundOnVersion, true, false, false, true},
        {kFormatVersion + 1, true, false, false, true}, // newer: the known fields as now
    };
    for (const auto &v : versions) {
        SCOPED_TRACE(v.version);
        QJsonObject o = jsonWith(now, "format_version", v.version);
        o = jsonWith(o, "cabinets.0.settings.sound_on.low", v.low);
        o = jsonWith(o, "cabinets.0.settings.sound_on.high", v.high);
        o = jsonWith(o, "cabinets.0.factory.paths.0.sound_on", v.factoryLow);
        o = jsonWith(o, "cabinets.0.factory.paths.1.sound_on", v.factoryHigh);
        ShowDocument read;
        QString error;
        ASSERT_TRUE(parseShow(QJsonDocument(o).toJson(), read, &error)) << error.toStdString();
        const ShowCabinet &back = *read.find(1, 0);
        EXPECT_EQ(back.settings->pathMute(0), 0);
        EXPECT_EQ(back.settings->pathMute(1), 1);
        EXPECT_EQ(back.factory->byte(141), 1);
        EXPECT_EQ(back.factory->byte(142), 0);
        const QJsonObject saved = QJsonDocument::fromJson(showJson(read)).object();
        EXPECT_EQ(saved["cabinets"][0]["settings"]["sound_on"],
            now["cabinets"][0]["settings"]["sound_on"]);
        EXPECT_EQ(saved["cabinets"][0]["factory"]["paths"], now["cabinets"][0]["factory"]["paths"]);
    }
}
