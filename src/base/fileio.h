#pragma once
// The descriptor-level steps that reading and writing files share: the one owner of the
// loops that retry a call the system broke off (EINTR) or that did part of the work.
#include "base/filereplace.h"

#include <QByteArray>

#include <cstdint>
#include <poll.h>
#include <sys/types.h>

namespace morvessa::fileio {

// Closes the descriptor on every way out.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void adopt(int fd)
    {
        reset();
        m_fd = fd;
    }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // Closes and tells the errno of a failed close (on some file systems the last
    // write error shows only there), 0 when it succeeded.
    int close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }

private:
    int m_fd;
};

// Writes every byte at offset through writeAtCall(), or tells the errno of the call that
// stopped it.
int writeAll(int fd, const char *data, size_t size, off_t offset);
// Writes every byte to a stream (a pipe, a file at its position), or the errno of the call
// that stopped it.
int writeStream(int fd, const char *data, size_t size);
// Reads size bytes at offset, or the errno of the call that stopped it (EIO at the file's end).
int readAt(int fd, char *data, size_t size, off_t offset);
// One read, poll or wait for a child, made again while the system breaks it off; the
// call's own result otherwise (errno set where it failed).
ssize_t readSome(int fd, char *data, size_t size);
int pollFor(pollfd *fds, nfds_t count, int timeoutMs);
pid_t waitForChild(pid_t pid, int *status);
// Copies up to size bytes from in to out (offsets in the files, moved on) in the kernel;
// how many it copied: fewer where it could not go on (then through a buffer instead).
std::uint64_t copyInKernel(int fdIn, loff_t *in, int fdOut, loff_t *out, std::uint64_t size);
// Reads the whole file; EIO when it grows meanwhile.
int readAll(int fd, QByteArray *out);
// fsync, as an errno (0 when it succeeded).
int syncCall(int fd);
QByteArray folderOf(const QByteArray &path);
QByteArray nameOf(const QByteArray &path);

// Writes bytes into the file itself, never leaving it half written when it can be helped.
Result<ReplaceWay, FileFailure> writeInPlace(const QByteArray &path, const QByteArray &bytes);

// A failure without its message yet: the public functions add it, naming the path given.
FileFailure failed(FileFailure::Kind kind, int error, bool oldKept = true);
// The failure of a read or a replace with its message for the user.
FileFailure readFailure(FileFailure f, const QByteArray &path, qint64 limit, const QString &shownName);
FileFailure replaceFailure(FileFailure f, const QByteArray &path, const QString &shownName);

} // namespace morvessa::fileio
