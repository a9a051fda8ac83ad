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
//   the prediction (a show without it opens with the default geometry).
inline constexpr int kFormatVersion = 2;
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

QByteArray showJson(const ShowDocument &doc);
// Reads a show; on the first fault returns false with its JSON path and the fault in `error`
// ("$.cabinets[3].settings.eq[2].gain_db: out of range -12..12"), and `doc` unchanged.
bool parseShow(const QByteArray &bytes, ShowDocument &doc, QString *error);
// Through the atomic writer: the previous file stays whole when writing fails.
bool writeShowFile(const QString &path, const ShowDocument &doc, QString *error);
bool readShowFile(const QString &path, ShowDocument &doc, QString *error);

} // namespace show
