// Replacing a file's content: a write that breaks off anywhere, or that stores other bytes
// than it was given, leaves the file's old bytes under every name it has, and no stray file.
#include "base/filereplace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace morvessa;

namespace {

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    // Returns a fixed marker rather than an empty array, so a missing file never equals expected
    // content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // An ASSERT inside a void helper returns from the helper only, not from the test.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QStringList filesIn(const QString &folder)
{
    // Hidden entries are counted, so a leftover temporary file named with a leading dot would
    // still change the count.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Every write goes through `call` while this lives.
class WritesThrough {
public:
    // Installs call for as long as the object lives, and restores the previous hook when it is
    // destroyed.
    explicit WritesThrough(WriteAtCall call) : m_saved(writeAtCall()) { writeAtCall() = std::move(call); }
    ~WritesThrough() { writeAtCall() = m_saved; }
    const WriteAtCall &original() const { return m_saved; }

private:
    WriteAtCall m_saved;
};

} // namespace

TEST(FileReplaceTest, AWriteBrokenAnywhereKeepsTheOldBytes)
{
    const struct {
        const char *what;
        int oldSize, newSize;
        bool linked; // another name: written in place
        // The number of bytes the hook lets through before writes fail.
        qsizetype budget;
    } cases[] = {
        {"new file, first byte", 27, 12240, false, 0},
        {"new file, part way", 27, 12240, false, 8192},
        {"new file, last byte", 12240, 27, false, 26},
        {"in place, growing, past the old end", 27, 12240, true, 5000},
        {"in place, growing, over the old bytes", 27, 12240, true, 12225},
        {"in place, shrinking, part way", 12240, 27, true, 10},
        {"in place, same size", 100, 100, true, 50},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("c.txt")), other = dir.filePath(QStringLiteral("o.set"));
        // Repeats the line and cuts it to the exact size: 27 gives 6 copies, or 30 bytes, cut to
        // 27.
        const QByteArray before = QByteArray("old\r\n").repeated(c.oldSize / 5 + 1).left(c.oldSize);
        writeBytes(file, before);
        if (c.linked) {
            // A second hard link gives the file another name. The final check expects such a file
            // to be replaced in place.
            ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()), 0);
        }
        qsizetype written = 0;
        bool failed = false;
        Result<ReplaceWay, FileFailure> r = ReplaceWay::NewFile;
        {
            WritesThrough breaking([&](int fd, const char *data, size_t size, off_t offset) -> ssize_t {
                // A write that would pass the budget is cut short to the part that fits, and the
                // next call fails with ENOSPC. For example, budget 8192 with 8000 written lets 192
                // bytes of a 4096-byte call through. Once failed is set, later writes pass through
                // without limit.
                if (!failed && written + qsizetype(size) > c.budget) {
                    const auto part = size_t(c.budget - written);
                    if (part == 0) {
                        failed = true;
                        errno = ENOSPC;
                        return -1;
                    }
                    size = part; // a short write, then the failure
                }
                written += qsizetype(size);
                return ::pwrite(fd, data, size, offset);
            });
            // The hook is restored when breaking leaves this block, before the retry below.
            r = replaceFileContent(QFile::encodeName(file), QByteArray(c.newSize, 'n'));
        }
        EXPECT_TRUE(failed) << c.what;
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.failure().kind, FileFailure::WriteFailed) << c.what;
        EXPECT_TRUE(r.failure().oldKept) << c.what;
        EXPECT_EQ(readBytes(file), before) << c.what;
        if (c.linked) {
            EXPECT_EQ(readBytes(other), before) << c.what;
        }
        // Only the file's own names remain: one, or two when linked, and no temporary file.
        EXPECT_EQ(filesIn(dir.path()).size(), c.linked ? 2 : 1) << c.what;
        // The next replace goes through, the same way.
        const auto again = replaceFileContent(QFile::encodeName(file), "ok");
        ASSERT_TRUE(again) << c.what;
        EXPECT_EQ(*again, c.linked ? ReplaceWay::InPlace : ReplaceWay::NewFile) << c.what;
        EXPECT_EQ(readBytes(file), "ok") << c.what;
    }
}

// A write the system reports as done but that stored other bytes (a failing disk, a network
// file system) is caught by reading the file back.
TEST(FileReplaceTest, AWriteThatStoresOtherBytesIsCaught)
{
    for (const bool linked : {false, true}) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("c.txt")), other = dir.filePath(QStringLiteral("o.set"));
        const QByteArray before("old text\r\n");
        writeBytes(file, before);
        if (linked) {
            ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()), 0);
        }
        bool corrupted = false;
        Result<ReplaceWay, FileFailure> r = ReplaceWay::NewFile;
        {
            WritesThrough corrupting([&](int fd, const char *data, size_t size, off_t offset) -> ssize_t {
                // Empty writes pass untouched, so the first write that carries bytes is the one
                // altered.
                if (corrupted || size == 0)
                    return ::pwrite(fd, data, size, offset);
                corrupted = true;
                QByteArray wrong(data, qsizetype(size));
                // Flips one bit of the first byte. pwrite still reports the full size, so only
                // reading the file back reveals the change.
                wrong[0] = char(wrong[0] ^ 0x20);
                return ::pwrite(fd, wrong.constData(), size, offset);
            });
            r = replaceFileContent(QFile::encodeName(file), "new text\r\n");
        }
        EXPECT_TRUE(corrupted) << linked;
        ASSERT_FALSE(r) << linked;
        EXPECT_EQ(readBytes(file), before) << linked;
        if (linked) {
            EXPECT_EQ(readBytes(other), before);
        }
        EXPECT_EQ(filesIn(dir.path()).size(), linked ? 2 : 1) << linked;
    }
}
