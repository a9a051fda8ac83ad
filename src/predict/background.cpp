#include "background.h"

namespace predict {

BackgroundPredictor::BackgroundPredictor(Done done)
    : m_done(std::move(done))
    , m_thread([this] { run(); })
{
}

BackgroundPredictor::~BackgroundPredictor()
{
    {
        std::lock_guard lock(m_mutex);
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
            generation = m_generation;
        }
        // Superseded by a newer job, or the end.
        const Cancelled cancelled = [this] {
            std::lock_guard lock(m_mutex);
            return m_stop || m_pending.has_value();
        };
        JobResult result;
        result.generation = generation;
        if (!m_live.run(job.live, result.live, cancelled))
            continue;
        if (job.reference) {
            result.reference.emplace();
            if (!m_reference.run(*job.reference, *result.reference, cancelled))
                continue;
        }
        m_done(std::move(result));
    }
}

} // namespace predict
