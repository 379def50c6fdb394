/* The fault layer's patches on answers recorded from the rig's emulated drives (recorded/, written
 * by the layer itself with VIGILON_FAULTS_RECORD). Usage: faults-test RECORDED-DIR */
#include "faults.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char *folder;
static int failures;

#define CHECK(cond, ...)                                                                                                   \
    do {                                                                                                                   \
        if (!(cond)) {                                                                                                     \
            ++failures;                                                                                                    \
            printf("faults-test: FAIL %s:%d: %s: ", __FILE__, __LINE__, #cond);                                            \
            printf(__VA_ARGS__);                                                                                           \
            printf("\n");                                                                                                  \
        }                                                                                                                  \
    } while (0)

/* A recorded answer: hex bytes, blank-separated. */
static size_t load(const char *name, uint8_t *out, size_t size)
{
    char path[512];
    snprintf(path, sizeof path, "%s/%s.hex", folder, name);
    FILE *f = fopen(path, "r");
    if (!f) {
        printf("faults-test: no recorded answer %s\n", path);
        exit(1);
    }
    size_t n = 0;
    unsigned byte;
    while (n < size && fscanf(f, "%2x", &byte) == 1)
        out[n++] = (uint8_t)byte;
    fclose(f);
    return n;
}

static struct fault_settings parse(const char *text, const char *device)
{
    struct fault_settings s;
    int bad = 0;
    fault_parse(text, device, &s, &bad);
    CHECK(bad == 0, "%d unreadable lines in %s", bad, text);
    return s;
}

static unsigned le(const uint8_t *at, int bytes)
{
    unsigned v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | at[i];
    return v;
}

static int sums_to_zero(const uint8_t *data)
{
    uint8_t sum = 0;
    for (int i = 0; i < 512; ++i)
        sum = (uint8_t)(sum + data[i]);
    return sum == 0;
}

/* The slot of attribute ID in an attribute or threshold table; -1 when absent. */
static int slot_of(const uint8_t *table, int id)
{
    for (int i = 0; i < 30; ++i)
        if (table[2 + 12 * i] == id)
            return i;
    return -1;
}

static void test_parse(void)
{
    const char *text = "# the disks of the test\n"
                       "sda attr 5 100 100 8\n"
                       "sdb attr 5 30 30 400   # failing now\n"
                       "sda threshold 5 40\n"
                       "sda health failing\n"
                       "nvme0 media 3\n"
                       "nvme1 spare 5\n"
                       "sda selftest failed 2\n"
                       "\n"
                       "sda attr 300 1 1 1\n"     /* no such attribute id */
                       "sda attr 9 100 100\n"      /* no raw value */
                       "sda colour blue\n";
    struct fault_settings s;
    int bad = 0;
    CHECK(fault_parse(text, "sda", &s, &bad) == 4, "the lines of sda");
    CHECK(bad == 3, "bad lines: %d", bad);
    CHECK(s.attribute_count == 1 && s.attributes[0].id == 5 && s.attributes[0].raw == 8 && s.attributes[0].threshold == 40,
          "attribute 5 of sda: %d entries", s.attribute_count);
    CHECK(s.health_failing == 1 && s.failed_selftests == 2 && s.media_errors == -1 && s.spare == -1, "the rest of sda");
    /* nvme0 is the controller and its namespaces, not nvme01 nor a partition. */
    CHECK(fault_parse(text, "nvme0", &s, NULL) == 1 && s.media_errors == 3, "nvme0");
    CHECK(fault_parse(text, "nvme0n1", &s, NULL) == 1 && s.media_errors == 3, "nvme0n1");
    CHECK(fault_parse(text, "nvme01", &s, NULL) == 0, "nvme01");
    CHECK(fault_parse(text, "nvme0n1p1", &s, NULL) == 0, "nvme0n1p1");
    CHECK(fault_parse(text, "sdc", &s, NULL) == 0 && s.attribute_count == 0 && !s.health_failing, "an unnamed disk");
}

static void test_attributes(void)
{
    uint8_t data[512], thresholds[512], original[512];
    load("sata-smart-data", data, 512);
    load("sata-thresholds", thresholds, 512);
    memcpy(original, data, 512);
    CHECK(sums_to_zero(data) && sums_to_zero(thresholds), "the recorded tables are whole");
    const int reallocated = slot_of(data, 5), power_on = slot_of(data, 9);
    CHECK(reallocated >= 0 && slot_of(data, 187) < 0 && slot_of(data, 197) < 0, "the drive has 5 and not 187 or 197");
    const unsigned threshold5 = thresholds[2 + 12 * reallocated + 1];

    /* Attribute 5 failing now, two attributes the drive does not have. */
    struct fault_settings s = parse("sda attr 5 30 30 400\nsda attr 187 100 100 3\nsda attr 197 99 98 70000 0x0012\n", "sda");
    CHECK(fault_patch_smart_data(&s, data) == 3, "three attributes");
    CHECK(fault_patch_thresholds(&s, thresholds) == 2, "threshold entries for the two new ones only");
    CHECK(sums_to_zero(data) && sums_to_zero(thresholds), "checksums");
    const uint8_t *e = data + 2 + 12 * reallocated;
    CHECK(slot_of(data, 5) == reallocated && e[3] == 30 && e[4] == 30 && le(e + 5, 6) == 400, "attribute 5 in its place");
    CHECK(le(e + 1, 2) == le(original + 2 + 12 * reallocated + 1, 2) && (e[1] & 1), "its flags kept (pre-fail)");
    CHECK(thresholds[2 + 12 * reallocated + 1] == threshold5 && 30 <= threshold5, "at or below its threshold %u", threshold5);
    const int a187 = slot_of(data, 187), a197 = slot_of(data, 197);
    CHECK(a187 >= 0 && a197 == a187 + 1, "added in free slots: %d %d", a187, a197);
    CHECK(le(data + 2 + 12 * a187 + 1, 2) == 0x0032 && le(data + 2 + 12 * a197 + 1, 2) == 0x0012, "flags of the added ones");
    CHECK(le(data + 2 + 12 * a197 + 5, 6) == 70000 && data[2 + 12 * a197 + 3] == 99 && data[2 + 12 * a197 + 4] == 98, "197's values");
    CHECK(slot_of(thresholds, 187) == a187 && slot_of(thresholds, 197) == a197 && thresholds[2 + 12 * a187 + 1] == 0,
          "threshold entries in the same slots (smartctl pairs them by slot)");
    CHECK(memcmp(data + 2 + 12 * power_on, original + 2 + 12 * power_on, 12) == 0, "other attributes untouched");
    CHECK(data[363] == original[363], "self-test execution status untouched");

    /* A threshold moved; a second patch with the same settings changes nothing more. */
    s = parse("sda threshold 5 50\n", "sda");
    CHECK(fault_patch_thresholds(&s, thresholds) == 1 && thresholds[2 + 12 * reallocated + 1] == 50, "threshold 50");
    CHECK(fault_patch_smart_data(&s, data) == 0, "a threshold alone leaves the values");
    s = parse("sda attr 5 30 30 400\n", "sda");
    CHECK(fault_patch_thresholds(&s, thresholds) == 0, "an attribute the drive has keeps its threshold");
}

static void test_selftest_log(void)
{
    uint8_t log[512], data[512];
    load("sata-selftest-log", log, 512);
    load("sata-smart-data", data, 512);
    const int own = log[508];
    CHECK(own >= 1 && log[2 + 24 * (own - 1) + 1] == 0x00, "the drive logged a passed test (newest %d)", own);
    const unsigned own_hours = le(log + 2 + 24 * (own - 1) + 2, 2);

    struct fault_settings s = parse("sda selftest failed 2\n", "sda");
    CHECK(fault_patch_selftest_log(&s, log) == 2 && sums_to_zero(log), "two entries, checksum");
    CHECK(log[508] == own + 2, "the newest is two on: %d", log[508]);
    for (int k = 0; k < 2; ++k) {
        const uint8_t *e = log + 2 + 24 * (own + k);
        CHECK(e[0] == 0x01 && e[1] == 0x70, "entry %d: short test, read failure (%02x %02x)", own + k + 1, e[0], e[1]);
        CHECK(le(e + 2, 2) == own_hours + 1 + (unsigned)k && le(e + 5, 4) == 40000u + (unsigned)k, "entry %d: hours, LBA", own + k + 1);
    }
    CHECK(log[2 + 24 * (own - 1) + 1] == 0x00, "the drive's own entry is kept");
    CHECK(fault_patch_smart_data(&s, data) == 1 && data[363] == 0x70 && sums_to_zero(data), "the execution status says so too");

    /* The log is a ring of 21: after entry 21 comes entry 1. */
    memset(log, 0, 512);
    log[508] = 21;
    s = parse("sda selftest failed 2\n", "sda");
    fault_patch_selftest_log(&s, log);
    CHECK(log[508] == 2 && log[2 + 1] == 0x70 && log[2 + 24 + 1] == 0x70, "wrapped: newest %d", log[508]);
    s = parse("sda selftest failed 0\n", "sda");
    CHECK(fault_patch_selftest_log(&s, log) == 0, "no failed test: untouched");
}

static void test_error_log(void)
{
    uint8_t log[512];
    load("sata-error-log", log, 512);
    CHECK(le(log + 452, 2) == 0, "the drive logged no error");
    struct fault_settings s = parse("sda errors 2\n", "sda");
    fault_patch_error_log(&s, log);
    CHECK(le(log + 452, 2) == 2 && log[1] == 2 && sums_to_zero(log), "two errors, the newest in structure 2");
    s = parse("sda errors 7\n", "sda");
    fault_patch_error_log(&s, log);
    CHECK(le(log + 452, 2) == 7 && log[1] == 2 && sums_to_zero(log), "seven errors: the ring went round once");
    /* Structure 2 holds error 7, then backwards: 1 holds 6, 5 holds 5, 4 holds 4, 3 holds 3. */
    const unsigned expected[5] = {6, 7, 3, 4, 5};
    for (int i = 0; i < 5; ++i) {
        const uint8_t *e = log + 2 + 90 * i;
        CHECK(le(e + 60 + 28, 2) == expected[i], "structure %d: at hour %u", i + 1, le(e + 60 + 28, 2));
        CHECK(e[60 + 1] == 0x40 && e[60 + 7] == 0x51 && e[48 + 7] == 0xC8, "structure %d: UNC on READ DMA", i + 1);
        const unsigned lba = e[60 + 3] | e[60 + 4] << 8 | e[60 + 5] << 16;
        CHECK(lba == 40000 + 8 * (expected[i] - 1), "structure %d: LBA %u", i + 1, lba);
    }
    s = parse("sda errors 0\n", "sda");
    fault_patch_error_log(&s, log);
    CHECK(le(log + 452, 2) == 0 && log[1] == 0 && log[2 + 60 + 1] == 0, "back to none");
}

static void test_return_status(void)
{
    uint8_t sense[64], original[64];
    const size_t n = load("sata-return-status-sense", sense, sizeof sense);
    memcpy(original, sense, n);
    struct fault_settings s = parse("sdb health failing\n", "sdb");
    CHECK(fault_patch_return_status(&s, sense, n) == 1, "the recorded answer (response code %02x) is patched", sense[0]);
    int differ = 0, key = 0;
    for (size_t i = 0; i < n; ++i)
        if (sense[i] != original[i])
            ++differ, key += (original[i] == 0x4F && sense[i] == 0xF4) || (original[i] == 0xC2 && sense[i] == 0x2C);
    CHECK(differ == 2 && key == 2, "LBA mid and high turned to the failing key: %d bytes changed", differ);
    CHECK(fault_patch_return_status(&s, sense, n) == 0, "an answer that says failing already is left");

    /* Both formats: descriptor with the ATA Status Return descriptor, and SAT-3's fixed format. */
    uint8_t descriptor[22] = {0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 14, 0x09, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0x4F, 0, 0xC2, 0, 0x50};
    CHECK(fault_patch_return_status(&s, descriptor, sizeof descriptor) == 1 && descriptor[17] == 0xF4 && descriptor[19] == 0x2C,
          "descriptor format");
    uint8_t fixed[18] = {0xF0, 0, 0x01, 0x00, 0x50, 0x00, 0x00, 10, 0, 0x00, 0x4F, 0xC2, 0x00, 0x1D};
    CHECK(fault_patch_return_status(&s, fixed, sizeof fixed) == 1 && fixed[10] == 0xF4 && fixed[11] == 0x2C, "fixed format");
    s = parse("sda health failing\n", "sdb");
    memcpy(sense, original, n);
    CHECK(fault_patch_return_status(&s, sense, n) == 0 && memcmp(sense, original, n) == 0, "another disk's setting");
}

static void test_nvme(void)
{
    uint8_t health[512], errors[256] = {0};
    load("nvme-health", health, 512);
    CHECK(load("nvme-error-log", errors, sizeof errors) == 64, "smartctl -a reads one entry");
    const size_t error_bytes = sizeof errors; /* smartd reads as many as the count says */
    CHECK(health[0] == 0 && le(health + 160, 4) == 0 && le(health + 176, 4) == 0, "a healthy drive recorded");
    /* QEMU's drive says 0 % spare at a 0 % threshold: a real drive's values first. */
    struct fault_settings s = parse("nvme0 spare 100 10\n", "nvme0");
    CHECK(fault_patch_nvme_health(&s, health, 512) == 2 && health[3] == 100 && health[4] == 10, "spare and threshold");
    health[0] = 0x02; /* as the second NVMe drive of the rig starts: temperature */
    s = parse("nvme0 media 3\nnvme0 errors 3\nnvme0 spare 5\nnvme0 warning 0x01\n", "nvme0n1");
    CHECK(fault_patch_nvme_health(&s, health, 512) == 4, "four fields");
    CHECK(health[0] == 0x03 && health[3] == 5 && health[4] == 10, "warning bits added, spare below its threshold");
    CHECK(le(health + 160, 4) == 3 && le(health + 164, 4) == 0 && le(health + 176, 4) == 3, "media errors and error entries");
    CHECK(fault_patch_nvme_error_log(&s, errors, error_bytes) == 1, "the error log");
    for (unsigned j = 0; j < 4; ++j) {
        const uint8_t *e = errors + 64 * j;
        const unsigned count = le(e, 4), status = le(e + 12, 2) >> 1;
        if (j < 3)
            CHECK(count == 3 - j && status == 0x281 && le(e + 16, 4) == 40000 + 8 * (2 - j), "entry %u: count %u status %x", j, count,
                  status);
        else
            CHECK(count == 0, "entry %u is empty", j);
    }
    s = parse("", "nvme0");
    CHECK(fault_patch_nvme_health(&s, health, 512) == 0 && fault_patch_nvme_error_log(&s, errors, error_bytes) == 0, "no settings");
}

int main(int argc, char **argv)
{
    folder = argc > 1 ? argv[1] : "recorded";
    test_parse();
    test_attributes();
    test_selftest_log();
    test_error_log();
    test_return_status();
    test_nvme();
    if (failures) {
        printf("faults-test: %d check(s) failed\n", failures);
        return 1;
    }
    printf("faults-test: all passed\n");
    return 0;
}
