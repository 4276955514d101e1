/*
 * Maps an errno to the phrase shown for a failed rename. EEXIST and ENOTEMPTY share one phrase, as
 * do EACCES and EPERM; any other errno falls back to strerror's text, read in the local 8-bit
 * encoding.
 */
#include "app/FailureReason.h"

#include <cerrno>
#include <cstring>

QString failureReason(int error)
{
    switch (error) {
    case EEXIST:
    case ENOTEMPTY:
        return QString::fromUtf8("已有同名的文件,没有替换它");
    case EINVAL:
        return QString::fromUtf8("新文件名无效");
    case ESTALE:
        return QString::fromUtf8("这个名字下已不是当初改名的文件");
    case ENOENT:
        return QString::fromUtf8("文件已不存在");
    case EACCES:
    case EPERM:
        return QString::fromUtf8("没有权限");
    case EROFS:
        return QString::fromUtf8("文件系统是只读的");
    case ENAMETOOLONG:
        return QString::fromUtf8("新文件名太长");
    case ENOSPC:
        return QString::fromUtf8("磁盘已满");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}
