// SPDX-License-Identifier: MIT
#ifndef DORIX_SERVICE_MANAGER_API_H
#define DORIX_SERVICE_MANAGER_API_H

// The part of libsystemd's notify protocol the process uses. Images without systemd are built
// without the library: nobody listens for readiness there (the status file is the only sign) and
// nobody watches, so the calls answer as libsystemd does when no manager is present.
#if DORIX_SYSTEMD
#include <systemd/sd-daemon.h>
#else
#include <cstdint>

inline int sd_notify(int /*unset_environment*/, const char * /*state*/)
{
    return 0;
}

inline int sd_watchdog_enabled(int /*unset_environment*/, std::uint64_t * /*usec*/)
{
    return 0;
}
#endif

#endif
