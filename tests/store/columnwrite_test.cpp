// The column file's writer under a full disk: a write that fails, or stops short and then
// fails, wherever it comes (the header, the rows, the texts moved into place, the sums),
// is reported as the file's failure with the system's reason, and what was written never
// maps as a table.
#include "base/filereplace.h"
#include "store/columnfile.h"
#include "store/tableread.h"
#include "testdata.h"

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace morvessa;

namespace {

// Writes the test collection's table into a new file in dir; every write goes through
// writeAt. The failure of finish(), if any, and the file's size.
struct Written {
    Result<void, ColumnWriteFailure> outcome;
    bool maps = false;
    qint64 size = 0;
};

Written writeColumns(const QTemporaryDir &dir, const WriteAtCall &writeAt)
{
    const QByteArray database = QFile::encodeName(test::dataFolder("collection") + QStringLiteral("/jst.mdb"));
    const int db = ::open(database.constData(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(db, 0);
    const QString name = dir.filePath(QStringLiteral("t.columns"));
    QFile::remove(name);
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    struct stat st {};
    ::fstat(db, &st);
    Written w;
    {
        const WriteAtCall saved = writeAtCall();
        writeAtCall() = writeAt;
        ColumnFileWriter writer(fd, true, std::uint64_t(st.st_size), name);
        const auto read = readTable(db, QString(), writer, true);
        w.outcome = writer.finish(read);
        writeAtCall() = saved;
    }
    w.maps = bool(mapColumnFile(fd, true, nullptr, false, QStringLiteral("jst.mdb")));
    w.size = QFileInfo(name).size();
    ::close(fd);
    ::close(db);
    return w;
}

} // namespace

TEST(ColumnWriteTest, AFullDiskAnywhereIsTheFilesFailureAndNeverATable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qint64 total = 0;
    const Written whole = writeColumns(dir, [&](int fd, const char *data, size_t size, off_t offset) {
        total += qint64(size);
        return ::pwrite(fd, data, size, offset);
    });
    ASSERT_TRUE(whole.outcome) << whole.outcome.message().toStdString();
    ASSERT_TRUE(whole.maps);
    for (const bool shortFirst : {false, true}) {
        for (const qint64 budget :
             {qint64(0), qint64(100), qint64(4096), total / 3, total / 2, total - 4096, total - 1}) {
            qint64 written = 0;
            bool failed = false;
            const Written w =
                writeColumns(dir, [&](int fd, const char *data, size_t size, off_t offset) -> ssize_t {
                    if (!failed && written + qint64(size) > budget) {
                        if (shortFirst && written < budget) // part of it, then the failure
                            size = size_t(budget - written);
                        else {
                            failed = true;
                            errno = ENOSPC;
                            return -1;
                        }
                    }
                    written += qint64(size);
                    return ::pwrite(fd, data, size, offset);
                });
            EXPECT_TRUE(failed) << budget;
            ASSERT_FALSE(w.outcome) << budget;
            EXPECT_EQ(w.outcome.failure().error, ENOSPC) << budget;
            EXPECT_TRUE(w.outcome.message().contains(QStringLiteral("t.columns")))
                << w.outcome.message().toStdString();
            EXPECT_FALSE(w.maps) << budget << (shortFirst ? " after a short write" : "");
        }
    }
}
