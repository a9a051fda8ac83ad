/*
 * Describes one settings, panel or factory file in words or as JSON. kindOf picks the kind, by
 * signature first and by extension only to name which signature is missing. A settings or factory
 * file is parsed and rebuilt as the frame the processors would send, and that frame becomes label
 * and text pairs. A panel file becomes a JSON object of lines and cabinets, which also drives the
 * text output. Files with no signature, a damaged frame or a failed check byte are refused, the
 * last only unless --accept-unsealed is given.
 */
#include "command.h"
#include "factory/factory_describer.h"
#include "factory/factory_snapshot.h"
#include "installation.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace cli {

using namespace protocol;

namespace {

// Pairs a kind's identifying text (signature, image size, display word) with the file extension
// that names it.
struct FileKind
{
    FileKindText text;
    const char *extension;
};
// runShow tells the kinds apart by address: the entry at index 0 is the settings file, 1 the panel
// and 2 the factory file. The signatures are also tested in this order, and the first match wins.
constexpr FileKind kKinds[] = {
    {kUserFileKind, kUserFileExtension},
    {kPanelFileKind, kPanelFileExtension},
    {factory::FactoryFileOperator::kKind, factory::FactoryFileOperator::kExtension},
};

// The kind whose signature the bytes carry, or the kind the extension names.
const FileKind *kindOf(ByteView bytes, const QString &path, bool *signed_)
{
    // The signature decides first, so a file with the wrong extension is still recognised by its
    // contents.
    for (const FileKind &k : kKinds) {
        if (hasSignature(bytes, k.text.imageSize, k.text.signature)) {
            *signed_ = true;
            return &k;
        }
    }
    *signed_ = false;
    // Reached only when no signature matched; the extension then names the kind whose signature is
    // missing. Names that differ only in case still match.
    for (const FileKind &k : kKinds)
        if (path.endsWith(QLatin1String(k.extension), Qt::CaseInsensitive))
            return &k;
    return nullptr;
}

// Labels are the keys, so a label that appears twice keeps the text of its last setting.
QJsonObject settingsJson(const Settings &settings)
{
    QJsonObject o;
    for (const Setting &s : settings)
        o[QString::fromStdString(s.label)] = QString::fromStdString(s.text);
    return o;
}

void printSettings(Context &c, const Settings &settings)
{
    for (const Setting &s : settings)
        c.out << "  " << QString::fromStdString(s.label) << ": " << QString::fromStdString(s.text)
              << '\n';
}

// Lists four lines, and at most 12 cabinets per line even when the stored count is larger: a count
// of 15 lists IDs 0 to 11 and reports "count": 15. The count and lineExists calls take a
// zero-based line, while the per-cabinet calls take the one-based line. A stored mute value of 0
// is reported as muted.
QJsonObject panelJson(const Load_AllParameter &panel)
{
    QJsonArray lines;
    for (int line = 1; line <= 4; ++line) {
        QJsonArray cabinets;
        for (int id = 0; id < std::min(panel.count(line - 1), 12); ++id) {
            cabinets.append(QJsonObject {
                {"id", id},
                {"name", QString::fromLatin1(panel.name(line, id)).trimmed()},
                {"text", QString::fromLatin1(panel.secondText(line, id)).trimmed()},
                {"group", groupLetter(panel.group(line, id))},
                {"mute", panel.mute(line, id) == 0},
                {"kind", panel.kind(line, id)},
            });
        }
        lines.append(QJsonObject {{"line", line}, {"exists", panel.lineExists(line - 1) != 0},
            {"count", panel.count(line - 1)}, {"cabinets", cabinets}});
    }
    return {{"lines", lines}};
}

void printPanel(Context &c, const QJsonObject &panel)
{
    for (const QJsonValue &lv : panel["lines"].toArray()) {
        const QJsonObject l = lv.toObject();
        const int line = l["line"].toInt();
        c.out << "  Line " << line << " (" << QChar('A' + line - 1)
              << "): " << (l["exists"].toBool() ? "" : "not shown, ") << l["count"].toInt()
              << " cabinet frame(s)\n";
        for (const QJsonValue &cv : l["cabinets"].toArray()) {
            const QJsonObject cab = cv.toObject();
            c.out << "    " << addressText(line, cab["id"].toInt()) << " \""
                  << cab["name"].toString() << "\" " << cab["text"].toString() << ", group "
                  << cab["group"].toString() << ", "
                  << (cab["mute"].toBool() ? "muted" : "sound on") << ", picture "
                  << cab["kind"].toInt() << '\n';
        }
    }
}

} // namespace

int runShow(Context &c)
{
    c.addCommonOptions(false);
    c.parser.addOption({"accept-unsealed",
        "Describe a settings or factory file whose check byte does not match its contents "
        "(written by an older program, or damaged); refused otherwise."});
    if (const int r = c.parse("Describes a settings (.LUse), panel (.LPan) or factory (.LFac) file "
                              "in words: every setting with its unit, as it would be sent (values "
                              "a control cannot take are fitted as the editors fit them). "
                              "Refuses other files and says why.",
            "file", "The file to describe.");
        r >= 0)
        return r;
    QString path;
    if (!c.onePositional("file", "show", path))
        return ExitUsage;
    QByteArray data;
    // An empty problem text means the file was read into data.
    if (const QString problem = readRegularFile(path, data); !problem.isEmpty()) {
        c.fail(problem);
        return ExitUsage;
    }
    const ByteView bytes(
        reinterpret_cast<const Byte *>(data.constData()), std::size_t(data.size()));
    bool signed_ = false;
    const FileKind *kind = kindOf(bytes, path, &signed_);
    if (!kind) {
        c.fail(QStringLiteral("%1 is not a settings, panel or factory file: none of their "
                              "signatures is in it")
                   .arg(path));
        return ExitUsage;
    }
    // The extension matched but no signature was found: the message names the kind that was
    // expected.
    if (!signed_) {
        c.fail(missingSignatureText(path, kind->text, bytes.size()));
        return ExitUsage;
    }

    QJsonObject result {{"file", path}, {"kind", kind->text.word}};
    Settings settings;
    PresetParameter user;
    factory::FPresetParameter fac;
    Load_AllParameter panel;
    bool sound = true;
    // Settings read as they would be sent: through the processors, which fit every value.
    if (kind == &kKinds[0]) {
        // Only a positive parse result counts as sound; zero or a negative result is reported as a
        // damaged frame.
        sound = parseUserFile(bytes, user) > 0;
        // A fresh processor set fits every value, and the frame is built with the file's own line
        // address, device ID and group byte.
        ProcessorSet p;
        settings = snapshotSettings(
            storedSettingsFrame(user, p, user.lineAddress(), user.deviceId(), user.groupByte())
                .bytes());
    } else if (kind == &kKinds[2]) {
        sound = factory::FactoryFileOperator::parse(bytes, fac) > 0;
        factory::FactoryProcessorSet p;
        settings = factory::factorySnapshotSettings(
            factory::storedFactoryFrame(fac, p, fac.lineAddress(), fac.deviceId(), fac.groupByte())
                .bytes());
    } else {
        sound = parsePanelFile(bytes, panel) > 0;
        result["panel"] = panelJson(panel);
    }
    if (!sound) {
        c.fail(damagedFrameText(path, kind->text));
        return ExitUsage;
    }
    // Only the settings and factory kinds are tested for the check byte; for a panel file this
    // value goes unused.
    const ByteView stored = kind == &kKinds[0] ? user.bytes() : fac.bytes();
    if (kind != &kKinds[1] && !isSealed(stored)) {
        // Without the option this is ExitFailed, not ExitUsage, because the file itself is
        // readable.
        if (!c.parser.isSet("accept-unsealed")) {
            c.fail(QStringLiteral("%1: the check byte does not match its contents: it may be "
                                  "damaged (--accept-unsealed shows it anyway)")
                       .arg(path));
            return ExitFailed;
        }
        c.err << "colonnade-cli show: warning: " << path
              << ": the check byte does not match its contents\n";
        c.err.flush();
    }
    if (!settings.empty())
        result["settings"] = settingsJson(settings);
    if (c.json()) {
        c.printJson(QJsonDocument(result));
        return ExitOk;
    }
    c.out << path << ": " << kind->text.word << " file\n";
    // Only the panel kind leaves settings empty, so it prints the panel stored in result.
    if (settings.empty())
        printPanel(c, result["panel"].toObject());
    else
        printSettings(c, settings);
    c.out.flush();
    return ExitOk;
}

} // namespace cli
