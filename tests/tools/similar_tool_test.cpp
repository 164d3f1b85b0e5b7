// --similar from the command line: the chosen record's shared passages, with and without
// the variant classes.
#include <QProcess>

#include <gtest/gtest.h>

namespace {

struct Similar {
    int exitCode = -1;
    QStringList lines;
};

// Runs the query program on the variants test folder, waits up to 60 seconds, and returns the exit
// code and the non-empty lines of standard output.
Similar similar(QStringList args)
{
    args << QStringLiteral("--folder") << QStringLiteral(MORVESSA_TEST_DATA "/variants");
    QProcess p;
    p.start(QStringLiteral(MORVESSA_QUERY_PROGRAM), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(),
            QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)};
}

} // namespace

TEST(SimilarToolTest, VariantFormsShareAPassageOnlyWithVariants)
{
    // The tab-separated line expected among the --variants results, matched whole against one
    // output line.
    const QString simplified = QString::fromUtf8("無日期\tzheng\\\\nodate.htm\t2\t发热");
    const Similar withVariants =
        similar({QStringLiteral("--similar"), QStringLiteral("1"), QStringLiteral("--min-length"),
                 QStringLiteral("2"), QStringLiteral("--variants"), QStringLiteral("--format=tsv")});
    EXPECT_EQ(withVariants.exitCode, 0);
    EXPECT_TRUE(withVariants.lines.contains(simplified))
        << withVariants.lines.join(QLatin1Char('\n')).toStdString();
    const Similar exact =
        similar({QStringLiteral("--similar"), QStringLiteral("1"), QStringLiteral("--min-length"),
                 QStringLiteral("2"), QStringLiteral("--format=tsv")});
    // Other shared passages must still print without --variants, so an empty output fails here
    // instead of passing the next check by accident.
    EXPECT_FALSE(exact.lines.isEmpty());
    EXPECT_FALSE(exact.lines.contains(simplified));
    // Nothing that long shared: nothing printed, exit 1 as for a search that finds nothing.
    const Similar none = similar(
        {QStringLiteral("--similar"), QStringLiteral("1"), QStringLiteral("--min-length"), QStringLiteral("50")});
    // A minimum length of 50 leaves no passage long enough to report.
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.lines.isEmpty());
}
