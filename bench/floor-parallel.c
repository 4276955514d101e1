/* The parallel floor: the least work a machine can do for one rename job when N folders
 * are renamed at once, the yardstick for a parallel walk. Same job, same lines in the same
 * order as the floor (floor.c, whose per-file work it shares):
 *
 *   veldrix-floor-parallel [-i] [-s] [-j N] EXT FIND REPLACE FOLDER
 *
 * N threads (default 4, the main thread one of them) take folders from one queue. A thread
 * reads a folder in full, sorts its names, renames its files in that order relative to
 * its descriptor until the first failure, and writes the lines into the folder's own
 * buffer. Each sub-folder it meets on the way is opened there and queued, and the place
 * in the buffer where its lines belong is marked; the sub-folders after a failure are
 * never met, as in the floor. At the end the main thread writes the buffers out depth
 * first through one output buffer. So every line waits until the end (about 100 bytes
 * per renamed file), and every queued folder holds a descriptor until a thread takes it. */

#include "bench/floor.h"

#include <pthread.h>
#include <sys/resource.h>

struct folder;

/* A sub-folder's lines go in its folder's buffer at `at`. */
struct mark {
    size_t at;
    struct folder* sub;
};

struct folder {
    int fd;
    int failed;
    char* path; /* ends in "/" */
    size_t pathLen;
    struct lines lines;
    struct mark* marks;
    size_t markCount;
    size_t markCap;
    struct folder* next; /* in the queue */
};

static struct {
    pthread_mutex_t lock;
    pthread_cond_t changed;
    struct folder* head;
    struct folder** tail;
    size_t unfinished; /* queued or being walked */
} queue = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, NULL, &queue.head, 0};

static void* orDie(void* p)
{
    if (!p) {
        perror(program_invocation_short_name);
        exit(2);
    }
    return p;
}

static void growLines(struct lines* b, size_t need)
{
    size_t cap = b->cap ? b->cap * 2 : 16 * 1024;
    while (cap < b->len + need)
        cap *= 2;
    b->data = orDie(realloc(b->data, cap));
    b->cap = cap;
}

/* Queues the folder open as fd at path (ending in "/"; taken over). */
static struct folder* enqueue(int fd, char* path, size_t pathLen)
{
    struct folder* f = orDie(calloc(1, sizeof *f));
    *f = (struct folder){.fd = fd, .path = path, .pathLen = pathLen, .lines.full = growLines};
    pthread_mutex_lock(&queue.lock);
    *queue.tail = f;
    queue.tail = &f->next;
    ++queue.unfinished;
    pthread_cond_signal(&queue.changed);
    pthread_mutex_unlock(&queue.lock);
    return f;
}

/* Opens and queues the sub-folder `name` of f, marking where its lines go. */
static void queueSubFolder(struct folder* f, const char* name, size_t len)
{
    if (f->pathLen + len + 2 >= floorPathMax)
        return;
    char* path = orDie(malloc(f->pathLen + len + 1));
    memcpy(path, f->path, f->pathLen);
    memcpy(path + f->pathLen, name, len);
    path[f->pathLen + len] = '/';
    const size_t pathLen = f->pathLen + len + 1;
    const int sub = openat(f->fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) {
        skippedFolder(path, pathLen, errno);
        free(path);
        return;
    }
    if (f->markCount == f->markCap) {
        f->markCap = f->markCap ? f->markCap * 2 : 16;
        f->marks = orDie(realloc(f->marks, f->markCap * sizeof *f->marks));
    }
    f->marks[f->markCount++] = (struct mark){f->lines.len, enqueue(sub, path, pathLen)};
}

static void walkFolder(struct folder* f, char* dirents)
{
    struct listing l;
    if (listFolder(f->fd, dirents, &l) != 0) {
        skippedFolder(f->path, f->pathLen, errno);
        return;
    }
    for (size_t k = 0; k < l.count; ++k) {
        const char* name = l.names + l.entries[k].offset;
        const size_t len = l.entries[k].length;
        if (l.entries[k].isFolder) {
            if (job.subDirs)
                queueSubFolder(f, name, len);
        } else if (!renameFile(&f->lines, f->path, f->pathLen, f->fd, name, len)) {
            f->failed = 1;
            break;
        }
    }
    freeListing(&l);
}

static void* work(void* unused)
{
    (void)unused;
    char* dirents = orDie(malloc(direntsSize));
    for (;;) {
        pthread_mutex_lock(&queue.lock);
        while (!queue.head && queue.unfinished > 0)
            pthread_cond_wait(&queue.changed, &queue.lock);
        struct folder* f = queue.head;
        if (f) {
            queue.head = f->next;
            if (!queue.head)
                queue.tail = &queue.head;
        }
        pthread_mutex_unlock(&queue.lock);
        if (!f)
            break;
        walkFolder(f, dirents);
        close(f->fd);
        pthread_mutex_lock(&queue.lock);
        if (--queue.unfinished == 0)
            pthread_cond_broadcast(&queue.changed);
        pthread_mutex_unlock(&queue.lock);
    }
    free(dirents);
    return NULL;
}

/* Writes f's lines with its sub-folders' at their marks, depth first, and frees them all;
 * 1 when a rename failed in any of them. */
static int writeFolder(struct folder* f)
{
    int failed = f->failed;
    size_t at = 0;
    for (size_t k = 0; k <= f->markCount; ++k) {
        const size_t end = k < f->markCount ? f->marks[k].at : f->lines.len;
        if (end - at > out.cap) {
            flushOut(&out, 0);
            writeOut(f->lines.data + at, end - at);
        } else {
            put(&out, f->lines.data + at, end - at);
        }
        at = end;
        if (k < f->markCount)
            failed |= writeFolder(f->marks[k].sub);
    }
    free(f->lines.data);
    free(f->marks);
    free(f->path);
    free(f);
    return failed;
}

int main(int argc, char** argv)
{
    unsigned jobs = 4;
    const char* root = parseJob(argc, argv, &jobs);
    if (!root)
        return 2;
    /* Queued folders hold descriptors: a wide tree may need more than the soft limit. */
    struct rlimit files;
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    const int fd = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, root, strerror(errno));
        return 2;
    }
    size_t pathLen = strlen(root);
    char* path = orDie(malloc(pathLen + 1));
    memcpy(path, root, pathLen);
    if (pathLen == 0 || path[pathLen - 1] != '/')
        path[pathLen++] = '/';
    struct folder* top = enqueue(fd, path, pathLen);

    pthread_t* threads = orDie(calloc(jobs, sizeof *threads));
    for (unsigned k = 1; k < jobs; ++k) {
        const int error = pthread_create(&threads[k], NULL, work, NULL);
        if (error) {
            fprintf(stderr, "%s: cannot start a thread: %s\n", program_invocation_short_name, strerror(error));
            return 2;
        }
    }
    work(NULL);
    for (unsigned k = 1; k < jobs; ++k)
        pthread_join(threads[k], NULL);
    free(threads);

    const int failed = writeFolder(top);
    flushOut(&out, 0);
    return failed;
}
