#include "store/isolatedread.h"

#include "base/fileio.h"
#include "store/readmessages.h"
#include "store/rowstream.h"
#include "store/storetable.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace morvessa {

namespace {

struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
};

enum class Wait { Exited, Stalled };

// Reads the program's output until it closes it, handing each piece to `take` (false:
// stop reading); Stalled when it stays silent for the limit. A large file may take as long
// as it needs while output comes.
Wait waitForReader(int fd, std::chrono::milliseconds stallLimit,
                   const std::function<bool(const char *, std::size_t)> &take = {})
{
    pollfd pfd{fd, POLLIN, 0};
    for (;;) {
        const int ready = fileio::pollFor(&pfd, 1, int(stallLimit.count()));
        if (ready == 0)
            return Wait::Stalled;
        if (ready < 0)
            return Wait::Exited;
        char bytes[1 << 16];
        const ssize_t n = fileio::readSome(fd, bytes, sizeof bytes);
        if (n <= 0 || (take && !take(bytes, std::size_t(n))))
            return Wait::Exited;
    }
}

// The environment without libmdb's own settings (debug output, text encoding).
std::vector<char *> readerEnvironment()
{
    std::vector<char *> env;
    for (char **e = environ; e && *e; ++e)
        if (std::strncmp(*e, "MDBOPTS=", 8) != 0 && std::strncmp(*e, "MDBICONV=", 9) != 0)
            env.push_back(*e);
    env.push_back(nullptr);
    return env;
}

} // namespace

QString defaultReaderProgram()
{
    const QString beside = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath() +
                           QStringLiteral("/morvessa-read");
#ifdef MORVESSA_BUILT_READER
    if (!QFileInfo(beside).isExecutable() && QFileInfo(QStringLiteral(MORVESSA_BUILT_READER)).isExecutable())
        return QStringLiteral(MORVESSA_BUILT_READER);
#endif
    return beside;
}

namespace {

// The reading program, started with the database as descriptor 3, `fourth` as 4 and
// `output` as its standard output.
struct Started {
    pid_t pid = 0;
    int error = 0; // posix_spawn's, when it did not start
};

Started startReader(const QByteArray &programFile, int databaseFd, int fourth, int output,
                    std::vector<std::string> args)
{
    // Copies above the numbers they go to, so that no dup2 overwrites another's source.
    Fd database(::fcntl(databaseFd, F_DUPFD_CLOEXEC, 10));
    Fd four(::fcntl(fourth, F_DUPFD_CLOEXEC, 10));
    Fd out(::fcntl(output, F_DUPFD_CLOEXEC, 10));
    if (database.fd < 0 || four.fd < 0 || out.fd < 0)
        return {0, errno ? errno : EBADF};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, database.fd, 3);
    posix_spawn_file_actions_adddup2(&actions, four.fd, 4);
    posix_spawn_file_actions_adddup2(&actions, out.fd, STDOUT_FILENO);
    // Warnings libmdb prints about odd pages are no concern of the user.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::string name = programFile.toStdString();
    std::vector<char *> argv{name.data()};
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char *> env = readerEnvironment();
    Started started;
    started.error =
        ::posix_spawn(&started.pid, programFile.constData(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return started;
}

// Waits for the reading program to end (stopped at once when it stalled) and says what its
// end means.
Result<void, ReaderFailure> finishReader(pid_t pid, Wait wait, const QString &path, const ReadSettings &settings)
{
    if (wait == Wait::Stalled)
        ::kill(pid, SIGKILL);
    int status = 0;
    fileio::waitForChild(pid, &status);
    if (wait == Wait::Stalled)
        return ReaderFailure{{stalledMessage(path, int((settings.stallLimit.count() + 999) / 1000))}};
    // A program ended by a signal was stopped from outside or crashed: that says nothing
    // sure about the file, so it is not called damaged.
    if (WIFSIGNALED(status))
        return ReaderFailure{{readerEndedMessage(path)}};
    if (WIFEXITED(status) && WEXITSTATUS(status) == kReaderCannotWrite) {
        ReaderFailure unwritable{{readerFailedMessage(path, settings.readerProgram)}};
        unwritable.columnFileUnwritable = true;
        return unwritable;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ReaderFailure{{readFailure(Damaged, path).message}};
    return {};
}

} // namespace

Result<void, ReaderFailure> runReaderProgram(int databaseFd, int columnFileFd, bool contentFolded,
                                             const QString &path, const ReadSettings &settings)
{
    const QString &program = settings.readerProgram;
    const QByteArray programFile = QFile::encodeName(program);
    if (::access(programFile.constData(), X_OK) != 0)
        return ReaderFailure{{readerMissingMessage(path, program)}};
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return ReaderFailure{{readerFailedMessage(path, program)}};
    Fd progressRead(fds[0]);
    Started started;
    {
        Fd progressWrite(fds[1]);
        started = startReader(programFile, databaseFd, columnFileFd, progressWrite.fd,
                              {contentFolded ? "--folded" : "--as-written"});
    }
    if (started.error != 0)
        return ReaderFailure{
            {started.error == ENOENT ? readerMissingMessage(path, program) : readerFailedMessage(path, program)}};
    return finishReader(started.pid, waitForReader(progressRead.fd, settings.stallLimit), path, settings);
}

Result<std::shared_ptr<const StoreTable>> runReaderIntoMemory(int databaseFd, bool contentFolded,
                                                              const QString &path, const ReadSettings &settings)
{
    const QString &program = settings.readerProgram;
    const QByteArray programFile = QFile::encodeName(program);
    if (::access(programFile.constData(), X_OK) != 0)
        return Failure{readerMissingMessage(path, program)};
    struct stat db {};
    if (::fstat(databaseFd, &db) != 0)
        return Failure{openFailureMessage(path, errno)};
    int fds[2];
    Fd devNull(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (devNull.fd < 0 || ::pipe2(fds, O_CLOEXEC) != 0)
        return Failure{readerFailedMessage(path, program)};
    Fd rowsRead(fds[0]);
    Started started;
    {
        Fd rowsWrite(fds[1]);
        started = startReader(programFile, databaseFd, rowsWrite.fd, devNull.fd,
                              {contentFolded ? "--folded" : "--as-written", "--rows"});
    }
    if (started.error != 0)
        return Failure{started.error == ENOENT ? readerMissingMessage(path, program)
                                               : readerFailedMessage(path, program)};
    StoreTableBuilder table;
    table.contentFolded = contentFolded;
    TableBuilderSink sink(table);
    // No row holds more than the database, nor are there more rows than its bytes.
    RowStreamReader stream(sink, std::uint64_t(db.st_size) * 16 + (1u << 20));
    bool wellFormed = true;
    const Wait wait = waitForReader(rowsRead.fd, settings.stallLimit, [&](const char *bytes, std::size_t n) {
        wellFormed = wellFormed && stream.take(bytes, n);
        return wellFormed;
    });
    if (!wellFormed)
        ::kill(started.pid, SIGKILL);
    const Result<void, ReaderFailure> ended = finishReader(started.pid, wait, path, settings);
    if (!ended && !wellFormed)
        return Failure{readFailure(Damaged, path).message};
    if (!ended)
        return Failure{ended.failure().message};
    if (!wellFormed || !stream.outcome())
        return Failure{readFailure(Damaged, path).message};
    if (!*stream.outcome())
        return Failure{readFailure(stream.outcome()->failure().status, path, stream.outcome()->failure().detail)};
    return std::move(table).finish();
}

} // namespace morvessa
