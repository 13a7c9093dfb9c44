/*
 * Wraps one recursive pthread mutex: a thread that already holds it may enter again, and must
 * leave once for each successful enter.
 */
#include "platform/Lock.h"

Lock_c::Lock_c() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex_, &attr);
    pthread_mutexattr_destroy(&attr);
}

Lock_c::~Lock_c() { pthread_mutex_destroy(&mutex_); }

bool Lock_c::enter() {
    pthread_mutex_lock(&mutex_);
    return true;
}

// Returns at once; the holding thread itself succeeds again.
bool Lock_c::tryEnter() { return pthread_mutex_trylock(&mutex_) == 0; }

void Lock_c::leave() { pthread_mutex_unlock(&mutex_); }
