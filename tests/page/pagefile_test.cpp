/*
 * Checks the record page that WriteRecordPage writes from a collection page: the keywords are
 * marked, Windows-style page names are read inside the collection, and a failure names the folder
 * that could not take the page. The same cases also check sourcePagePath, which reports why a page
 * cannot be read, and paneMayLoad, which decides which addresses the viewer pane may open. Each
 * test of the fixture starts from a fresh temporary collection holding copies of two pages. Other
 * tests cover a page written from a record's own text when its file is missing, and Big5 output
 * that falls back to character references.
 */
#include "pagetest.h"

#include "page/marking.h"
#include "page/pageclaim.h"
#include "page/pagefile.h"
#include "page/pagelookup.h"
#include "page/textpage.h"
#include "text/big5.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <unistd.h>

using namespace morvessa;
using namespace morvessa::pagetest;

// Gives each test its own collection, with names that hold spaces ("zheng sub", "a b.htm") so that
// page names with spaces are resolved too.
class RecordPageFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The collection sits one level down, in "app", so that tests can put files and links
        // beside it in dir.path(), out of the collection's reach by name.
        folder = dir.path() + QStringLiteral("/app");
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/fang")));
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/zheng sub")));
        ASSERT_TRUE(QFile::copy(kCollection + QStringLiteral("/fang/mahuang.htm"),
                                folder + QStringLiteral("/fang/mahuang.htm")));
        ASSERT_TRUE(QFile::copy(kCollection + QStringLiteral("/zheng sub/a b.htm"),
                                folder + QStringLiteral("/zheng sub/a b.htm")));
    }

    // Owns the whole temporary tree, which QTemporaryDir removes when the fixture is destroyed.
    QTemporaryDir dir;
    QString folder;
};

TEST_F(RecordPageFile, WritesTheMarkedPageAndMakesTheTmpFolder)
{
    // The path is known before tmp exists; the first write has to make the folder.
    const QString pagePath = recordPagePath(folder);
    EXPECT_EQ(pagePath, folder + QStringLiteral("/tmp/TmpKELMAR.htm"));
    const QByteArray source = fixture(QStringLiteral("fang/mahuang.htm"));

    // A name with backslashes and other letter case still reaches fang/mahuang.htm. Empty keywords
    // give the page unchanged. A missing page, an empty name or a folder name give an empty page,
    // yet the write still succeeds. The last case repeats the first, so writing over an existing
    // page must give the same bytes.
    const struct {
        const char *pageName;
        const char *keywords;
        QByteArray expected;
    } cases[] = {
        {"fang\\MaHuang.HTM", "發熱  頭痛", markKeywords(source, str("發熱  頭痛"))},
        {"fang/mahuang.htm", "", source},
        {"zheng sub\\a b.htm", "發熱", markKeywords(fixture(QStringLiteral("zheng sub/a b.htm")), str("發熱"))},
        {"zheng\\missing.htm", "發熱", QByteArray()},
        {"", "發熱", QByteArray()},
        {"fang", "發熱", QByteArray()},
        {"FANG\\", "", QByteArray()},
        {"fang\\MaHuang.HTM", "發熱  頭痛", markKeywords(source, str("發熱  頭痛"))}, // same call again
    };
    // Every case writes to the same path, so each expected value also shows that the previous page
    // was replaced, for example the empty page for "zheng\\missing.htm" right after a marked one.
    for (const auto &c : cases) {
        const auto write = WriteRecordPage(folder, pagePath, str(c.pageName), str(c.keywords));
        EXPECT_TRUE(write.ok()) << c.pageName << ": " << write.message().toStdString();
        // ASSERT stops here, so readFile is never run on a page that was not made.
        ASSERT_TRUE(QFileInfo(pagePath).isFile()) << c.pageName;
        EXPECT_EQ(readFile(pagePath), c.expected) << c.pageName;
    }
    // The last page is marked for both words of "發熱  頭痛", so the double space between them still
    // splits two terms.
    EXPECT_TRUE(readFile(pagePath).contains(marked(str("頭痛"))));
    // Only the page itself is left in tmp.
    EXPECT_EQ(QDir(folder + QStringLiteral("/tmp")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("TmpKELMAR.htm")});
}

// Names are checked as text before any link is followed. A name that leaves the folder is refused
// even if it comes back. A link that sits inside is read wherever it points.
TEST_F(RecordPageFile, PageNamesStayInsideTheCollectionByName)
{
    // Beside the collection: a file its page names must not reach by "..", or by an
    // absolute name; links that sit inside the collection are followed wherever they lead
    // (a shared folder of pages, the menu's sample made of links).
    const QString outside = dir.path() + QStringLiteral("/outside.htm");
    QFile secret(outside);
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("<p>secret</p>");
    secret.close();
    // out.htm inside the collection points at the file beside it.
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/out.htm")));
    // outdir points at the folder that holds the collection.
    ASSERT_TRUE(QFile::link(dir.path(), folder + QStringLiteral("/outdir")));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/fang"), folder + QStringLiteral("/fang2")));
    // A relative link, resolved against fang itself.
    ASSERT_TRUE(QFile::link(QStringLiteral("mahuang.htm"), folder + QStringLiteral("/fang/alias.htm")));
    const QString linkedCollection = dir.path() + QStringLiteral("/linked");
    // The whole collection reached through a link, to check that its inside is judged by the name
    // given and not by the link's target.
    ASSERT_TRUE(QFile::link(folder, linkedCollection));

    const QByteArray source = fixture(QStringLiteral("fang/mahuang.htm"));
    const QByteArray linked("<p>secret</p>");
    const QString absolute = QDir::toNativeSeparators(outside);
    // Backslashes throughout, as an absolute name written on Windows.
    QString windowsAbsolute = outside;
    windowsAbsolute.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // Take "outdir\\..\\..\\outside.htm": outdir followed by ".." is the collection itself by
    // name, and the second ".." leaves it, so the name is refused even though outdir is a link
    // that points outward.
    const struct {
        QString collection;
        QString pageName;
        QByteArray expected;
    } cases[] = {
        {folder, QStringLiteral("..\\outside.htm"), QByteArray()},
        {folder, QStringLiteral("../outside.htm"), QByteArray()},
        {folder, QStringLiteral("fang\\..\\..\\outside.htm"), QByteArray()},
        {folder, QStringLiteral("FANG\\..\\..\\app\\..\\outside.htm"), QByteArray()},
        {folder, QStringLiteral("..\\app\\fang\\mahuang.htm"), QByteArray()}, // out first, even if back in
        {folder, absolute, QByteArray()},
        {folder, windowsAbsolute, QByteArray()},
        {folder, QStringLiteral("out.htm"), linked},
        {folder, QStringLiteral("OUT.HTM"), linked},
        {folder, QStringLiteral("outdir\\outside.htm"), linked},
        {folder, QStringLiteral("outdir\\..\\..\\outside.htm"), QByteArray()},
        {folder, QStringLiteral("fang\\..\\fang\\mahuang.htm"), source},
        {folder, QStringLiteral(".\\fang\\.\\mahuang.htm"), source},
        {folder, QStringLiteral("\\fang\\mahuang.htm"), source}, // read inside, as folder + "\" + name
        {folder, QStringLiteral("fang2\\mahuang.htm"), source},
        {folder, QStringLiteral("fang\\alias.htm"), source},
        {linkedCollection, QStringLiteral("fang\\mahuang.htm"), source},
        {linkedCollection, QStringLiteral("out.htm"), linked},
        {linkedCollection, QStringLiteral("..\\outside.htm"), QByteArray()},
    };
    // For every name, the written page and sourcePagePath must agree: an empty page goes with an
    // empty source path, and a page that is read goes with a path.
    for (const auto &c : cases) {
        const QString pagePath = recordPagePath(c.collection);
        // No keywords are given, so a page that is read is written byte for byte and can be
        // compared to the source.
        ASSERT_TRUE(WriteRecordPage(c.collection, pagePath, c.pageName, QString()).ok());
        EXPECT_EQ(readFile(pagePath), c.expected) << c.pageName.toStdString();
        EXPECT_EQ(sourcePagePath(c.collection, c.pageName).isEmpty(), c.expected.isEmpty())
            << c.pageName.toStdString();
    }
}

TEST_F(RecordPageFile, ThePaneLoadsOnlyTheCollectionsFiles)
{
    ASSERT_TRUE(QFile::link(dir.path(), folder + QStringLiteral("/outdir")));
    // Builds file URLs from local paths, as the pane receives them.
    auto file = [](const QString &path) { return QUrl::fromLocalFile(path); };
    // Local files under the folder are allowed even when missing, and so are data: and about:
    // pages. Every other scheme, a file on a server, and any path whose name leaves the folder are
    // refused. folder + "x" begins with the same characters as folder but is another folder, so a
    // plain prefix test would let it through.
    const struct {
        QUrl url;
        bool allowed;
    } cases[] = {
        {file(folder + QStringLiteral("/Help.htm")), true}, // also where it is missing
        {file(folder + QStringLiteral("/tmp/TmpKELMAR-2.htm")), true},
        {file(folder + QStringLiteral("/fang/mahuang.htm")), true},
        {file(folder + QStringLiteral("/fang/../fang/mahuang.htm")), true},
        {file(folder), true},
        {QUrl(QStringLiteral("data:text/html;charset=UTF-8,%3Cp%3E")), true},
        {QUrl(QStringLiteral("about:blank")), true},
        {file(folder + QStringLiteral("/../outside.htm")), false},
        {file(folder + QStringLiteral("/outdir/outside.htm")), true}, // a link inside is followed
        {file(folder + QStringLiteral("/outdir/../../outside.htm")), false},
        {file(folder + QStringLiteral("x/page.htm")), false}, // a neighbour whose name begins alike
        {file(QStringLiteral("/etc/passwd")), false},
        {QUrl(QStringLiteral("file://server/share/page.htm")), false},
        {QUrl(QStringLiteral("http://example.com/a.png")), false},
        {QUrl(QStringLiteral("https://127.0.0.1/")), false},
        {QUrl(QStringLiteral("ftp://example.com/")), false},
        {QUrl(QStringLiteral("ws://127.0.0.1:9/")), false},
        {QUrl(QStringLiteral("javascript:alert(1)")), false},
        {QUrl(QStringLiteral("qrc:/page.htm")), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(paneMayLoad(folder, c.url), c.allowed) << c.url.toString().toStdString();
}

TEST_F(RecordPageFile, AFolderThatCannotBeWrittenIsReportedAndNamed)
{
    // A file called tmp stands where the folder would go.
    QFile blocker(folder + QStringLiteral("/tmp"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto write =
        WriteRecordPage(folder, recordPagePath(folder), QStringLiteral("fang\\mahuang.htm"), str("發熱"));
    ASSERT_FALSE(write.ok());
    // Here the failure names the collection folder. Later, when tmp is a link, it names tmp.
    EXPECT_EQ(write.failure().folder, folder);
    EXPECT_EQ(write.message(), QStringLiteral("無法寫入資料夾 %1，頁面沒有寫出。").arg(folder));
    // Nothing is written in place of the page, and the blocking file is left as it was.
    EXPECT_FALSE(QFileInfo::exists(recordPagePath(folder)));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/tmp")).isFile());

    // A folder that does not exist: only one level is ever made.
    const QString missing = folder + QStringLiteral("/no/such");
    const auto nowhere =
        WriteRecordPage(missing, recordPagePath(missing), QStringLiteral("fang\\mahuang.htm"), str("發熱"));
    ASSERT_FALSE(nowhere.ok());
    EXPECT_EQ(nowhere.failure().folder, missing);
    EXPECT_FALSE(QFileInfo::exists(missing));

    // What the pane shows instead names the folder, written as text.
    const QString page = unwritableFolderPage(QStringLiteral("/media/光碟 <&>"));
    EXPECT_TRUE(page.contains(QStringLiteral("無法寫入資料夾")));
    EXPECT_TRUE(page.contains(QStringLiteral("/media/光碟 &lt;&amp;&gt;")));
}

TEST_F(RecordPageFile, DeleteRemovesOnlyThePage)
{
    const QString pagePath = recordPagePath(folder);
    // The write's result is tested directly as a truth value here, not through ok().
    ASSERT_TRUE(WriteRecordPage(folder, pagePath, QStringLiteral("fang\\mahuang.htm"), QString()));
    ASSERT_TRUE(QFileInfo::exists(pagePath));
    deleteRecordPage(pagePath);
    EXPECT_FALSE(QFileInfo::exists(pagePath));
    // Deleting the page leaves the tmp folder in place for the next page.
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/tmp")).isDir());
    // Deleting the folder's path is also a no-op: the folder stays.
    deleteRecordPage(pagePath); // nothing there: nothing happens
    deleteRecordPage(folder + QStringLiteral("/tmp"));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/tmp")).isDir());
}

TEST_F(RecordPageFile, NothingIsWrittenThroughALinkInTheTmpFolder)
{
    const QString elsewhere = dir.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString tmp = folder + QStringLiteral("/tmp");
    // Hidden entries are listed too, so a lock file or a dot-file made through a link would show
    // up.
    auto filesElsewhere = [&] {
        return QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };

    // tmp itself a link to another folder: no page and no lock go there; the write says so.
    ASSERT_TRUE(QFile::link(elsewhere, tmp));
    {
        // The claim lives only in this block, so it has ended before elsewhere is listed.
        const RecordPageClaim claim(folder);
        const auto write = WriteRecordPage(folder, claim.path(), QStringLiteral("fang\\mahuang.htm"), str("發熱"));
        ASSERT_FALSE(write.ok());
        // When tmp is a link, the failure names tmp itself rather than the collection.
        EXPECT_EQ(write.failure().folder, tmp);
    }
    EXPECT_TRUE(filesElsewhere().isEmpty()) << filesElsewhere().join(QLatin1Char(' ')).toStdString();
    // QFile::remove takes away the link, not the folder it points to.
    ASSERT_TRUE(QFile::remove(tmp));

    // The lock and the page as links to paths outside: neither target is created or written.
    ASSERT_TRUE(QDir().mkdir(tmp));
    const QString lockTarget = elsewhere + QStringLiteral("/made-by-lock");
    const QString pageTarget = elsewhere + QStringLiteral("/made-by-page");
    // The lock's name is the page's name followed by ".lock". Both links point at targets that do
    // not exist yet, so creating either target would show in elsewhere.
    ASSERT_TRUE(QFile::link(lockTarget, tmp + QStringLiteral("/TmpKELMAR.htm.lock")));
    ASSERT_TRUE(QFile::link(pageTarget, tmp + QStringLiteral("/TmpKELMAR.htm")));
    {
        const RecordPageClaim claim(folder);
        // The write still succeeds: the page read back through claim.path() is marked, while
        // elsewhere stays empty.
        ASSERT_TRUE(WriteRecordPage(folder, claim.path(), QStringLiteral("fang\\mahuang.htm"), str("發熱")).ok());
        EXPECT_TRUE(readFile(claim.path()).contains(marked(str("發熱"))));
    }
    EXPECT_TRUE(filesElsewhere().isEmpty()) << filesElsewhere().join(QLatin1Char(' ')).toStdString();
}

TEST_F(RecordPageFile, WhyAPageCannotBeReadIsTold)
{
    // A folder with a page's name, which should give NotAFile.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/fang/folder.htm")));
    const QString locked = folder + QStringLiteral("/fang/locked.htm");
    QFile file(locked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Only the owner's write bit is left, so the file cannot be read by a user other than root.
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::WriteOwner));
    const struct {
        QString pageName;
        PageProblem expected;
    } cases[] = {
        {QStringLiteral("fang\\mahuang.htm"), PageProblem::None},
        {QStringLiteral("fang\\gone.htm"), PageProblem::Missing},
        {QString(), PageProblem::Missing},
        {QStringLiteral("fang\\folder.htm"), PageProblem::NotAFile},
        {QStringLiteral("..\\outside.htm"), PageProblem::Outside},
        // root reads every file: the permission case only means something for a user
        {QStringLiteral("fang\\locked.htm"), ::geteuid() == 0 ? PageProblem::None : PageProblem::NoPermission},
    };
    for (const auto &c : cases) {
        // The value starts at None, so a call that never set it would look like a readable page.
        PageProblem problem = PageProblem::None;
        const QString path = sourcePagePath(folder, c.pageName, problem);
        EXPECT_EQ(problem, c.expected) << c.pageName.toStdString();
        // The path is empty exactly when there is a problem, and pageProblemText is empty only for
        // None.
        EXPECT_EQ(path.isEmpty(), c.expected != PageProblem::None) << c.pageName.toStdString();
        EXPECT_EQ(pageProblemText(problem).isEmpty(), c.expected == PageProblem::None);
    }
}

TEST_F(RecordPageFile, ARecordWithoutItsPageIsWrittenFromItsText)
{
    const QString pagePath = recordPagePath(folder);
    // Line breaks of either kind, markup characters, a character Big5 lacks (U+20000) and
    // the term in the title, the content and the page name.
    const RecordText text{str("頭痛 <醫案>"), str("頭痛欲裂。\r\n發熱 & 惡寒\n第三行頭痛\U00020000。")};
    // zheng\頭痛.htm does not exist, so the page is built from the text. The term also appears in
    // the page name, which the notice must leave unmarked.
    ASSERT_TRUE(WriteRecordPage(folder, pagePath, str("zheng\\頭痛.htm"), str("頭痛"), nullptr, &text));
    const QString page = big5Decode(readFile(pagePath));
    const QString red = str("<font color=red>頭痛</font>");
    // The notice names the page, its term unmarked; the record's words are marked.
    EXPECT_TRUE(page.contains(str("頁面檔案「zheng\\頭痛.htm」無法讀取（檔案不存在）"))) << page.toStdString();
    EXPECT_TRUE(page.contains(str("<h2>") + red + str(" &lt;醫案&gt;</h2>"))) << page.toStdString();
    // "\r\n" comes out as "\n" and "&" as "&amp;". U+20000 has no Big5 code, so it is written as
    // its decimal reference: 0x20000 = 131072.
    EXPECT_TRUE(page.contains(red + str("欲裂。\n發熱 &amp; 惡寒\n第三行") + red + str("&#131072;。")))
        << page.toStdString();
    // Three marks: one in the title and two in the content. The page name in the notice adds none.
    EXPECT_EQ(page.count(red), 3);

    // A page that can be read is written as always: the text is not used.
    ASSERT_TRUE(WriteRecordPage(folder, pagePath, str("fang\\mahuang.htm"), str("發熱"), nullptr, &text));
    EXPECT_EQ(readFile(pagePath), markKeywords(readFile(folder + str("/fang/mahuang.htm")), str("發熱")));
}

TEST(Big5WithReferences, KeepsWhatBig5HoldsAndRefersToTheRest)
{
    const struct {
        QString text;
        QByteArray expected;
    } cases[] = {
        {QString(), QByteArray()},
        {str("發熱"), big5Encode(str("發熱"))},
        {str("发热"), QByteArrayLiteral("&#21457;&#28909;")},
        {str("a\U00020000b"), QByteArrayLiteral("a&#131072;b")},
        // Past a stretch of the encoder, and a pair across the stretch's end.
        {QString(4095, QLatin1Char('x')) + str("\U00020000y"),
         QByteArray(4095, 'x') + QByteArrayLiteral("&#131072;y")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(big5WithReferences(c.text), c.expected) << c.text.toStdString();
}

TEST_F(RecordPageFile, APageWrittenOutsideTheCollectionReadsItsFilesFromThere)
{
    // The page is written in a folder of its own, outside the collection, as when the collection
    // cannot be written.
    QTemporaryDir own;
    const QString pagePath = own.path() + QStringLiteral("/TmpKELMAR-1.htm");
    // The base points at the collection's tmp folder with a trailing slash, so relative links
    // resolve as they would for a page written in tmp.
    const QByteArray href =
        "<base href=\"" + QUrl::fromLocalFile(folder + QStringLiteral("/tmp/")).toEncoded() + "\">";
    const QByteArray base = href + "<meta charset=\"big5\">"; // for pages that name no character set
    // The base address goes after the head's start tag, else the html's, else the doctype's.
    const struct {
        // When a page names its character set, as the http-equiv case does, only the base is
        // added. In the last case, "<header>" is not a head tag and that head comes after body, so
        // the base goes first.
        QByteArray source, expected;
    } cases[] = {
        {"<HTML><Head lang=zh><title>t</title></head><body>x</body></HTML>",
         "<HTML><Head lang=zh>" + base + "<title>t</title></head><body>x</body></HTML>"},
        {"<!DOCTYPE html>\n<html>\n<body><p>head</p></body></html>",
         "<!DOCTYPE html>\n<html>" + base + "\n<body><p>head</p></body></html>"},
        {"<!doctype html><p>x</p>", "<!doctype html>" + base + "<p>x</p>"},
        {"<p>no tags before it</p>", base + "<p>no tags before it</p>"},
        {"<head><meta http-equiv=Content-Type content=\"text/html; charset=big5\"></head>",
         "<head>" + href + "<meta http-equiv=Content-Type content=\"text/html; charset=big5\"></head>"},
        {"<body><header>h</header><head>late</head></body>",
         base + "<body><header>h</header><head>late</head></body>"},
    };
    // The same source file is truncated and rewritten for each case, and the page at pagePath is
    // rewritten from it.
    for (const auto &c : cases) {
        QFile page(folder + QStringLiteral("/fang/page.htm"));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly | QIODevice::Truncate));
        page.write(c.source);
        page.close();
        ASSERT_TRUE(WriteRecordPage(folder, pagePath, str("fang\\page.htm"), QString()));
        EXPECT_EQ(readFile(pagePath), c.expected) << c.source.toStdString();
    }
    // Nothing was made in the collection.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/tmp")));
}
