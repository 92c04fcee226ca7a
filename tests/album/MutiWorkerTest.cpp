#include "album/MutiWorker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Ends the test program when a pool hangs, instead of waiting for the suite's time limit.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock guard(lock_);
              if (!done_.wait_for(guard, limit, [this] { return finished_; })) {
                  std::fprintf(stderr, "worker pool hung\n");
                  std::_Exit(1);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard guard(lock_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }

private:
    std::mutex lock_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

// A work list used the way the picture browser uses its pending thumbnails: work is added and
// WakeOne called under the owner's lock; a worker takes items under that lock, works outside
// it, and reports WorkDone under it.
struct WorkList {
    std::mutex lock;
    std::deque<int> pending;
    std::atomic<int> done{0};
    std::chrono::microseconds perItem{0};

    void Add(MutiWorker& pool, int item) {
        std::lock_guard guard(lock);
        pending.push_back(item);
        pool.WakeOne();
    }
    void Job(ThreadWorker& worker) {
        while (worker.WaitForWork()) {
            std::unique_lock guard(lock);
            while (!pending.empty()) {
                pending.pop_front();
                guard.unlock();
                if (perItem.count())
                    std::this_thread::sleep_for(perItem);
                ++done;
                guard.lock();
                if (worker.IsStopping())
                    break;
            }
            worker.WorkDone();
        }
    }
};

} // namespace

TEST(MutiWorker, EveryThreadRunsTheJobOnceAndStopReleasesIdleWorkers) {
    Watchdog watchdog(30s);
    std::atomic<int> started{0}, ended{0};
    MutiWorker pool;
    pool.StartPool([&](ThreadWorker& worker) {
        ++started;
        while (worker.WaitForWork())
            worker.WorkDone();
        EXPECT_TRUE(worker.IsStopping());
        EXPECT_FALSE(worker.WaitForWork());
        ++ended;
    });
    EXPECT_EQ(pool.WorkerCount(),
              static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    pool.StopPool();
    EXPECT_EQ(started, ended);
    EXPECT_EQ(pool.WorkerCount(), 0);
    pool.StopPool(); // a second stop does nothing
}

TEST(MutiWorker, WakeOnePicksTheFirstIdleWorkerAndNoneWhenAllAreBusy) {
    Watchdog watchdog(30s);
    std::mutex lock;
    std::condition_variable changed;
    int awake = 0;
    bool release = false;
    MutiWorker pool;
    pool.StartPool(
        [&](ThreadWorker& worker) {
            while (worker.WaitForWork()) {
                std::unique_lock guard(lock);
                ++awake;
                changed.notify_all();
                changed.wait(guard, [&] { return release || worker.IsStopping(); });
                worker.WorkDone();
            }
        },
        3);
    for (int i = 0; i < 5; ++i)
        pool.WakeOne();
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, 10s, [&] { return awake == 3; }));
    }
    std::this_thread::sleep_for(50ms);
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(awake, 3) << "wake-ups while every worker is busy are not queued";
        release = true;
    }
    changed.notify_all();
    pool.StopPool();
}

TEST(MutiWorker, NoWakeUpIsLost) {
    Watchdog watchdog(60s);
    for (int threads : {1, 2, 4}) {
        SCOPED_TRACE(threads);
        WorkList work;
        MutiWorker pool;
        pool.StartPool([&](ThreadWorker& worker) { work.Job(worker); }, threads);
        // One item at a time, added right when the previous one is done: the moment a worker
        // is between its last look at the list and going idle. A lost wake-up leaves the item
        // waiting for good.
        const int rounds = 3000;
        for (int i = 0; i < rounds; ++i) {
            work.Add(pool, i);
            const auto deadline = std::chrono::steady_clock::now() + 5s;
            while (work.done <= i && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            ASSERT_EQ(work.done, i + 1) << "round " << i;
        }
        // Bursts: more work than workers.
        for (int i = 0; i < 5000; ++i)
            work.Add(pool, i);
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (work.done < rounds + 5000 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        EXPECT_EQ(work.done, rounds + 5000);
        pool.StopPool();
    }
}

TEST(MutiWorker, StoppingBusyPoolsManyTimesInARowNeverHangs) {
    Watchdog watchdog(60s);
    WorkList work;
    work.perItem = 300us;
    MutiWorker pool;
    for (int round = 0; round < 200; ++round) {
        pool.StartPool([&](ThreadWorker& worker) { work.Job(worker); }, 4);
        for (int i = 0; i < 20; ++i)
            work.Add(pool, i);
        if (round % 2)
            std::this_thread::sleep_for(200us);
        pool.StopPool();
        ASSERT_EQ(pool.WorkerCount(), 0);
        std::lock_guard guard(work.lock);
        work.pending.clear();
    }
    EXPECT_GT(work.done, 0);
}
