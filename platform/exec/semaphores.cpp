// Semaphores as recursive mutexes. The owner and nesting fields are kept for inspection only.
#include <cstring>

#include "exec_private.h"

// Maps each semaphore call onto a pthread mutex inside the caller's record, so InitSemaphore must
// run before the others. The owner and count are written only while that mutex is held, which is
// why obtaining sets them after the lock.
void InitSemaphore(struct SignalSemaphore *semaphore)
{
    memset((void *)semaphore, 0, sizeof(*semaphore));
    semaphore->ss_Link.ln_Type = NT_SIGNALSEM;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&semaphore->ss_Mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

void ObtainSemaphore(struct SignalSemaphore *semaphore)
{
    pthread_mutex_lock(&semaphore->ss_Mutex);
    semaphore->ss_Owner = FindTask(nullptr);
    semaphore->ss_NestCount++;
}

void ObtainSemaphoreShared(struct SignalSemaphore *semaphore)
{
    ObtainSemaphore(semaphore);
}

ULONG AttemptSemaphore(struct SignalSemaphore *semaphore)
{
    if (pthread_mutex_trylock(&semaphore->ss_Mutex) != 0)
        return FALSE;
    semaphore->ss_Owner = FindTask(nullptr);
    semaphore->ss_NestCount++;
    return TRUE;
}

void ReleaseSemaphore(struct SignalSemaphore *semaphore)
{
    // Must precede the unlock, after which another task may be writing these fields. After two
    // nested obtains, the first release leaves count 1 and the owner set.
    if (--semaphore->ss_NestCount == 0)
        semaphore->ss_Owner = nullptr;
    pthread_mutex_unlock(&semaphore->ss_Mutex);
}
