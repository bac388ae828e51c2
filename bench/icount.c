// SPDX-License-Identifier: MIT
/*
 * icount: a TCG plugin for Debian's qemu-user (QEMU 7.2) that counts the guest instructions
 * executed and writes the running count, with its clock stamps, to a file at a fixed period:
 *
 *   qemu-arm -plugin ./libicount.so,out=/path/samples,period_us=1000 ...
 *
 * Each line is "<CLOCK_MONOTONIC ns> <CLOCK_REALTIME ns> <instructions so far>"; the last one,
 * written as the emulator exits, starts with "end ". A reader cuts the run at the moments it
 * cares for by interpolating between the two samples around a stamp of its own. Both clocks are
 * given because the sandbox's supervisor stamps the status file with the wall clock.
 *
 * The count is one 64-bit cell that every translated block adds its instruction count to
 * (inline, no call). Guest threads running at the same instant may lose an add between them;
 * the process does nearly all its work on one thread, so the error is far below a percent.
 *
 * Debian ships no qemu-plugin.h: the few declarations of the plugin API version 1 are below.
 */
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define QEMU_PLUGIN_EXPORT __attribute__((visibility("default")))

typedef uint64_t qemu_plugin_id_t;
typedef struct qemu_info_t qemu_info_t; /* only passed through */
struct qemu_plugin_tb;

enum qemu_plugin_op {
    QEMU_PLUGIN_INLINE_ADD_U64,
};

typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb *tb);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void *userdata);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb *tb);
void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb *tb, enum qemu_plugin_op op,
                                              void *ptr, uint64_t imm);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb,
                                    void *userdata);

QEMU_PLUGIN_EXPORT int qemu_plugin_version = 1;

static uint64_t insns;
static int out_fd = -1;
static long period_us = 1000;

static int64_t stamp(clockid_t clock)
{
    struct timespec ts;
    clock_gettime(clock, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

static void write_sample(const char *prefix)
{
    char line[96];
    const uint64_t n = __atomic_load_n(&insns, __ATOMIC_RELAXED);
    const int len = snprintf(line, sizeof line, "%s%lld %lld %llu\n", prefix,
                             (long long)stamp(CLOCK_MONOTONIC), (long long)stamp(CLOCK_REALTIME),
                             (unsigned long long)n);
    if (len > 0 && (size_t)len < sizeof line) {
        /* One write per line with O_APPEND: a reader never sees half a sample. */
        ssize_t r;
        do
            r = write(out_fd, line, (size_t)len);
        while (r < 0 && errno == EINTR);
    }
}

static void *sampler(void *arg)
{
    (void)arg;
    const struct timespec gap = {period_us / 1000000, (period_us % 1000000) * 1000};
    for (;;) {
        write_sample("");
        nanosleep(&gap, NULL);
    }
    return NULL;
}

static void on_translate(qemu_plugin_id_t id, struct qemu_plugin_tb *tb)
{
    (void)id;
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &insns,
                                             qemu_plugin_tb_n_insns(tb));
}

static void at_emulator_exit(qemu_plugin_id_t id, void *userdata)
{
    (void)id;
    (void)userdata;
    write_sample("end ");
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info, int argc,
                                           char **argv)
{
    (void)info;
    const char *out = NULL;
    for (int i = 0; i < argc; i++) {
        if (strncmp(argv[i], "out=", 4) == 0)
            out = argv[i] + 4;
        else if (strncmp(argv[i], "period_us=", 10) == 0)
            period_us = strtol(argv[i] + 10, NULL, 10);
    }
    if (!out || period_us < 100 || period_us > 1000000) {
        fprintf(stderr, "icount: usage: -plugin libicount.so,out=FILE[,period_us=100..1000000]\n");
        return -1;
    }
    out_fd = open(out, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out_fd < 0) {
        fprintf(stderr, "icount: cannot open %s: %s\n", out, strerror(errno));
        return -1;
    }
    pthread_t thread;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    const int err = pthread_create(&thread, &attr, sampler, NULL);
    pthread_attr_destroy(&attr);
    if (err != 0) {
        fprintf(stderr, "icount: cannot start the sampler: %s\n", strerror(err));
        return -1;
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
    qemu_plugin_register_atexit_cb(id, at_emulator_exit, NULL);
    return 0;
}
