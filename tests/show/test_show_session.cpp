// The open show as the program keeps it: built from the panel's layout and the stored
// settings, merged with what the cabinets answer, and written to disk.
#include "show/show_session.h"

#include "support/file_bytes.h"
#include "support/show_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace protocol;
using namespace show;

namespace {

// Settings whose EQ band `band` has gain index `gainIndex` (gain (index - 24) / 2 dB).
PresetParameter withEqGain(int band, int gainIndex, int line, int id, int group)
{
    ProcessorSet p;
    p.eq.setGainIndex(0, band, gainIndex);
    PresetParameter s;
    fillSnapshot(s, p);
    return keptSettings(s, line, id, group);
}

// Line 1 with three cabinets: 1/0 and 1/1 in group A, each as read with its own EQ 2 gain,
// 1/2 in group B; line 2 with one cabinet that was never read.
ShowDocument venue()
{
    ShowDocument doc;
    doc.lines[0] = {true, 3};
    doc.lines[1] = {true, 1};
    const int groups[3] = {1, 1, 2};
    for (int id = 0; id < 3; ++id) {
        ShowCabinet &c = doc.cabinet(1, id);
        c.name = QStringLiteral("Main L %1").arg(id);
        c.group = groups[id];
        c.settings = withEqGain(2, 26 + id, 1, id, groups[id]);
    }
    doc.cabinet(2, 0).name = "Sub";
    doc.setGroup(1, 1, *doc.find(1, 1)->settings);
    doc.setGroup(1, 2, *doc.find(1, 2)->settings);
    return doc;
}

double eqGain(const QJsonObject &e, int band)
{
    return e["settings"]["eq"][band]["gain_db"].toDouble();
}

struct Stores
{
    GroupSnapshots groups;
    factory::FactorySnapshots factory;
    SettingsStores refs() { return {groups, factory}; }
};

struct OpenShow : ::testing::Test
{
    QTemporaryDir dir;
    QString path = dir.filePath("venue.LShow");
    ShowSession session;
    Stores stores;
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(writeShowFile(path, venue(), &error)) << error.toStdString();
        ASSERT_TRUE(session.open(path, &error)) << error.toStdString();
        session.fillStores(stores.refs());
    }
    QString saved(const char *name)
    {
        QString error;
        EXPECT_TRUE(session.save(dir.filePath(name), &error)) << error.toStdString();
        return dir.filePath(name);
    }
};

} // namespace

TEST_F(OpenShow, AnEditedGroupGoesToItsCabinetsAndTheOthersKeepWhatWasRead)
{
    EXPECT_TRUE(
        differences(Layout::User, stores.groups.at(1, 1), venue().group(1, 1)->settings).empty())
        << "the editor's stored settings of group A are the show's";
    // Group B's EQ 5 edited in the editor, and cabinet 1/2's factory settings.
    stores.groups.at(1, 2) = withEqGain(5, 36, 1, 2, 2);
    factory::FactoryProcessorSet fp;
    fp.gain.setGain(1, 100);
    factory::captureFactorySnapshot(stores.factory.at(1, 2 + 1), fp);

    session.capture(venue().panelImage(), stores.refs());
    const QJsonObject show = showOnDisk(saved("edited.LShow"));
    EXPECT_EQ(eqGain(showEntry(show, "groups", 1, "B"), 5), 6);
    EXPECT_EQ(eqGain(showEntry(show, "cabinets", 1, 2), 5), 6);
    EXPECT_TRUE(showEntry(show, "cabinets", 1, 2).contains("factory"));
    // Group A was not edited: its cabinets keep their own settings, which differ.
    EXPECT_EQ(eqGain(showEntry(show, "cabinets", 1, 0), 2), 1);
    EXPECT_EQ(eqGain(showEntry(show, "cabinets", 1, 1), 2), 1.5);
    EXPECT_EQ(eqGain(showEntry(show, "cabinets", 1, 1), 5), 0);
    EXPECT_FALSE(showEntry(show, "cabinets", 1, 0).contains("factory"));
    EXPECT_FALSE(showEntry(show, "cabinets", 2, 0).contains("settings")) << "never read";
    EXPECT_EQ(session.path(), dir.filePath("edited.LShow"));
}

TEST_F(OpenShow, AnswersReplaceTheShowsValuesAndTheSilentAreNamed)
{
    session.capture(venue().panelImage(), stores.refs());
    std::vector<CabinetReading> readings(3);
    readings[0] = {1, 1, withEqGain(2, 40, 1, 1, 1), std::nullopt};
    readings[1] = {1, 0, std::nullopt, std::nullopt}; // no answer
    readings[2] = {1, 2, withEqGain(2, 20, 1, 2, 2), std::nullopt};
    EXPECT_EQ(session.takeReadings(readings, stores.refs()), QStringList {"1/0 Main L 0"});

    const QJsonObject show = showOnDisk(saved("read.LShow"));
    EXPECT_EQ(eqGain(showEntry(show, "cabinets", 1, 1), 2), 8);
    EXPECT_EQ(eqGain(showEntry(show, "cabinets", 1, 2), 2), -2);
    EXPECT_EQ(eqGain(showEntry(show, "cabinets", 1, 0), 2), 1) << "the show's previous value";
    EXPECT_EQ(eqGain(showEntry(show, "groups", 1, "A"), 2), 8) << "its highest cabinet answered";
    // The editors show what the cabinets answered.
    EXPECT_TRUE(differences(Layout::User, stores.groups.at(1, 1), *readings[0].settings).empty());
}

TEST_F(OpenShow, ADamagedShowChangesNothing)
{
    const QByteArray good = fileBytes(path);
    QByteArray damaged = good;
    damaged.replace("\"gain_db\": 1,", "\"gain_db\": 13,");
    ASSERT_NE(damaged, good);
    const QString bad = dir.filePath("bad.LShow");
    ASSERT_TRUE(writeFileBytes(bad, damaged));
    QString error;
    EXPECT_FALSE(session.open(bad, &error));
    EXPECT_TRUE(error.startsWith(bad + ": $.cabinets[0].settings.eq[2].gain_db: "))
        << error.toStdString();
    EXPECT_EQ(session.path(), path);
    const QJsonObject show = showOnDisk(saved("again.LShow"));
    EXPECT_EQ(show["cabinets"].toArray().size(), 4);
    EXPECT_EQ(eqGain(showEntry(show, "cabinets", 1, 0), 2), 1);
}
