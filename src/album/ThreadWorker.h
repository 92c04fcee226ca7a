#pragma once

// What a pool thread's job function sees of its pool: whether the pool is stopping, a wait for
// the next wake-up, and the signal that it has gone idle again.
class ThreadWorker {
public:
    virtual ~ThreadWorker() = default;

    // True once the pool is stopping (does not wait).
    virtual bool IsStopping() const = 0;
    // Blocks until this worker is woken; false when the pool is stopping.
    virtual bool WaitForWork() = 0;
    // This worker is idle again; the next WakeOne may pick it. Callers run it under the lock that
    // guards their work list, the same lock under which work is added before WakeOne, so that a
    // wake-up cannot fall between the last look at the list and going idle.
    virtual void WorkDone() = 0;
};
