/* The floor: the least work a machine can do for one rename job, as the yardstick the
 * benchmark measures every renamer against. It lists each folder in full with getdents64,
 * renames with renameat2(RENAME_NOREPLACE) relative to the folder's descriptor and writes
 * the same result lines as veldrix-cli through one output buffer, in the same order (each
 * folder's names sorted once, in byte order). It knows only ASCII case, which the
 * benchmark's trees are made for.
 *
 *   veldrix-floor [-i] [-s] EXT FIND REPLACE FOLDER
 *
 * -i: ignore case (names lower-cased, ASCII only); -s: walk sub-folders. EXT is the job's
 * extension (".txt"; ".*" or "" for every file). */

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

static char out[1 << 20];
static size_t outLen;
static int failed;

static void flushOut(void)
{
    for (size_t done = 0; done < outLen;) {
        const ssize_t n = write(STDOUT_FILENO, out + done, outLen - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            perror("veldrix-floor: write");
            exit(2);
        }
        done += (size_t)n;
    }
    outLen = 0;
}

static void put(const char* s, size_t n)
{
    if (outLen + n > sizeof out)
        flushOut();
    memcpy(out + outLen, s, n);
    outLen += n;
}

/* The folder being walked, always ending in "/". */
static char path[1 << 16];
static size_t pathLen;

static int appendPath(const char* s, size_t n)
{
    if (pathLen + n + 1 >= sizeof path)
        return -1;
    memcpy(path + pathLen, s, n);
    pathLen += n;
    return 0;
}

static const char* lastSlash(const char* s, size_t n)
{
    return memrchr(s, '/', n);
}

static void successLine(const char* name, size_t nameLen, const char* newName, size_t newLen)
{
    size_t skip = 0;
    if (pathLen + nameLen > 30) {
        /* The last "/" of the old path is the folder's own; the head stops one byte short. */
        const size_t i = pathLen - 1;
        const char* j = i > 1 ? lastSlash(path, i - 1) : NULL;
        if (j && j > path)
            skip = (size_t)(j - path) + 1;
    }
    put(successPrefix, sizeof successPrefix - 1);
    put(path + skip, pathLen - skip);
    put(name, nameLen);
    put(arrow, sizeof arrow - 1);
    put(path + skip, pathLen - skip);
    put(newName, newLen);
    put("\n", 1);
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

/* Handles one file; 0 when its rename failed and the folder's walk ends. */
static int renameFile(int dirFd, const char* name, size_t nameLen)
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
        failed = 1;
        put(errorPrefix, sizeof errorPrefix - 1);
        put(path, pathLen);
        put(newName, newLen);
        put("\n", 1);
        return 0;
    }
    successLine(name, nameLen, newName, newLen);
    return 1;
}

struct entry {
    size_t offset;
    unsigned short length;
    unsigned char isFolder;
};

static char dents[64 * 1024];
static const char* sortNames;

static int byName(const void* a, const void* b)
{
    return strcmp(sortNames + ((const struct entry*)a)->offset, sortNames + ((const struct entry*)b)->offset);
}

static void walk(int fd)
{
    /* 1. Read the folder in full, so a renamed file is never met again. */
    char* names = NULL;
    struct entry* entries = NULL;
    size_t namesLen = 0, namesCap = 0, count = 0, cap = 0;
    for (;;) {
        const ssize_t n = getdents64(fd, dents, sizeof dents);
        if (n < 0) {
            fprintf(stderr, "veldrix-floor: skipped folder %.*s: %s\n", (int)pathLen, path, strerror(errno));
            goto done;
        }
        if (n == 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const struct dirent64* d = (const struct dirent64*)(dents + at);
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
                perror("veldrix-floor");
                exit(2);
            }
            memcpy(names + namesLen, s, len + 1);
            entries[count++] = (struct entry){namesLen, (unsigned short)len, d->d_type == DT_DIR};
            namesLen += len + 1;
        }
    }

    sortNames = names;
    if (count > 1)
        qsort(entries, count, sizeof *entries, byName);

    /* 2. Walk sub-folders where met, rename files; the first failure ends the folder. */
    const size_t folderLen = pathLen;
    for (size_t k = 0; k < count; ++k) {
        const char* name = names + entries[k].offset;
        const size_t len = entries[k].length;
        if (!entries[k].isFolder) {
            if (!renameFile(fd, name, len))
                break;
            continue;
        }
        if (!job.subDirs || appendPath(name, len) != 0 || appendPath("/", 1) != 0) {
            pathLen = folderLen;
            continue;
        }
        const int sub = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) {
            fprintf(stderr, "veldrix-floor: skipped folder %.*s: %s\n", (int)pathLen, path, strerror(errno));
        } else {
            walk(sub);
            close(sub);
        }
        pathLen = folderLen;
    }
done:
    free(names);
    free(entries);
}

int main(int argc, char** argv)
{
    int a = 1;
    for (; a < argc && argv[a][0] == '-' && argv[a][1] != '\0'; ++a) {
        if (strcmp(argv[a], "-i") == 0)
            job.ignoreCase = 1;
        else if (strcmp(argv[a], "-s") == 0)
            job.subDirs = 1;
        else
            break;
    }
    if (argc - a != 4 || strchr(argv[a + 2], '/')) {
        fprintf(stderr, "usage: veldrix-floor [-i] [-s] EXT FIND REPLACE FOLDER\n");
        return 2;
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

    const char* root = argv[a + 3];
    const int fd = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "veldrix-floor: %s: %s\n", root, strerror(errno));
        return 2;
    }
    appendPath(root, strlen(root));
    if (pathLen == 0 || path[pathLen - 1] != '/')
        appendPath("/", 1);
    walk(fd);
    close(fd);
    flushOut();
    return failed;
}
