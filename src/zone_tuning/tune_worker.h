#pragma once

#include "tuner.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace zone_tuning {

// Computes plans on a thread of its own, so that a window never waits for one. A request
// submitted while another runs supersedes it (the running one is cancelled at its next
// check; one replaced before it started is never run); `cancel` stops the running one. `done`
// is called on the worker thread with each run job's generation, whether it finished (false
// when cancelled or superseded) and its plan.
class TuneWorker
{
public:
    using Done = std::function<void(std::uint64_t generation, bool finished, TunePlan plan)>;
    using Progressed = std::function<void(std::uint64_t generation, double share)>;
    explicit TuneWorker(Done done, Progressed progressed = {});
    ~TuneWorker(); // cancels the running job and waits for the thread
    TuneWorker(const TuneWorker &) = delete;
    TuneWorker &operator=(const TuneWorker &) = delete;

    std::uint64_t submit(TuneRequest request);
    // Cancels every job submitted so far.
    void cancel();

private:
    void run();

    Done m_done;
    Progressed m_progressed;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<TuneRequest> m_pending;
    std::uint64_t m_generation = 0, m_cancelledUpTo = 0;
    bool m_stop = false;
    std::thread m_thread; // last: starts when the rest is ready
};

} // namespace zone_tuning
