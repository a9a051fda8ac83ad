// The tuner on its own thread: a job finishes with the plan the caller's thread computes; a
// job cancelled, or superseded by a newer one, reports that it did not finish.
#include "twelve_in_three.h"
#include "zone_tuning/tune_worker.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>

using namespace zone_tuning;

namespace {

// What the worker reported, per generation; waits until a generation is reported.
class Reports
{
public:
    void add(std::uint64_t generation, bool finished, TunePlan plan)
    {
        {
            std::lock_guard lock(m_mutex);
            m_reports[generation] = {finished, std::move(plan)};
        }
        m_wake.notify_all();
    }
    std::pair<bool, TunePlan> waitFor(std::uint64_t generation)
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [&] { return m_reports.count(generation) > 0; });
        return m_reports[generation];
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<std::uint64_t, std::pair<bool, TunePlan>> m_reports;
};

} // namespace

TEST(TuneWorker, FinishesWithTheSamePlanAndReportsCancelledJobs)
{
    Reports reports;
    TuneWorker worker([&](std::uint64_t g, bool finished, TunePlan plan) {
        reports.add(g, finished, std::move(plan));
    });
    TuneRequest request;
    request.scene = twelveInThree();

    // Cancelled at once: it reports, unfinished.
    const std::uint64_t first = worker.submit(request);
    worker.cancel();
    EXPECT_FALSE(reports.waitFor(first).first);

    // Superseded: the newer one finishes (the older one may never start).
    const std::uint64_t older = worker.submit(request);
    const std::uint64_t newer = worker.submit(request);
    const auto [finished, plan] = reports.waitFor(newer);
    ASSERT_TRUE(finished);
    EXPECT_LT(older, newer);
    TunePlan direct;
    ASSERT_TRUE(tune(request, direct));
    ASSERT_EQ(plan.zones.size(), direct.zones.size());
    for (std::size_t z = 0; z < plan.zones.size(); ++z)
        EXPECT_EQ(plan.zones[z].after, direct.zones[z].after);
}
