/* The fault layer's decoding and patching: see faults.h. Layouts: ATA/ATAPI-8 (SMART READ DATA,
 * READ THRESHOLDS, the summary error log 01h, the self-test log 06h), SAT-3 (the ATA registers in
 * sense data), NVMe base (the SMART / health log 02h, the error information log 01h). */
#include "faults.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define ATA_ENTRIES 30
#define ATA_ENTRY 12
#define SELFTEST_ENTRIES 21
#define SELFTEST_ENTRY 24
#define ERROR_ENTRIES 5
#define ERROR_ENTRY 90
#define FAILURE_LBA 40000u

static int device_matches(const char *configured, const char *device)
{
    size_t n = strlen(configured);
    if (strcmp(configured, device) == 0)
        return 1;
    /* nvme0 names the controller and each of its namespaces nvme0n1, nvme0n2, ... */
    if (strncmp(configured, "nvme", 4) != 0 || strncmp(configured, device, n) != 0 || device[n] != 'n')
        return 0;
    for (const char *p = device + n + 1; *p; ++p)
        if (*p < '0' || *p > '9')
            return 0;
    return device[n + 1] != 0;
}

static struct fault_attribute *attribute_entry(struct fault_settings *s, int id)
{
    for (int i = 0; i < s->attribute_count; ++i)
        if (s->attributes[i].id == id)
            return &s->attributes[i];
    if (s->attribute_count == FAULT_MAX_ATTRIBUTES)
        return NULL;
    struct fault_attribute *a = &s->attributes[s->attribute_count++];
    memset(a, 0, sizeof *a);
    a->id = id;
    a->threshold = -1;
    a->flags = 0x0032;
    return a;
}

static int parse_line(const char *line, const char *device, struct fault_settings *s)
{
    char dev[32], key[32], word[32];
    int id, value, worst, flags, n;
    unsigned long long raw;
    long long count;
    if (sscanf(line, "%31s %31s", dev, key) != 2)
        return -1;
    if (!device_matches(dev, device))
        return 0;
    if (strcmp(key, "attr") == 0) {
        n = sscanf(line, "%*s %*s %d %d %d %llu %i", &id, &value, &worst, &raw, &flags);
        if (n < 4 || id < 1 || id > 255 || value < 0 || value > 255 || worst < 0 || worst > 255 || raw >> 48)
            return -1;
        struct fault_attribute *a = attribute_entry(s, id);
        if (!a)
            return -1;
        a->value = value, a->worst = worst, a->raw = raw, a->set = 1;
        if (n == 5)
            a->flags = flags & 0xffff;
    } else if (strcmp(key, "threshold") == 0) {
        if (sscanf(line, "%*s %*s %d %d", &id, &value) != 2 || id < 1 || id > 255 || value < 0 || value > 255)
            return -1;
        struct fault_attribute *a = attribute_entry(s, id);
        if (!a)
            return -1;
        a->threshold = value;
    } else if (strcmp(key, "health") == 0) {
        if (sscanf(line, "%*s %*s %31s", word) != 1 || strcmp(word, "failing") != 0)
            return -1;
        s->health_failing = 1;
    } else if (strcmp(key, "selftest") == 0) {
        if (sscanf(line, "%*s %*s %31s %d", word, &value) != 2 || strcmp(word, "failed") != 0 || value < 0 ||
            value > SELFTEST_ENTRIES)
            return -1;
        s->failed_selftests = value;
    } else if (strcmp(key, "errors") == 0 || strcmp(key, "media") == 0) {
        if (sscanf(line, "%*s %*s %lld", &count) != 1 || count < 0)
            return -1;
        *(key[0] == 'e' ? &s->errors : &s->media_errors) = count;
    } else if (strcmp(key, "spare") == 0) {
        worst = -1;
        if (sscanf(line, "%*s %*s %d %d", &value, &worst) < 1 || value < 0 || value > 100 || worst < -1 || worst > 100)
            return -1;
        s->spare = value, s->spare_threshold = worst;
    } else if (strcmp(key, "warning") == 0) {
        if (sscanf(line, "%*s %*s %i", &value) != 1 || value < 0 || value > 255)
            return -1;
        s->warning_bits = value;
    } else {
        return -1;
    }
    return 1;
}

int fault_parse(const char *text, const char *device, struct fault_settings *out, int *bad)
{
    memset(out, 0, sizeof *out);
    out->failed_selftests = -1;
    out->errors = out->media_errors = -1;
    out->spare = out->spare_threshold = out->warning_bits = -1;
    int named = 0;
    if (bad)
        *bad = 0;
    while (text && *text) {
        const char *end = strchr(text, '\n');
        size_t n = end ? (size_t)(end - text) : strlen(text);
        char line[256];
        if (n >= sizeof line)
            n = sizeof line - 1;
        memcpy(line, text, n);
        line[n] = 0;
        char *hash = strchr(line, '#');
        if (hash)
            *hash = 0;
        const int r = parse_line(line, device, out);
        if (r > 0)
            ++named;
        else if (r < 0 && strspn(line, " \t\r") != strlen(line) && bad)
            ++*bad;
        text = end ? end + 1 : NULL;
    }
    return named;
}

static void put_le(uint8_t *at, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = (uint8_t)(value >> (8 * i));
}

static uint64_t get_le(const uint8_t *at, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | at[i];
    return v;
}

static void seal(uint8_t data[512])
{
    uint8_t sum = 0;
    for (int i = 0; i < 511; ++i)
        sum = (uint8_t)(sum + data[i]);
    data[511] = (uint8_t)(0 - sum);
}

/* The table slot holding attribute ID, else the first free one; -1 when the table is full. */
static int slot_for(const uint8_t data[512], int id)
{
    int free_slot = -1;
    for (int i = 0; i < ATA_ENTRIES; ++i) {
        const int at = data[2 + ATA_ENTRY * i];
        if (at == id)
            return i;
        if (at == 0 && free_slot < 0)
            free_slot = i;
    }
    return free_slot;
}

int fault_patch_smart_data(const struct fault_settings *s, uint8_t data[512])
{
    int changed = 0;
    for (int i = 0; i < s->attribute_count; ++i) {
        const struct fault_attribute *a = &s->attributes[i];
        const int slot = a->set ? slot_for(data, a->id) : -1;
        if (slot < 0)
            continue;
        uint8_t *e = data + 2 + ATA_ENTRY * slot;
        if (e[0] != a->id) {
            e[0] = (uint8_t)a->id;
            put_le(e + 1, (uint64_t)a->flags, 2);
        }
        e[3] = (uint8_t)a->value;
        e[4] = (uint8_t)a->worst;
        put_le(e + 5, a->raw, 6);
        ++changed;
    }
    if (s->failed_selftests > 0) {
        data[363] = 0x70; /* the last self-test ended with a read failure */
        ++changed;
    }
    if (changed)
        seal(data);
    return changed;
}

int fault_patch_thresholds(const struct fault_settings *s, uint8_t data[512])
{
    int changed = 0;
    for (int i = 0; i < s->attribute_count; ++i) {
        const struct fault_attribute *a = &s->attributes[i];
        const int slot = slot_for(data, a->id);
        if (slot < 0)
            continue;
        uint8_t *e = data + 2 + ATA_ENTRY * slot;
        if (e[0] == a->id && a->threshold < 0)
            continue;
        e[0] = (uint8_t)a->id; /* an attribute added by the layer has a threshold entry too */
        e[1] = (uint8_t)(a->threshold < 0 ? 0 : a->threshold);
        ++changed;
    }
    if (changed)
        seal(data);
    return changed;
}

int fault_patch_selftest_log(const struct fault_settings *s, uint8_t log[512])
{
    const int n = s->failed_selftests;
    if (n <= 0)
        return 0;
    int newest = log[508] >= 1 && log[508] <= SELFTEST_ENTRIES ? log[508] : 0; /* 1-based, 0: empty */
    unsigned hours = 0;
    for (int i = 0; i < SELFTEST_ENTRIES; ++i) {
        const unsigned h = (unsigned)get_le(log + 2 + SELFTEST_ENTRY * i + 2, 2);
        if (h > hours)
            hours = h;
    }
    if (get_le(log, 2) == 0)
        put_le(log, 1, 2);
    for (int k = 0; k < n; ++k) {
        newest = newest % SELFTEST_ENTRIES + 1;
        uint8_t *e = log + 2 + SELFTEST_ENTRY * (newest - 1);
        memset(e, 0, SELFTEST_ENTRY);
        e[0] = 0x01;          /* short self-test, off-line */
        e[1] = 0x70;          /* completed with a read failure, 0 % left */
        put_le(e + 2, hours + 1 + k, 2);
        put_le(e + 5, FAILURE_LBA + k, 4);
    }
    log[508] = (uint8_t)newest;
    seal(log);
    return n;
}

int fault_patch_error_log(const struct fault_settings *s, uint8_t log[512])
{
    if (s->errors < 0)
        return 0;
    const long long n = s->errors;
    memset(log, 0, 511);
    log[0] = 1;
    if (n > 0) {
        const int newest = (int)((n - 1) % ERROR_ENTRIES); /* 0-based slot of error number n */
        log[1] = (uint8_t)(newest + 1);
        for (int k = 0; k < ERROR_ENTRIES && k < n; ++k) {
            uint8_t *e = log + 2 + ERROR_ENTRY * ((newest - k + ERROR_ENTRIES) % ERROR_ENTRIES);
            const uint32_t lba = FAILURE_LBA + (uint32_t)(n - 1 - k) * 8;
            const unsigned hours = (unsigned)(n - k); /* error number n at power-on hour n */
            /* The command that failed (the fifth command structure): READ DMA of 8 sectors. */
            uint8_t *c = e + 48;
            c[2] = 8, c[3] = (uint8_t)lba, c[4] = (uint8_t)(lba >> 8), c[5] = (uint8_t)(lba >> 16);
            c[6] = (uint8_t)(0xE0 | ((lba >> 24) & 0x0F)), c[7] = 0xC8;
            put_le(c + 8, (uint64_t)hours * 3600000u, 4);
            /* The error: UNC at that LBA, the device active. */
            uint8_t *r = e + 60;
            r[1] = 0x40, r[2] = 8, r[3] = c[3], r[4] = c[4], r[5] = c[5], r[6] = c[6], r[7] = 0x51;
            r[27] = 0x03;
            put_le(r + 28, hours, 2);
        }
    }
    put_le(log + 452, (uint64_t)(n > 0xFFFF ? 0xFFFF : n), 2);
    seal(log);
    return 1;
}

int fault_patch_return_status(const struct fault_settings *s, uint8_t *sense, size_t length)
{
    if (!s->health_failing || length < 8)
        return 0;
    const int code = sense[0] & 0x7F;
    uint8_t *mid = NULL, *high = NULL;
    if (code == 0x72 || code == 0x73) {
        const size_t end = length < 8u + sense[7] ? length : 8u + sense[7];
        for (size_t at = 8; at + 2 <= end; at += 2u + sense[at + 1]) {
            if (sense[at] == 0x09 && sense[at + 1] >= 0x0C && at + 14 <= end) {
                mid = sense + at + 9, high = sense + at + 11;
                break;
            }
        }
    } else if ((code == 0x70 || code == 0x71) && length >= 14) {
        if ((sense[0] & 0x80) || sense[3] || sense[4] || sense[5] || sense[6])
            mid = sense + 10, high = sense + 11; /* SAT-3: INFORMATION and COMMAND-SPECIFIC fields */
        else if (length >= 20)
            mid = sense + 18, high = sense + 19; /* older libata: five bytes further on */
    }
    /* Only the answer "no threshold exceeded" (the SMART key 4Fh/C2h) is turned around. */
    if (!mid || *mid != 0x4F || *high != 0xC2)
        return 0;
    *mid = 0xF4, *high = 0x2C;
    return 1;
}

int fault_patch_nvme_health(const struct fault_settings *s, uint8_t *log, size_t length)
{
    int changed = 0;
    if (length < 192)
        return 0;
    if (s->warning_bits > 0)
        log[0] |= (uint8_t)s->warning_bits, ++changed;
    if (s->spare >= 0)
        log[3] = (uint8_t)s->spare, ++changed;
    if (s->spare_threshold >= 0)
        log[4] = (uint8_t)s->spare_threshold, ++changed;
    if (s->media_errors >= 0) {
        memset(log + 160, 0, 16);
        put_le(log + 160, (uint64_t)s->media_errors, 8);
        ++changed;
    }
    if (s->errors >= 0) {
        memset(log + 176, 0, 16);
        put_le(log + 176, (uint64_t)s->errors, 8);
        ++changed;
    }
    return changed;
}

int fault_patch_nvme_error_log(const struct fault_settings *s, uint8_t *log, size_t length)
{
    if (s->errors < 0)
        return 0;
    memset(log, 0, length);
    /* Newest first: entry 0 has the highest error count. Each is an unrecovered read error
     * (status code type 2h, status code 81h) on namespace 1. */
    for (size_t j = 0; (j + 1) * 64 <= length && (long long)j < s->errors; ++j) {
        uint8_t *e = log + 64 * j;
        put_le(e, (uint64_t)(s->errors - (long long)j), 8);
        put_le(e + 8, 1, 2);
        put_le(e + 10, j + 1, 2);
        put_le(e + 12, (2u << 9) | (0x81u << 1), 2);
        put_le(e + 14, 0xFFFF, 2);
        put_le(e + 16, FAILURE_LBA + 8 * (s->errors - 1 - (long long)j), 8);
        put_le(e + 24, 1, 4);
    }
    return 1;
}

void fault_describe(const struct fault_settings *s, char *out, size_t size)
{
    size_t used = 0;
    out[0] = 0;
#define ADD(...) used += (size_t)snprintf(out + used, used < size ? size - used : 0, __VA_ARGS__)
    for (int i = 0; i < s->attribute_count; ++i) {
        const struct fault_attribute *a = &s->attributes[i];
        if (a->set)
            ADD("attr %d %d/%d raw %llu; ", a->id, a->value, a->worst, (unsigned long long)a->raw);
        if (a->threshold >= 0)
            ADD("threshold %d %d; ", a->id, a->threshold);
    }
    if (s->health_failing)
        ADD("health failing; ");
    if (s->failed_selftests >= 0)
        ADD("selftest failed %d; ", s->failed_selftests);
    if (s->errors >= 0)
        ADD("errors %lld; ", s->errors);
    if (s->media_errors >= 0)
        ADD("media %lld; ", s->media_errors);
    if (s->spare >= 0)
        ADD("spare %d; ", s->spare);
    if (s->spare_threshold >= 0)
        ADD("spare threshold %d; ", s->spare_threshold);
    if (s->warning_bits >= 0)
        ADD("warning 0x%02x; ", s->warning_bits);
#undef ADD
    if (used >= 2 && used < size)
        out[used - 2] = 0;
}
