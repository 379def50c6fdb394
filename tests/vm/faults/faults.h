/* The VM rig's fault layer: what a drive answers to the S.M.A.R.T. commands, changed on request.
 *
 * QEMU's emulated drives never fail the way real ones do (a fixed attribute table, a health that
 * always passes, self-tests that always pass, no NVMe media errors). The preloaded half
 * (preload.c) hands the answers of the pass-through ioctls to the functions below, which rewrite
 * them after a configuration text, so that every program of the guest (smartctl, smartd, Vigilon)
 * sees the same failing drive. Everything here is pure: bytes in, bytes out.
 *
 * The configuration, one setting a line, "#" starts a comment; DEVICE is a kernel name (sda,
 * nvme0; nvme0 also stands for its namespaces nvme0n1, ...):
 *
 *   DEVICE attr ID VALUE WORST RAW [FLAGS]   ATA attribute ID: normalized value, worst, raw value
 *                                            (added in a free slot when the drive has none; FLAGS
 *                                            then, default 0x0032: online, old-age)
 *   DEVICE threshold ID VALUE                its threshold (SMART READ THRESHOLDS)
 *   DEVICE health failing                    SMART RETURN STATUS: a threshold is exceeded
 *   DEVICE selftest failed N                 N failed short self-tests (read failure) logged after
 *                                            the drive's own entries, the newest last
 *   DEVICE errors N                          the ATA error log has counted N errors (the newest
 *                                            five kept), or on NVMe: N error information entries
 *   DEVICE media N                           NVMe media and data integrity errors
 *   DEVICE spare PERCENT [THRESHOLD]         NVMe available spare (and its threshold)
 *   DEVICE warning BITS                      NVMe critical warning bits, added to the drive's own
 */
#ifndef VIGILON_VM_FAULTS_H
#define VIGILON_VM_FAULTS_H

#include <stddef.h>
#include <stdint.h>

#define FAULT_MAX_ATTRIBUTES 16

struct fault_attribute {
    int id, value, worst, flags, threshold; /* threshold < 0: left as the drive has it */
    int set;                                /* 0: only the threshold was given */
    uint64_t raw;
};

/* What the configuration asks of one device; -1: left as the drive answers. */
struct fault_settings {
    struct fault_attribute attributes[FAULT_MAX_ATTRIBUTES];
    int attribute_count;
    int health_failing;
    int failed_selftests;
    long long errors;
    long long media_errors;
    int spare, spare_threshold;
    int warning_bits;
};

/* The settings of DEVICE in the configuration TEXT. Returns how many lines named the device;
 * a line that cannot be read is skipped and counted in *bad (when bad is not NULL). */
int fault_parse(const char *text, const char *device, struct fault_settings *out, int *bad);

/* Each patch returns how many fields it changed (0: the buffer is untouched); a 512-byte ATA
 * structure gets its checksum again. */
int fault_patch_smart_data(const struct fault_settings *s, uint8_t data[512]);
int fault_patch_thresholds(const struct fault_settings *s, uint8_t data[512]);
int fault_patch_selftest_log(const struct fault_settings *s, uint8_t log[512]);
int fault_patch_error_log(const struct fault_settings *s, uint8_t log[512]);
/* SMART RETURN STATUS: the ATA registers in the sense data of the SG_IO call (descriptor format
 * with the ATA Status Return descriptor, or fixed format as SAT-3 has it). */
int fault_patch_return_status(const struct fault_settings *s, uint8_t *sense, size_t length);
int fault_patch_nvme_health(const struct fault_settings *s, uint8_t *log, size_t length);
int fault_patch_nvme_error_log(const struct fault_settings *s, uint8_t *log, size_t length);

/* A one-line description of what a configuration sets, for the layer's own log. */
void fault_describe(const struct fault_settings *s, char *out, size_t size);

#endif
