#pragma once

#include <linux/capability.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace nacre::test
{

// Whether this thread may start threads at real-time priority (as the product's background
// threads ask for it).
inline bool systemGrantsRealtime()
{
    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    sched_param parameter{};
    parameter.sched_priority = sched_get_priority_min (SCHED_RR);
    pthread_attr_setinheritsched (&attributes, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy (&attributes, SCHED_RR);
    pthread_attr_setschedparam (&attributes, &parameter);
    pthread_t thread{};
    const bool started = pthread_create (
                             &thread, &attributes, [] (void*) -> void* { return nullptr; }, nullptr) == 0;
    if (started)
        pthread_join (thread, nullptr);
    pthread_attr_destroy (&attributes);
    return started;
}

// Takes real-time scheduling away from this thread for the scope: no real-time priority limit and,
// for a privileged user, no CAP_SYS_NICE (threads started from here inherit that).
class RealtimeRefused
{
public:
    RealtimeRefused()
    {
        getrlimit (RLIMIT_RTPRIO, &savedLimit);
        rlimit none = savedLimit;
        none.rlim_cur = 0;
        setrlimit (RLIMIT_RTPRIO, &none);
        header.version = _LINUX_CAPABILITY_VERSION_3;
        if (syscall (SYS_capget, &header, savedCaps) == 0)
        {
            __user_cap_data_struct reduced[2] = {savedCaps[0], savedCaps[1]};
            reduced[0].effective &= ~(1u << CAP_SYS_NICE);
            capsChanged = syscall (SYS_capset, &header, reduced) == 0;
        }
    }

    ~RealtimeRefused()
    {
        if (capsChanged)
            syscall (SYS_capset, &header, savedCaps);
        setrlimit (RLIMIT_RTPRIO, &savedLimit);
    }

    RealtimeRefused (const RealtimeRefused&) = delete;
    RealtimeRefused& operator= (const RealtimeRefused&) = delete;

private:
    rlimit savedLimit{};
    __user_cap_header_struct header{};
    __user_cap_data_struct savedCaps[2]{};
    bool capsChanged = false;
};

} // namespace nacre::test
