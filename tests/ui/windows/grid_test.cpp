/*
 * Tests for ResultGrid: how the grid is laid out, binding to a row source, the current cell,
 * keyboard and mouse handling, measures in twips, cutting long titles short, glyph coverage of the
 * fonts, and what a screen reader is given. ShownGrid places and shows a grid as the main window
 * does. GeneratedRows and TitleRows supply the data, and GeneratedRows counts its reads. The bound
 * rows are held through shared_ptr, so the grid keeps them alive after the caller lets go.
 */
#include "fixtures.h"
#include "ui/fonts.h"
#include "ui/resultgrid.h"
#include "ui/twips.h"

#include <QAccessible>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>

#include <stdexcept>

using morvessa::ResultGrid;

class GridTest : public QObject {
    Q_OBJECT
private slots:
    void laidOut();
    void bindingKeepsWidthsAndHeader();
    void hugeResultBindsWithoutCopying();
    void keysMoveTheCurrentRow();
    void settingTheCurrentCellRaisesNothing();
    void rowZeroStaysWhenTheGridTakesTheFocus();
    void outsideTheGridChangesNothing();
    void geometryInTwips();
    void mouseMoveInTwips();
    void titlesEndWhereTheyCanBeSeen();
    void chineseTextHasItsGlyphs();
    void aScreenReaderHasTheShownColumnsOnly();
};

namespace {
// Shared ownership lets the grid hold the rows on its own.
std::shared_ptr<GeneratedRows> rows(int count)
{
    return std::make_shared<GeneratedRows>(count);
}

// A grid shown on screen with the main window's settings.
struct ShownGrid {
    ShownGrid()
    {
        // Position and widths are given in twips. Column 1 gets width 0, which hides the page
        // names.
        grid.setGeometry(morvessa::twipsRect(200, 1200, 3520, 7125));
        grid.setColWidth(0, 3500);
        grid.setColWidth(1, 0);
        grid.setScrollBars(2);
        grid.show();
        grid.activateWindow();
        grid.SetFocus();
        // A failure here ends only the constructor; the test then goes on with the grid.
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
    }
    ResultGrid grid;
};
} // namespace

void GridTest::laidOut()
{
    ResultGrid grid;
    // A new grid has a header row and one data row in two columns, with the current cell at row 1,
    // column 0.
    QCOMPARE(grid.Rows(), 2);
    QCOMPARE(grid.Cols(), 2);
    QCOMPARE(grid.Row(), 1);
    QCOMPARE(grid.Col(), 0);
    QCOMPARE(grid.TextMatrix(1, 0), QString());
    // TextArray indexes cells row by row: index = row × Cols + col, so with 2 columns index 2 is 1
    // × 2 + 0.
    grid.setTextArray(0, QStringLiteral("內容標題 或 查詢結果"));
    QCOMPARE(grid.TextMatrix(0, 0), QStringLiteral("內容標題 或 查詢結果"));
    QCOMPARE(grid.TextArray(0), QStringLiteral("內容標題 或 查詢結果"));
    QCOMPARE(grid.TextArray(2), QString()); // row 1, column 0
}

void GridTest::bindingKeepsWidthsAndHeader()
{
    ResultGrid grid;
    grid.setColWidth(0, 3500);
    grid.setColWidth(1, 0);
    // Index 1 is row 0, column 1: the header of the page-name column.
    grid.setTextArray(1, QStringLiteral("位置"));
    for (int i = 0; i < 3; ++i) {
        grid.setDataSource(rows(5 + i));
        // Rows counts the header row too: a source of 5 + i rows gives 6 + i.
        QCOMPARE(grid.Rows(), 6 + i);
        QCOMPARE(grid.model()->columnCount(), 1); // the view has the titles alone
        QCOMPARE(grid.ColWidth(1), 0);
        // ColWidth stays in twips, while the view's columnWidth is in pixels.
        QCOMPARE(grid.columnWidth(0), morvessa::twipsToPx(3500));
        QCOMPARE(grid.TextMatrix(0, 1), QStringLiteral("位置"));
    }
    QCOMPARE(grid.TextMatrix(1, 0), QStringLiteral("第1篇"));
    // The last source in the loop has 7 rows, so grid row 7 is data row 6 and reads "p\7.htm".
    QCOMPARE(grid.TextMatrix(7, 1), QStringLiteral("p\\7.htm"));
    // The rows stay with the grid after the caller lets go of them.
    grid.setDataSource(rows(2));
    QCOMPARE(grid.TextMatrix(2, 0), QStringLiteral("第2篇"));
    QCOMPARE(grid.Row(), 1);
}

void GridTest::hugeResultBindsWithoutCopying()
{
    ShownGrid shown;
    ResultGrid &grid = shown.grid;
    // Taken before binding, so that growth in child objects per row would show.
    const int childrenBefore = int(grid.findChildren<QObject *>().size());
    auto result = rows(300000);
    grid.setDataSource(result);
    grid.setRow(1);
    grid.setCol(1);
    // The view lays out and paints its visible rows, so cellsRead counts what is on screen.
    QCoreApplication::processEvents();
    QCOMPARE(grid.Rows(), 300001);
    // Grid row 300000 is data row 299999, and text() adds 1 to it, giving "第300000篇".
    QCOMPARE(grid.TextMatrix(300000, 0), QStringLiteral("第300000篇"));
    // Only what is on screen is read, and no object is made per row.
    QVERIFY2(result->cellsRead < 2000, qPrintable(QString::number(result->cellsRead)));
    QVERIFY(grid.findChildren<QObject *>().size() <= childrenBefore + 5);

    // Ctrl+End jumps to the last row, and reading stays bounded by what is on screen.
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(grid.Row(), 300000);
    QVERIFY(result->cellsRead < 4000);
}

void GridTest::keysMoveTheCurrentRow()
{
    ShownGrid shown;
    ResultGrid &grid = shown.grid;
    grid.setDataSource(rows(100));
    grid.setRow(1);
    grid.setCol(1);
    QSignalSpy changes(&grid, &ResultGrid::RowColChange);

    QTest::keyClick(&grid, Qt::Key_Down);
    QCOMPARE(grid.Row(), 2);
    QCOMPARE(grid.Col(), 1);
    QCOMPARE(changes.count(), 1);
    QTest::keyClick(&grid, Qt::Key_Up);
    QCOMPARE(grid.Row(), 1);
    QTest::keyClick(&grid, Qt::Key_Up); // already at the first row
    QCOMPARE(grid.Row(), 1);

    QTest::keyClick(&grid, Qt::Key_PageDown);
    // How many rows one Page Down moves depends on the row height against the viewport, hence the
    // range.
    const int page = grid.Row() - 1;
    QVERIFY2(page > 5 && page < 40, qPrintable(QString::number(page)));
    QTest::keyClick(&grid, Qt::Key_PageUp);
    QCOMPARE(grid.Row(), 1);

    // Page Down never passes the last row.
    grid.setDataSource(rows(3));
    grid.setRow(1);
    QTest::keyClick(&grid, Qt::Key_PageDown);
    // With 3 data rows, Page Down stops at row 3.
    QCOMPARE(grid.Row(), 3);

    // Letters do not move it.
    QTest::keyClick(&grid, Qt::Key_A);
    QCOMPARE(grid.Row(), 3);
}

void GridTest::settingTheCurrentCellRaisesNothing()
{
    ResultGrid grid;
    grid.setDataSource(rows(10));
    QSignalSpy changes(&grid, &ResultGrid::RowColChange);
    grid.setRow(5);
    grid.setCol(1);
    grid.setDataSource(rows(20));
    grid.setRow(1);
    // Only the user's moves raise RowColChange: setRow, setCol and rebinding do not.
    QCOMPARE(changes.count(), 0);
    QCOMPARE(grid.Row(), 1);
}

void GridTest::rowZeroStaysWhenTheGridTakesTheFocus()
{
    ShownGrid shown;
    ResultGrid &grid = shown.grid;
    grid.setDataSource(rows(10));
    // Focus is cleared so that SetFocus below brings a real focus-in.
    shown.grid.clearFocus();
    grid.setRow(0);
    QSignalSpy changes(&grid, &ResultGrid::RowColChange);
    // The header row must stay current when the grid takes the focus.
    grid.SetFocus();
    QCoreApplication::processEvents();
    QCOMPARE(grid.Row(), 0);
    QCOMPARE(changes.count(), 0);
    // The next key walks into the data rows again.
    QTest::keyClick(&grid, Qt::Key_Down);
    QVERIFY(grid.Row() >= 1);
    QCOMPARE(changes.count(), 1);
}

void GridTest::outsideTheGridChangesNothing()
{
    ResultGrid grid;
    grid.setDataSource(rows(3));
    grid.setTextArray(0, QStringLiteral("標題"));
    grid.setColWidth(0, 1200);
    grid.setRow(2);
    grid.setCol(1);
    // With 3 data rows there are 4 rows in all, and there are 2 columns, so row 4, column 2 and -1
    // lie outside and read as empty or 0.
    QCOMPARE(grid.TextMatrix(4, 0), QString());
    QCOMPARE(grid.TextMatrix(1, 2), QString());
    QCOMPARE(grid.TextMatrix(-1, 0), QString());
    QCOMPARE(grid.TextArray(-1), QString());
    QCOMPARE(grid.ColWidth(2), 0);
    QCOMPARE(grid.RowHeight(4), 0);
    // Setters given cells, columns or widths outside the grid, or a negative width, leave
    // everything as it was.
    grid.setRow(4);
    grid.setCol(2);
    grid.setTextArray(2, QStringLiteral("x"));
    grid.setColWidth(0, -1);
    grid.setColWidth(2, 500);
    QCOMPARE(grid.Row(), 2);
    QCOMPARE(grid.Col(), 1);
    QCOMPARE(grid.TextMatrix(0, 0), QStringLiteral("標題"));
    QCOMPARE(grid.TextMatrix(0, 1), QString());
    QCOMPARE(grid.ColWidth(0), 1200);
    QCOMPARE(grid.TextMatrix(3, 0), QStringLiteral("第3篇"));
}

void GridTest::geometryInTwips()
{
    ShownGrid shown;
    ResultGrid &grid = shown.grid;
    grid.setLeft(200);
    grid.setWidth(3520);
    QCOMPARE(grid.Left(), 200);
    QCOMPARE(grid.Width(), 3520);
    grid.setDataSource(rows(200));
    // RowHeight is given in twips. Data rows all share one height.
    const int height = grid.RowHeight(1);
    QVERIFY(height > 150 && height < 900);
    QCOMPARE(grid.RowHeight(2), height);
    // Row 1 starts below the header row; scrolled out of view it lies above the top.
    const int pos = grid.RowPos(1);
    QVERIFY(pos >= grid.RowHeight(0));
    // With equal heights, row 3 starts two heights below row 1.
    QCOMPARE(grid.RowPos(3), pos + 2 * height);
    grid.setRow(150);
    // Making row 150 current scrolls it into view.
    QVERIFY(grid.RowPos(1) < 0);
}

void GridTest::mouseMoveInTwips()
{
    ShownGrid shown;
    ResultGrid &grid = shown.grid;
    QSignalSpy moves(&grid, &ResultGrid::MouseMove);
    const QPoint inViewport(20, 30);
    // The point is given in viewport coordinates, with the left button held and Shift pressed.
    QMouseEvent move(QEvent::MouseMove, inViewport, grid.viewport()->mapToGlobal(inViewport), Qt::NoButton,
                     Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(grid.viewport(), &move);
    QCOMPARE(moves.count(), 1);
    const QPoint inGrid = grid.viewport()->mapTo(&grid, inViewport);
    // With that button and Shift, the first two signal arguments are both 1.
    QCOMPARE(moves.at(0).at(0).toInt(), 1);
    QCOMPARE(moves.at(0).at(1).toInt(), 1);
    // X and Y are measured from the grid, not the viewport, then turned into twips.
    QCOMPARE(moves.at(0).at(2).toFloat(), float(morvessa::pxToTwips(inGrid.x())));
    QCOMPARE(moves.at(0).at(3).toFloat(), float(morvessa::pxToTwips(inGrid.y())));

    grid.setToolTipText(QStringLiteral("桂枝湯"));
    QCOMPARE(grid.ToolTipText(), QStringLiteral("桂枝湯"));
}

namespace {
// Titles given in full; page names made up.
class TitleRows : public morvessa::ResultRows {
public:
    // Column 0 gives each title as it stands; column 1 makes a page name from the row number.
    explicit TitleRows(QStringList titles) : m_titles(std::move(titles)) {}
    int count() const override { return int(m_titles.size()); }
    QString text(int row, int col) const override
    {
        return col == 0 ? m_titles.at(row) : QStringLiteral("p\\%1.htm").arg(row + 1);
    }

private:
    QStringList m_titles;
};

// U+2026, the single horizontal ellipsis character.
const QChar kEllipsis(0x2026);
} // namespace

void GridTest::titlesEndWhereTheyCanBeSeen()
{
    ShownGrid shown;
    ResultGrid &grid = shown.grid;
    const QFontMetrics metrics(grid.font());
    // The room a title has: the visible part of the column, less the cell's margins.
    const int column = grid.columnWidth(0);
    // Sixty rows are more than fit, so the vertical scroll bar appears and narrows the viewport
    // below the column width.
    grid.setDataSource(std::make_shared<TitleRows>(QStringList(60, QStringLiteral("短"))));
    QTRY_VERIFY(grid.verticalScrollBar()->isVisible());
    const int visible = grid.viewport()->width();
    QVERIFY2(visible < column, qPrintable(QStringLiteral("%1 %2").arg(visible).arg(column)));

    // A title that fits the column but not its visible part, one longer than the column,
    // and a short one.
    QString fitsColumn = QStringLiteral("五苓散 — 化氣行水");
    // Grows the title one character at a time while one more would still stay under the column
    // width less 8 pixels.
    while (metrics.horizontalAdvance(fitsColumn + QStringLiteral("方")) < column - 8)
        fitsColumn += QStringLiteral("方");
    QVERIFY(metrics.horizontalAdvance(fitsColumn) > visible);
    const QString tooLong = fitsColumn + QStringLiteral("的名方，溫陽化氣，利水滲濕");
    QStringList titles(60, QStringLiteral("短"));
    titles[0] = fitsColumn;
    titles[1] = tooLong;
    titles[2] = QStringLiteral("桂枝湯");
    grid.setDataSource(std::make_shared<TitleRows>(titles));

    // Grid rows 1 and 2 show titles[0] and titles[1], the data index being row - 1.
    for (int row : {1, 2}) {
        const QString text = grid.shownText(row, 0);
        // Cut at a whole character, ending in one ellipsis character, inside the visible part.
        QVERIFY2(text.endsWith(kEllipsis), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("..")));
        QVERIFY(titles[row - 1].startsWith(text.chopped(1)));
        QVERIFY2(metrics.horizontalAdvance(text) <= visible, qPrintable(text));
        // One more character would no longer fit.
        const QString longer = titles[row - 1].left(text.size()) + kEllipsis;
        // Six pixels are left to spare.
        QVERIFY(metrics.horizontalAdvance(longer) > visible - 2 * 3);
    }
    // A title that fits is shown whole; the header row is not cut short either.
    QCOMPARE(grid.shownText(3, 0), QStringLiteral("桂枝湯"));
    QCOMPARE(grid.shownText(0, 0), grid.TextMatrix(0, 0));
}

void GridTest::chineseTextHasItsGlyphs()
{
    // Characters the Ming faces lack, such as 隠, come from the next face in the list.
    for (const QFont &font : {morvessa::arialFont(14.25), morvessa::mingFont(14.25, true)}) {
        // Lays the text out on one line with each font. A glyph index of 0 is a font's missing
        // glyph.
        QTextLayout layout(QStringLiteral("隠發熱頭痛"), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        int glyphs = 0;
        for (const QGlyphRun &run : layout.glyphRuns()) {
            for (quint32 glyph : run.glyphIndexes())
                QVERIFY2(glyph != 0, qPrintable(run.rawFont().familyName()));
            glyphs += run.glyphIndexes().size();
        }
        // Each of the five characters must come out as one glyph.
        QCOMPARE(glyphs, 5);
    }
}

REGISTER_TEST(GridTest)
#include "grid_test.moc"

void GridTest::aScreenReaderHasTheShownColumnsOnly()
{
    ShownGrid shown;
    ResultGrid &grid = shown.grid;
    grid.setTextArray(0, QStringLiteral("內容標題"));
    grid.setTextArray(1, QStringLiteral("位置"));
    grid.setDataSource(rows(4));
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&grid);
    QVERIFY(face && face->tableInterface());
    QAccessibleTableInterface *table = face->tableInterface();
    // Column 1 has width 0, so it is left out. The row count covers the 4 data rows without the
    // header, and cell (2, 0) is data row 2, which reads "第3篇".
    QCOMPARE(table->columnCount(), 1);
    QCOMPARE(table->rowCount(), 4);
    QCOMPARE(table->columnDescription(0), QStringLiteral("內容標題"));
    QCOMPARE(table->cellAt(2, 0)->text(QAccessible::Name), QStringLiteral("第3篇"));
    // Every child it reads out is a title or the header: no page name.
    for (int i = 0; i < face->childCount(); ++i)
        QVERIFY2(!face->child(i)->text(QAccessible::Name).contains(QStringLiteral(".htm")),
                 qPrintable(face->child(i)->text(QAccessible::Name)));
    // The program still reads the page names, and a column given a width is read out again.
    QCOMPARE(grid.TextMatrix(3, 1), QStringLiteral("p\\3.htm"));
    // A width above 0 makes column 1 count again, for the table interface already obtained.
    grid.setColWidth(1, 1200);
    QCOMPARE(table->columnCount(), 2);
    QCOMPARE(table->cellAt(2, 1)->text(QAccessible::Name), QStringLiteral("p\\3.htm"));
}
