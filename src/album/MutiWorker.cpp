/*
 * Runs a set of threads over one job function, all sharing one mutex, one condition variable and
 * one stopping flag, with each Worker's awake flag as its own wake signal. StartPool stops any
 * earlier pool, publishes the new workers under the lock with stopping cleared, and then launches
 * their threads. WakeOne sets the first clear flag, WaitForWork sleeps until that flag or stopping
 * is set, and WorkDone clears the flag. StopPool takes the workers out under the lock and joins
 * them outside it.
 */
#include "album/MutiWorker.h"

#include <algorithm>

// One pool thread with its wake signal (a manual-reset event: set by WakeOne or StopPool,
// cleared by WorkDone).
class MutiWorker::Worker final : public ThreadWorker {
public:
    explicit Worker(MutiWorker& pool) : pool_(pool) {}

    bool IsStopping() const override {
        std::lock_guard guard(pool_.lock_);
        return pool_.stopping_;
    }
    bool WaitForWork() override {
        std::unique_lock guard(pool_.lock_);
        if (pool_.stopping_)
            return false;
        // notify_all wakes every waiting thread; the predicate sends back to sleep each one whose
        // own flag is still clear.
        pool_.signal_.wait(guard, [this] { return awake || pool_.stopping_; });
        // Stopping wins even when the flag is set, so a woken thread never starts a new pass after
        // StopPool.
        return !pool_.stopping_;
    }
    void WorkDone() override {
        std::lock_guard guard(pool_.lock_);
        awake = false;
    }

    bool awake = false; // guarded by the pool lock
    std::thread thread;

private:
    MutiWorker& pool_;
};

MutiWorker::MutiWorker() = default;

MutiWorker::~MutiWorker() {
    StopPool();
}

void MutiWorker::StartPool(JobFunction job, int threadCount) {
    StopPool();
    if (threadCount <= 0)
        threadCount = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::unique_ptr<Worker>> workers;
    for (int i = 0; i < threadCount; ++i)
        workers.push_back(std::make_unique<Worker>(*this));
    std::vector<Worker*> started;
    {
        std::lock_guard guard(lock_);
        stopping_ = false;
        for (auto& worker : workers)
            started.push_back(worker.get());
        // Workers are listed before any thread runs, so WakeOne can already pick them.
        workers_ = std::move(workers);
    }
    // A wake-up given before a thread runs stays set until that thread looks at it.
    for (Worker* worker : started)
        worker->thread = std::thread([job, worker] { job(*worker); });
}

void MutiWorker::StopPool() {
    std::vector<std::unique_ptr<Worker>> workers;
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        for (auto& worker : workers_)
            worker->awake = true;
        // Moved out so that the joins below run without the lock, which the ending threads still
        // need.
        workers = std::move(workers_);
        workers_.clear();
    }
    signal_.notify_all();
    for (auto& worker : workers)
        if (worker->thread.joinable())
            worker->thread.join();
}

void MutiWorker::WakeOne() {
    std::lock_guard guard(lock_);
    for (auto& worker : workers_) {
        if (!worker->awake) {
            worker->awake = true;
            signal_.notify_all();
            return;
        }
    }
}

int MutiWorker::WorkerCount() {
    std::lock_guard guard(lock_);
    return static_cast<int>(workers_.size());
}
