/*
 * Drives reading the database through its failure paths (a missing, unreadable or non-regular
 * file, damaged bytes, a reading program that stalls, dies or is absent, statements the engine
 * rejects) and checks that each one ends as an error message naming the database file, not as a
 * crash or as rows. failureOf is the shared probe: it opens a Connection on a folder and runs a
 * query, and returns an empty string when both steps work. Several tests read the intact fixture
 * again at the end, so a failure must not stop later reads from working. AsOrdinaryUser changes
 * the file-system identity only while it is alive.
 */
#include "engine/recordstore.h"
#include "search/queryanalysis.h"
#include "search/searchrun.h"
#include "store/isolatedread.h"
#include "store/keptcolumns.h"
#include "store/mdbreader.h"
#include "testdata.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <random>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace morvessa;
using morvessa::test::u;

namespace {

// Lists every row of maindata, newest first.
const QString kListAll = QStringLiteral("select subject,htm from  maindata order by date desc");

QByteArray fixtureBytes()
{
    QFile f(test::dataFolder("collection") + QStringLiteral("/jst.mdb"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// The file is removed and written anew each time. An ASSERT inside a void helper returns only from
// the helper, so the caller goes on even when the open fails.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile::remove(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Opens the folder's database and runs list-all; the error message when that fails.
QString failureOf(const QString &folder, const QString &sql = kListAll)
{
    Connection c(test::collectionAt(folder));
    // A failed open returns its message at once; otherwise the query's message is returned, which
    // is empty on success.
    if (const Result<void> opened = c.open(); !opened)
        return opened.message();
    Recordset r;
    return r.open(sql, c).message();
}

} // namespace

TEST(FailureTest, EachFailureIsAnErrorThatNamesTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray good = fixtureBytes();
    // A fixed seed gives the same three pages of noise on every run.
    std::mt19937 random(7);
    QByteArray noise(3 * 4096, '\0');
    for (auto &b : noise)
        b = char(random());

    struct Case {
        const char *name;
        QString folder;
        QString expectedPart;
    };
    auto folderWith = [&](const char *name, const QByteArray &bytes) {
        const QString folder = dir.path() + QLatin1Char('/') + QString::fromUtf8(name);
        QDir().mkpath(folder);
        writeFile(folder + QStringLiteral("/jst.mdb"), bytes);
        return folder;
    };
    // A folder is made at the place where the database file is looked for.
    const QString folderAsFile = dir.path() + QStringLiteral("/folder-named-jst");
    QDir().mkpath(folderAsFile + QStringLiteral("/jst.mdb"));
    const Case cases[] = {
        {"no file", dir.path() + QStringLiteral("/nothing here"), u("找不到資料庫檔案")},
        {"a folder named jst.mdb", folderAsFile, u("是一個資料夾")},
        {"empty file", folderWith("empty-file", QByteArray()), u("無法開啟")},
        {"random bytes", folderWith("noise", noise), u("")},
        {"first page only", folderWith("one-page", good.left(4096)), u("")},
        {"no table maindata", test::dataFolder("no-table"), u("沒有資料表 maindata")},
        {"no column content", test::dataFolder("no-content"), u("缺少欄位 content")},
    };
    for (const Case &c : cases) {
        const QString message = failureOf(c.folder);
        // Every failure, whatever its cause, must name folder/jst.mdb in full.
        EXPECT_TRUE(message.contains(c.folder + QStringLiteral("/jst.mdb")))
            << c.name << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(c.expectedPart)) << c.name << ": " << message.toStdString();
    }
}

namespace {

// Root may read any file, so the permission cases run with this thread's file-system
// identity changed to an ordinary user's (setfsuid); for any other user the modes alone
// keep the files out of reach.
class AsOrdinaryUser {
public:
    // Members are set up in the order they are declared, so the group identity changes before the
    // user identity; each call returns the previous value, which the destructor puts back in the
    // reverse order.
    AsOrdinaryUser() : m_groupBefore(::setfsgid(65534)), m_before(::setfsuid(65534)) {}
    ~AsOrdinaryUser()
    {
        ::setfsuid(m_before);
        ::setfsgid(m_groupBefore);
    }

private:
    int m_groupBefore;
    int m_before;
};

} // namespace

// Each message says what really stands in the way, and names the file.
TEST(FailureTest, MessagesSayWhatIsWrong)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The temporary folder and each case folder give others read and search access, so the
    // ordinary identity can reach the entries unless a case takes that access away.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                          QFile::ExeOther);
    const auto folder = [&](const char *name) {
        const QString f = dir.path() + QLatin1Char('/') + QString::fromUtf8(name);
        QDir().mkpath(f);
        QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                     QFile::ExeOther);
        return f;
    };
    const QString unreadable = test::copyDatabase(dir, "collection", QStringLiteral("unreadable"));
    QFile::setPermissions(unreadable, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                          QFile::ExeOther);
    // The file itself has no permission bits at all, while its folder stays reachable.
    QFile::setPermissions(unreadable + QStringLiteral("/jst.mdb"), QFile::Permissions());
    const QString closed = test::copyDatabase(dir, "collection", QStringLiteral("closed"));
    // The folder loses every bit, so the file inside it cannot even be looked up.
    QFile::setPermissions(closed, QFile::Permissions());
    const QString folderAsFile = folder("folder");
    QDir().mkpath(folderAsFile + QStringLiteral("/jst.mdb"));
    const QString pipe = folder("pipe");
    // A named pipe where the file should be: the path exists, but it is not a regular file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe + QStringLiteral("/jst.mdb")).constData(), 0644), 0);

    const struct {
        const char *what;
        QString folder;
        QString expected;
    } cases[] = {
        {"a file without read permission", unreadable, u("沒有權限讀取")},
        {"a folder without permission", closed, u("沒有權限讀取")},
        {"a folder named jst.mdb", folderAsFile, u("是一個資料夾，不是檔案")},
        {"a pipe named jst.mdb", pipe, u("不是一般檔案")},
        {"nothing there", folder("nothing"), u("找不到資料庫檔案")},
    };
    for (const auto &c : cases) {
        QString message;
        {
            // The identity change lasts only for this block, so the checks after it run as the
            // test's own user again.
            const AsOrdinaryUser user;
            message = failureOf(c.folder);
        }
        EXPECT_TRUE(message.contains(c.expected)) << c.what << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(c.folder + QStringLiteral("/jst.mdb"))) << c.what;
        // None of these conditions may be reported as damage.
        EXPECT_FALSE(message.contains(u("損毀"))) << c.what;
    }
    // The same files read as soon as permission is there.
    QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(unreadable + QStringLiteral("/jst.mdb"), QFile::ReadOwner);
    // Once access is back, an empty message shows that the same copies read normally.
    EXPECT_EQ(failureOf(closed), QString());
    EXPECT_EQ(failureOf(unreadable), QString());
}

namespace {

// A stand-in for the reading program: a shell script in dir.
QString readerScript(const QTemporaryDir &dir, const char *name, const char *body)
{
    const QString path = dir.path() + QLatin1Char('/') + QString::fromUtf8(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("#!/bin/sh\n") + body + '\n');
    f.close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QString readFailure(const QString &path, const ReadSettings &settings)
{
    // Only the failure's message is kept; it is empty when the read succeeded.
    return readMaindata(path, ContentForm::AsWritten, settings).message();
}

} // namespace

TEST(FailureTest, AStalledReaderIsReportedAsNotReadInTimeAndNotAsDamage)
{
    QTemporaryDir dir;
    const QString path = test::dataFolder("collection") + QStringLiteral("/jst.mdb");
    ReadSettings settings;
    // With no kept folder there is no kept file to answer the read, so the configured reading
    // program is what runs.
    settings.keptFolder.clear();
    // The script sleeps for 60 seconds against a 300 ms limit, so the read has to end on the limit
    // instead of waiting for the script.
    settings.stallLimit = std::chrono::milliseconds(300);
    settings.readerProgram = readerScript(dir, "stalls", "exec sleep 60");
    const QString message = readFailure(path, settings);
    EXPECT_TRUE(message.contains(u("無法在時限內讀取"))) << message.toStdString();
    EXPECT_TRUE(message.contains(path));
    EXPECT_FALSE(message.contains(u("損毀")));
    // A read with the default settings still gets all 17 rows afterwards.
    EXPECT_EQ((*readMaindata(path))->rowCount(), 17u);
}

TEST(FailureTest, AReaderThatDiesOrIsMissingIsAnError)
{
    QTemporaryDir dir;
    const QString path = test::dataFolder("collection") + QStringLiteral("/jst.mdb");
    ReadSettings settings;
    settings.keptFolder.clear();
    const struct {
        QString program;
        QString expected;
    } cases[] = {
        {readerScript(dir, "aborts", "kill -ABRT $$"), u("讀取程式意外結束")},
        {readerScript(dir, "crashes", "kill -SEGV $$"), u("讀取程式意外結束")},
        {readerScript(dir, "is-stopped", "kill -KILL $$"), u("讀取程式意外結束")},
        {readerScript(dir, "says-nothing", "exit 0"), u("已損毀")},
        {readerScript(dir, "fails", "exit 3"), u("已損毀")},
        {dir.path() + QStringLiteral("/no-such-program"), u("找不到讀取資料庫的程式")},
    };
    // Death by a signal is reported as the program ending unexpectedly, an exit with status 0 or 3
    // that gives nothing is reported as damage, and a missing program gets its own message.
    for (const auto &c : cases) {
        settings.readerProgram = c.program;
        const QString message = readFailure(path, settings);
        EXPECT_TRUE(message.contains(path)) << message.toStdString();
        EXPECT_TRUE(message.contains(c.expected)) << message.toStdString();
    }
    EXPECT_EQ((*readMaindata(path))->rowCount(), 17u);
}

TEST(FailureTest, StatementsTheEngineRejects)
{
    const QString folder = test::dataFolder("collection");
    // The '[' inside the LIKE pattern is never closed, which the engine rejects; the message must
    // still name the folder.
    const QString invalidPattern = failureOf(
        folder,
        QStringLiteral(
            "select subject,htm from  maindata where 1=1 and content like '%[發熱%' order by [date] desc "));
    EXPECT_FALSE(invalidPattern.isEmpty());
    EXPECT_TRUE(invalidPattern.contains(folder)) << invalidPattern.toStdString();
    // A statement naming an unknown column and table fails as well.
    EXPECT_FALSE(failureOf(folder, QStringLiteral("select nothing from nowhere")).isEmpty());
}

TEST(FailureTest, AFailedSearchLeavesEarlierResultsAndTheNextSearchWorks)
{
    // A successful search is kept from before two failing ones: a database with no table, and a
    // pattern with an unclosed bracket.
    const Result<SearchOutcome> before = runSearch(test::collectionFor("collection"), analyseQuery(u("咳嗽")));
    ASSERT_TRUE(before.ok() && before->found());
    const Result<SearchOutcome> noTable = runSearch(test::collectionFor("no-table"), analyseQuery(u("咳嗽")));
    ASSERT_FALSE(noTable.ok());
    EXPECT_TRUE(noTable.message().contains(test::dataFolder("no-table") + QStringLiteral("/jst.mdb")))
        << noTable.message().toStdString();
    const Result<SearchOutcome> badPattern =
        runSearch(test::collectionFor("collection"), analyseQuery(u("[咳嗽")));
    ASSERT_FALSE(badPattern.ok());
    EXPECT_TRUE(badPattern.message().contains(test::dataFolder("collection") + QStringLiteral("/jst.mdb")))
        << badPattern.message().toStdString();
    // The earlier result still holds its 2 rows after both failures, and an empty query afterwards
    // lists all 17.
    ASSERT_EQ(before->rows->count(), 2);
    EXPECT_EQ(before->rows->text(1, 0), u("咳嗽二"));
    const Result<SearchOutcome> after = runSearch(test::collectionFor("collection"), analyseQuery(QString()));
    ASSERT_TRUE(after.ok()) << after.message().toStdString();
    EXPECT_EQ(after->rows->count(), 17);
}

// Damaged copies of the collection: cut short at many points, bytes overwritten at
// random. Every one either reads or fails with an error; none may take the process down.
TEST(FailureTest, DamagedFilesNeverBringTheProcessDown)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray good = fixtureBytes();
    const QString path = dir.path() + QStringLiteral("/jst.mdb");
    int read = 0;
    int failed = 0;
    // Writes the bytes as the database. An empty message counts as a read, and a further query
    // must then open; any other message counts as a failure and must name the path.
    auto attempt = [&](const QByteArray &bytes, const std::string &what) {
        writeFile(path, bytes);
        const QString message = failureOf(dir.path());
        if (message.isEmpty()) {
            ++read;
            // What was read must be usable.
            Connection c(test::collectionAt(dir.path()));
            ASSERT_TRUE(c.open().ok()) << what;
            Recordset r;
            ASSERT_TRUE(
                r.open(QStringLiteral("select subject,htm from  maindata where 1=2  or content like '%熱%' "), c)
                    .ok())
                << what;
            (void)r.eof();
        } else {
            ++failed;
            EXPECT_TRUE(message.contains(path)) << what << ": " << message.toStdString();
        }
    };
    // A file cut short is an error, never a part of the table.
    std::vector<qsizetype> cuts{1, 17, 4095, 4097, 8191, 12289};
    // Besides the fixed cuts around the 4096-byte page edges, every multiple of 2048 below the
    // file's size is tried, starting with 0, an empty file.
    for (qsizetype cut = 0; cut < good.size(); cut += 2048)
        cuts.push_back(cut);
    for (qsizetype cut : cuts) {
        attempt(good.left(cut), "cut at " + std::to_string(cut));
        // read counts from 0 and is never reset, so one cut file that reads makes this check fail
        // for every cut after it.
        EXPECT_EQ(read, 0) << "cut at " << cut;
    }

    std::mt19937 random(20240611);
    for (int round = 0; round < 240; ++round) {
        QByteArray bytes = good;
        // Half the rounds hit the first pages, where the catalog and the table's rows live.
        const qsizetype span = round % 2 ? bytes.size() : std::min<qsizetype>(bytes.size(), 16 * 4096);
        // Each round changes 1 to 8 random positions; a position can be hit twice and a new value
        // can equal the old one, so a round may change fewer bytes.
        const int flips = 1 + int(random() % 8);
        for (int i = 0; i < flips; ++i)
            bytes[qsizetype(random() % std::uint32_t(span))] = char(random());
        attempt(bytes, "round " + std::to_string(round));
    }
    // Over the random rounds both outcomes must appear, so the test shows damage being caught and
    // harmless changes still being read.
    EXPECT_GT(read, 0);
    EXPECT_GT(failed, 0);
}
