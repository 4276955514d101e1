/* What the floor (floor.c) and the parallel floor (floor-parallel.c) share: the job, the
 * result lines, reading a folder and the work for one file. Each is one source file that
 * includes this once, so everything here is static. */

#ifndef VELDRIX_BENCH_FLOOR_H
#define VELDRIX_BENCH_FLOOR_H

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

static const char successPrefix[] = "\xE6\x88\x90\xE5\x8A\x9F:";
static const char arrow[] = "\xE2\x86\x92";
static const char errorPrefix[] = "\xE9\x94\x99\xE8\xAF\xAF:";

/* A folder's path (ending in "/") is never this long or longer; a sub-folder that would
 * be is passed over. */
enum { floorPathMax = 1 << 16 };

static struct {
    const char* ext;
    size_t extLen;
    const char* find;
    size_t findLen;
    const char* replace;
    size_t replaceLen;
    int ignoreCase;
    int subDirs;
} job;

/* Reads "[-i] [-s] EXT FIND REPLACE FOLDER" (and "-j N" where jobs is given) into job;
 * returns FOLDER, or NULL after printing the usage. */
static const char* parseJob(int argc, char** argv, unsigned* jobs)
{
    int a = 1;
    for (; a < argc && argv[a][0] == '-' && argv[a][1] != '\0'; ++a) {
        if (strcmp(argv[a], "-i") == 0) {
            job.ignoreCase = 1;
        } else if (strcmp(argv[a], "-s") == 0) {
            job.subDirs = 1;
        } else if (jobs && strcmp(argv[a], "-j") == 0 && a + 1 < argc) {
            char* end;
            const unsigned long n = strtoul(argv[++a], &end, 10);
            if (*end != '\0' || n < 1 || n > 1024)
                break;
            *jobs = (unsigned)n;
        } else {
            break;
        }
    }
    if (argc - a != 4 || strchr(argv[a + 2], '/')) {
        fprintf(stderr, "usage: %s [-i] [-s]%s EXT FIND REPLACE FOLDER\n", program_invocation_short_name,
                jobs ? " [-j N]" : "");
        return NULL;
    }
    job.ext = argv[a];
    job.extLen = strlen(job.ext);
    job.find = argv[a + 1];
    job.findLen = strlen(job.find);
    job.replace = argv[a + 2];
    job.replaceLen = strlen(job.replace);
    if (job.ignoreCase)
        for (char* c = argv[a + 1]; *c; ++c)
            if (*c >= 'A' && *c <= 'Z')
                *c = (char)(*c - 'A' + 'a');
    return argv[a + 3];
}

/* Result lines gather in a buffer that calls full() when the next piece does not fit:
 * standard output's writes the buffer out, a folder's own (parallel floor) grows. */
struct lines {
    char* data;
    size_t len;
    size_t cap;
    void (*full)(struct lines*, size_t need);
};

static void put(struct lines* b, const char* s, size_t n)
{
    if (b->len + n > b->cap)
        b->full(b, n);
    memcpy(b->data + b->len, s, n);
    b->len += n;
}

static void writeOut(const char* s, size_t n)
{
    for (size_t done = 0; done < n;) {
        const ssize_t k = write(STDOUT_FILENO, s + done, n - done);
        if (k < 0) {
            if (errno == EINTR)
                continue;
            fprintf(stderr, "%s: write: %s\n", program_invocation_short_name, strerror(errno));
            exit(2);
        }
        done += (size_t)k;
    }
}

static void flushOut(struct lines* b, size_t need)
{
    (void)need;
    writeOut(b->data, b->len);
    b->len = 0;
}

static char outData[1 << 20];
static struct lines out = {outData, 0, sizeof outData, flushOut};

static void skippedFolder(const char* path, size_t pathLen, int error)
{
    fprintf(stderr, "%s: skipped folder %.*s: %s\n", program_invocation_short_name, (int)pathLen, path,
            strerror(error));
}

static const char* lastSlash(const char* s, size_t n)
{
    return memrchr(s, '/', n);
}

static void successLine(struct lines* b, const char* path, size_t pathLen, const char* name, size_t nameLen,
                        const char* newName, size_t newLen)
{
    size_t skip = 0;
    if (pathLen + nameLen > 30) {
        /* The last "/" of the old path is the folder's own; the head stops one byte short. */
        const size_t i = pathLen - 1;
        const char* j = i > 1 ? lastSlash(path, i - 1) : NULL;
        if (j && j > path)
            skip = (size_t)(j - path) + 1;
    }
    put(b, successPrefix, sizeof successPrefix - 1);
    put(b, path + skip, pathLen - skip);
    put(b, name, nameLen);
    put(b, arrow, sizeof arrow - 1);
    put(b, path + skip, pathLen - skip);
    put(b, newName, newLen);
    put(b, "\n", 1);
}

static int isOfType(const char* name, size_t n)
{
    if (job.extLen == 0 || (job.extLen == 2 && memcmp(job.ext, ".*", 2) == 0))
        return 1;
    const char* dot = memrchr(name, '.', n);
    const char* ext = dot ? dot : name;
    const size_t extLen = (size_t)(name + n - ext);
    return extLen == job.extLen && strncasecmp(ext, job.ext, extLen) == 0;
}

/* Handles one file of the folder at path (open as dirFd) and writes its line into b;
 * 0 when its rename failed and the folder's walk ends. */
static int renameFile(struct lines* b, const char* path, size_t pathLen, int dirFd, const char* name,
                      size_t nameLen)
{
    char folded[256], newName[256 + 1];
    const char* n = name;
    if (job.ignoreCase) {
        for (size_t k = 0; k < nameLen; ++k) {
            const char c = name[k];
            folded[k] = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
        }
        n = folded;
    }
    if (!isOfType(n, nameLen))
        return 1;
    /* Every match replaced left to right; a name that would pass 255 bytes is refused. */
    size_t newLen = 0;
    int tooLong = 0;
    const char* from = n;
    const char* end = n + nameLen;
    const char* at = job.findLen ? memmem(from, nameLen, job.find, job.findLen) : NULL;
    if (job.findLen && !at)
        return 1;
    for (; at; at = memmem(from, (size_t)(end - from), job.find, job.findLen)) {
        const size_t keep = (size_t)(at - from);
        if (newLen + keep + job.replaceLen > 255) {
            tooLong = 1;
            break;
        }
        memcpy(newName + newLen, from, keep);
        memcpy(newName + newLen + keep, job.replace, job.replaceLen);
        newLen += keep + job.replaceLen;
        from = at + job.findLen;
    }
    if (!tooLong && newLen + (size_t)(end - from) <= 255) {
        memcpy(newName + newLen, from, (size_t)(end - from));
        newLen += (size_t)(end - from);
    } else {
        tooLong = 1;
    }
    newName[newLen] = '\0';

    int ok = !tooLong && newLen > 0;
    if (ok && (newLen != nameLen || memcmp(newName, name, nameLen) != 0))
        ok = renameat2(dirFd, name, dirFd, newName, RENAME_NOREPLACE) == 0;
    if (!ok) {
        put(b, errorPrefix, sizeof errorPrefix - 1);
        put(b, path, pathLen);
        put(b, newName, newLen);
        put(b, "\n", 1);
        return 0;
    }
    successLine(b, path, pathLen, name, nameLen, newName, newLen);
    return 1;
}

struct entry {
    size_t offset;
    unsigned short length;
    unsigned char isFolder;
};

/* A folder's names in byte order. */
struct listing {
    char* names;
    struct entry* entries;
    size_t count;
};

static int byName(const void* a, const void* b, void* names)
{
    return strcmp((const char*)names + ((const struct entry*)a)->offset,
                  (const char*)names + ((const struct entry*)b)->offset);
}

enum { direntsSize = 64 * 1024 };

/* Reads the folder in full, so a renamed file is never met again, into l, sorted; -1 with
 * errno (and nothing to free) when it cannot be read. dirents: direntsSize bytes to read
 * into. */
static int listFolder(int fd, char* dirents, struct listing* l)
{
    char* names = NULL;
    struct entry* entries = NULL;
    size_t namesLen = 0, namesCap = 0, count = 0, cap = 0;
    for (;;) {
        const ssize_t n = getdents64(fd, dirents, direntsSize);
        if (n < 0) {
            const int error = errno;
            free(names);
            free(entries);
            errno = error;
            return -1;
        }
        if (n == 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const struct dirent64* d = (const struct dirent64*)(dirents + at);
            at += d->d_reclen;
            const char* s = d->d_name;
            if (s[0] == '.' && (s[1] == '\0' || (s[1] == '.' && s[2] == '\0')))
                continue;
            const size_t len = strlen(s);
            if (namesLen + len + 1 > namesCap) {
                namesCap = namesCap ? namesCap * 2 : 64 * 1024;
                names = realloc(names, namesCap);
            }
            if (count == cap) {
                cap = cap ? cap * 2 : 1024;
                entries = realloc(entries, cap * sizeof *entries);
            }
            if (!names || !entries) {
                perror(program_invocation_short_name);
                exit(2);
            }
            memcpy(names + namesLen, s, len + 1);
            entries[count++] = (struct entry){namesLen, (unsigned short)len, d->d_type == DT_DIR};
            namesLen += len + 1;
        }
    }
    if (count > 1)
        qsort_r(entries, count, sizeof *entries, byName, names);
    *l = (struct listing){names, entries, count};
    return 0;
}

static void freeListing(struct listing* l)
{
    free(l->names);
    free(l->entries);
}

#endif
