#pragma once

#include "prediction.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace predict {

// What one prediction job computes: the installation and, for "live vs show", the same
// installation with the open show's settings.
struct PredictJob
{
    PredictRequest live;
    std::optional<PredictRequest> reference;
};

struct JobResult
{
    std::uint64_t generation = 0;
    PredictResult live;
    std::optional<PredictResult> reference;
};

// Runs prediction jobs on a thread of its own, so that the editor never waits for them. A job
// submitted while another runs supersedes it: the running one is cancelled at its next check
// and only the newest is finished. `done` is called on the worker thread with each finished
// job; the fields kept between jobs make a change to one group cheap.
class BackgroundPredictor
{
public:
    using Done = std::function<void(JobResult)>;
    // Called on the worker thread as a job goes on: its generation and how much is done.
    using Progressed = std::function<void(std::uint64_t, double)>;
    explicit BackgroundPredictor(Done done, Progressed progressed = {});
    ~BackgroundPredictor(); // cancels the running job and waits for the thread
    BackgroundPredictor(const BackgroundPredictor &) = delete;
    BackgroundPredictor &operator=(const BackgroundPredictor &) = delete;

    // The job's generation; results carry it.
    std::uint64_t submit(PredictJob job);
    // Called on the worker thread before each job starts, so that a test can hold the worker
    // there; set before the first job.
    void setGate(std::function<void()> gate) { m_gate = std::move(gate); }

private:
    void run();

    Done m_done;
    Progressed m_progressed;
    std::function<void()> m_gate;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<PredictJob> m_pending;
    std::uint64_t m_generation = 0;
    bool m_stop = false;
    Predictor m_live, m_reference;
    std::thread m_thread; // last: starts when the rest is ready
};

} // namespace predict
