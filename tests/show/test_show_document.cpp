// The show file as a person and a version-control tool see it: the JSON on disk, what a
// damaged file is refused with, and what survives a save.
#include "show/show_document.h"
#include "show/show_settings.h"

#include "support/file_bytes.h"
#include "support/json_edit.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace protocol;
using namespace show;

namespace {

// Settings with values off their defaults in every kind of field.
PresetParameter someSettings(int line, int id, int group)
{
    ProcessorSet p;
    p.gain.setGain(0, 50); // -11 dB
    p.delay.setDelay(0, 1234);
    p.invert.setPolarity(0, 1);
    p.eq.setGainIndex(0, 2, 31); // +3.5 dB
    p.eq.setQIndex(0, 2, 29); // shows 2.10, as index 30 does
    p.eq.setQIndex(0, 3, 30);
    p.eq.setType(0, 4, 3);
    p.eq.setFrequency(0, 5, 2500);
    p.xover.setTypeIndex(0, CrossoverBank::kHighPass, 8); // BW24
    p.xover.setFrequency(0, CrossoverBank::kHighPass, 80);
    p.mute.setMute(1, 0);
    PresetParameter s;
    fillSnapshot(s, p);
    return keptSettings(s, line, id, group);
}

factory::FPresetParameter someFactory(int line, int id)
{
    factory::FactoryProcessorSet p;
    p.gain.setGain(1, 100);
    p.limiter.setDecay(0, 30); // 800 ms
    p.limiter.setRatio(1, 22); // "Limiter"
    p.clipLed.setStep(12);
    factory::FPresetParameter s;
    factory::captureFactorySnapshot(s, p);
    return keptFactory(s, line, id, 1);
}

ShowDocument sampleShow()
{
    ShowDocument doc;
    doc.lines[0] = {true, 3};
    doc.lines[1] = {true, 1};
    doc.home[1].startX = 1234;
    doc.home[1].centrePort = 2;
    doc.homeNames[1] = "Left";
    for (int id = 0; id < 3; ++id) {
        ShowCabinet &c = doc.cabinet(1, id);
        c.name = QStringLiteral("Main L %1").arg(id);
        c.version = "LAC-1 1.19";
        c.group = 1;
        c.settings = someSettings(1, id, 1);
    }
    doc.cabinet(1, 2).factory = someFactory(1, 2);
    ShowCabinet &silent = doc.cabinet(2, 0);
    silent.name = "Sub";
    silent.mute = 0;
    doc.setGroup(1, 1, someSettings(1, 2, 1));
    return doc;
}

QJsonObject jsonObject(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

QByteArray jsonBytes(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

} // namespace

// The first test writes sampleShow, checks each kind of field in its user unit, then reads the
// text back and compares the stored bytes, not only the fields checked here.
TEST(ShowFile, WritesNamedFieldsInUserUnitsAndReadsBackEveryByte)
{
    const ShowDocument doc = sampleShow();
    const QByteArray text = showJson(doc);
    const QJsonObject o = jsonObject(text);
    EXPECT_EQ(o["format"].toString(), "Colonnade show");
    EXPECT_EQ(o["format_version"].toInt(), kFormatVersion);
    EXPECT_TRUE(o["program"].toString().startsWith("Colonnade "));
    const QJsonObject s = o["cabinets"][0]["settings"].toObject();
    EXPECT_EQ(s["gain_db"].toInt(), -11);
    EXPECT_EQ(s["delay_steps"].toInt(), 1234);
    // Delay is written both as stored steps and in milliseconds: 1234 steps at 0.0208 ms a step
    // give 25.6672 ms.
    EXPECT_DOUBLE_EQ(s["delay_ms"].toDouble(), 25.6672);
    EXPECT_EQ(s["polarity"].toString(), "invert");
    // EQ gain moves in half-decibel steps around index 24: index 31 gives +3.5 dB here, and index
    // 10 gives -7 dB in a later test.
    EXPECT_DOUBLE_EQ(s["eq"][2]["gain_db"].toDouble(), 3.5);
    // Q indices 29 and 30 both show as 2.1, so q_index is written beside q; the shown value alone
    // could not tell the two apart on reading.
    EXPECT_EQ(s["eq"][2]["q_index"].toInt(), 29);
    EXPECT_DOUBLE_EQ(s["eq"][2]["q"].toDouble(), 2.1);
    EXPECT_EQ(s["eq"][3]["q_index"].toInt(), 30);
    EXPECT_DOUBLE_EQ(s["eq"][3]["q"].toDouble(), 2.1);
    EXPECT_EQ(s["eq"][4]["type"].toString(), "high_shelf");
    EXPECT_EQ(s["eq"][5]["frequency_hz"].toInt(), 2500);
    EXPECT_EQ(s["high_pass"]["type"].toString(), "BW24");
    // The low-pass was never set in someSettings, so it keeps its Bypass type.
    EXPECT_EQ(s["low_pass"]["type"].toString(), "Bypass");
    // toBool(true) falls back to true, so a missing key fails this check instead of passing as
    // false.
    EXPECT_EQ(s["sound_on"]["high"].toBool(true), false);
    const QJsonObject f = o["cabinets"][2]["factory"].toObject();
    EXPECT_DOUBLE_EQ(f["paths"][1]["gain_db"].toDouble(), -10.5);
    EXPECT_EQ(f["paths"][0]["limiter"]["decay_ms"].toInt(), 800);
    EXPECT_EQ(f["paths"][1]["limiter"]["ratio"].toString(), "Limiter");
    EXPECT_DOUBLE_EQ(f["clip_led_db"].toDouble(), -4);
    // Cabinet 2/0 was given no settings, so its entry carries no settings key at all, while its
    // mute state is still written.
    EXPECT_FALSE(o["cabinets"][3].toObject().contains("settings")) << "2/0 was not read";
    EXPECT_EQ(o["cabinets"][3]["sound_on"].toBool(true), false);
    // Group 1 is written as the letter "A"; the error messages further down accept "A" to "O".
    EXPECT_EQ(o["groups"][0]["group"].toString(), "A");
    EXPECT_EQ(o["home"][1]["start_x"].toInt(), 1234);
    EXPECT_EQ(o["home"][1]["name"].toString(), "Left");
    // One key per line with four-space indents keeps a version-control diff down to the lines of
    // the edited fields.
    EXPECT_TRUE(text.contains("\n    \"cabinets\": [\n")) << "indented";

    ShowDocument back;
    QString error;
    // parseShow must rebuild every settings and factory snapshot byte for byte, so fields not
    // checked above are covered too.
    ASSERT_TRUE(parseShow(text, back, &error)) << error.toStdString();
    ASSERT_EQ(back.cabinets.size(), doc.cabinets.size());
    for (std::size_t i = 0; i < doc.cabinets.size(); ++i) {
        const ShowCabinet &a = doc.cabinets[i], &b = back.cabinets[i];
        EXPECT_EQ(a.name, b.name);
        ASSERT_EQ(a.settings.has_value(), b.settings.has_value());
        if (a.settings) {
            EXPECT_TRUE(std::ranges::equal(a.settings->bytes(), b.settings->bytes())) << i;
        }
        ASSERT_EQ(a.factory.has_value(), b.factory.has_value());
        if (a.factory) {
            EXPECT_TRUE(std::ranges::equal(a.factory->bytes(), b.factory->bytes())) << i;
        }
    }
    // panelImage derives the panel's layout bytes from the document, so equal images show that
    // lines, home slots, names, groups and mutes survived the round trip.
    EXPECT_TRUE(std::ranges::equal(back.panelImage().image(), doc.panelImage().image()));
    // Written twice, the same text apart from the time of writing: diffs show only edits.
    QJsonObject again = jsonObject(showJson(back)), first = o;
    // "saved" holds the time of writing, the only key allowed to differ between two saves of the
    // same document.
    again.remove("saved");
    first.remove("saved");
    EXPECT_EQ(jsonBytes(again), jsonBytes(first));
}

TEST(ShowFile, TheLayoutIsThePanelImage)
{
    ShowDocument doc = sampleShow();
    doc.cabinet(2, 0).group = 5;
    const Load_AllParameter image = doc.panelImage();
    EXPECT_EQ(image.image()[70 + 2 + 0], 5); // group of line 2, position 0
    EXPECT_EQ(image.image()[125 + 2 + 0], 0); // muted
    // The count for lines[0] is the 3 set in sampleShow.
    EXPECT_EQ(image.count(0), 3);
    EXPECT_EQ(image.homeSlot(1).startX, 1234);
    // The image holds names with the panel's leading blank; the document holds them without it.
    EXPECT_EQ(image.name(1, 2), " Main L 2") << "as the panel shows it";
    ShowDocument back, whole;
    back.setLayout(image);
    // setLayout with the image alone can only take what the image holds: "LAC-1 1.19" comes back
    // as its first 8 characters, "LAC-1 1.". Given panelTexts as well, it takes the full texts.
    whole.setLayout(image, doc.panelTexts());
    ASSERT_EQ(back.cabinets.size(), doc.cabinets.size());
    for (std::size_t i = 0; i < doc.cabinets.size(); ++i) {
        const ShowCabinet &a = doc.cabinets[i], &b = back.cabinets[i];
        EXPECT_EQ(std::tuple(a.line, a.id, a.name, a.kind, a.group, a.mute),
            std::tuple(b.line, b.id, b.name, b.kind, b.group, b.mute));
        EXPECT_EQ(b.version, a.version.left(8)) << "the image keeps 9 characters, the blank too";
        EXPECT_EQ(whole.cabinets[i].version, a.version) << "the texts whole";
    }
    EXPECT_EQ(back.lines, doc.lines);
    EXPECT_EQ(back.home, doc.home);
    EXPECT_EQ(back.homeNames, doc.homeNames);
}

TEST(ShowFile, ADamagedFieldIsRefusedWithItsPathAndNothingChanges)
{
    // Each case damages a single field of a valid show, so the error must name that field's path
    // and nothing else.
    const QJsonObject good = jsonObject(showJson(sampleShow()));
    // set(v) makes an edit that writes v at the path; remove writes Undefined, which the cases use
    // to delete a key ("missing") or the last list entry ("needs 8 entries, has 7").
    auto set = [](QJsonValue v) { return [v](QJsonValue &x) { x = v; }; };
    const auto remove = [](QJsonValue &x) { x = QJsonValue(QJsonValue::Undefined); };
    const struct
    {
        // Dot-separated keys, with list indices given as numbers.
        QString path;
        std::function<void(QJsonValue &)> edit;
        QString fault;
    } cases[] = {
        {"cabinets.1.settings.eq.2.gain_db", set(12.5),
            "$.cabinets[1].settings.eq[2].gain_db: out of range -12..12"},
        {"cabinets.1.settings.eq.2.gain_db", set(1.25),
            "$.cabinets[1].settings.eq[2].gain_db: not a step of 0.5"},
        {"cabinets.0.settings.gain_db", remove, "$.cabinets[0].settings.gain_db: missing"},
        {"cabinets.0.settings.gain_db", set(1),
            "$.cabinets[0].settings.gain_db: out of range -60..0"},
        {"cabinets.0.settings.eq.0.type", set("notch"),
            "$.cabinets[0].settings.eq[0].type: \"notch\" is not one of peak, low_shelf, "
            "high_shelf"},
        {"cabinets.0.settings.eq.7.frequency_hz", set("1000"),
            "$.cabinets[0].settings.eq[7].frequency_hz: not a number"},
        {"cabinets.0.settings.eq.7.frequency_hz", set(20001),
            "$.cabinets[0].settings.eq[7].frequency_hz: out of range 20..20000"},
        {"cabinets.0.settings.eq.1.q_index", set(72),
            "$.cabinets[0].settings.eq[1].q_index: out of range 0..71"},
        {"cabinets.0.settings.eq.7", remove, "$.cabinets[0].settings.eq: needs 8 entries, has 7"},
        {"cabinets.0.settings.high_pass.type", set("LR24"),
            "$.cabinets[0].settings.high_pass.type: \"LR24\" is not one of Bypass, BW6, BES6, "
            "BW12, BES12, LK12, BW18, BES18, BW24, BES24, LK24, BW30, BES30, BW36, BES36, LK36, "
            "BW42, BES42, BW48, BES48, LK48"},
        {"cabinets.0.settings.sound_on.low", set(1),
            "$.cabinets[0].settings.sound_on.low: not true or false"},
        {"cabinets.0.settings.delay_steps", set(15001),
            "$.cabinets[0].settings.delay_steps: out of range 0..15000"},
        {"cabinets.0.settings", set(QJsonArray {}), "$.cabinets[0].settings: not an object"},
        {"cabinets.2.factory.paths.1.limiter.decay_ms", set(45),
            "$.cabinets[2].factory.paths[1].limiter.decay_ms: not one of 20, 40, 60, 80, 100, "
            "120, 140, 160, 180, 200, 220, 240, 260, 280, 300, 320, 340, 360, 380, 400, 420, "
            "440, 460, 480, 500, 550, 600, 650, 700, 750, 800, 850, 900, 950, 1000"},
        {"cabinets.2.factory.paths.0.eq.3.q_index", set(101),
            "$.cabinets[2].factory.paths[0].eq[3].q_index: out of range 0..100"},
        {"cabinets.2.factory.clip_led_db", set(10.5),
            "$.cabinets[2].factory.clip_led_db: out of range -10..10"},
        {"cabinets.1.group", set("P"),
            "$.cabinets[1].group: not a group: give \"A\" to \"O\" or \"none\""},
        {"cabinets.1.name", set("seventeen letters"),
            "$.cabinets[1].name: longer than 16 characters"},
        {"cabinets.1.id", set(0), "$.cabinets[1]: cabinet 1/0 is listed twice"},
        {"cabinets.3.id", set(1), "$.cabinets[3].id: line 2 has no frame 1 in the layout"},
        {"cabinets.3.line", set(5), "$.cabinets[3].line: out of range 1..4"},
        {"lines.0.count", set(13), "$.lines[0].count: out of range 0..12"},
        {"lines.2.present", set("yes"), "$.lines[2].present: not true or false"},
        {"home.1.start_x", set(-1), "$.home[1].start_x: out of range 0..25599"},
        {"home.4", remove, "$.home: needs 5 entries, has 4"},
        {"groups.0.group", set("none"), "$.groups[0].group: not a group: give \"A\" to \"O\""},
        {"groups.0.settings.eq_bypass", remove, "$.groups[0].settings.eq_bypass: missing"},
        {"format", set("Colonnade panel"), "$.format: not \"Colonnade show\""},
        {"format_version", set(0), "$.format_version: out of range 1..1073741824"},
        {"cabinets", set(QJsonObject {}), "$.cabinets: not a list"},
        {"geometry.lines.0.top_height_m", set(60),
            "$.geometry.lines[0].top_height_m: out of range 0..50"},
        {"geometry.lines.1.splays_deg.3", set("2"),
            "$.geometry.lines[1].splays_deg[3]: not a number"},
        {"geometry.audience", set(QJsonArray {QJsonObject {{"x_m", 1}, {"z_m", 1}}}),
            "$.geometry.audience: needs 2 to 9 entries, has 1"},
        {"geometry.air.humidity_percent", remove, "$.geometry.air.humidity_percent: missing"},
        {"geometry.kinds.0.element", set("horn"),
            "$.geometry.kinds[0].element: not \"line piston\", \"point\" or \"measured\""},
        {"geometry", set(3), "$.geometry: not an object"},
    };
    for (const auto &c : cases) {
        const QByteArray damaged
            = jsonBytes(jsonEdited(good, c.path.split('.'), c.edit).toObject());
        ShowDocument doc;
        // A value set beforehand shows that a refused read leaves the document as it was rather
        // than half filled.
        doc.program = "untouched";
        QString error;
        EXPECT_FALSE(parseShow(damaged, doc, &error)) << c.fault.toStdString();
        EXPECT_EQ(error, c.fault);
        EXPECT_EQ(doc.program, "untouched");
        // No cabinet read before the fault is kept.
        EXPECT_TRUE(doc.cabinets.empty());
    }
}

// A key given twice in one object is refused with its path: the JSON reader would keep only
// the last one and send that. Equal keys in different objects, and braces, commas and quotes
// inside texts, are no fault.
TEST(ShowFile, AKeyGivenTwiceInOneObjectIsRefusedWithItsPath)
{
    // A name made of quotes, braces, commas, a colon and a bracket must still read, so the check
    // for repeated keys has to skip over the contents of strings.
    QJsonObject good = jsonObject(showJson(sampleShow()));
    good = jsonEdited(good, {"cabinets", "1", "name"}, [](QJsonValue &v) {
        v = "a\"{},\"b\":[";
    }).toObject();
    ShowDocument read;
    QString error;
    ASSERT_TRUE(parseShow(jsonBytes(good), read, &error)) << error.toStdString();
    EXPECT_EQ(read.cabinets[1].name, "a\"{},\"b\":[");

    const struct
    {
        QString path; // the value replaced by `twice`
        // The text put in place of the key and its marker value, holding the key twice.
        QByteArray twice;
        QString fault;
    } cases[] = {
        {"cabinets.1.settings.gain_db", R"("gain_db": -30, "gain_db": 0)",
            "$.cabinets[1].settings.gain_db: given twice in one object"},
        {"cabinets.0.settings.eq.7.type", R"("type": "peak", "type": "low_shelf")",
            "$.cabinets[0].settings.eq[7].type: given twice in one object"},
        {"groups.0.settings.gain_db", R"("gain_db": -30, "gain\u005fdb": 0)",
            "$.groups[0].settings.gain_db: given twice in one object"},
        {"format", R"("format": "Colonnade show", "format": "Colonnade show")",
            "$.format: given twice in one object"},
    };
    // The third case writes the underscore as a JSON escape, so keys count as equal after
    // unescaping, not by their raw bytes.
    for (const auto &c : cases) {
        // The key is the last segment of the path, which is how the marked pair appears in the
        // text.
        const QString key = c.path.split('.').back();
        QByteArray text = jsonBytes(
            jsonEdited(good, c.path.split('.'), [](QJsonValue &v) { v = "@marker@"; }).toObject());
        // Matches the pair as indented output writes it, with one space after the colon.
        const QByteArray marked = "\"" + key.toUtf8() + "\": \"@marker@\"";
        ASSERT_TRUE(text.contains(marked)) << c.path.toStdString();
        text.replace(marked, c.twice);
        // The doubled text stays well-formed JSON, so the refusal must come from the duplicate
        // check and not from the JSON parser.
        ASSERT_FALSE(QJsonDocument::fromJson(text).isNull()) << "well-formed JSON";
        ShowDocument doc;
        EXPECT_FALSE(parseShow(text, doc, &error)) << c.path.toStdString();
        EXPECT_EQ(error, c.fault);
        EXPECT_TRUE(doc.cabinets.empty());
    }
}

// Shows saved before kept the panel's blank in front of names and versions.
TEST(ShowFile, TheDisplaysBlankOfAnOlderShowIsDropped)
{
    const QJsonObject good = jsonObject(showJson(sampleShow()));
    // In the older form, the name and the version each carry the panel's leading blank; the
    // version is 9 characters with the blank, as the image keeps it.
    QJsonObject old = jsonWith(good, "cabinets.0.name", " Main L 0");
    old = jsonWith(old, "cabinets.0.version", " LAC-1 1.");
    ShowDocument doc;
    QString error;
    ASSERT_TRUE(parseShow(jsonBytes(old), doc, &error)) << error.toStdString();
    // Reading drops the blank and panelImage puts it back, so the image comes out the same from
    // either form.
    EXPECT_EQ(doc.cabinets[0].name, "Main L 0");
    EXPECT_EQ(doc.cabinets[0].version, "LAC-1 1.");
    EXPECT_EQ(doc.panelImage().name(1, 0), " Main L 0");
}

TEST(ShowFile, ATruncatedOrForeignFileIsRefused)
{
    const QByteArray text = showJson(sampleShow());
    // Half the file, the file short of its last three bytes, empty input, a JSON array and plain
    // text must each be refused at the root with the same leading message.
    for (const QByteArray &bad : {text.left(text.size() / 2), text.left(text.size() - 3),
             QByteArray(), QByteArray("[1, 2]"), QByteArray("MAIN FACE FILE")}) {
        ShowDocument doc;
        QString error;
        EXPECT_FALSE(parseShow(bad, doc, &error));
        EXPECT_TRUE(error.startsWith("$: not a show file")) << error.toStdString();
        EXPECT_TRUE(doc.cabinets.empty());
    }
}

TEST(ShowFile, FieldsOfANewerVersionAreKeptOnSave)
{
    QJsonObject o = jsonObject(showJson(sampleShow()));
    // A newer format_version is read rather than refused, and saving writes the current version
    // back.
    o["format_version"] = kFormatVersion + 1;
    o["venue"] = QJsonObject {{"name", "Arena"}};
    // Unknown keys at the top level, in a cabinet and in an EQ band are to be carried through a
    // save as they were read.
    o = jsonWith(o, "cabinets.1.colour", "red");
    o = jsonWith(o, "cabinets.0.settings.eq.1.slope", 3);
    o = jsonWith(o, "cabinets.2.note", "gone");
    ShowDocument doc;
    QString error;
    ASSERT_TRUE(parseShow(jsonBytes(o), doc, &error)) << error.toStdString();
    // The operator drops cabinet 1/2 and forgets what was read of 1/0.
    std::erase_if(doc.cabinets, [](const ShowCabinet &c) { return c.line == 1 && c.id == 2; });
    // The settings of 1/0 are dropped, so the save must leave out its settings key even though the
    // file read had one.
    doc.find(1, 0)->settings.reset();
    const QJsonObject saved = jsonObject(showJson(doc));
    EXPECT_EQ(saved["venue"]["name"].toString(), "Arena");
    EXPECT_EQ(saved["format_version"].toInt(), kFormatVersion);
    // With 1/2 gone, index 1 is still 1/1, which carries the colour.
    EXPECT_EQ(saved["cabinets"][1]["colour"].toString(), "red");
    EXPECT_FALSE(saved["cabinets"][0].toObject().contains("settings"))
        << "a dropped reading stays dropped";
    for (const QJsonValue &c : saved["cabinets"].toArray())
        EXPECT_FALSE(c.toObject().contains("note")) << "it went with its cabinet";
}

TEST(ShowFile, AnEditSavedOfflineIsThereWhenReopened)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("venue.LShow");
    QString error;
    ASSERT_TRUE(writeShowFile(path, sampleShow(), &error)) << error.toStdString();
    ShowDocument doc;
    ASSERT_TRUE(readShowFile(path, doc, &error)) << error.toStdString();
    // The edit as the editor makes it: through the processors, filled into the snapshot.
    ProcessorSet p;
    // applySnapshot loads the stored bytes into processors, the band 6 gain is set to index 10,
    // and fillSnapshot writes the processors back into the snapshot.
    applySnapshot(*doc.find(1, 1)->settings, p);
    p.eq.setGainIndex(0, 6, 10);
    fillSnapshot(*doc.find(1, 1)->settings, p);
    ASSERT_TRUE(writeShowFile(path, doc, &error)) << error.toStdString();
    // Index 10 is 14 half-decibel steps below index 24, so the file shows -7 dB.
    EXPECT_DOUBLE_EQ(
        jsonObject(fileBytes(path))["cabinets"][1]["settings"]["eq"][6]["gain_db"].toDouble(), -7);
    ShowDocument reopened;
    ASSERT_TRUE(readShowFile(path, reopened, &error)) << error.toStdString();
    // The byte this test expects to hold band 6's gain stores 48 minus the index: 48 - 10 = 38.
    EXPECT_EQ(reopened.find(1, 1)->settings->byte(PresetParameter::kBandBase + 36 + 4), 48 - 10);

    const QString missing = dir.filePath("none.LShow");
    EXPECT_FALSE(readShowFile(missing, reopened, &error));
    // A missing file is reported with its path.
    EXPECT_EQ(error, missing + ": no such file");
    // A directory is refused as well, not read as an empty file.
    EXPECT_FALSE(readShowFile(dir.path(), reopened, &error));
    EXPECT_TRUE(error.contains("not a regular file")) << error.toStdString();
}

// A stored value no control can show (a cabinet's gain byte 62) is written as its bytes and
// read back as them; that form is refused for a value in range and for what is no byte.
TEST(ShowFile, AValueOutOfRangeIsWrittenAsItsBytesAndReadBack)
{
    ShowDocument doc = sampleShow();
    PresetParameter &s = *doc.cabinet(1, 0).settings;
    // Byte 11 set to 62 is a gain no control can show; bytes 16 and 17 make up an EQ frequency, so
    // that field is written as a list of the two bytes.
    s.setByte(11, 62);
    s.setByte(16, 250);
    s.setByte(17, 55);
    s.seal();
    const QJsonObject written = jsonObject(showJson(doc));
    const QJsonObject settings = written["cabinets"][0]["settings"].toObject();
    // The out-of-range form is an object with a single out_of_range key, in place of the number.
    EXPECT_EQ(settings["gain_db"].toObject(), (QJsonObject {{"out_of_range", 62}}));
    EXPECT_EQ(settings["eq"][0]["frequency_hz"].toObject(),
        (QJsonObject {{"out_of_range", QJsonArray {250, 55}}}));
    ShowDocument read;
    QString error;
    ASSERT_TRUE(parseShow(jsonBytes(written), read, &error)) << error.toStdString();
    // No differences means every user field read back matches, the out-of-range ones included.
    EXPECT_TRUE(differences(Layout::User, *read.find(1, 0)->settings, s).empty());
    EXPECT_EQ(read.find(1, 0)->settings->byte(11), 62);
    // The factory fields likewise.
    factory::FPresetParameter fac = *doc.find(1, 2)->factory;
    fac.setByte(143, 200); // clip LED
    fac.seal();
    // settingsJson writes a factory snapshot on its own, without a show around it.
    EXPECT_EQ(settingsJson(Layout::Factory, fac)["clip_led_db"].toObject(),
        (QJsonObject {{"out_of_range", 200}}));
    // The only difference is the clip LED, given by key, then as written and as displayed: -4 and
    // -4.0 dB before, out of range (byte 200) after.
    EXPECT_EQ(differences(Layout::Factory, *doc.find(1, 2)->factory, fac),
        (std::vector<Difference> {{"clip_led_db", "-4", "out of range (byte 200)", "Clip LED",
            "-4.0 dB", "out of range (byte 200)"}}));

    auto set = [](QJsonValue v) { return [v](QJsonValue &x) { x = v; }; };
    const struct
    {
        QString path;
        QJsonValue value;
        QString fault;
    } cases[] = {
        {"cabinets.1.settings.gain_db", QJsonObject {{"out_of_range", 30}},
            "$.cabinets[1].settings.gain_db.out_of_range: in range: write the value itself"},
        {"cabinets.1.settings.gain_db", QJsonObject {{"out_of_range", 256}},
            "$.cabinets[1].settings.gain_db.out_of_range: not a byte 0..255"},
        {"cabinets.1.settings.gain_db", QJsonObject {},
            "$.cabinets[1].settings.gain_db.out_of_range: missing"},
        {"cabinets.1.settings.eq.0.frequency_hz", QJsonObject {{"out_of_range", 250}},
            "$.cabinets[1].settings.eq[0].frequency_hz.out_of_range: not a list of two bytes"},
        {"cabinets.1.settings.eq.0.frequency_hz",
            QJsonObject {{"out_of_range", QJsonArray {2, 50}}},
            "$.cabinets[1].settings.eq[0].frequency_hz.out_of_range: in range: write the value "
            "itself"},
    };
    // The out-of-range form is accepted only for a value no control can show: byte 30 as a gain
    // and the pair [2, 50] as a frequency are in range and refused, 256 is no byte, and a
    // frequency needs two bytes.
    for (const auto &c : cases) {
        ShowDocument refused;
        EXPECT_FALSE(
            parseShow(jsonBytes(jsonEdited(written, c.path.split('.'), set(c.value)).toObject()),
                refused, &error));
        // The error holds the path down to the out_of_range key itself.
        EXPECT_EQ(error, c.fault);
    }
}

// A show of values in range is sent byte for byte: comparing with the show's bytes is
// comparing with what Send would send.
TEST(ShowFile, SettingsInRangeAreSentByteForByte)
{
    ProcessorSet edge;
    // Most fields are set at an end of their range, so the check below covers the limits as well
    // as the ordinary values of someSettings.
    edge.gain.setGain(0, 1);
    edge.delay.setDelay(0, kMaxDelaySteps);
    for (int b = 0; b < kEqBands; ++b) {
        edge.eq.setType(0, b, 3);
        edge.eq.setFrequency(0, b, kMaxFrequency);
        edge.eq.setQIndex(0, b, kUserQCount - 1);
        edge.eq.setGainIndex(0, b, 0);
        edge.eq.setBypass(0, b, 1);
    }
    edge.xover.setTypeIndex(0, CrossoverBank::kLowPass, kCrossoverTypeCount - 1);
    edge.xover.setFrequency(0, CrossoverBank::kLowPass, kMinFrequency);
    edge.bypass.setEqBypass(0, 1);
    edge.cabinetMute.setMute(0);
    PresetParameter edgeSettings;
    fillSnapshot(edgeSettings, edge);
    for (const PresetParameter &s : {someSettings(1, 0, 1), edgeSettings}) {
        ProcessorSet p;
        // storedSettingsFrame runs the snapshot through a fresh ProcessorSet into a frame; no
        // differences means values in range pass through the processors unchanged.
        EXPECT_TRUE(differences(Layout::User, s, storedSettingsFrame(s, p, 16, 0, 1)).empty());
    }
    factory::FactoryProcessorSet p;
    const factory::FPresetParameter fac = someFactory(1, 2);
    // The factory snapshot goes through the same check with its own processors.
    EXPECT_TRUE(
        differences(Layout::Factory, fac, factory::storedFactoryFrame(fac, p, 16, 2, 1)).empty());
}

// A show written before the geometry opens with the default one; a geometry with a measured
// directivity comes back whole.
TEST(ShowFile, GeometryRoundTripsAndOlderShowsOpenWithTheDefault)
{
    QJsonObject old = jsonObject(showJson(sampleShow()));
    // A version 1 file with no geometry must open with the default geometry rather than be refused
    // for a missing key.
    old["format_version"] = 1;
    old.remove("geometry");
    ShowDocument doc;
    QString error;
    ASSERT_TRUE(parseShow(jsonBytes(old), doc, &error)) << error.toStdString();
    EXPECT_EQ(doc.geometry, predict::defaultGeometry());

    // Fractional values such as -2.5 and 11.25 check that decimals come back exactly through the
    // JSON text.
    doc.geometry.lines[2] = {true, -2.5, 11.25, -3, {0, 1.5, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
    doc.geometry.audience = {{4, 1.1}, {20, 1.1}, {21, 3.5}, {40, 7.25}};
    doc.geometry.air = {12.5, 35, 98.5};
    auto measured = std::make_shared<predict::MeasuredDirectivity>();
    *measured = {{100, 1000}, {-90, 0, 90}, {-6, 0, -6.5, -12, 0, -12.5}, {10, 0, -10, 45, 0, -45}};
    // The default geometry has one kind, so this measured kind is kinds[1] in the saved file.
    doc.geometry.kinds.push_back(
        {"SUB-18", 0.55, 0.8, {predict::ElementModel::Measured, measured}});
    ShowDocument back;
    ASSERT_TRUE(parseShow(showJson(doc), back, &error)) << error.toStdString();
    // Equality covers the lines, audience, air and the measured kind, so nothing of the geometry
    // is lost in the round trip.
    EXPECT_EQ(back.geometry, doc.geometry);
    const QJsonObject saved = jsonObject(showJson(doc));
    EXPECT_EQ(saved["geometry"].toObject()["kinds"].toArray()[1].toObject()["element"].toString(),
        "measured");
}
