// A show of a whole site: a hand-written file of three control centres, shows of one centre
// read as a site of one, each centre's part a show of its own, and damaged sites refused with
// the JSON path of their first fault.
#include "show/show_document.h"
#include "show/show_geometry.h"
#include "show/show_settings.h"

#include "support/file_bytes.h"
#include "support/json_edit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tuple>

using namespace show;

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(COLONNADE_SHOW_FIXTURES "/") + name;
}

QJsonObject jsonObject(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

QByteArray jsonBytes(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// A group's settings as the show file names them.
QJsonObject groupSettings(const ShowDocument &doc, int line, int group)
{
    const ShowGroup *g = doc.group(line, group);
    return g ? settingsJson(Layout::User, g->settings) : QJsonObject();
}

SiteShow fixtureSite()
{
    SiteShow site;
    QString error;
    EXPECT_TRUE(readSiteFile(fixture("site.LShow"), site, &error)) << error.toStdString();
    return site;
}

} // namespace

TEST(SiteShow, TheHandWrittenSiteReadsWithItsCentresAddressesLayoutsAndSettings)
{
    const SiteShow site = fixtureSite();
    ASSERT_EQ(site.centres.size(), 3u);
    const struct
    {
        QString name, host;
        int port;
        std::array<int, kLines> counts;
        int line, group;
        double gainDb;
        int delaySteps;
        QString polarity;
    } expected[] = {
        {"Main", "127.0.0.2", 5000, {3, 0, 0, 0}, 1, 1, -6, 0, "normal"},
        {"Delay 1", "127.0.0.3", 5001, {2, 1, 0, 0}, 1, 2, -3, 8405, "normal"},
        {"Front fill", "", 5000, {0, 0, 4, 0}, 3, 3, -10, 120, "invert"},
    };
    for (std::size_t i = 0; i < site.centres.size(); ++i) {
        const SiteCentre &c = site.centres[i];
        const auto &e = expected[i];
        SCOPED_TRACE(e.name.toStdString());
        EXPECT_EQ(c.name, e.name);
        EXPECT_EQ(c.host, e.host);
        EXPECT_EQ(c.port, e.port);
        for (int k = 0; k < kLines; ++k)
            EXPECT_EQ(c.show.lines[std::size_t(k)].count, e.counts[std::size_t(k)]);
        ASSERT_EQ(c.show.groups.size(), 1u);
        const QJsonObject s = groupSettings(c.show, e.line, e.group);
        EXPECT_EQ(s["gain_db"].toDouble(), e.gainDb);
        EXPECT_EQ(s["delay_steps"].toInt(), e.delaySteps);
        EXPECT_EQ(s["polarity"].toString(), e.polarity);
    }
    // Each centre's cabinets are its own.
    EXPECT_EQ(site.centres[1].show.find(2, 0)->name, "Tower sub");
    EXPECT_EQ(site.centres[1].show.find(2, 0)->mute, 0);
    EXPECT_EQ(site.centres[0].show.find(2, 0), nullptr);
    EXPECT_EQ(groupSettings(site.centres[0].show, 1, 1)["eq"][0]["gain_db"].toDouble(), -2.5);
    EXPECT_EQ(site.find("front FILL"), &site.centres[2]);
}

// Each centre's part is a show of its own: taken out of the file as it stands (what `jq
// '.centres[1].show'` gives), it reads as that centre's show.
TEST(SiteShow, EachCentresPartIsAShowOfItsOwnAndTheSiteWritesBackWhatItRead)
{
    const SiteShow site = fixtureSite();
    const QJsonObject onDisk = jsonObject(fileBytes(fixture("site.LShow")));
    for (std::size_t i = 0; i < site.centres.size(); ++i) {
        const QJsonObject part = onDisk["centres"][qsizetype(i)]["show"].toObject();
        ShowDocument doc;
        QString error;
        ASSERT_TRUE(parseShow(jsonBytes(part), doc, &error)) << error.toStdString();
        EXPECT_EQ(showJson(doc), showJson(site.centres[i].show));
    }

    // A site of several is no show of one centre: the message says where its parts are.
    ShowDocument doc;
    QString error;
    EXPECT_FALSE(parseShow(fileBytes(fixture("site.LShow")), doc, &error));
    EXPECT_EQ(error,
        "$.centres: a site of 3 control centres; each centre's \"show\" is a show "
        "of its own");

    // Written and read again: the same site, the format's version, fields a newer program
    // added kept at the top and in a centre's entry.
    SiteShow annotated;
    QJsonObject newer = jsonWith(onDisk, "venue", "Arena");
    newer = jsonWith(newer, "centres.1.colour", "red");
    ASSERT_TRUE(parseSite(jsonBytes(newer), annotated, &error)) << error.toStdString();
    QTemporaryDir dir;
    const QString path = dir.filePath("again.LShow");
    ASSERT_TRUE(writeSiteFile(path, annotated, &error)) << error.toStdString();
    const QJsonObject written = jsonObject(fileBytes(path));
    EXPECT_EQ(written["format_version"].toInt(), kFormatVersion);
    EXPECT_EQ(written["venue"].toString(), "Arena");
    EXPECT_EQ(written["centres"][1]["colour"].toString(), "red");
    EXPECT_FALSE(written["centres"][0].toObject().contains("colour"));
    EXPECT_EQ(written["centres"][1]["show"]["format_version"].toInt(), kFormatVersion);
    SiteShow back;
    ASSERT_TRUE(readSiteFile(path, back, &error)) << error.toStdString();
    ASSERT_EQ(back.centres.size(), 3u);
    for (std::size_t i = 0; i < back.centres.size(); ++i) {
        EXPECT_EQ(back.centres[i].name, site.centres[i].name);
        EXPECT_EQ(back.centres[i].host, site.centres[i].host);
        EXPECT_EQ(back.centres[i].port, site.centres[i].port);
        EXPECT_EQ(showJson(back.centres[i].show), showJson(site.centres[i].show));
    }
}

// A show of one centre, of any version, is a site of one named "Main" without an address; a
// site of one centre is, to the readers of one show, its part.
TEST(SiteShow, AShowOfOneCentreIsASiteOfOne)
{
    const SiteShow site = fixtureSite();
    const QJsonObject part = jsonObject(showJson(site.centres[1].show));
    QJsonObject v1 = jsonWith(part, "format_version", 1);
    v1.remove("geometry");
    for (const QJsonObject &old : {jsonWith(part, "format_version", 2), v1}) {
        SiteShow one;
        QString error;
        ASSERT_TRUE(parseSite(jsonBytes(old), one, &error)) << error.toStdString();
        ASSERT_EQ(one.centres.size(), 1u);
        EXPECT_EQ(one.centres[0].name, "Main");
        EXPECT_EQ(one.centres[0].host, "");
        EXPECT_EQ(one.centres[0].port, 5000);
        EXPECT_EQ(groupSettings(one.centres[0].show, 1, 2)["delay_steps"].toInt(), 8405);
    }

    SiteShow single;
    single.centres.push_back(site.centres[2]);
    ShowDocument doc;
    QString error;
    ASSERT_TRUE(parseShow(siteJson(single), doc, &error)) << error.toStdString();
    EXPECT_EQ(showJson(doc), showJson(site.centres[2].show));
}

TEST(SiteShow, ADamagedSiteIsRefusedWithThePathOfItsFirstFaultAndNothingChanges)
{
    const QJsonObject good = jsonObject(fileBytes(fixture("site.LShow")));
    QJsonArray nine;
    for (int i = 0; i < 9; ++i)
        nine.append(jsonWith(good["centres"][0].toObject(), "name", QStringLiteral("C%1").arg(i)));
    const auto set = [](QJsonValue value) { return [value](QJsonValue &v) { v = value; }; };
    const auto remove = [](QJsonValue &v) { v = QJsonValue(QJsonValue::Undefined); };
    const struct
    {
        QString path;
        std::function<void(QJsonValue &)> edit;
        QString fault;
    } cases[] = {
        {"centres.2.name", set("main"), "$.centres[2].name: \"Main\" names another centre too"},
        {"centres.1.name", set("  Main "), "$.centres[1].name: \"Main\" names another centre too"},
        {"centres.1.name", set(" "), "$.centres[1].name: empty"},
        {"centres.1.name", set(QString(25, 'x')), "$.centres[1].name: longer than 24 characters"},
        {"centres.1.name", set("Delay\n1"), "$.centres[1].name: holds a control character"},
        {"centres.1.name", remove, "$.centres[1].name: missing"},
        {"centres.0.port", set(0), "$.centres[0].port: out of range 1..65535"},
        {"centres.0.port", set(65536), "$.centres[0].port: out of range 1..65535"},
        {"centres.0.port", set("5000"), "$.centres[0].port: not a number"},
        {"centres.0.host", set("127.0.0.2; rm"), "$.centres[0].host: not a host name or address"},
        {"centres.0.host", set(QString(254, 'h')), "$.centres[0].host: longer than 253 characters"},
        {"centres.1.show.groups.0.settings.gain_db", set(3),
            "$.centres[1].show.groups[0].settings.gain_db: out of range -60..0"},
        {"centres.2.show.cabinets.3.id", set(4),
            "$.centres[2].show.cabinets[3].id: line 3 has no frame 4 in the layout"},
        {"centres.2.show.format", set("Other"), "$.centres[2].show.format: not \"Colonnade show\""},
        {"centres.1.show", set(5), "$.centres[1].show: not an object"},
        {"centres", set(nine), "$.centres: needs 1 to 8 entries, has 9"},
        {"centres", set(QJsonArray()), "$.centres: needs 1 to 8 entries, has 0"},
        {"centres", set(QJsonObject()), "$.centres: not a list"},
        {"centres.1", set(2), "$.centres[1]: not an object"},
        {"format_version", set(2), "$.format_version: out of range 3..1073741824"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        SiteShow site;
        site.centres.push_back({"untouched", "127.0.0.9", 5009, {}, {}});
        QString error;
        EXPECT_FALSE(parseSite(
            jsonBytes(jsonEdited(good, c.path.split('.'), c.edit).toObject()), site, &error));
        EXPECT_EQ(error, c.fault);
        ASSERT_EQ(site.centres.size(), 1u);
        EXPECT_EQ(site.centres[0].name, "untouched");
    }

    // A key given twice inside a centre's part is named with its whole path.
    QByteArray twice = fileBytes(fixture("site.LShow"));
    twice.replace("\"gain_db\": -3,", "\"gain_db\": -3, \"gain_db\": 0,");
    SiteShow site;
    QString error;
    EXPECT_FALSE(parseSite(twice, site, &error));
    EXPECT_EQ(error, "$.centres[1].show.groups[0].settings.gain_db: given twice in one object");
    EXPECT_FALSE(readSiteFile(fixture("no such.LShow"), site, &error));
}

// A site holds one geometry at its top: the air, the kinds and the audience once and each
// centre's lines, its parts none. A site as version 3 wrote it (a geometry in each part) takes
// the first part's air and audience, every part's kinds and each part's own lines.
TEST(SiteShow, TheSiteHoldsOneGeometryAndAnOlderSiteTakesTheFirstPartsAirAndAudience)
{
    SiteShow site = fixtureSite();
    predict::Geometry g = predict::defaultGeometry();
    g.air = {12.5, 35, 98.5};
    g.audience = {{4, 1.1}, {60, 3}};
    g.moreCentres.resize(2);
    g.moreCentres[0][0] = {true, 40, 5, 0, {2, 2, 2}};
    g.moreCentres[1][2] = {true, 3, 1.5, -5, {}};
    site.setGeometry(g);
    QTemporaryDir dir;
    const QString path = dir.filePath("site.LShow");
    QString error;
    ASSERT_TRUE(writeSiteFile(path, site, &error)) << error.toStdString();
    const QJsonObject written = jsonObject(fileBytes(path));
    const QJsonObject top = written["geometry"].toObject();
    EXPECT_EQ(top["air"]["temperature_c"].toDouble(), 12.5);
    EXPECT_EQ(top["audience"][1]["x_m"].toDouble(), 60);
    EXPECT_FALSE(top.contains("lines"));
    ASSERT_EQ(top["centres"].toArray().size(), 3);
    EXPECT_EQ(top["centres"][1]["name"].toString(), "Delay 1");
    EXPECT_EQ(top["centres"][1]["lines"][0]["x_m"].toDouble(), 40);
    EXPECT_EQ(top["centres"][2]["lines"][2]["top_angle_deg"].toDouble(), -5);
    for (const QJsonValue &c : written["centres"].toArray())
        EXPECT_FALSE(c["show"].toObject().contains("geometry"));
    SiteShow back;
    ASSERT_TRUE(readSiteFile(path, back, &error)) << error.toStdString();
    EXPECT_EQ(back.geometry(), g);
    EXPECT_EQ(back.centres[1].show.geometry, g.centrePart(1)) << "each part its own lines";

    // Version 3: a geometry in each part; the second part's air, audience and a kind of its own.
    QJsonObject old = written;
    old.remove("geometry");
    old["format_version"] = 3;
    QJsonArray centres = old["centres"].toArray();
    for (qsizetype i = 0; i < centres.size(); ++i) {
        predict::Geometry own = g.centrePart(int(i));
        if (i == 1) {
            own.air = {30, 80, 100};
            own.audience = {{1, 1}, {2, 1}};
            own.kinds.front().height = 2; // LAC-1 as well: the first part's stays
            own.kinds.push_back({"SUB-2", 0.6, 0.8, {predict::ElementModel::Point, nullptr}});
        }
        centres[i] = jsonWith(centres[i].toObject(), "show.geometry", geometryJson(own));
    }
    old["centres"] = centres;
    SiteShow fromOld;
    ASSERT_TRUE(parseSite(jsonBytes(old), fromOld, &error)) << error.toStdString();
    predict::Geometry expected = g;
    expected.kinds.push_back({"SUB-2", 0.6, 0.8, {predict::ElementModel::Point, nullptr}});
    EXPECT_EQ(fromOld.geometry(), expected);
    const QJsonObject rewritten = jsonObject(siteJson(fromOld));
    EXPECT_EQ(rewritten["format_version"].toInt(), kFormatVersion);
    EXPECT_FALSE(rewritten["centres"][1]["show"].toObject().contains("geometry"));
    EXPECT_EQ(rewritten["geometry"]["kinds"].toArray().size(), 2);

    // The site's geometry names its centres in their order.
    for (const auto &[key, value, fault] :
        {std::tuple {"geometry.centres.1.name", QJsonValue("Delay 2"),
             "$.geometry.centres[1].name: not \"Delay 1\", the name of centre 2"},
            std::tuple {"geometry.centres", QJsonValue(QJsonArray {}),
                "$.geometry.centres: needs 3 to 3 entries, has 0"},
            std::tuple {"geometry.centres.2.lines.0.x_m", QJsonValue(101),
                "$.geometry.centres[2].lines[0].x_m: out of range -100..100"}}) {
        SiteShow untouched = fromOld;
        EXPECT_FALSE(parseSite(jsonBytes(jsonWith(written, key, value)), untouched, &error));
        EXPECT_EQ(error, fault);
        EXPECT_EQ(untouched.geometry(), fromOld.geometry());
    }
}
