#pragma once
// What every program of Morvessa does first, before Qt or any file is opened.
#include "base/filesizelimit.h"

#include <cerrno>
#include <fcntl.h>

namespace morvessa {

// A program started with a standard stream closed would give that number to the next file
// it opens (Qt's event descriptor, the database), and results or messages written to the
// stream would land in it. Each closed one is opened on /dev/null for reading only: the
// number is taken, and a write to it fails, so that results with nowhere to go are said to
// be lost rather than seeming written.
inline void openClosedStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF)
            ::open("/dev/null", O_RDONLY); // the lowest free number: fd
}

inline void startProcess()
{
    openClosedStandardStreams();
    letWritesPastTheSizeLimitFail();
}

} // namespace morvessa
