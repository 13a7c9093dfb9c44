// A re-entrant critical section with try-enter. Any thread.
#pragma once

#include <pthread.h>

#include "platform/Tool.h"

class Lock_c : public Tool_c {
public:
    Lock_c();
    ~Lock_c() override;
    Lock_c(const Lock_c&) = delete;
    Lock_c& operator=(const Lock_c&) = delete;

    bool enter();     // waits; always true
    bool tryEnter();  // never waits
    void leave();

private:
    pthread_mutex_t mutex_;
};

// Scope guard for Lock_c.
class LockGuard_c {
public:
    explicit LockGuard_c(Lock_c& lock) : lock_(lock) { lock_.enter(); }
    ~LockGuard_c() { lock_.leave(); }
    LockGuard_c(const LockGuard_c&) = delete;
    LockGuard_c& operator=(const LockGuard_c&) = delete;

private:
    Lock_c& lock_;
};
