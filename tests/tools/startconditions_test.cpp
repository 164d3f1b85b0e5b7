// The terminal tool started as scripts and odd set-ups start it: a standard stream closed,
// a file-size limit, a read-only cache holding a damaged kept copy, a file given as the
// collection's folder. Each gives the right answer or says what is wrong.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ShellRun {
    int exitCode = -1;
    QString out, error;
};

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

const QString kFolder = QStringLiteral(MORVESSA_TEST_DATA "/collection");

// `script` run by sh with $TOOL the terminal tool and the cache folder at cache.
ShellRun shell(const QString &script, const QString &cache)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    env.insert(QStringLiteral("TOOL"), QStringLiteral(MORVESSA_QUERY_PROGRAM));
    env.insert(QStringLiteral("FOLDER"), kFolder);
    env.insert(QStringLiteral("TERM1"), u("發熱"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    EXPECT_TRUE(p.waitForFinished(60000)) << script.toStdString();
    ShellRun r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.error = QString::fromUtf8(p.readAllStandardError());
    return r;
}

const char kSearch[] = "\"$TOOL\" -c --folder \"$FOLDER\" -- \"$TERM1\"";

QString keptCopy(const QString &cache)
{
    const QString folder = cache + QStringLiteral("/morvessa/columns");
    const QStringList kept = QDir(folder).entryList({QStringLiteral("*.columns")}, QDir::Files);
    return kept.size() == 1 ? folder + QLatin1Char('/') + kept.constFirst() : QString();
}

bool canMountReadOnly()
{
    QTemporaryDir dir;
    return shell(QStringLiteral("unshare -rm sh -c 'mount --bind \"$XDG_CACHE_HOME\" \"$XDG_CACHE_HOME\" && "
                                "mount -o remount,bind,ro \"$XDG_CACHE_HOME\"'"),
                 dir.path())
               .exitCode == 0;
}

} // namespace

TEST(StartConditionsTest, TheAnswerHoldsWhateverTheCacheAndTheLimits)
{
    QTemporaryDir cache;
    ASSERT_TRUE(cache.isValid());
    const ShellRun expected = shell(QLatin1String(kSearch), cache.path());
    ASSERT_EQ(expected.exitCode, 0) << expected.error.toStdString();
    ASSERT_FALSE(keptCopy(cache.path()).isEmpty());
    ASSERT_GT(QFileInfo(keptCopy(cache.path())).size(), 16 * 1024);

    // A file-size limit below the kept copy's size, with no copy kept yet: read into memory.
    QTemporaryDir limited;
    const ShellRun underLimit = shell(QStringLiteral("ulimit -f 8; ") + QLatin1String(kSearch), limited.path());
    EXPECT_EQ(underLimit.exitCode, 0) << underLimit.error.toStdString();
    EXPECT_EQ(underLimit.out, expected.out);

    // A damaged copy in a cache that cannot be written: passed over, named once.
    if (!canMountReadOnly())
        GTEST_SKIP() << "no read-only mount to be had here";
    QFile kept(keptCopy(cache.path()));
    ASSERT_TRUE(kept.open(QIODevice::ReadWrite));
    QByteArray bytes = kept.readAll();
    const qsizetype at = bytes.indexOf(u("發熱").toUtf8());
    ASSERT_GT(at, 4096);
    bytes[at + 1] = char(bytes[at + 1] ^ 0x01);
    ASSERT_TRUE(kept.seek(0) && kept.write(bytes) == bytes.size());
    kept.close();
    for (int run = 0; run < 2; ++run) {
        const ShellRun o =
            shell(QStringLiteral("exec unshare -rm sh -c 'mount --bind \"$XDG_CACHE_HOME\" "
                                 "\"$XDG_CACHE_HOME\" && mount -o remount,bind,ro \"$XDG_CACHE_HOME\" && ") +
                      QLatin1String(kSearch) + QLatin1Char('\''),
                  cache.path());
        EXPECT_EQ(o.exitCode, 0) << o.error.toStdString();
        EXPECT_EQ(o.out, expected.out);
        EXPECT_EQ(o.error.count(u("已損壞，也無法刪除")), 1) << o.error.toStdString();
    }
}

TEST(StartConditionsTest, ClosedStandardStreamsAreNotGivenToOtherFiles)
{
    QTemporaryDir cache, out;
    ASSERT_TRUE(cache.isValid() && out.isValid());
    // Standard input and error closed: the results still reach the output, nothing else.
    const ShellRun o = shell(QLatin1String(kSearch) + QStringLiteral(" <&- 2>&-"), cache.path());
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.out.trimmed(), QStringLiteral("6"));
    // Standard output closed: the results are said to be lost, never written elsewhere.
    const ShellRun closed = shell(QLatin1String(kSearch) + QStringLiteral(" >&-"), cache.path());
    EXPECT_EQ(closed.exitCode, 2);
    EXPECT_TRUE(closed.error.contains(u("無法寫出結果"))) << closed.error.toStdString();
}

TEST(StartConditionsTest, AFileGivenAsTheFolderIsSaidToBeNoFolder)
{
    QTemporaryDir cache;
    const ShellRun o = shell(QStringLiteral("\"$TOOL\" --folder \"$FOLDER/jst.mdb\" -- \"$TERM1\""), cache.path());
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_TRUE(o.error.contains(u("不是資料夾"))) << o.error.toStdString();
    EXPECT_FALSE(o.error.contains(u("jst.mdb/jst.mdb"))) << o.error.toStdString();
}
