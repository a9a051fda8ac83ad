// colonnade-cli predict from show files: a site of a main hang and a delay line 40 m out (its
// version 5 file and the same site as version 3 wrote it), nothing sounding, a seat inside a
// cabinet, and the settings a grouped cabinet predicts with.
#include "cli_run.h"
#include "predict/prediction.h"
#include "show/show_prediction.h"
#include "support/file_bytes.h"
#include "support/main_and_delay_show.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

QJsonDocument parsed(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes);
}

class CliPredict : public ::testing::Test
{
protected:
    QString write(const char *name, const show::SiteShow &site)
    {
        const QString path = dir.filePath(name);
        QString error;
        EXPECT_TRUE(show::writeSiteFile(path, site, &error)) << error.toStdString();
        return path;
    }
    QString writeBytes(const char *name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        return path;
    }
    QTemporaryDir dir;
};

} // namespace

// Both centres' lines sound at a seat between them: each line's arrival is listed, and the
// delay that makes up the 40 m aligns them. The same site as version 3 wrote it (each part
// with a geometry of its own) predicts the same from the first centre's air and audience.
TEST_F(CliPredict, ASiteShowPredictsEveryCentreAndListsEachLinesArrival)
{
    const predict::PlanePoint seat {50, 1.2};
    // The delay that aligns the two at the seat, as the engine measures the arrivals.
    predict::PredictRequest r = show::predictionOf(mainAndDelayShow(0));
    r.seats = {seat};
    const std::vector<predict::Arrival> undelayed = predict::seatResults(r)[0].arrivals;
    ASSERT_EQ(undelayed.size(), 2u);
    const int steps
        = int(std::lround((undelayed[1].ms - undelayed[0].ms) / 1000 / predict::kDelayStepSeconds));

    for (const int delay : {0, steps}) {
        SCOPED_TRACE(delay);
        const QString path = write("site.LShow", mainAndDelayShow(delay));
        const Result json = runCli({"predict", path, "--band", "1k", "--seat", "50,1.2", "--json"});
        ASSERT_EQ(json.code, 0) << json.err.toStdString();
        const QJsonObject s = jsonOf(json)["seats"][0].toObject();
        const QJsonArray arrivals = s["arrivals"].toArray();
        ASSERT_EQ(arrivals.size(), 2);
        QStringList centres;
        for (const QJsonValue &a : arrivals) {
            centres << a["centre"].toString();
            EXPECT_EQ(a["line"].toString(), "A");
            EXPECT_TRUE(a["level_db"].isDouble());
        }
        centres.sort();
        EXPECT_EQ(centres, QStringList({"Delay 1", "Main"}));
        EXPECT_EQ(s["aligned"].toBool(), delay != 0);
        const double spread
            = std::fabs(arrivals[1]["ms"].toDouble() - arrivals[0]["ms"].toDouble());
        EXPECT_LE(spread, delay ? 0.11 : 1e9);
        EXPECT_GE(spread, delay ? 0.0 : 100.0);

        const Result text = runCli({"predict", path, "--band", "1k", "--seat", "50,1.2"});
        ASSERT_EQ(text.code, 0) << text.err.toStdString();
        EXPECT_TRUE(text.out.contains("  arrivals: ")) << text.out.toStdString();
        EXPECT_TRUE(text.out.contains(" line A ")) << text.out.toStdString();
        EXPECT_TRUE(text.out.contains(delay ? ": aligned within 5 ms\n" : ": not aligned, "))
            << text.out.toStdString();
    }

    // Version 5 holds one geometry at the top, the parts none.
    const QString v5 = write("v5.LShow", mainAndDelayShow(steps));
    QJsonObject root = parsed(fileBytes(v5)).object();
    EXPECT_EQ(root["format_version"].toInt(), 5);
    ASSERT_TRUE(root["geometry"].isObject());
    const QJsonObject top = root["geometry"].toObject();
    EXPECT_EQ(top["centres"][1]["name"].toString(), "Delay 1");
    EXPECT_EQ(top["centres"][1]["lines"][0]["x_m"].toDouble(), 40);
    for (const QJsonValue &c : root["centres"].toArray())
        EXPECT_FALSE(c["show"].toObject().contains("geometry"));

    // As versions 3 and 4 wrote it: each part a geometry of its own (4: the path mutes as
    // now). The second part's air and audience are not the site's; its lines are.
    QJsonArray centres = root["centres"].toArray();
    const QJsonObject shared = root["geometry"].toObject();
    for (qsizetype i = 0; i < centres.size(); ++i) {
        QJsonObject g = shared;
        g.remove("centres");
        g["lines"] = shared["centres"][i]["lines"];
        if (i == 1) {
            g["air"] = QJsonObject {
                {"temperature_c", 40}, {"humidity_percent", 10}, {"pressure_kpa", 90}};
            g["audience"] = QJsonArray {
                QJsonObject {{"x_m", 1}, {"z_m", 1}}, QJsonObject {{"x_m", 2}, {"z_m", 1}}};
        }
        QJsonObject entry = centres[i].toObject();
        QJsonObject part = entry["show"].toObject();
        part["geometry"] = g;
        part["format_version"] = 4;
        entry["show"] = part;
        centres[i] = entry;
    }
    root["centres"] = centres;
    root.remove("geometry");
    root["format_version"] = 4;
    const QString v3 = writeBytes("v3.LShow", QJsonDocument(root).toJson());
    const QStringList ask = {"--band", "1k", "--band", "4k", "--seat", "50,1.2", "--json"};
    const Result fromV5 = runCli(QStringList {"predict", v5} + ask);
    const Result fromV3 = runCli(QStringList {"predict", v3} + ask);
    ASSERT_EQ(fromV3.code, 0) << fromV3.err.toStdString();
    EXPECT_EQ(fromV3.out, fromV5.out);
}

// Every line left out, every cabinet muted, or an included line without cabinets: the tool
// says that nothing sounds, gives no level (null) and exits 1.
TEST_F(CliPredict, NothingSoundingIsSaidWithoutALevel)
{
    struct Case
    {
        const char *what;
        std::function<void(show::SiteShow &)> edit;
        const char *reason;
    };
    const Case cases[] = {
        {"every line left out",
            [](show::SiteShow &s) {
                predict::Geometry g = s.geometry();
                g.lines[0].included = g.moreCentres[0][0].included = false;
                s.setGeometry(g);
            },
            "no line is in the plane"},
        {"every cabinet muted",
            [](show::SiteShow &s) {
                for (show::SiteCentre &c : s.centres)
                    for (show::ShowCabinet &cab : c.show.cabinets)
                        cab.settings
                            = show::keptSettings(presetWith(61, 0, 0), cab.line, cab.id, 1);
            },
            "every cabinet on the lines in the plane is muted"},
        {"an included line without cabinets",
            [](show::SiteShow &s) {
                predict::Geometry g = s.geometry();
                g.lines[0].included = g.moreCentres[0][0].included = false;
                g.lines[2].included = true;
                s.setGeometry(g);
            },
            "the lines in the plane hold no cabinets"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        show::SiteShow site = mainAndDelayShow(0);
        c.edit(site);
        const QString path = write("silent.LShow", site);
        const Result json = runCli({"predict", path, "--band", "1k", "--seat", "20,1.2", "--json"});
        EXPECT_EQ(json.code, 1);
        const QString said = QStringLiteral("Nothing sounds in the plane: %1").arg(c.reason);
        EXPECT_TRUE(json.err.contains(said)) << json.err.toStdString();
        const QJsonObject o = jsonOf(json);
        EXPECT_EQ(o["nothing_sounds"].toString(), said);
        EXPECT_TRUE(o["bands"][0]["drop_db"].isNull());
        EXPECT_TRUE(o["bands"][0]["front_db"].isNull());
        EXPECT_TRUE(o["seats"][0]["levels_db"]["1 kHz"].isNull());
        const Result text = runCli({"predict", path, "--seat", "20,1.2"});
        EXPECT_EQ(text.code, 1);
        EXPECT_FALSE(text.out.contains(" dB")) << text.out.toStdString();
    }
}

// A seat inside a cabinet or at its acoustic centre is refused, naming the cabinet.
TEST_F(CliPredict, ASeatInsideACabinetIsRefusedNamingIt)
{
    const QString path = write("site.LShow", mainAndDelayShow(0));
    const predict::PredictRequest r = show::predictionOf(mainAndDelayShow(0));
    const std::vector<predict::PlacedCabinet> placed
        = predict::placeCabinets(r.geometry, r.cabinets);
    const predict::PlacedCabinet &top = placed.front(); // the main's top cabinet, 1/5
    const predict::PlacedCabinet &tower = placed.back(); // the delay's bottom one, 1/0
    ASSERT_EQ(tower.centreIndex, 1);
    struct Case
    {
        predict::PlanePoint at;
        QString cabinet;
    };
    const Case cases[] = {
        {{top.centre.x - 0.2, top.centre.z}, "1/5 \"Hang 5\" of Main"},
        {top.centre, "1/5 \"Hang 5\" of Main"},
        {tower.centre, "1/0 \"Hang 0\" of Delay 1"},
    };
    for (const Case &c : cases) {
        const QString seat = QStringLiteral("%1,%2").arg(c.at.x).arg(c.at.z);
        const Result refused = runCli({"predict", path, "--seat", seat, "--json"});
        EXPECT_EQ(refused.code, 2);
        EXPECT_TRUE(refused.err.contains(QStringLiteral("--seat %1: at cabinet %2; a seat inside "
                                                        "a cabinet or within 10 cm of it has no "
                                                        "level")
                                             .arg(seat, c.cabinet)))
            << refused.err.toStdString();
        EXPECT_TRUE(refused.out.isEmpty());
    }
}

// A grouped cabinet that holds settings of its own predicts with them, not with its group's.
TEST_F(CliPredict, AGroupedCabinetPredictsWithItsOwnSettings)
{
    const auto seatLevel = [&](const protocol::PresetParameter &own,
                               const protocol::PresetParameter &group) {
        show::SiteShow site;
        site.centres.resize(1);
        site.centres[0].name = "Main";
        site.centres[0].show = hangShow(6, own, group);
        const Result r = runCli(
            {"predict", write("one.LShow", site), "--band", "1k", "--seat", "20,1.2", "--json"});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return jsonOf(r)["seats"][0]["levels_db"]["1 kHz"].toDouble();
    };
    const double flat = seatLevel(presetWith(61, 0), presetWith(61, 0));
    EXPECT_EQ(seatLevel(presetWith(61, 0), presetWith(41, 0)), flat);
    EXPECT_NEAR(seatLevel(presetWith(41, 0), presetWith(61, 0)), flat - 20, 0.06);
}
