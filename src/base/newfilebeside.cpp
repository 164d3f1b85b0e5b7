/*
 * Makes a hidden, uniquely named file in the path's folder, takes any number of write() calls at a
 * growing offset, then commit() syncs, closes and renames it over the path. The fsync of the
 * folder makes the rename last. Until commit succeeds, the destructor closes and unlinks the new
 * file, so the old file stays untouched on any failure.
 */
#include "base/fileio.h"

#include <QRandomGenerator>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace morvessa {

using namespace fileio;

namespace {

// A new file in the same folder, hidden from the file list, that no one else has.
int createBeside(const QByteArray &path, mode_t mode, QByteArray *created)
{
    const QByteArray stem = folderOf(path) + "/." + nameOf(path) + '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = stem + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".new";
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            *created = name;
            return fd;
        }
        // Only a name clash is tried again; any other open failure ends the attempts with errno as
        // open left it.
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

NewFileBeside::NewFileBeside(const QByteArray &path, mode_t mode) : m_path(path)
{
    m_fd = createBeside(path, mode, &m_temporary);
    // Falls back to EIO so that error() is never 0 after a failed creation.
    if (m_fd < 0)
        m_error = errno ? errno : EIO;
}

NewFileBeside::~NewFileBeside()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
}

int NewFileBeside::write(const QByteArray &bytes)
{
    if (m_fd < 0)
        return m_error ? m_error : EBADF;
    // Offset m_written advances only on success, so each write appends after the previous one.
    const int err = writeAll(m_fd, bytes.constData(), size_t(bytes.size()), m_written);
    if (!err)
        m_written += off_t(bytes.size());
    return err;
}

int NewFileBeside::commit(Sync sync)
{
    if (m_fd < 0)
        return m_error ? m_error : EBADF;
    int err = sync == Sync::Yes ? syncCall(m_fd) : 0;
    const int fd = m_fd;
    // Cleared before close, so the destructor never closes the descriptor a second time.
    m_fd = -1;
    if (::close(fd) != 0 && !err)
        err = errno;
    if (!err && ::rename(m_temporary.constData(), m_path.constData()) != 0)
        err = errno;
    if (err)
        return err; // the destructor removes the new file
    // An empty name stops the destructor from unlinking the file now at m_path.
    m_temporary.clear();
    if (sync == Sync::Yes) {
        // The move itself reaches the disk with the folder.
        Fd folder(::open(folderOf(m_path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.valid())
            ::fsync(folder.get());
    }
    return 0;
}

} // namespace morvessa
