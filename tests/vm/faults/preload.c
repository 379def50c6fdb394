/* The preloaded half of the fault layer (the guest lists it in /etc/ld.so.preload): ioctl() calls
 * that carry S.M.A.R.T. commands to a drive go through, and their answers are rewritten by
 * faults.c after the configuration file, read anew on every call ($VIGILON_FAULTS, default
 * /run/vigilon-faults.conf). What it changes is appended to /run/vigilon-faults.log with the
 * program that asked. With $VIGILON_FAULTS_RECORD set to a folder, the drive's own answers are
 * written there as hex first (the unit test's recorded bytes come from there).
 *
 * Commands: ATA PASS-THROUGH (12 and 16) through SG_IO with SMART READ DATA, READ THRESHOLDS,
 * READ LOG (01h summary error log, 06h self-test log) and RETURN STATUS; the NVMe admin command
 * Get Log Page (02h health, 01h error information). */
#define _GNU_SOURCE
#include "faults.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/nvme_ioctl.h>
#include <scsi/sg.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

typedef int (*ioctl_function)(int, unsigned long, void *);

static const char *config_path(void)
{
    const char *p = getenv("VIGILON_FAULTS");
    return p && *p ? p : "/run/vigilon-faults.conf";
}

static void device_of(int fd, char *out, size_t size)
{
    char link[64], target[256];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    out[0] = 0;
    if (n <= 0)
        return;
    target[n] = 0;
    const char *base = strrchr(target, '/');
    base = base ? base + 1 : target;
    if (strlen(base) < size)
        memcpy(out, base, strlen(base) + 1);
}

/* The settings of the device behind fd; 0 when the configuration names it nowhere. */
static int settings_of(int fd, char *device, size_t size, struct fault_settings *s)
{
    device_of(fd, device, size);
    if (!device[0])
        return 0;
    FILE *f = fopen(config_path(), "re");
    if (!f)
        return 0;
    char text[8192];
    const size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = 0;
    return fault_parse(text, device, s, NULL) > 0;
}

static void note(const char *device, const char *what, const struct fault_settings *s)
{
    FILE *f = fopen("/run/vigilon-faults.log", "ae");
    if (!f)
        return;
    char program[32] = "?", settings[512];
    FILE *c = fopen("/proc/self/comm", "re");
    if (c) {
        if (fgets(program, sizeof program, c))
            program[strcspn(program, "\n")] = 0;
        fclose(c);
    }
    fault_describe(s, settings, sizeof settings);
    fprintf(f, "%s[%d] %s %s: %s\n", program, (int)getpid(), device, what, settings);
    fclose(f);
}

static void record(int fd, const char *what, const uint8_t *bytes, size_t length)
{
    const char *folder = getenv("VIGILON_FAULTS_RECORD");
    if (!folder || !*folder || !bytes)
        return;
    char device[64], path[512];
    device_of(fd, device, sizeof device);
    snprintf(path, sizeof path, "%s/%s-%s.hex", folder, device, what);
    FILE *f = fopen(path, "we");
    if (!f)
        return;
    for (size_t i = 0; i < length; ++i)
        fprintf(f, "%02x%c", bytes[i], i % 16 == 15 || i + 1 == length ? '\n' : ' ');
    fclose(f);
}

static void after_sg_io(int fd, sg_io_hdr_t *h)
{
    if (h->interface_id != 'S' || !h->cmdp || h->host_status != 0)
        return;
    const uint8_t *c = h->cmdp;
    uint8_t command, feature, log_address;
    if (c[0] == 0x85 && h->cmd_len == 16)
        command = c[14], feature = c[4], log_address = c[8];
    else if (c[0] == 0xA1 && h->cmd_len == 12)
        command = c[9], feature = c[3], log_address = c[5];
    else
        return;
    if (command != 0xB0) /* SMART */
        return;
    uint8_t *data = h->dxfer_direction == SG_DXFER_FROM_DEV && h->dxfer_len >= 512 ? h->dxferp : NULL;
    const char *what;
    int (*patch)(const struct fault_settings *, uint8_t *) = NULL;
    if (feature == 0xD0 && data)
        what = "smart-data", patch = fault_patch_smart_data;
    else if (feature == 0xD1 && data)
        what = "thresholds", patch = fault_patch_thresholds;
    else if (feature == 0xD5 && data && log_address == 0x01)
        what = "error-log", patch = fault_patch_error_log;
    else if (feature == 0xD5 && data && log_address == 0x06)
        what = "selftest-log", patch = fault_patch_selftest_log;
    else if (feature == 0xDA && h->sbp && h->sb_len_wr > 0)
        what = "return-status-sense";
    else
        return;
    if (patch)
        record(fd, what, data, 512);
    else
        record(fd, what, h->sbp, h->sb_len_wr);
    char device[64];
    struct fault_settings s;
    if (!settings_of(fd, device, sizeof device, &s))
        return;
    const int changed = patch ? patch(&s, data) : fault_patch_return_status(&s, h->sbp, h->sb_len_wr);
    if (changed)
        note(device, what, &s);
}

static void after_nvme_admin(int fd, const struct nvme_admin_cmd *cmd)
{
    if (cmd->opcode != 0x02 || !cmd->addr || !cmd->data_len)
        return;
    uint8_t *data = (uint8_t *)(uintptr_t)cmd->addr;
    const unsigned log = cmd->cdw10 & 0xFF;
    const char *what = log == 0x02 ? "nvme-health" : log == 0x01 ? "nvme-error-log" : NULL;
    if (!what)
        return;
    record(fd, what, data, cmd->data_len);
    char device[64];
    struct fault_settings s;
    if (!settings_of(fd, device, sizeof device, &s))
        return;
    const int changed = log == 0x02 ? fault_patch_nvme_health(&s, data, cmd->data_len)
                                    : fault_patch_nvme_error_log(&s, data, cmd->data_len);
    if (changed)
        note(device, what, &s);
}

int ioctl(int fd, unsigned long request, ...)
{
    static ioctl_function real;
    if (!real)
        real = (ioctl_function)dlsym(RTLD_NEXT, "ioctl");
    va_list ap;
    va_start(ap, request);
    void *argument = va_arg(ap, void *);
    va_end(ap);
    const int r = real(fd, request, argument);
    if (r != 0 || !argument)
        return r;
    if (request == SG_IO)
        after_sg_io(fd, argument);
    else if (request == NVME_IOCTL_ADMIN_CMD)
        after_nvme_admin(fd, argument);
#ifdef NVME_IOCTL_ADMIN64_CMD
    else if (request == NVME_IOCTL_ADMIN64_CMD)
        after_nvme_admin(fd, argument); /* the same fields up to cdw15 */
#endif
    return r;
}
