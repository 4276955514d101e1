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

#include "bench/floor.h"

/* The folder being walked, always ending in "/". */
static char path[floorPathMax];
static size_t pathLen;
static int failed;

static int appendPath(const char* s, size_t n)
{
    if (pathLen + n + 1 >= sizeof path)
        return -1;
    memcpy(path + pathLen, s, n);
    pathLen += n;
    return 0;
}

static char dirents[direntsSize];

static void walk(int fd)
{
    struct listing l;
    if (listFolder(fd, dirents, &l) != 0) {
        skippedFolder(path, pathLen, errno);
        return;
    }

    /* Walk sub-folders where met, rename files; the first failure ends the folder. */
    const size_t folderLen = pathLen;
    for (size_t k = 0; k < l.count; ++k) {
        const char* name = l.names + l.entries[k].offset;
        const size_t len = l.entries[k].length;
        if (!l.entries[k].isFolder) {
            if (!renameFile(&out, path, pathLen, fd, name, len)) {
                failed = 1;
                break;
            }
            continue;
        }
        if (!job.subDirs || appendPath(name, len) != 0 || appendPath("/", 1) != 0) {
            pathLen = folderLen;
            continue;
        }
        const int sub = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) {
            skippedFolder(path, pathLen, errno);
        } else {
            walk(sub);
            close(sub);
        }
        pathLen = folderLen;
    }
    freeListing(&l);
}

int main(int argc, char** argv)
{
    const char* root = parseJob(argc, argv, NULL);
    if (!root)
        return 2;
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
    flushOut(&out, 0);
    return failed;
}
