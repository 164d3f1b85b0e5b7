// morvessa-add-collection and morvessa-sample, run as installed, in a temporary home.
#include "testdata.h"
#include "tools/collection/collection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

using namespace morvessa::collection;

namespace {

// Gives each case's UTF-8 literal, many with Chinese or shell-special characters, as a QString so
// it can be compared with what the tools write.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

bool write(const QString &path, const QByteArray &bytes, QFile::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return permissions == QFile::Permissions() || file.setPermissions(permissions);
}

// An unreadable or missing file reads as "<missing>", so it never equals an expected content, not
// even an empty one; launchedBy waits past both this marker and an empty file.
QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The error_code overload does not throw, so a missing file or a plain file gives an empty path
// and an empty string, and the comparison fails instead of aborting the test.
QString linkTarget(const QString &path)
{
    std::error_code error;
    return QString::fromStdString(std::filesystem::read_symlink(path.toStdString(), error).string());
}

// An installation laid out as the package lays it out, under a temporary root: the tools in
// lib/morvessa beside a stand-in program that notes the path it was started by, and the
// sample collection in share/morvessa/sample. HOME is a folder of its own.
class Installed : public ::testing::Test {
protected:
    // Builds a fresh tree under root for each test; home has a Chinese name, so every tool run
    // also meets a non-ASCII path.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        programs = root.path() + QStringLiteral("/usr/lib/morvessa");
        sample = root.path() + QStringLiteral("/usr/share/morvessa/sample");
        home = root.path() + QStringLiteral("/home/新使用者");
        started = root.path() + QStringLiteral("/started");
        ASSERT_TRUE(QDir().mkpath(programs) && QDir().mkpath(home));
        for (const char *tool : {MORVESSA_ADD_COLLECTION_PROGRAM, MORVESSA_SAMPLE_PROGRAM})
            ASSERT_TRUE(QFile::copy(QString::fromUtf8(tool),
                                    programs + QLatin1Char('/') + QFileInfo(QString::fromUtf8(tool)).fileName()));
        // The path it was started by, then its arguments after a blank each.
        const QByteArray stub = "#!/bin/sh\nprintf '%s' \"$0${*:+ $*}\" > '" + QFile::encodeName(started) + "'\n";
        for (const char *program : {"/morvessa", "/morvessa-research"})
            ASSERT_TRUE(write(programs + QString::fromUtf8(program), stub,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                  QFile::ExeOther));
        // The sample's jst.mdb holds plain text, not a database; the sample test checks only
        // links, paths and presence, and removes this file later to make the launcher refuse.
        ASSERT_TRUE(write(sample + QStringLiteral("/jst.mdb"), "database"));
        ASSERT_TRUE(write(sample + QStringLiteral("/Help.htm"), "help page"));
        ASSERT_TRUE(write(sample + QStringLiteral("/demo.htm"), "tour page"));
        ASSERT_TRUE(write(sample + QStringLiteral("/fang/guizhi.htm"), "page"));
    }

    // HOME points at the temporary home, and XDG_DATA_HOME is removed unless dataHome is given, so
    // entries land under home/.local/share unless a test says otherwise. The exit status is
    // returned so a caller can tell a crash from a normal exit; the code goes through exitCode.
    QProcess::ExitStatus run(const QString &tool, const QStringList &args, int &exitCode, QString *error = nullptr,
                             const QString &dataHome = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        if (!dataHome.isEmpty())
            env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        p.setProcessEnvironment(env);
        p.start(programs + QLatin1Char('/') + tool, args);
        EXPECT_TRUE(p.waitForFinished(30000));
        exitCode = p.exitCode();
        if (error)
            *error = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus();
    }

    // Returns the tool's exit code: the tests expect 0 for success, 1 for removing a folder that
    // was never added, and 2 for refused arguments or folders.
    int add(const QStringList &args, QString *error = nullptr)
    {
        int code = -1;
        run(QStringLiteral("morvessa-add-collection"), args, code, error);
        return code;
    }

    // Puts the real fixture database into collections/name. QFile::copy does not overwrite, so the
    // old file is removed first and a repeated name still gets a fresh copy.
    QString collection(const QString &name)
    {
        const QString folder = root.path() + QStringLiteral("/collections/") + name;
        QFile::remove(folder + QStringLiteral("/jst.mdb"));
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(QFile::copy(morvessa::test::dataFolder("collection") + QStringLiteral("/jst.mdb"),
                                folder + QStringLiteral("/jst.mdb")));
        return folder;
    }

    // Lists only the default applications folder under home, so it is empty when XDG_DATA_HOME
    // sends entries elsewhere.
    QStringList entries() const
    {
        return QDir(home + QStringLiteral("/.local/share/applications")).entryList(QDir::Files);
    }

    // Empty unless there is exactly one entry, so zero or several entries make the tests that read
    // an entry fail.
    QString entryPath() const
    {
        const QStringList list = entries();
        return list.size() == 1 ? home + QStringLiteral("/.local/share/applications/") + list.first() : QString();
    }

    // The value of key in the entry's group, or in the group of the action named.
    QString entryValue(const QString &key, const QString &action = {}) const
    {
        // Each line that starts with '[' switches inGroup on or off, and the first matching key in
        // the group wins. For key "Exec" the line "Exec=/c/plain/morvessa" gives mid(5),
        // "/c/plain/morvessa"; the keys used are ASCII, so key.size() is also the byte length of
        // the prefix.
        const QByteArray group = action.isEmpty() ? "[Desktop Entry]" : "[Desktop Action " + action.toUtf8() + ']';
        bool inGroup = false;
        for (const QByteArray &line : read(entryPath()).split('\n')) {
            if (line.startsWith('['))
                inGroup = line == group;
            else if (inGroup && line.startsWith(key.toUtf8() + '='))
                return QString::fromUtf8(line.mid(key.size() + 1));
        }
        // A missing key or a missing entry file, read as "<missing>", gives an empty string.
        return {};
    }

    // What the entry's action starts: the entry, with the action's Exec for its own,
    // started as launchedBy starts it.
    QString actionLaunchedBy(const QString &action)
    {
        // gio launch runs only the main Exec. The copy has its main Exec line swapped for the
        // action's, so the action's command goes through the same GLib parsing. The copy sits in
        // root, outside the applications folder, so entries() still sees one entry.
        const QString copy = root.path() + QStringLiteral("/action.desktop");
        QByteArray text = read(entryPath());
        // The leading and trailing newline make the match a whole Exec line, not part of another
        // value.
        const QByteArray exec = "\nExec=" + entryValue(QStringLiteral("Exec")).toUtf8() + '\n';
        text.replace(text.indexOf(exec), exec.size(),
                     "\nExec=" + entryValue(QStringLiteral("Exec"), action).toUtf8() + '\n');
        return write(copy, text) ? launchedBy(copy) : QStringLiteral("<not written>");
    }

    // Starts the entry with GLib's own reading of desktop entries, where that tool is here.
    QString launchedBy(const QString &entry)
    {
        // Without gio, the marker "<no gio>" comes back and the callers replace it with the
        // expected text, so the check passes on machines without gio.
        const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
        if (gio.isEmpty())
            return QStringLiteral("<no gio>");
        // Removed first, so a line left by an earlier start cannot be read as this start's line.
        QFile::remove(started);
        QProcess p;
        p.start(gio, {QStringLiteral("launch"), entry});
        p.waitForFinished(30000);
        // gio starts the program and returns; on a loaded machine the start can take seconds,
        // and the file can be there before the stand-in has written its line.
        QByteArray line;
        // Polls up to 600 times 50 ms, about 30 seconds, until started exists and has content.
        for (int i = 0; i < 600 && ((line = read(started)).isEmpty() || line == "<missing>"); ++i)
            QTest::qWait(50);
        return QString::fromUtf8(line);
    }

    QTemporaryDir root;
    QString programs, sample, home, started;
};

} // namespace

// An Exec value is unescaped twice: first as a string value, where a double backslash gives one,
// then by the argument quoting rules. So a"b must be stored as "a\\"b", which is the literal
// "\\\\\"" here, and one backslash becomes four in the file. A percent sign is doubled without
// quoting, and an empty argument becomes a pair of quotes.
TEST(DesktopEntryTest, ExecArgumentsAreQuotedAsDesktopEntriesReadThem)
{
    const struct {
        const char *argument;
        const char *exec;
    } cases[] = {
        {"/c/plain/morvessa", "/c/plain/morvessa"},
        {"/c/傷寒論/morvessa", "/c/傷寒論/morvessa"},
        {"/c/my coll/morvessa", "\"/c/my coll/morvessa\""},
        {"/c/a\"b$c`d/morvessa", "\"/c/a\\\\\"b\\\\$c\\\\`d/morvessa\""},
        {"/c/back\\slash/morvessa", "\"/c/back\\\\\\\\slash/morvessa\""},
        {"/c/100%/morvessa", "/c/100%%/morvessa"},
        {"/c/it's (x)/morvessa", "\"/c/it's (x)/morvessa\""},
        {"/c/~home/morvessa", "\"/c/~home/morvessa\""},
        {"", "\"\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(execArgument(u(c.argument)), u(c.exec)) << c.argument;
    // A leading blank becomes \s, and backslash, newline and tab become \\, \n and \t.
    EXPECT_EQ(escapeValue(u(" a\\b\nc\td")), u("\\sa\\\\b\\nc\\td"));
}

// An ASCII folder name is lowercased with hyphens for blanks and gets a suffix. A Chinese name
// gives morvessa- and ten hex digits. The same path always gives the same name and another path a
// different one, so re-adding replaces the entry and two collections never share one.
TEST(DesktopEntryTest, FileNamesAreAsciiAndTellCollectionsApart)
{
    const QString plain = desktopFileName(QStringLiteral("/c/Shang Han Lun"));
    EXPECT_TRUE(plain.startsWith(QStringLiteral("morvessa-shang-han-lun-"))) << plain.toStdString();
    EXPECT_TRUE(plain.endsWith(QStringLiteral(".desktop")));
    const QString chinese = desktopFileName(u("/c/傷寒論"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^morvessa-[0-9a-f]{10}\\.desktop$")).match(chinese).hasMatch())
        << chinese.toStdString();
    EXPECT_NE(desktopFileName(u("/a/傷寒論")), chinese);
    EXPECT_EQ(desktopFileName(u("/c/傷寒論")), chinese);
}

// Each name is added and then removed in turn. notes.txt stands for the user's own files, which
// must survive the removal.
TEST_F(Installed, AddStartAndRemoveCollectionsOfAnyName)
{
    for (const char *name : {"plain", "my coll", "傷寒論 第二版", "a\"b$c`d", "back\\slash", "100%", "it's (x)"}) {
        SCOPED_TRACE(name);
        const QString folder = collection(u(name));
        ASSERT_TRUE(write(folder + QStringLiteral("/notes.txt"), "mine"));
        QString error;
        ASSERT_EQ(add({folder}, &error), 0) << error.toStdString();

        const QString start = folder + QStringLiteral("/morvessa");
        // The starter is a symlink to the installed program, not a copy.
        EXPECT_EQ(linkTarget(start), programs + QStringLiteral("/morvessa"));
        EXPECT_EQ(read(folder + QStringLiteral("/Help.htm")), "help page");
        EXPECT_EQ(read(folder + QStringLiteral("/demo.htm")), "tour page");
        ASSERT_FALSE(entryPath().isEmpty()) << entries().join(QLatin1Char(' ')).toStdString();
        // In the Name value only the backslash is doubled; quotes, $, % and Chinese characters
        // stay as they are.
        EXPECT_EQ(entryValue(QStringLiteral("Name")),
                  u(name).replace(QStringLiteral("\\"), QStringLiteral("\\\\")));
        EXPECT_EQ(entryValue(QStringLiteral("Exec")), execArgument(start));
        // GLib looks for the program before it reads "%%" as "%", so it does not start that one.
        if (!start.contains(QLatin1Char('%'))) {
            EXPECT_EQ(launchedBy(entryPath()).replace(QStringLiteral("<no gio>"), start), start);
            // The menu's 異體字檢索 starts the same link in variant search.
            EXPECT_EQ(entryValue(QStringLiteral("Actions")), QStringLiteral("variants;research;"));
            EXPECT_EQ(entryValue(QStringLiteral("Name"), QStringLiteral("variants")), u("異體字檢索"));
            const QString variants = start + QStringLiteral(" --variants");
            EXPECT_EQ(actionLaunchedBy(QStringLiteral("variants")).replace(QStringLiteral("<no gio>"), variants),
                      variants);
            // 語境研究 starts the research window on the folder.
            EXPECT_EQ(entryValue(QStringLiteral("Name"), QStringLiteral("research")), u("語境研究"));
            // The research action runs morvessa-research from programs directly, with the folder
            // after --folder.
            const QString research = programs + QStringLiteral("/morvessa-research --folder ") + folder;
            EXPECT_EQ(actionLaunchedBy(QStringLiteral("research")).replace(QStringLiteral("<no gio>"), research),
                      research);
        }
        // Validation runs only where desktop-file-validate is installed.
        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (!validator.isEmpty()) {
            QProcess v;
            v.start(validator, {entryPath()});
            v.waitForFinished();
            EXPECT_EQ(v.exitCode(), 0) << v.readAllStandardOutput().toStdString();
        }

        // After removal only the database and the user's file remain. QDir::System also lists
        // broken symlinks, so a dangling starter left behind would show up here.
        ASSERT_EQ(add({QStringLiteral("--remove"), folder}, &error), 0) << error.toStdString();
        EXPECT_TRUE(entries().isEmpty());
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                  QStringList({QStringLiteral("jst.mdb"), QStringLiteral("notes.txt")}));
    }
}

TEST_F(Installed, RemoveDeletesOnlyWhatItMadeAndWhatIsUnchanged)
{
    const QString folder = collection(QStringLiteral("kept"));
    // A Help.htm already in the folder is the user's and is not overwritten by add.
    ASSERT_TRUE(write(folder + QStringLiteral("/Help.htm"), "their own help"));
    ASSERT_EQ(add({folder}), 0);
    EXPECT_EQ(read(folder + QStringLiteral("/Help.htm")), "their own help");
    // The entry file name depends only on the path, so a second add leaves one entry.
    ASSERT_EQ(add({folder}), 0); // a second time changes nothing
    EXPECT_EQ(entries().size(), 1);

    ASSERT_TRUE(write(folder + QStringLiteral("/demo.htm"), "tour page, with their notes"));
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/morvessa")));
    // Once demo.htm is edited and the link points elsewhere, neither is the tool's own any more,
    // so removal must leave both.
    ASSERT_TRUE(QFile::link(QStringLiteral("/bin/true"), folder + QStringLiteral("/morvessa")));
    QString message;
    ASSERT_EQ(add({QStringLiteral("--remove"), folder}), 0);
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(read(folder + QStringLiteral("/Help.htm")), "their own help");
    EXPECT_EQ(read(folder + QStringLiteral("/demo.htm")), "tour page, with their notes");
    EXPECT_EQ(linkTarget(folder + QStringLiteral("/morvessa")), QStringLiteral("/bin/true"));

    // Their own program file in the folder is started as it is, and stays when removed.
    const QString own = collection(QStringLiteral("own program"));
    // A regular program file already in the folder is started as it is; removal leaves it a file
    // and does not turn it into a link.
    ASSERT_TRUE(QFile::copy(programs + QStringLiteral("/morvessa"), own + QStringLiteral("/morvessa")));
    ASSERT_EQ(add({own}), 0);
    ASSERT_EQ(add({QStringLiteral("--remove"), own}), 0);
    EXPECT_TRUE(QFileInfo(own + QStringLiteral("/morvessa")).isFile());
    EXPECT_FALSE(QFileInfo(own + QStringLiteral("/morvessa")).isSymLink());

    // Nothing added: nothing removed.
    const QString never = collection(QStringLiteral("never"));
    QString error;
    // Removing a folder that was never added exits with 1, names the folder, and leaves its
    // database alone.
    EXPECT_EQ(add({QStringLiteral("--remove"), never}, &error), 1);
    EXPECT_TRUE(error.contains(never)) << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(never + QStringLiteral("/jst.mdb")));
}

// Every refusal exits with 2 and names what is wrong: the missing folder, a missing or non-Access
// database, a morvessa that is not the tool's link, no arguments, two folders, or an unknown
// option.
TEST_F(Installed, RefusesWhatIsNoCollectionAndChangesNothing)
{
    const QString noDatabase = root.path() + QStringLiteral("/collections/empty");
    ASSERT_TRUE(QDir().mkpath(noDatabase));
    const QString emptyDatabase = collection(QStringLiteral("empty-database"));
    ASSERT_TRUE(write(emptyDatabase + QStringLiteral("/jst.mdb"), ""));
    const QString notAccess = collection(QStringLiteral("not-access"));
    ASSERT_TRUE(write(notAccess + QStringLiteral("/jst.mdb"), "<html>not a database</html>"));
    const QString blocked = collection(QStringLiteral("blocked"));
    ASSERT_TRUE(write(blocked + QStringLiteral("/morvessa"), "not a program"));
    const struct {
        QStringList args;
        const char *mentions;
    } cases[] = {
        {{root.path() + QStringLiteral("/collections/missing")}, "找不到資料夾"},
        {{noDatabase}, "jst.mdb"},
        {{emptyDatabase}, "Access"},
        {{notAccess}, "Access"},
        {{blocked}, "morvessa"},
        {{}, "--help"},
        {{noDatabase, blocked}, "--help"},
        {{QStringLiteral("--bogus"), blocked}, "bogus"},
    };
    for (const auto &c : cases) {
        QString error;
        EXPECT_EQ(add(c.args, &error), 2) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(error.contains(u(c.mentions))) << error.toStdString();
    }
    // A refusal leaves no entry and writes nothing into the folders.
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(QDir(noDatabase).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 0);
    EXPECT_EQ(QDir(blocked).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("jst.mdb"), QStringLiteral("morvessa")}));
    EXPECT_EQ(read(blocked + QStringLiteral("/morvessa")), "not a program");
}

TEST_F(Installed, EntriesGoWhereXdgDataHomeSays)
{
    // The blank in the data home's path also checks that XDG_DATA_HOME is used without splitting.
    const QString dataHome = root.path() + QStringLiteral("/data home");
    const QString folder = collection(QStringLiteral("elsewhere"));
    int code = -1;
    run(QStringLiteral("morvessa-add-collection"), {folder}, code, nullptr, dataHome);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(QDir(dataHome + QStringLiteral("/applications")).entryList(QDir::Files).size(), 1);
    EXPECT_TRUE(entries().isEmpty());
}

// The menu entry's launcher: a folder of the user's own, linked to the sample, and the
// program started from it by the link's path.
TEST_F(Installed, SampleOpensThroughAFolderOfTheUsersOwn)
{
    const QString own = home + QStringLiteral("/.local/share/morvessa/sample");
    // The second run finds the folder already made and must still start the program the same way.
    for (int time = 0; time < 2; ++time) {
        int code = -1;
        QString error;
        ASSERT_EQ(run(QStringLiteral("morvessa-sample"), {}, code, &error), QProcess::NormalExit);
        EXPECT_EQ(code, 0) << error.toStdString();
        // The program is started by the link in the user's folder, not by its target.
        EXPECT_EQ(QString::fromUtf8(read(started)), own + QStringLiteral("/morvessa"));
    }
    // The menu's action gives --variants, which goes on to the program as it was given.
    int passed = -1;
    ASSERT_EQ(run(QStringLiteral("morvessa-sample"), {QStringLiteral("--variants")}, passed),
              QProcess::NormalExit);
    EXPECT_EQ(passed, 0);
    EXPECT_EQ(QString::fromUtf8(read(started)), own + QStringLiteral("/morvessa --variants"));
    // 語境研究 gives --research: the research window, beside the launcher, on that folder.
    ASSERT_EQ(run(QStringLiteral("morvessa-sample"), {QStringLiteral("--research"), u("發熱")}, passed),
              QProcess::NormalExit);
    EXPECT_EQ(passed, 0);
    // Arguments after --research go on to the research program after the folder, each after a
    // blank.
    EXPECT_EQ(QString::fromUtf8(read(started)),
              programs + QStringLiteral("/morvessa-research --folder ") + own + u(" 發熱"));
    // Sorted without case, so Help.htm falls between fang and jst.mdb.
    EXPECT_EQ(QDir(own).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase),
              QStringList({QStringLiteral("demo.htm"), QStringLiteral("fang"), QStringLiteral("Help.htm"),
                           QStringLiteral("jst.mdb"), QStringLiteral("morvessa")}));
    // The database and the program are links back into the installation, so the user's folder
    // holds no copy of either.
    EXPECT_EQ(linkTarget(own + QStringLiteral("/jst.mdb")), sample + QStringLiteral("/jst.mdb"));
    EXPECT_EQ(linkTarget(own + QStringLiteral("/morvessa")), programs + QStringLiteral("/morvessa"));
    EXPECT_EQ(read(own + QStringLiteral("/fang/guizhi.htm")), "page");

    // Without a sample collection the launcher says so and starts nothing.
    QFile::remove(started);
    // With the sample database gone, the launcher exits with 2 and names jst.mdb. started was
    // removed above, so its absence shows nothing was started.
    ASSERT_TRUE(QFile::remove(sample + QStringLiteral("/jst.mdb")));
    int code = -1;
    QString error;
    run(QStringLiteral("morvessa-sample"), {}, code, &error);
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(error.contains(QStringLiteral("jst.mdb"))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(started));
}
