/*
 * Runs one worker thread that takes the newest submitted job, computes its live prediction and
 * then its optional reference, and hands the result to the done callback. submit and run share
 * m_pending, m_generation and m_stop under m_mutex. A newer submit or the destructor makes the
 * cancel check true, so the running job is dropped without calling done.
 */
#include "background.h"

namespace predict {

BackgroundPredictor::BackgroundPredictor(Done done, Progressed progressed)
    : m_done(std::move(done))
    , m_progressed(std::move(progressed))
    , m_thread([this] { run(); })
{
}

BackgroundPredictor::~BackgroundPredictor()
{
    {
        std::lock_guard lock(m_mutex);
        // The flag is set under the lock, so the wait predicate in run cannot miss it between
        // checking and sleeping.
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

std::uint64_t BackgroundPredictor::submit(PredictJob job)
{
    std::uint64_t generation;
    {
        std::lock_guard lock(m_mutex);
        // A pending job that was not yet taken is overwritten here, so its generation is never
        // reported.
        m_pending = std::move(job);
        generation = ++m_generation;
    }
    m_wake.notify_one();
    return generation;
}

void BackgroundPredictor::run()
{
    for (;;) {
        PredictJob job;
        std::uint64_t generation;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || m_pending; });
            if (m_stop)
                return;
            job = std::move(*m_pending);
            m_pending.reset();
            // The generation is read under the same lock as the job, so the two always match.
            generation = m_generation;
        }
        if (m_gate)
            m_gate();
        // Superseded by a newer job, or the end.
        const Cancelled cancelled = [this] {
            std::lock_guard lock(m_mutex);
            return m_stop || m_pending.has_value();
        };
        JobResult result;
        result.generation = generation;
        // With a reference, the live half is the first half of the work.
        const double share = job.reference ? 0.5 : 1.0;
        const auto progress = [&](double offset) -> Progress {
            if (!m_progressed)
                return {};
            return [this, generation, offset, share](
                       double done) { m_progressed(generation, offset + share * done); };
        };
        // On cancellation the loop waits again. The newer job or the stop flag is already set, so
        // the wait returns at once.
        if (!m_live.run(job.live, result.live, cancelled, progress(0)))
            continue;
        if (job.reference) {
            // The reported progress continues from share. For example, a reference that is 0.4
            // done reports 0.5 + 0.5 * 0.4 = 0.7.
            result.reference.emplace();
            if (!m_reference.run(*job.reference, *result.reference, cancelled, progress(share)))
                continue;
        }
        m_done(std::move(result));
    }
}

} // namespace predict
