#pragma once

#include "factory/factory_snapshot.h"
#include "predict/geometry.h"
#include "protocol/parameter_files.h"
#include "protocol/snapshot.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace show {

inline constexpr char kShowExtension[] = ".LShow";
inline constexpr char kFormatName[] = "Colonnade show";
// The format's versions, each reading every older one:
// 1 the first;
// 2 adds "geometry", the places of the lines, the cabinet kinds, the audience and the air for
//   the prediction (a show without it opens with the default geometry);
// 3 a site: "centres", each named with its address and its part a whole show of its own (a
//   show without "centres" is a site of one centre named "Main" with no address);
// 4 a path's mute byte under "sound_on" is true for 0, the path sounding (3 and before wrote the
//   byte as it stood, true for 1, and are read so);
// 5 a site's one geometry at its top ("geometry": the air, the kinds and the audience once,
//   and each centre's lines); its parts hold none. A site of an older version takes the
//   first centre's air and audience, the kinds of every part (the first's first) and each
//   part's lines.
inline constexpr int kFormatVersion = 5;
inline constexpr int kPathSoundOnVersion = 4;
inline constexpr int kLines = 4, kPositions = 12, kHomeSlots = 5;

struct ShowLine
{
    bool present = false;
    int count = 0; // cabinet frames on the line, 0..12
    bool operator==(const ShowLine &) const = default;
};

// One cabinet of the layout with its settings as last read (none when it did not answer).
struct ShowCabinet
{
    int line = 1, id = 0;
    QString name, version; // at most 16 and 10 characters
    int kind = 1; // cabinet picture 1 or 2, 0 none
    int group = 0; // 0 none, 1..15
    int mute = 1; // 1 sound on
    // As stored (see `keptSettings`), addressed to the cabinet and sealed.
    std::optional<protocol::PresetParameter> settings;
    std::optional<factory::FPresetParameter> factory;
};

// The settings kept for one group of one line (what the editor holds for it).
struct ShowGroup
{
    int line = 1, group = 1;
    protocol::PresetParameter settings;
};

// A whole installation: the layout the panel file holds, every group's settings and every
// cabinet's settings as read. Written as indented UTF-8 JSON with fields in a fixed order.
class ShowDocument
{
public:
    QString program, saved; // who wrote it and when, as read
    std::array<ShowLine, kLines> lines {};
    std::array<protocol::HomeSlot, kHomeSlots> home {};
    std::array<QString, kHomeSlots> homeNames {};
    std::vector<ShowCabinet> cabinets; // in line, then ID order
    std::vector<ShowGroup> groups; // in line, then group order
    predict::Geometry geometry = predict::defaultGeometry();

    const ShowCabinet *find(int line, int id) const;
    ShowCabinet *find(int line, int id);
    // The cabinet at (line, id), added in its place when the show has none there.
    ShowCabinet &cabinet(int line, int id);
    const ShowGroup *group(int line, int group) const;
    void setGroup(int line, int group, const protocol::PresetParameter &settings);

    // The layout as a panel image, and back: lines, home-page slots and names, and each
    // cabinet's kind, name, version, group and mute. Cabinets the new layout keeps keep their
    // settings. The image holds the texts as the panel shows them, behind one blank; the
    // document holds them as the cabinets send them. `texts` give them whole (the image keeps
    // at most 16 and 9 characters, the blank among them).
    protocol::Load_AllParameter panelImage() const;
    std::vector<protocol::CabinetTexts> panelTexts() const;
    void setLayout(const protocol::Load_AllParameter &panel,
        const std::vector<protocol::CabinetTexts> &texts = {});

    // The whole document as read, so that fields a newer program wrote are written back.
    QJsonObject source;
};

// What a show keeps of settings read from a cabinet or a file: the stored bytes of every
// field as they are (a value no control can show stays what it is, and the show says so),
// addressed to (line, id), stamped with `group` and sealed.
protocol::PresetParameter keptSettings(
    const protocol::PresetParameter &read, int line, int id, int group);
factory::FPresetParameter keptFactory(
    const factory::FPresetParameter &read, int line, int id, int group);

// "none", "A".."O".
QString groupText(int group);
// `path`, with ".LShow" added when it does not end so.
QString withShowExtension(const QString &path);

QByteArray showJson(const ShowDocument &doc);
// Reads a show; on the first fault returns false with its JSON path and the fault in `error`
// ("$.cabinets[3].settings.eq[2].gain_db: out of range -12..12"), and `doc` unchanged.
bool parseShow(const QByteArray &bytes, ShowDocument &doc, QString *error);
// Through the atomic writer: the previous file stays whole when writing fails.
bool writeShowFile(const QString &path, const ShowDocument &doc, QString *error);
bool readShowFile(const QString &path, ShowDocument &doc, QString *error);

// --- A site: several control centres in one show ------------------------------------------

inline constexpr int kMaxCentres = 8, kMaxCentreName = 24, kMaxHostLength = 253;
inline constexpr int kDefaultPort = 5000;
inline constexpr char kFirstCentreName[] = "Main";

// What keeps `name`, blanks around it dropped, from naming a control centre of a site.
enum class CentreNameFault { None, Empty, TooLong, ControlCharacter };
CentreNameFault centreNameFault(const QString &name);

// One control centre of a site: its name, where it is reached and its part of the show.
struct SiteCentre
{
    QString name;
    QString host; // empty: no address known
    int port = kDefaultPort;
    ShowDocument show;
    // The centre's entry as read, without its show, so that fields a newer program wrote are
    // written back.
    QJsonObject source;
};

// A show of a whole site: one part per control centre, in the order the centres are named.
struct SiteShow
{
    std::vector<SiteCentre> centres;
    QJsonObject source; // the document as read, without its centres

    // The centre named `name` (case-insensitive), nullptr when none.
    const SiteCentre *find(const QString &name) const;
    // The site's one geometry: the first part's air, kinds and audience and every part's
    // lines (each part's geometry holds the same air, kinds and audience).
    predict::Geometry geometry() const;
    // Gives every part `g`'s air, kinds and audience and its own lines of `g`.
    void setGeometry(const predict::Geometry &g);
};

// The site with each centre's part a whole show object (`showJson` of its own), indented.
QByteArray siteJson(const SiteShow &site);
// Reads a site show, or a show of one centre as a site of one named "Main" without an
// address; faults as `parseShow` gives them ("$.centres[1].show.cabinets[0].id: ..."), with
// `site` unchanged. `parseShow` and `readShowFile` take a site of one centre as its part.
bool parseSite(const QByteArray &bytes, SiteShow &site, QString *error);
bool writeSiteFile(const QString &path, const SiteShow &site, QString *error);
bool readSiteFile(const QString &path, SiteShow &site, QString *error);

} // namespace show
