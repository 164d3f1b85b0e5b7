// morvessa-query --page: the viewer on one result row, from a terminal.
#include "files.h"
#include "text/big5.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUrl>

using morvessa::test::copyTree;

namespace {

// What one run of the query program left: the exit code, then everything it wrote to standard
// output and standard error.
struct QueryRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// runtime: the user's runtime folder the program is given, where not empty.
QueryRun runQuery(const QStringList &args, const QString &runtime = QString())
{
    QProcess process;
    // Without a runtime folder, the program inherits this process's environment unchanged.
    if (!runtime.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        process.setProcessEnvironment(environment);
    }
    // MORVESSA_QUERY names the program under test.
    process.start(QStringLiteral(MORVESSA_QUERY), args);
    // This waits at most 60 seconds. The results are read whether or not the program finished.
    process.waitForFinished(60000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

} // namespace

TEST(QueryPage, WritesTheRowsPageAndPrintsItsPathLast)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/collection");
    ASSERT_TRUE(copyTree(QStringLiteral(MORVESSA_TEST_DATA "/collection"), folder));
    const QString pagePath = folder + QStringLiteral("/tmp/TmpKELMAR.htm");

    // In the second query, "-發熱" must not be marked with its minus sign; both words are still
    // expected in red.
    for (const char *query : {"發熱 頭痛", "-發熱 頭痛"}) {
        // "--" ends the options, so a query that begins with "-" is not read as one.
        const QueryRun run = runQuery({QStringLiteral("--folder"), folder, QStringLiteral("--page"),
                                       QStringLiteral("2"), QStringLiteral("--"), QString::fromUtf8(query)});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        // The page's path must come last, after the other lines of output.
        const QList<QByteArray> lines = run.out.trimmed().split('\n');
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines.last(), pagePath.toUtf8());
        // The htm field of the row's line is shown only when the page cannot be opened.
        const QByteArray htm = lines.at(1).split('\t').value(1);

        QFile page(pagePath);
        ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << htm.toStdString();
        const QString text = morvessa::big5Decode(page.readAll());
        EXPECT_TRUE(text.contains(QString::fromUtf8("<font color=red>發熱</font>"))) << query;
        EXPECT_TRUE(text.contains(QString::fromUtf8("<font color=red>頭痛</font>"))) << query;
        EXPECT_FALSE(text.contains(QString::fromUtf8("<font color=red>-"))) << query;
    }

    // Row 999 lies beyond the results: exit code 2, a message on standard error, and no page path.
    const QueryRun beyond = runQuery({QStringLiteral("--folder"), folder, QStringLiteral("--page"),
                                      QStringLiteral("999"), QString::fromUtf8("發熱")});
    EXPECT_EQ(beyond.exitCode, 2);
    EXPECT_FALSE(beyond.err.isEmpty());
    EXPECT_FALSE(beyond.out.contains(pagePath.toUtf8()));
}

TEST(QueryPage, WritesItsOwnPageWhileAWindowShowsTheFirst)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/collection");
    ASSERT_TRUE(copyTree(QStringLiteral(MORVESSA_TEST_DATA "/collection"), folder));
    const QString windowPage = folder + QStringLiteral("/tmp/TmpKELMAR.htm");

    // A window of the collection holds the first page, which shows its record.
    QProcess window;
    // MORVESSA_CLAIM_HOLDER holds the collection's first page and reports "held" with its path
    // once it does.
    window.start(QStringLiteral(MORVESSA_CLAIM_HOLDER), {folder});
    ASSERT_TRUE(window.waitForReadyRead(30000));
    ASSERT_EQ(window.readLine().trimmed(), "held " + QFile::encodeName(windowPage));
    // Known contents in the held page show later whether the query wrote over it.
    QFile shown(windowPage);
    ASSERT_TRUE(shown.open(QIODevice::WriteOnly));
    shown.write("the window's record");
    shown.close();

    const QueryRun run = runQuery({QStringLiteral("--folder"), folder, QStringLiteral("--page"),
                                   QStringLiteral("1"), QString::fromUtf8("發熱")});
    // The holder is let go only after the query has run, so the first page stayed held throughout.
    window.closeWriteChannel();
    window.waitForFinished(30000);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // With the first page held, the query writes the page numbered 2.
    const QString ownPage = folder + QStringLiteral("/tmp/TmpKELMAR-2.htm");
    EXPECT_EQ(run.out.trimmed().split('\n').last(), ownPage.toUtf8());
    QFile own(ownPage);
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    EXPECT_TRUE(morvessa::big5Decode(own.readAll()).contains(QString::fromUtf8("<font color=red>發熱</font>")));
    QFile first(windowPage);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    // The window's page is left exactly as it was written.
    EXPECT_EQ(first.readAll(), "the window's record");
}

TEST(QueryPage, ACollectionThatCannotBeWrittenHasItsPageWrittenForTheUser)
{
    QTemporaryDir dir, runtime;
    const QString folder = dir.path() + QStringLiteral("/collection");
    ASSERT_TRUE(copyTree(QStringLiteral(MORVESSA_TEST_DATA "/collection"), folder));
    // A plain file named tmp keeps the collection's own tmp folder from being made.
    QFile blocker(folder + QStringLiteral("/tmp")); // where the tmp folder would go
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // The runtime folder is given so that the page has somewhere else to go.
    const QueryRun run = runQuery({QStringLiteral("--folder"), folder, QStringLiteral("--page"),
                                   QStringLiteral("1"), QString::fromUtf8("桂枝湯")},
                                  runtime.path());
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString path = QString::fromUtf8(run.out.trimmed().split('\n').last());
    // The fallback page lies under the runtime folder, in a morvessa subfolder.
    EXPECT_TRUE(path.startsWith(runtime.path() + QStringLiteral("/morvessa/"))) << path.toStdString();
    QFile page(path);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray bytes = page.readAll();
    // The page's pictures and links read from the collection, as from its own tmp folder.
    EXPECT_TRUE(bytes.contains("<base href=\"" +
                               QUrl::fromLocalFile(folder + QStringLiteral("/tmp/")).toEncoded() + "\">"));
    // The marked term is compared as Big5 bytes, the encoding of the page as written.
    EXPECT_TRUE(bytes.contains(morvessa::big5Encode(QString::fromUtf8("<font color=red>桂枝湯</font>"))));
}

TEST(QueryPage, APageThatCannotBeWrittenIsAFailure)
{
    // Neither the collection's folder nor the user's own can take the page.
    QTemporaryDir dir, runtime;
    // A plain file named morvessa blocks the runtime fallback just as tmp blocks the collection.
    QFile runtimeBlocker(runtime.path() + QStringLiteral("/morvessa"));
    ASSERT_TRUE(runtimeBlocker.open(QIODevice::WriteOnly));
    runtimeBlocker.close();
    const QString folder = dir.path() + QStringLiteral("/collection");
    ASSERT_TRUE(copyTree(QStringLiteral(MORVESSA_TEST_DATA "/collection"), folder));
    QFile blocker(folder + QStringLiteral("/tmp")); // where the tmp folder would go
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const QueryRun run = runQuery({QStringLiteral("--folder"), folder, QStringLiteral("--page"),
                                   QStringLiteral("1"), QString::fromUtf8("發熱")},
                                  runtime.path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_FALSE(run.out.contains("TmpKELMAR"));
    const QString message = QString::fromUtf8(run.err);
    EXPECT_TRUE(message.contains(QString::fromUtf8("無法寫入資料夾"))) << run.err.toStdString();
    // The message names the collection in native separators.
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(folder))) << run.err.toStdString();
}

TEST(QueryPage, ARecordWithoutItsPageIsWrittenFromItsText)
{
    // A collection made without pages: the database alone.
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/collection");
    QDir().mkpath(folder);
    // Only the database is copied, so every row's page is missing.
    ASSERT_TRUE(QFile::copy(QStringLiteral(MORVESSA_TEST_DATA "/collection/jst.mdb"),
                            folder + QStringLiteral("/jst.mdb")));

    // Plain, excluding and required terms each still find row 1, whose page file is absent.
    for (const char *query : {"欲裂", "-頭痛 欲裂", "+欲裂 無此字樣"}) {
        const QueryRun run = runQuery({QStringLiteral("--folder"), folder, QStringLiteral("--page"),
                                       QStringLiteral("1"), QStringLiteral("--"), QString::fromUtf8(query)});
        // A missing page is not a failure: the exit code is 0, with the reason on standard error.
        EXPECT_EQ(run.exitCode, 0) << query << run.err.toStdString();
        const QString message = QString::fromUtf8(run.err);
        EXPECT_TRUE(message.contains(QString::fromUtf8("無法讀取第 1 筆的頁面「zheng\\missing.htm」")))
            << run.err.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8("檔案不存在"))) << run.err.toStdString();
        const QList<QByteArray> lines = run.out.trimmed().split('\n');
        // Exactly two lines, the last being the page's path.
        ASSERT_EQ(lines.size(), 2) << run.out.toStdString();
        QFile page(QString::fromUtf8(lines.last()));
        ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << lines.last().toStdString();
        const QString text = morvessa::big5Decode(page.readAll());
        // The notice names the page, then the title and the content with the term marked.
        EXPECT_TRUE(text.contains(QString::fromUtf8("頁面檔案「zheng\\missing.htm」無法讀取（檔案不存在）")))
            << text.toStdString();
        // The record's own title is the heading.
        EXPECT_TRUE(text.contains(QString::fromUtf8("<h2>檔案不存在</h2>"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8("<font color=red>欲裂</font>。"))) << text.toStdString();
    }
}
