// Zone tuning of the demo site: three centres ("Main", "Delay 1", "Front fill") of the rig's
// demo installation each (48 cabinets: per centre group A on line 1, group B on line 2, the
// subs' group C on line 3, two cabinets without a group on lines 1 and 2; 1/5 with a bad ROM,
// 3/3 silent), the main 9 m up, the delay line 40 m out and 6 m up, the front fill on the
// floor 4 m out; the audience from 1 m to 80 m. Times the full map in 31 bands the window
// starts from and the tuning of the same site in one run, several times; prints the medians
// (the goal: tuning within 10 s), the plan's limits and the figures before and after.
// Run: build/bench/colonnade_bench_tune
#include "show/show_prediction.h"
#include "zone_tuning/tuner.h"

#include "protocol/processors.h"
#include "protocol/snapshot.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

constexpr int kRuns = 3;

show::ShowDocument demoShow()
{
    show::ShowDocument doc;
    const int counts[3] = {6, 6, 4};
    for (int line = 1; line <= 3; ++line) {
        doc.lines[std::size_t(line - 1)] = {true, counts[line - 1]};
        for (int id = 0; id < counts[line - 1]; ++id) {
            show::ShowCabinet &c = doc.cabinet(line, id);
            c.version = QStringLiteral("LAC-1 1.19");
            c.group = id < 4 ? line : 0;
            protocol::ProcessorSet p;
            protocol::PresetParameter snapshot;
            protocol::fillSnapshot(snapshot, p);
            snapshot.setCabinetMute(1);
            c.settings = show::keptSettings(snapshot, line, id, c.group);
        }
    }
    return doc;
}

zone_tuning::TuneRequest demoSite()
{
    show::SiteShow site;
    for (const char *name : {"Main", "Delay 1", "Front fill"}) {
        show::SiteCentre &c = site.centres.emplace_back();
        c.name = name;
        c.show = demoShow();
    }
    predict::Geometry g = predict::defaultGeometry();
    g.lines[0] = {true, 0, 9, 2, {1, 2, 3, 4, 6}};
    g.lines[1] = {false};
    g.lines[2] = {true, 0.5, 1.2, 0, {0, 0, 0}};
    g.moreCentres.resize(2);
    g.moreCentres[0][0] = {true, 40, 6, 3, {1, 2, 3, 4, 5}};
    g.moreCentres[1][0] = {true, 4, 1.0, -8, {2, 2, 2, 2, 2}};
    g.audience = {{1, 1.2}, {80, 1.2}};
    site.setGeometry(g);
    zone_tuning::TuneRequest r;
    r.scene = show::predictionOf(site);
    r.leftOut.assign(r.scene.cabinets.size(), "");
    for (std::size_t i = 0; i < r.scene.cabinets.size(); ++i) {
        const predict::CabinetRef &c = r.scene.cabinets[i];
        if (c.line == 1 && c.id == 5)
            r.leftOut[i] = "bad ROM";
        if (c.line == 3 && c.id == 3)
            r.leftOut[i] = "no answer";
    }
    return r;
}

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main()
{
    const zone_tuning::TuneRequest request = demoSite();
    std::vector<double> maps, tunes;
    zone_tuning::TunePlan plan;
    for (int run = 0; run < kRuns; ++run) {
        predict::Predictor predictor;
        predict::PredictRequest map = request.scene;
        map.withMap = true;
        map.mapBand = predict::kPinkNoise;
        predict::PredictResult result;
        auto start = std::chrono::steady_clock::now();
        predictor.run(map, result);
        maps.push_back(seconds(std::chrono::steady_clock::now() - start));
        start = std::chrono::steady_clock::now();
        zone_tuning::tune(request, plan);
        tunes.push_back(seconds(std::chrono::steady_clock::now() - start));
    }
    std::printf("demo site: %zu cabinets, %zu zones, %zu seats\n", request.scene.cabinets.size(),
        plan.zones.size(), plan.seats.size());
    std::printf("full map (31 bands): median %.2f s; tuning: median %.2f s (goal: at most 10 s)\n",
        median(maps), median(tunes));
    for (const std::string &l : plan.leftOut)
        std::printf("left out: %s\n", l.c_str());
    for (const std::string &l : plan.limits)
        std::printf("limit: %s\n", l.c_str());
    for (std::size_t i = 0; i < plan.after.octaves.size(); ++i)
        std::printf("%s: spread %.1f -> %.1f dB, std %.1f -> %.1f dB\n",
            plan.after.octaves[i].band.c_str(), plan.before.octaves[i].spreadDb,
            plan.after.octaves[i].spreadDb, plan.before.octaves[i].stdDb,
            plan.after.octaves[i].stdDb);
    std::printf("deviation from the target: %.1f dB rms -> %.1f dB rms\n",
        plan.before.rmsDeviationDb, plan.after.rmsDeviationDb);
    return median(tunes) <= 10 ? 0 : 1;
}
