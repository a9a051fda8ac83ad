// predict: the lines' sound at the audience and at seats, from a show file or the cabinets.
#include "backup.h"
#include "predict_view/side_view.h"
#include "show/show_prediction.h"

#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>

#include <cmath>

namespace cli {

namespace {

// Three bands per octave, the default that the --fraction help names.
constexpr int kDefaultFraction = 3;
// Used when --band is not given; these values go through frequencyText like user input.
const QStringList kDefaultBands = {"125", "1k", "4k"};

// "4k", "4 kHz", "1000", "31.5 Hz": a frequency in Hz, or nothing.
std::optional<double> frequencyText(const QString &text)
{
    // Accepts digits with an optional decimal part and an optional unit k, khz or hz in any case,
    // with spaces around. The expression is static, so it is compiled only once.
    static const QRegularExpression form(
        QStringLiteral("^\\s*([0-9]+(?:\\.[0-9]+)?)\\s*(k|khz|hz)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // Only a unit that starts with k multiplies by 1000: "4k" and "4 kHz" give 4000, "31.5 Hz"
    // gives 31.5 and "1000" gives 1000.
    const double hz = m.captured(1).toDouble()
        * (m.captured(2).startsWith('k', Qt::CaseInsensitive) ? 1000 : 1);
    // The accepted range is 15 to 25000 Hz inclusive, so "30k" (30000) is refused.
    if (hz < 15 || hz > 25000)
        return std::nullopt;
    return hz;
}

// "X,Z" in metres, or nothing.
std::optional<predict::PlanePoint> seatText(const QString &text)
{
    // Exactly one comma is required; "1" and "1,2,3" are both refused.
    const QStringList parts = text.split(',');
    if (parts.size() != 2)
        return std::nullopt;
    bool okX = false, okZ = false;
    const double x = parts[0].trimmed().toDouble(&okX), z = parts[1].trimmed().toDouble(&okZ);
    // The isfinite checks stop non-finite parses from passing the range test. The limits are |X|
    // at most 500 and Z from -50 to 100, the same ones the error message in readOptions states.
    if (!okX || !okZ || !std::isfinite(x) || !std::isfinite(z) || std::fabs(x) > 500 || z < -50
        || z > 100)
        return std::nullopt;
    return predict::PlanePoint {x, z};
}

// Fills the request's bands, seats, fraction, map band and map flag from the options, and stops at
// the first bad value with a message. Each band is snapped to the nearest band of the plan, so two
// inputs that snap to the same band give duplicate entries.
bool readOptions(Context &c, const predict::BandPlan &plan, predict::PredictRequest &r)
{
    const QStringList bands = c.parser.isSet("band") ? c.parser.values("band") : kDefaultBands;
    if (bands.size() > predict::kMaxCurveBands) {
        c.fail("give at most 4 bands");
        return false;
    }
    for (const QString &b : bands) {
        const auto hz = frequencyText(b);
        if (!hz) {
            c.fail(QStringLiteral("--band %1: give a frequency from 15 Hz to 25 kHz, as 4k or 125")
                       .arg(b));
            return false;
        }
        r.curveBands.push_back(plan.nearest(*hz));
    }
    const QStringList seats = c.parser.values("seat");
    if (seats.size() > predict::kMaxSeats) {
        c.fail("give at most 8 seats");
        return false;
    }
    for (const QString &s : seats) {
        const auto at = seatText(s);
        if (!at) {
            c.fail(
                QStringLiteral("--seat %1: give X,Z in metres (X within 500, Z -50..100)").arg(s));
            return false;
        }
        r.seats.push_back(*at);
    }
    // When --band is set it holds at least one value and each one was pushed, so
    // curveBands.front() below always exists.
    r.fraction = plan.fraction();
    // The map shows the first band asked for, or the broadband sum.
    r.mapBand = c.parser.isSet("band") ? r.curveBands.front() : predict::kPinkNoise;
    // The map is asked for only when --png will draw it.
    r.withMap = c.parser.isSet("png");
    return true;
}

// Draws the side view into the left 1120x460 area of a 1200x480 white image and the colour scale
// into a bar on the right. The scale is fitted to the map's levels. The painter lives in an inner
// block so that painting ends before the image is saved. QSaveFile writes to a temporary file and
// commit replaces the target, so a failure leaves any earlier file as it was.
bool writePng(Context &c, const QString &path, const predict::PredictRequest &r,
    const predict::PredictResult &result)
{
    QImage image(1200, 480, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        const predict_view::ColourScale scale = predict_view::ColourScale::fitting(result.mapDb);
        const predict_view::SideViewTransform t(result.plane, QRectF(10, 10, 1120, 460));
        predict_view::paintSideView(
            p, t, result, predict::placeCabinets(r.geometry, r.cabinets), scale);
        predict_view::paintScaleBar(p, QRectF(1150, 40, 30, 400), scale);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        c.fail(QStringLiteral("cannot write %1 (full, read-only or no such folder?)").arg(path));
        return false;
    }
    return true;
}

// Refuses a seat inside a cabinet or within kSeatClearance of it, naming the cabinet: its
// level would be an artefact of the source taken as a point.
bool refuseSeatsInCabinets(
    Context &c, const show::SiteShow &site, const predict::PredictRequest &request)
{
    // Only the first seat that falls on a cabinet is reported before returning false. The message
    // gives the line and ID, the cabinet's name when the show has that cabinet, and the centre
    // name only for a site of several centres. The clearance is shown in centimetres.
    const std::vector<predict::PlacedCabinet> placed
        = predict::placeCabinets(request.geometry, request.cabinets);
    for (const predict::PlanePoint &seat : request.seats) {
        const int at = predict::cabinetAt(placed, seat);
        if (at < 0)
            continue;
        const predict::PlacedCabinet &p = placed[std::size_t(at)];
        const show::SiteCentre &centre = site.centres[std::size_t(p.centreIndex)];
        const show::ShowCabinet *cabinet = centre.show.find(p.line, p.id);
        c.fail(QStringLiteral("--seat %1,%2: at cabinet %3/%4%5%6; a seat inside a cabinet or "
                              "within %7 cm of it has no level")
                   .arg(seat.x)
                   .arg(seat.z)
                   .arg(p.line)
                   .arg(p.id)
                   .arg(cabinet ? QStringLiteral(" \"%1\"").arg(cabinet->name) : QString())
                   .arg(site.centres.size() > 1 ? " of " + centre.name : QString())
                   .arg(predict::kSeatClearance * 100));
        return false;
    }
    return true;
}

} // namespace

int runPredict(Context &c)
{
    c.addCommonOptions(true);
    addReadOptions(c);
    c.parser.addOptions({
        {"band",
            "A band to report along the audience (up to 4; default 125, 1k and 4k): its "
            "front-to-back drop, and its level at each seat.",
            "hz"},
        {"seat",
            "A seat in the side view, metres forward of the lines and up from the floor "
            "(up to 8).",
            "x,z"},
        {"fraction", "Bands of 1, 3 (default) or 6 per octave.", "n"},
        {"png",
            "Also write the side view: the map of the first --band (or of the broadband sum "
            "weighted as pink noise), the cabinets, the audience line and the seats, with "
            "the colour scale (3 dB a step, red the highest) on the right.",
            "file.png"},
    });
    if (const int r = c.parse("Predicts the level of the lines at the audience from each "
                              "cabinet's settings (EQ, crossover, gain, delay, polarity, mute) "
                              "and the show's geometry: the direct sound only, in the vertical "
                              "plane of the lines, relative to one flat cabinet on its axis at 1 "
                              "m. Reads the settings from the show file, or with --connect from "
                              "the cabinets (then a show file given supplies the geometry).",
            "[file.LShow]", "The show file (its geometry and, offline, its settings).");
        r >= 0)
        return r;
    // The value must be in 1..6 and also be 1, 3 or 6; 2, for example, is refused.
    int fraction = kDefaultFraction;
    if (!c.intOption("fraction", 1, 6, fraction)
        || (fraction != 1 && fraction != 3 && fraction != 6)) {
        c.fail("--fraction needs 1, 3 or 6");
        return ExitUsage;
    }
    const QStringList files = c.parser.positionalArguments();
    // More than one file is refused, and so is no file without --connect.
    if (files.size() > 1 || (files.isEmpty() && !c.parser.isSet("connect"))) {
        c.fail("give a show file, --connect HOST, or both (see colonnade-cli predict --help)");
        return ExitUsage;
    }
    // The plan is built before readOptions because each band is snapped to its nearest band.
    const predict::BandPlan plan(fraction);
    predict::PredictRequest request;
    if (!readOptions(c, plan, request))
        return ExitUsage;
    show::SiteShow site;
    // The site starts with one centre under the first-centre name, so a live show read with
    // --connect alone has a centre to go into.
    site.centres.emplace_back().name = show::kFirstCentreName;
    QString error;
    if (!files.isEmpty() && !show::readSiteFile(files.front(), site, &error)) {
        c.fail(error);
        return ExitUsage;
    }
    if (c.parser.isSet("connect")) {
        // A live reading fills one centre, so a site file of several centres cannot supply its
        // geometry.
        if (site.centres.size() > 1) {
            c.fail(QStringLiteral("--connect reads one control centre; %1 is a site of %2")
                       .arg(files.front())
                       .arg(site.centres.size()));
            return ExitUsage;
        }
        show::ShowDocument live;
        if (const int r = readLiveShow(c, live); r != ExitOk)
            return r;
        // The settings come from the cabinets; the geometry comes from the file's first centre.
        live.geometry = site.centres.front().show.geometry;
        site.centres.front().show = live;
    }
    // The request already holds the options from readOptions; only the parts derived from the site
    // are copied in.
    const predict::PredictRequest shown = show::predictionOf(site);
    request.geometry = shown.geometry;
    request.cabinets = shown.cabinets;
    request.settings = shown.settings;
    request.sounding = shown.sounding;
    request.centreNames = shown.centreNames;
    // Seats are checked before the prediction runs, so a bad seat costs no computation.
    if (!refuseSeatsInCabinets(c, site, request))
        return ExitUsage;

    predict::Predictor predictor;
    predict::PredictResult result;
    predictor.run(request, result);
    // A PNG that cannot be written ends the command with ExitFailed before any levels are printed.
    if (c.parser.isSet("png") && !writePng(c, c.parser.value("png"), request, result))
        return ExitFailed;

    // A non-empty silence text means nothing sounds: every level is null and the command ends with
    // ExitFailed after its output.
    const bool silent = !result.silence.empty();
    const double front = result.audience.front().x, back = result.audience.back().x;
    QJsonArray bands, seats;
    for (std::size_t i = 0; i < request.curveBands.size(); ++i) {
        const int b = request.curveBands[i];
        // Values are rounded to 0.1 by round(x*10)/10; 1012.34 becomes 1012.3.
        QJsonObject band {{"band", QString::fromStdString(plan.name(b))},
            {"centre_hz", std::round(plan.centre(b) * 10) / 10}, {"front_m", front},
            {"back_m", back}, {"front_db", QJsonValue::Null}, {"drop_db", QJsonValue::Null}};
        if (!silent) {
            // The drop is the back level minus the front level; a front of -3.2 and a back of
            // -11.7 give -8.5.
            const double drop = result.curvesDb[i].back() - result.curvesDb[i].front();
            band["front_db"] = std::round(result.curvesDb[i].front() * 10) / 10;
            band["drop_db"] = std::round(drop * 10) / 10;
            if (!c.json())
                c.out << QString::fromStdString(predict::dropText(plan.name(b), drop, front, back))
                      << '\n';
        }
        bands.append(band);
    }
    for (const predict::SeatResult &s : result.seats) {
        QJsonObject levels;
        QStringList words;
        for (const int b : request.curveBands) {
            const QString name = QString::fromStdString(plan.name(b));
            if (silent) {
                levels[name] = QJsonValue::Null;
                continue;
            }
            // bandDb is indexed by the band number b, not by its position in curveBands.
            const double db = std::round(s.bandDb[std::size_t(b)] * 10) / 10;
            levels[name] = db;
            words << QStringLiteral("%1 %2 dB").arg(name).arg(db, 0, 'f', 1);
        }
        QJsonArray arrivals;
        for (const predict::Arrival &a : s.arrivals)
            arrivals.append(QJsonObject {
                {"centre",
                    site.centres.size() > 1 ? QJsonValue(site.centres[std::size_t(a.centre)].name)
                                            : QJsonValue(QJsonValue::Null)},
                {"line", QString(QChar('A' + a.line - 1))}, {"ms", std::round(a.ms * 10) / 10},
                {"level_db", std::round(a.db * 10) / 10}});
        QJsonObject seat {{"x_m", s.at.x}, {"z_m", s.at.z}, {"levels_db", levels}};
        if (!s.arrivals.empty()) {
            seat["arrivals"] = arrivals;
            seat["aligned"] = predict::aligned(s.arrivals);
        }
        seats.append(seat);
        // The text line for each seat is written only in text mode and only when something sounds.
        if (c.json() || silent)
            continue;
        c.out << QStringLiteral("seat %1,%2: ").arg(s.at.x).arg(s.at.z) << words.join(", ") << '\n';
        const std::string text = predict::arrivalsText(s.arrivals, request.centreNames);
        if (!text.empty())
            c.out << QStringLiteral("  arrivals: ") << QString::fromStdString(text) << '\n';
    }
    if (c.json()) {
        QJsonObject o {{"bands", bands}, {"seats", seats}};
        if (silent)
            o["nothing_sounds"] = QString::fromStdString(result.silence);
        if (c.parser.isSet("png"))
            o["png"] = c.parser.value("png");
        c.printJson(QJsonDocument(o));
    }
    // Output is flushed before the failure message, so the partial results are already written
    // when it appears.
    if (silent) {
        c.out.flush();
        c.fail(QString::fromStdString(result.silence) + "; no level to give");
        return ExitFailed;
    }
    c.out.flush();
    return ExitOk;
}

} // namespace cli
