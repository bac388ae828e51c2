// SPDX-License-Identifier: MIT
// tslib filter modules for the touch tests, loaded through ts.conf inside the sandbox after the
// controller's driver. Each passes the samples on, except for the fault it is built for
// (FAULT_ABORT, FAULT_HANG, FAULT_TVSHIFT):
//   abort:   a press at the raw point (7, 7) aborts the reading process;
//   hang:    a press at the raw point (7, 7) never returns from the read;
//   tvshift: every sample's time is past 2^32 ms and steps back by 10 ms from the one before,
//            as a wall clock set back while a finger moves.
// tslib installs no header for its modules: the two structures below are those of tslib 1.x.

#include <tslib.h>

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

struct tslib_module_info;

struct tslib_ops {
    int (*read)(struct tslib_module_info *inf, struct ts_sample *samp, int nr);
    int (*fini)(struct tslib_module_info *inf);
    void *read_mt;
};

struct tslib_module_info {
    struct tsdev *dev;
    struct tslib_module_info *next;
    void *handle;
    const struct tslib_ops *ops;
};

enum { triggerRaw = 7 };

static int faulty_read(struct tslib_module_info *info, struct ts_sample *samples, int count)
{
    const int result = info->next->ops->read(info->next, samples, count);
    for (int i = 0; i < result; ++i) {
#if defined(FAULT_TVSHIFT)
        static long long stepped;
        const long long ms = 4294967296LL + 3600000LL - 10 * stepped++;
        samples[i].tv.tv_sec = (time_t)(ms / 1000);
        samples[i].tv.tv_usec = (suseconds_t)(ms % 1000 * 1000);
#else
        if (samples[i].pressure > 0 && samples[i].x == triggerRaw && samples[i].y == triggerRaw) {
#if defined(FAULT_ABORT)
            abort();
#elif defined(FAULT_HANG)
            for (;;)
                pause();
#endif
        }
#endif
    }
    return result;
}

static int faulty_fini(struct tslib_module_info *info)
{
    free(info);
    return 0;
}

static const struct tslib_ops faulty_ops = {faulty_read, faulty_fini, NULL};

static struct tslib_module_info *faulty_init(struct tsdev *dev, const char *params)
{
    (void)dev;
    (void)params;
    struct tslib_module_info *info = calloc(1, sizeof *info);
    if (info)
        info->ops = &faulty_ops;
    return info;
}

typedef struct tslib_module_info *(*module_init)(struct tsdev *dev, const char *params);
__attribute__((visibility("default"))) module_init mod_init = faulty_init;
