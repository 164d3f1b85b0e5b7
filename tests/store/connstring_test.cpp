/*
 * Checks that the connection string is made from a folder by plain joining, with nothing escaped,
 * that dataSourceOf gets the database path back only from a string of exactly that built shape,
 * and that folders whose names hold blanks, non-ASCII letters, semicolons or the string's own keys
 * still open and list every row.
 */
#include "store/connstring.h"

#include "engine/recordstore.h"
#include "testdata.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace morvessa;
using morvessa::test::u;

TEST(ConnStringTest, BuiltFromTheFolderCharacterForCharacter)
{
    // Each folder is paired with the whole string expected; the semicolon, equals and quote cases
    // show that the path goes in as written, even where its characters match the string's own
    // separators.
    const struct {
        const char *folder;
        const char *expected;
    } cases[] = {
        {"/opt/morvessa",
         "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/opt/morvessa/jst.mdb;Persist Security Info=False"},
        {"/home/a b/醫書 集",
         "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/home/a b/醫書 集/jst.mdb;Persist Security Info=False"},
        {"/data/x;y=z",
         "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/x;y=z/jst.mdb;Persist Security Info=False"},
        {"/data/'q'",
         "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/'q'/jst.mdb;Persist Security Info=False"},
    };
    for (const auto &c : cases) {
        const QString conn = buildConnString(u(c.folder));
        EXPECT_EQ(conn, u(c.expected)) << c.folder;
        // The folder /data/x;y=z must come back whole, so dataSourceOf cannot just split the
        // string at each ';' or '='; the expected value is the folder followed by /jst.mdb.
        EXPECT_EQ(dataSourceOf(conn), u(c.folder) + QStringLiteral("/jst.mdb")) << c.folder;
        // databaseFile, given the folder, and the path parsed from the string must agree, so both
        // routes name one file.
        EXPECT_EQ(databaseFile(u(c.folder)), dataSourceOf(conn)) << c.folder;
    }
}

TEST(ConnStringTest, OnlyTheFixedShapeNamesAFile)
{
    // An empty string, a data source on its own, and the string without its last part all give an
    // empty path: a string only partly of the built shape names no file.
    EXPECT_TRUE(dataSourceOf(QString()).isEmpty());
    EXPECT_TRUE(dataSourceOf(QStringLiteral("Data Source=/x/jst.mdb")).isEmpty());
    EXPECT_TRUE(dataSourceOf(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/x/jst.mdb")).isEmpty());
}

// The folder's odd characters reach the file system unchanged.
TEST(ConnStringTest, FoldersWithBlanksNonAsciiAndSemicolonsOpen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The last folder name repeats the string's own keys, so a reader that searched the whole
    // string for them would take the wrong path.
    for (const char *sub :
         {"with blank", "中文資料夾", "semi;colon", "Data Source=x;Persist Security Info=False"}) {
        const QString folder = test::copyDatabase(dir, "collection", u(sub));
        Connection c(test::collectionAt(folder));
        const Result<void> opened = c.open();
        ASSERT_TRUE(opened.ok()) << sub << ": " << opened.message().toStdString();
        Recordset r;
        ASSERT_TRUE(r.open(QStringLiteral("select subject,htm from  maindata order by date desc"), c)) << sub;
        // 17 is the number of rows in the collection fixture; every copy, whatever its folder is
        // called, must list all of them.
        EXPECT_EQ(r.rows()->count(), 17) << sub;
    }
}
