/*
 * Wraps POSIX file, poll and child-wait calls so each is retried when interrupted by EINTR. The
 * read and write helpers loop until the whole range is moved and return 0 or an errno value, with
 * EIO when a call makes no progress. readSome, pollFor and waitForChild return their system call's
 * own result. folderOf and nameOf split a path at its last slash.
 */
#include "base/fileio.h"

#include <cerrno>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace morvessa::fileio {

int writeAll(int fd, const char *data, size_t size, off_t offset)
{
    while (size > 0) {
        // Positional write through the callable writeAtCall() returns; the offset advances by
        // hand.
        const ssize_t n = writeAtCall()(fd, data, size, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO; // no progress: give up instead of looping
        data += n;
        size -= size_t(n);
        offset += n;
    }
    return 0;
}

// Same loop as writeAll, but at the descriptor's current position, which each write advances.
int writeStream(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        data += n;
        size -= size_t(n);
    }
    return 0;
}

int readAt(int fd, char *data, size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, size, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO; // the file ends before
        data += n;
        size -= size_t(n);
        offset += n;
    }
    return 0;
}

// One read, repeated only on EINTR: -1 with errno set, 0 at end of file, or possibly fewer bytes
// than asked.
ssize_t readSome(int fd, char *data, size_t size)
{
    ssize_t n = 0;
    while ((n = ::read(fd, data, size)) < 0 && errno == EINTR) {
    }
    return n;
}

int pollFor(pollfd *fds, nfds_t count, int timeoutMs)
{
    int ready = 0;
    while ((ready = ::poll(fds, count, timeoutMs)) < 0 && errno == EINTR) {
    }
    return ready;
}

pid_t waitForChild(pid_t pid, int *status)
{
    pid_t done = 0;
    while ((done = ::waitpid(pid, status, 0)) < 0 && errno == EINTR) {
    }
    return done;
}

// Stops at the first error or at a zero return (end of input), so a result below size means a
// short copy. Non-null offsets are advanced by the kernel.
std::uint64_t copyInKernel(int fdIn, loff_t *in, int fdOut, loff_t *out, std::uint64_t size)
{
    std::uint64_t copied = 0;
    while (copied < size) {
        const ssize_t n = ::copy_file_range(fdIn, in, fdOut, out, std::size_t(size - copied), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        copied += std::uint64_t(n);
    }
    return copied;
}

// The buffer is sized from fstat. A file that shrinks meanwhile is cut where pread returns 0.
int readAll(int fd, QByteArray *out)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return errno;
    QByteArray bytes;
    bytes.resize(qsizetype(st.st_size));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            break;
        done += n;
    }
    bytes.truncate(done);
    // The file is not expected to grow meanwhile; a longer file is not what was written.
    char extra;
    if (::pread(fd, &extra, 1, done) > 0)
        return EIO;
    *out = bytes;
    return 0;
}

int syncCall(int fd)
{
    return ::fsync(fd) != 0 ? errno : 0;
}

// "a/b/c" gives "a/b", "name" gives "." and "/x" gives "/".
QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

QByteArray nameOf(const QByteArray &path)
{
    // With no slash, lastIndexOf gives -1 and the whole path is returned; "a/b/" gives an empty
    // name.
    return path.mid(path.lastIndexOf('/') + 1);
}

} // namespace morvessa::fileio
