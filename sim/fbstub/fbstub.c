// SPDX-License-Identifier: MIT
/*
 * fbstub: the framebuffer driver of the device sandbox, as an LD_PRELOAD library.
 *
 * Inside the sandbox the framebuffers are plain files. A plain file answers no framebuffer
 * ioctl and never fails a write, so this library stands in for the driver on these paths
 * (the path of a descriptor is found with readlink of /proc/self/fd/N):
 *
 *   /dev/fb/2  OSD attribute window (4 bits per pixel, mapped by the display code)
 *   /dev/fb/3  video layer (UYVY stream)
 *   /dev/fb3   video layer of the splash frames (UYVY stream)
 *   /dev/fb0   the screen that Qt's linuxfb platform draws on (32 or 16 bits per pixel)
 *
 * It answers FBIOGET_FSCREENINFO, FBIOGET_VSCREENINFO and FBIOPUT_VSCREENINFO on them (and
 * FBIOBLANK / FBIOPAN_DISPLAY on /dev/fb0 for Qt); open, mmap, read and write stay real.
 * Every other descriptor and request goes straight to the C library.
 *
 * Configuration: the file named by the environment variable FBSTUB_CONFIG, read again at
 * every intercepted call, so that a test can change it between cases. Missing file or
 * variable: all defaults. One "key = value" per line; blank lines and lines starting with
 * '#' are ignored; unknown keys are ignored.
 *
 *   line_length = 320        bytes per row of /dev/fb/2 (FBIOGET_FSCREENINFO); default 320
 *   refuse = FBIOGET_FSCREENINFO, FBIOPUT_VSCREENINFO
 *                            these requests fail on /dev/fb/2 with -1 / EINVAL
 *                            (names as above, or numbers such as 0x4602)
 *   grant = 800x480x8        after FBIOPUT_VSCREENINFO on /dev/fb/2 the "driver" keeps this
 *                            width x height [x bits per pixel] instead of what was asked;
 *                            the PUT itself succeeds
 *   var = 640x480x4          geometry of /dev/fb/2 before any PUT: width x height x bpp
 *   virtual = 640x960        virtual size of /dev/fb/2 before any PUT
 *   offset = 0x0             x and y offset of /dev/fb/2 before any PUT
 *   fb3_size = 614400        size of /dev/fb/3 in bytes: a write that starts at or past it
 *                            fails with -1 / ENOSPC, one that crosses it is cut short
 *   splash_size = 614400     the same for /dev/fb3
 *   screen = 640x480         size of /dev/fb0 (32 bits per pixel, XRGB little-endian);
 *   screen = 640x480x16      the same at 16 bits per pixel (RGB565, the OSD screens' format)
 *
 * The geometry that a PUT leaves behind is kept in the process (as a driver would keep it)
 * until the configuration text changes; then the "var", "virtual" and "offset" keys apply
 * again.
 *
 * Log: when FBSTUB_LOG names a file, every intercepted ioctl and every refused write appends
 * one line to it, for example
 *   FBIOPUT_VSCREENINFO /dev/fb/2 ok xres=640 yres=480 xres_virtual=640 yres_virtual=960
 *       xoffset=0 yoffset=0 bits_per_pixel=4          (one line)
 *   FBIOGET_FSCREENINFO /dev/fb/2 refused
 *   write /dev/fb/3 ENOSPC offset=614400 count=4
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/fb.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

enum device { DEV_NONE, DEV_ATTR, DEV_VIDEO, DEV_SPLASH, DEV_SCREEN };

#define MAX_REFUSE 8
#define CONFIG_MAX 4096

struct config {
    unsigned line_length;
    unsigned long refuse[MAX_REFUSE];
    int nrefuse;
    int grant;
    unsigned grant_x, grant_y, grant_bpp;
    unsigned var_x, var_y, var_bpp;
    unsigned virt_x, virt_y;
    unsigned off_x, off_y;
    long long fb3_size;    /* -1: unlimited */
    long long splash_size; /* -1: unlimited */
    unsigned screen_x, screen_y, screen_bpp;
};

typedef int (*ioctl_fn)(int, unsigned long, ...);
typedef ssize_t (*write_fn)(int, const void *, size_t);

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
/* The attribute window's variable information, as the "driver" holds it. */
static struct fb_var_screeninfo attr_var;
static int attr_var_valid;
static char last_config[CONFIG_MAX];
static size_t last_config_len = (size_t)-1;

static ioctl_fn real_ioctl;
static write_fn real_write;

/* Resolved at load time: write() may be called from a signal handler, where dlsym is not safe
 * to call. */
__attribute__((constructor)) static void resolve_real_functions(void)
{
    real_ioctl = (ioctl_fn)dlsym(RTLD_NEXT, "ioctl");
    real_write = (write_fn)dlsym(RTLD_NEXT, "write");
}

static enum device device_of(int fd)
{
    /* Built by hand, without stdio: this runs inside write(), which signal handlers call. */
    char link[32] = "/proc/self/fd/";
    char digits[12];
    int nd = 0;
    if (fd < 0)
        return DEV_NONE;
    do {
        digits[nd++] = (char)('0' + fd % 10);
        fd /= 10;
    } while (fd > 0);
    size_t at = strlen(link);
    while (nd > 0)
        link[at++] = digits[--nd];
    link[at] = '\0';
    char path[128];
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return DEV_NONE;
    path[n] = '\0';
    if (strcmp(path, "/dev/fb/2") == 0)
        return DEV_ATTR;
    if (strcmp(path, "/dev/fb/3") == 0)
        return DEV_VIDEO;
    if (strcmp(path, "/dev/fb3") == 0)
        return DEV_SPLASH;
    if (strcmp(path, "/dev/fb0") == 0)
        return DEV_SCREEN;
    return DEV_NONE;
}

static const char *device_name(enum device dev)
{
    switch (dev) {
    case DEV_ATTR:
        return "/dev/fb/2";
    case DEV_VIDEO:
        return "/dev/fb/3";
    case DEV_SPLASH:
        return "/dev/fb3";
    case DEV_SCREEN:
        return "/dev/fb0";
    default:
        return "?";
    }
}

static void log_line(const char *fmt, ...)
{
    const char *path = getenv("FBSTUB_LOG");
    if (!path || !*path)
        return;
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(line, sizeof line - 1, fmt, ap);
    va_end(ap);
    if (n < 0)
        return;
    if ((size_t)n > sizeof line - 2)
        n = sizeof line - 2;
    line[n++] = '\n';
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    /* The raw system call, so that this library never sees its own write. */
    (void)syscall(SYS_write, fd, line, (size_t)n);
    close(fd);
}

static unsigned long request_of(const char *word)
{
    if (strcmp(word, "FBIOGET_VSCREENINFO") == 0)
        return FBIOGET_VSCREENINFO;
    if (strcmp(word, "FBIOPUT_VSCREENINFO") == 0)
        return FBIOPUT_VSCREENINFO;
    if (strcmp(word, "FBIOGET_FSCREENINFO") == 0)
        return FBIOGET_FSCREENINFO;
    char *end;
    unsigned long value = strtoul(word, &end, 0);
    return (*word && !*end) ? value : (unsigned long)-1;
}

/* Parses "AxB" or "AxBxC"; returns how many numbers were read. */
static int parse_dims(const char *text, unsigned *a, unsigned *b, unsigned *c)
{
    unsigned x, y, z;
    int n = sscanf(text, "%ux%ux%u", &x, &y, &z);
    if (n >= 2) {
        *a = x;
        *b = y;
        if (n == 3 && c)
            *c = z;
    }
    return n;
}

static char *trim(char *s)
{
    while (*s == ' ' || *s == '\t')
        s++;
    char *end = s + strlen(s);
    while (end > s && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n'))
        *--end = '\0';
    return s;
}

/* Reads the configuration into `cfg`; returns the raw text length (for change detection)
 * and copies the text into `raw`. */
static size_t read_config(struct config *cfg, char *raw)
{
    memset(cfg, 0, sizeof *cfg);
    cfg->line_length = 320;
    cfg->var_x = 640;
    cfg->var_y = 480;
    cfg->var_bpp = 4;
    cfg->virt_x = 640;
    cfg->virt_y = 960;
    cfg->fb3_size = -1;
    cfg->splash_size = -1;
    cfg->screen_x = 640;
    cfg->screen_y = 480;
    cfg->screen_bpp = 32;
    raw[0] = '\0';

    const char *path = getenv("FBSTUB_CONFIG");
    if (!path || !*path)
        return 0;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    size_t len = 0;
    for (;;) {
        ssize_t n = read(fd, raw + len, CONFIG_MAX - 1 - len);
        if (n <= 0)
            break;
        len += (size_t)n;
        if (len >= CONFIG_MAX - 1)
            break;
    }
    close(fd);
    raw[len] = '\0';

    char text[CONFIG_MAX];
    memcpy(text, raw, len + 1);
    char *save = NULL;
    for (char *line = strtok_r(text, "\n", &save); line; line = strtok_r(NULL, "\n", &save)) {
        line = trim(line);
        if (!*line || *line == '#')
            continue;
        char *eq = strchr(line, '=');
        if (!eq)
            continue;
        *eq = '\0';
        char *key = trim(line);
        char *value = trim(eq + 1);
        if (strcmp(key, "line_length") == 0) {
            cfg->line_length = (unsigned)strtoul(value, NULL, 0);
        } else if (strcmp(key, "refuse") == 0) {
            char *wsave = NULL;
            for (char *w = strtok_r(value, ", \t", &wsave); w && cfg->nrefuse < MAX_REFUSE;
                 w = strtok_r(NULL, ", \t", &wsave)) {
                unsigned long req = request_of(w);
                if (req != (unsigned long)-1)
                    cfg->refuse[cfg->nrefuse++] = req;
            }
        } else if (strcmp(key, "grant") == 0) {
            cfg->grant_bpp = 0;
            cfg->grant = parse_dims(value, &cfg->grant_x, &cfg->grant_y, &cfg->grant_bpp) >= 2;
        } else if (strcmp(key, "var") == 0) {
            parse_dims(value, &cfg->var_x, &cfg->var_y, &cfg->var_bpp);
        } else if (strcmp(key, "virtual") == 0) {
            parse_dims(value, &cfg->virt_x, &cfg->virt_y, NULL);
        } else if (strcmp(key, "offset") == 0) {
            parse_dims(value, &cfg->off_x, &cfg->off_y, NULL);
        } else if (strcmp(key, "fb3_size") == 0) {
            cfg->fb3_size = *value ? strtoll(value, NULL, 0) : -1;
        } else if (strcmp(key, "splash_size") == 0) {
            cfg->splash_size = *value ? strtoll(value, NULL, 0) : -1;
        } else if (strcmp(key, "screen") == 0) {
            parse_dims(value, &cfg->screen_x, &cfg->screen_y, &cfg->screen_bpp);
            if (cfg->screen_bpp != 16)
                cfg->screen_bpp = 32;
        }
    }
    return len;
}

static int refused(const struct config *cfg, unsigned long request)
{
    for (int i = 0; i < cfg->nrefuse; i++) {
        if (cfg->refuse[i] == request)
            return 1;
    }
    return 0;
}

static off_t file_size(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 ? st.st_size : 0;
}

/* Called with `lock` held. */
static void load_attr_var(const struct config *cfg, const char *raw, size_t len)
{
    if (attr_var_valid && len == last_config_len && memcmp(raw, last_config, len) == 0)
        return;
    memcpy(last_config, raw, len + 1);
    last_config_len = len;
    memset(&attr_var, 0, sizeof attr_var);
    attr_var.xres = cfg->var_x;
    attr_var.yres = cfg->var_y;
    attr_var.bits_per_pixel = cfg->var_bpp;
    attr_var.xres_virtual = cfg->virt_x;
    attr_var.yres_virtual = cfg->virt_y;
    attr_var.xoffset = cfg->off_x;
    attr_var.yoffset = cfg->off_y;
    attr_var_valid = 1;
}

static void log_var(const char *op, enum device dev, const struct fb_var_screeninfo *v)
{
    log_line("%s %s ok xres=%u yres=%u xres_virtual=%u yres_virtual=%u xoffset=%u yoffset=%u "
             "bits_per_pixel=%u",
             op, device_name(dev), v->xres, v->yres, v->xres_virtual, v->yres_virtual, v->xoffset,
             v->yoffset, v->bits_per_pixel);
}

static int fail(int err)
{
    errno = err;
    return -1;
}

static int attr_ioctl(int fd, unsigned long request, void *arg)
{
    static const char *names[] = {"FBIOGET_VSCREENINFO", "FBIOPUT_VSCREENINFO",
                                  "FBIOGET_FSCREENINFO"};
    struct config cfg;
    char raw[CONFIG_MAX];
    size_t len = read_config(&cfg, raw);
    const char *name = names[request - FBIOGET_VSCREENINFO];

    if (refused(&cfg, request)) {
        log_line("%s /dev/fb/2 refused", name);
        return fail(EINVAL);
    }
    if (!arg)
        return fail(EFAULT);

    pthread_mutex_lock(&lock);
    load_attr_var(&cfg, raw, len);
    if (request == FBIOGET_FSCREENINFO) {
        struct fb_fix_screeninfo fix;
        memset(&fix, 0, sizeof fix);
        strncpy(fix.id, "dm_osd_attr", sizeof fix.id - 1);
        off_t size = file_size(fd);
        unsigned long want = (unsigned long)cfg.line_length * attr_var.yres_virtual;
        fix.smem_len = (__u32)((off_t)want < size ? (off_t)want : size);
        fix.type = FB_TYPE_PACKED_PIXELS;
        fix.visual = FB_VISUAL_PSEUDOCOLOR;
        fix.line_length = cfg.line_length;
        memcpy(arg, &fix, sizeof fix);
        log_line("FBIOGET_FSCREENINFO /dev/fb/2 ok line_length=%u smem_len=%u", fix.line_length,
                 fix.smem_len);
    } else if (request == FBIOGET_VSCREENINFO) {
        memcpy(arg, &attr_var, sizeof attr_var);
        log_var(name, DEV_ATTR, &attr_var);
    } else {
        struct fb_var_screeninfo asked;
        memcpy(&asked, arg, sizeof asked);
        log_var(name, DEV_ATTR, &asked);
        attr_var = asked;
        if (cfg.grant) {
            attr_var.xres = cfg.grant_x;
            attr_var.yres = cfg.grant_y;
            if (cfg.grant_bpp)
                attr_var.bits_per_pixel = cfg.grant_bpp;
        }
        /* A driver writes the granted geometry back into the caller's structure. */
        memcpy(arg, &attr_var, sizeof attr_var);
    }
    pthread_mutex_unlock(&lock);
    return 0;
}

static int video_ioctl(enum device dev, unsigned long request, void *arg)
{
    struct config cfg;
    char raw[CONFIG_MAX];
    read_config(&cfg, raw);
    const int screen = dev == DEV_SCREEN;
    const unsigned xres = screen ? cfg.screen_x : 640;
    const unsigned yres = screen ? cfg.screen_y : 480;
    const unsigned bpp = screen ? cfg.screen_bpp : 16;

    switch (request) {
    case FBIOGET_FSCREENINFO: {
        if (!arg)
            return fail(EFAULT);
        struct fb_fix_screeninfo fix;
        memset(&fix, 0, sizeof fix);
        snprintf(fix.id, sizeof fix.id, "%s", screen ? "dorix-screen" : "dm_vid");
        fix.line_length = xres * bpp / 8;
        fix.smem_len = fix.line_length * yres;
        fix.type = FB_TYPE_PACKED_PIXELS;
        fix.visual = FB_VISUAL_TRUECOLOR;
        memcpy(arg, &fix, sizeof fix);
        log_line("FBIOGET_FSCREENINFO %s ok line_length=%u smem_len=%u", device_name(dev),
                 fix.line_length, fix.smem_len);
        return 0;
    }
    case FBIOGET_VSCREENINFO:
    case FBIOPUT_VSCREENINFO: {
        if (!arg)
            return fail(EFAULT);
        struct fb_var_screeninfo var;
        memset(&var, 0, sizeof var);
        var.xres = var.xres_virtual = xres;
        var.yres = var.yres_virtual = yres;
        var.bits_per_pixel = bpp;
        if (screen && bpp == 32) {
            var.red.offset = 16;
            var.red.length = 8;
            var.green.offset = 8;
            var.green.length = 8;
            var.blue.offset = 0;
            var.blue.length = 8;
        } else if (screen) {
            var.red.offset = 11;
            var.red.length = 5;
            var.green.offset = 5;
            var.green.length = 6;
            var.blue.offset = 0;
            var.blue.length = 5;
        }
        /* The video layers keep their geometry: a PUT is answered with what they have. */
        memcpy(arg, &var, sizeof var);
        log_var(request == FBIOGET_VSCREENINFO ? "FBIOGET_VSCREENINFO" : "FBIOPUT_VSCREENINFO", dev,
                &var);
        return 0;
    }
    case FBIOBLANK:
    case FBIOPAN_DISPLAY:
        return screen ? 0 : fail(EINVAL);
    default:
        return fail(ENOTTY);
    }
}

int ioctl(int fd, unsigned long request, ...)
{
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);

    enum device dev = DEV_NONE;
    if ((request & ~0xffUL) == 0x4600)
        dev = device_of(fd);
    if (dev == DEV_ATTR && (request == FBIOGET_VSCREENINFO || request == FBIOPUT_VSCREENINFO ||
                            request == FBIOGET_FSCREENINFO))
        return attr_ioctl(fd, request, arg);
    if (dev != DEV_NONE && dev != DEV_ATTR)
        return video_ioctl(dev, request, arg);

    if (!real_ioctl)
        resolve_real_functions();
    if (!real_ioctl)
        return fail(ENOSYS);
    return real_ioctl(fd, request, arg);
}

ssize_t write(int fd, const void *buf, size_t count)
{
    if (!real_write)
        resolve_real_functions(); /* only before our constructor ran */
    if (!real_write)
        return fail(ENOSYS);
    enum device dev = device_of(fd);
    if (dev == DEV_VIDEO || dev == DEV_SPLASH) {
        struct config cfg;
        char raw[CONFIG_MAX];
        read_config(&cfg, raw);
        long long size = dev == DEV_VIDEO ? cfg.fb3_size : cfg.splash_size;
        if (size >= 0) {
            off_t pos = lseek(fd, 0, SEEK_CUR);
            if (pos >= 0 && (long long)pos >= size) {
                log_line("write %s ENOSPC offset=%lld count=%zu", device_name(dev), (long long)pos,
                         count);
                return fail(ENOSPC);
            }
            if (pos >= 0 && (long long)(pos + (off_t)count) > size)
                count = (size_t)(size - pos);
        }
    }
    return real_write(fd, buf, count);
}
