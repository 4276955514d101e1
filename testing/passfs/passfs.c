/* A FUSE file system that mirrors a folder, for tests and benchmarks of file systems
 * that are not the kernel's own:
 *   --no-noreplace  refuse renameat2's RENAME_NOREPLACE with EINVAL, as sshfs does
 *   --delay-us=N    wait N microseconds in every call, as a network mount would
 * Hard links work. Usage: veldrix-passfs SOURCE MOUNTPOINT [options] [-f] */
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <fuse.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

/* Zero-initialised; fuse_opt_parse fills both flags, and takeSource fills source. */
static struct {
    const char* source;
    int noNoReplace;
    int delayUs;
} options;

/* The source folder, opened once in main; every operation works relative to it through the *at
   calls. */
static int sourceFd = -1;

/* The presence of --no-noreplace stores 1; --delay-us takes its number through %d. */
static const struct fuse_opt optionSpec[] = {
    {"--no-noreplace", offsetof(__typeof__(options), noNoReplace), 1},
    {"--delay-us=%d", offsetof(__typeof__(options), delayUs), 0},
    FUSE_OPT_END,
};

/* Paths come as "/a/b"; calls go relative to the source folder. */
static const char* rel(const char* path)
{
    /* "/" maps to "." (the source folder itself), "/a/b" to "a/b". */
    return path[1] ? path + 1 : ".";
}

static void pause_(void)
{
    if (options.delayUs > 0) {
        /* Splits microseconds into seconds and nanoseconds: 1500000 gives 1 s and 500000000 ns. */
        struct timespec t = {options.delayUs / 1000000, (options.delayUs % 1000000) * 1000L};
        nanosleep(&t, NULL);
    }
}

static int res(int rc)
{
    /* Turns libc's -1-plus-errno into the negative errno FUSE expects; non-negative results such
       as byte counts pass through. */
    return rc < 0 ? -errno : rc;
}

static int fsGetattr(const char* path, struct stat* st, struct fuse_file_info* fi)
{
    pause_();
    /* With an open handle the open descriptor is asked; otherwise the path is, without following a
       final symbolic link. */
    if (fi)
        return res(fstat((int)fi->fh, st));
    return res(fstatat(sourceFd, rel(path), st, AT_SYMLINK_NOFOLLOW));
}

static int fsReadlink(const char* path, char* buf, size_t size)
{
    pause_();
    /* One byte is kept for the terminator FUSE expects; success returns 0, not the length. */
    ssize_t n = readlinkat(sourceFd, rel(path), buf, size - 1);
    if (n < 0)
        return -errno;
    buf[n] = '\0';
    return 0;
}

static int fsReaddir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* fi,
                     enum fuse_readdir_flags flags)
{
    (void)offset;
    (void)fi;
    (void)flags;
    pause_();
    /* The offset is ignored and every entry is filled with offset 0, so the whole folder is listed
       in one pass. */
    int fd = openat(sourceFd, rel(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return -errno;
    }
    for (struct dirent* d; (d = readdir(dir));) {
        struct stat st = {0};
        st.st_ino = d->d_ino;
        /* Only the inode and the type from d_type are filled in; DTTOIF turns the type into mode
           bits. */
        st.st_mode = (mode_t)(DTTOIF(d->d_type));
        /* A nonzero return from fill means FUSE's buffer is full. */
        if (fill(buf, d->d_name, &st, 0, 0))
            break;
    }
    /* closedir also closes fd, which fdopendir took over. */
    closedir(dir);
    return 0;
}

static int fsMkdir(const char* path, mode_t mode)
{
    pause_();
    return res(mkdirat(sourceFd, rel(path), mode));
}

static int fsUnlink(const char* path)
{
    pause_();
    return res(unlinkat(sourceFd, rel(path), 0));
}

static int fsRmdir(const char* path)
{
    pause_();
    return res(unlinkat(sourceFd, rel(path), AT_REMOVEDIR));
}

static int fsSymlink(const char* target, const char* path)
{
    pause_();
    return res(symlinkat(target, sourceFd, rel(path)));
}

static int fsRename(const char* from, const char* to, unsigned int flags)
{
    pause_();
    /* Any nonzero flag is refused when --no-noreplace is given; plain renames with flags 0 still
       reach renameat2. */
    if (flags && options.noNoReplace)
        return -EINVAL;
    return res(renameat2(sourceFd, rel(from), sourceFd, rel(to), flags));
}

static int fsLink(const char* from, const char* to)
{
    pause_();
    return res(linkat(sourceFd, rel(from), sourceFd, rel(to), 0));
}

static int fsChmod(const char* path, mode_t mode, struct fuse_file_info* fi)
{
    (void)fi;
    pause_();
    return res(fchmodat(sourceFd, rel(path), mode, 0));
}

static int fsTruncate(const char* path, off_t size, struct fuse_file_info* fi)
{
    pause_();
    if (fi)
        return res(ftruncate((int)fi->fh, size));
    /* Without a handle the file is opened for writing just long enough to truncate it. */
    int fd = openat(sourceFd, rel(path), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    int rc = res(ftruncate(fd, size));
    close(fd);
    return rc;
}

static int fsUtimens(const char* path, const struct timespec tv[2], struct fuse_file_info* fi)
{
    (void)fi;
    pause_();
    return res(utimensat(sourceFd, rel(path), tv, AT_SYMLINK_NOFOLLOW));
}

static int fsCreate(const char* path, mode_t mode, struct fuse_file_info* fi)
{
    pause_();
    /* fi->flags come from the caller's open; the descriptor is kept in fh for read, write and
       release. */
    int fd = openat(sourceFd, rel(path), fi->flags | O_CLOEXEC, mode);
    if (fd < 0)
        return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int fsOpen(const char* path, struct fuse_file_info* fi)
{
    pause_();
    int fd = openat(sourceFd, rel(path), fi->flags | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int fsRead(const char* path, char* buf, size_t size, off_t offset, struct fuse_file_info* fi)
{
    (void)path;
    pause_();
    /* pread and pwrite take the offset FUSE gives and leave no shared file position. */
    return res((int)pread((int)fi->fh, buf, size, offset));
}

static int fsWrite(const char* path, const char* buf, size_t size, off_t offset, struct fuse_file_info* fi)
{
    (void)path;
    pause_();
    return res((int)pwrite((int)fi->fh, buf, size, offset));
}

static int fsStatfs(const char* path, struct statvfs* st)
{
    (void)path;
    /* statfs and release skip the delay. */
    return res(fstatvfs(sourceFd, st));
}

static int fsRelease(const char* path, struct fuse_file_info* fi)
{
    (void)path;
    close((int)fi->fh);
    return 0;
}

static void* fsInit(struct fuse_conn_info* conn, struct fuse_config* cfg)
{
    (void)conn;
    /* Source inode numbers are passed through, so two hard links show the same number. */
    cfg->use_ino = 1;
    /* Nothing cached: every call of the walk reaches the file system and pays its delay. */
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    return NULL;
}

static const struct fuse_operations operations = {
    .getattr = fsGetattr,
    .readlink = fsReadlink,
    .mkdir = fsMkdir,
    .unlink = fsUnlink,
    .rmdir = fsRmdir,
    .symlink = fsSymlink,
    .rename = fsRename,
    .link = fsLink,
    .chmod = fsChmod,
    .truncate = fsTruncate,
    .open = fsOpen,
    .read = fsRead,
    .write = fsWrite,
    .statfs = fsStatfs,
    .release = fsRelease,
    .readdir = fsReaddir,
    .init = fsInit,
    .create = fsCreate,
    .utimens = fsUtimens,
};

/* Returning 0 consumes the first non-option argument as SOURCE; returning 1 keeps every other
   argument, the mount point among them, for fuse_main. */
static int takeSource(void* data, const char* arg, int key, struct fuse_args* outargs)
{
    (void)data;
    (void)outargs;
    if (key == FUSE_OPT_KEY_NONOPT && !options.source) {
        options.source = arg;
        return 0;
    }
    return 1;
}

int main(int argc, char* argv[])
{
    struct fuse_args args = FUSE_ARGS_INIT(argc, argv);
    if (fuse_opt_parse(&args, &options, optionSpec, takeSource) != 0 || !options.source) {
        fprintf(stderr, "usage: %s SOURCE MOUNTPOINT [--no-noreplace] [--delay-us=N] [FUSE options]\n", argv[0]);
        return 2;
    }
    /* The source is opened once, before the mount is made. */
    sourceFd = open(options.source, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (sourceFd < 0) {
        perror(options.source);
        return 2;
    }
    /* The kernel has already applied the caller's umask to the modes it passes, so none is applied
       here a second time. */
    umask(0);
    int rc = fuse_main(args.argc, args.argv, &operations, NULL);
    fuse_opt_free_args(&args);
    return rc;
}
