/*
 * Runs tune requests one at a time on one background thread. Each submit gets a rising generation,
 * replaces any request not yet taken and cancels every earlier one. Both callbacks run on the
 * worker thread, tagged with that generation.
 */
#include "tune_worker.h"

namespace zone_tuning {

TuneWorker::TuneWorker(Done done, Progressed progressed)
    : m_done(std::move(done))
    , m_progressed(std::move(progressed))
    , m_thread([this] { run(); })
{
}

TuneWorker::~TuneWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        // Cancelling the current generation stops a running tune, and a request not yet taken is
        // never run.
        m_cancelledUpTo = m_generation;
    }
    m_wake.notify_all();
    m_thread.join();
}

std::uint64_t TuneWorker::submit(TuneRequest request)
{
    std::uint64_t generation;
    {
        std::lock_guard lock(m_mutex);
        generation = ++m_generation;
        m_cancelledUpTo = generation - 1;
        m_pending = std::move(request);
    }
    m_wake.notify_all();
    return generation;
}

void TuneWorker::cancel()
{
    std::lock_guard lock(m_mutex);
    m_cancelledUpTo = m_generation;
}

void TuneWorker::run()
{
    for (;;) {
        TuneRequest request;
        std::uint64_t generation;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || m_pending; });
            if (m_stop)
                return;
            request = std::move(*m_pending);
            m_pending.reset();
            // This equals the pending request's generation, because submit sets both under one
            // lock.
            generation = m_generation;
        }
        const auto cancelled = [&] {
            std::lock_guard lock(m_mutex);
            return m_cancelledUpTo >= generation;
        };
        const auto progress = [&](double share) {
            if (m_progressed)
                m_progressed(generation, share);
        };
        TunePlan plan;
        // A cancel that arrives after tune returns still reports the plan as unfinished.
        const bool finished = tune(request, plan, cancelled, progress) && !cancelled();
        m_done(generation, finished, std::move(plan));
    }
}

} // namespace zone_tuning
