#pragma once

#include "album/ThreadWorker.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A pool of worker threads, one per processor, each running the owner's job function until the
// pool stops. The owner adds work under its own lock and calls WakeOne, which wakes the first
// idle worker; a worker stays awake (its wake signal set) until it reports WorkDone, so a
// wake-up given before the worker waits is not lost.
class MutiWorker {
public:
    using JobFunction = std::function<void(ThreadWorker&)>;

    MutiWorker();
    ~MutiWorker();
    MutiWorker(const MutiWorker&) = delete;
    MutiWorker& operator=(const MutiWorker&) = delete;

    // Starts threadCount threads (0: one per processor) that each call job once. A running pool
    // is stopped first.
    void StartPool(JobFunction job, int threadCount = 0);
    // Sets the stop signal, wakes every worker and waits for each thread to end (no time limit:
    // a worker finishes the item in hand). Must not be called while holding a lock the job
    // function needs to finish its pass.
    void StopPool();
    // Wakes the first idle worker; does nothing when all are busy.
    void WakeOne();

    int WorkerCount();

private:
    class Worker;

    std::mutex lock_; // guards the wake and stop signals
    std::condition_variable signal_;
    bool stopping_ = false;
    std::vector<std::unique_ptr<Worker>> workers_;
};
