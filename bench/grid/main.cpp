// Times the results grid on a large result: binding it, making row 1 current and
// painting, then jumping to the last row. With a path to a Jet database (default: the
// poem corpus, when present) it also times the list-all search whose rows it binds.
//
//   bench_grid [database.mdb]
#include "engine/recordstore.h"
#include "search/queryanalysis.h"
#include "search/searchrun.h"
#include "ui/resultgrid.h"
#include "ui/twips.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
// Synthetic rows made on request, so a result of any size costs no storage: row 0 gives "第1篇 — 標題"
// in column 0 and "p\1.htm" in every other column.
class GeneratedRows : public morvessa::ResultRows {
public:
    explicit GeneratedRows(int count) : m_count(count) {}
    int count() const override { return m_count; }
    QString text(int row, int col) const override
    {
        return col == 0 ? QStringLiteral("第%1篇 — 標題").arg(row + 1) : QStringLiteral("p\\%1.htm").arg(row + 1);
    }

private:
    int m_count;
};

// Sorts the timings and takes the element at index size / 2: the 5th of 9 runs, or the upper of
// the two middle ones for an even count.
double medianMs(int runs, const std::function<void()> &run)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void bindAndShow(morvessa::ResultGrid &grid, std::shared_ptr<const morvessa::ResultRows> rows)
{
    grid.setDataSource(std::move(rows));
    // Moves to row 1 and column 1 as part of every timed run.
    grid.setRow(1);
    grid.setCol(1);
    // repaint paints at once, unlike update, so the painting falls inside the timed interval.
    grid.repaint();
}

void lastRow(morvessa::ResultGrid &grid)
{
    // Ctrl+End sent as a key press; sendEvent delivers it synchronously, so the jump is finished
    // before the repaint.
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::sendEvent(&grid, &end);
    grid.repaint();
}
} // namespace

int main(int argc, char *argv[])
{
    // Defaults to the offscreen platform so the benchmark runs without a display, unless the
    // caller has chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    morvessa::ResultGrid grid;
    grid.setGeometry(morvessa::twipsRect(200, 1200, 3520, 7125));
    grid.setColWidth(0, 3500);
    grid.setColWidth(1, 0);
    grid.setScrollBars(2);
    grid.show();
    // Lets the first show and layout finish before any timing starts.
    QCoreApplication::processEvents();

    const auto generated = std::make_shared<GeneratedRows>(300000);
    std::printf("generated 300000 rows: bind, row 1, paint  %8.2f ms (median of 9)\n",
                medianMs(9, [&] { bindAndShow(grid, generated); }));
    std::printf("generated 300000 rows: Ctrl+End, paint      %8.2f ms (median of 9)\n", medianMs(9, [&] {
                    // Back to row 1 before each jump, so every run moves the whole way to the last
                    // row.
                    grid.setRow(1);
                    lastRow(grid);
                }));

    QString database = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(MORVESSA_DEFAULT_CORPUS);
    // The second default location is tried only when no path was given on the command line.
    if (argc <= 1 && !QFileInfo::exists(database))
        database = QStringLiteral(MORVESSA_DEFAULT_CORPUS_2);
    if (!QFileInfo::exists(database)) {
        std::printf("no database at %s: search figures skipped\n", qPrintable(database));
        return 0;
    }
    const morvessa::QueryAnalysis listAll = morvessa::analyseQuery(QString());
    morvessa::SearchOutcome outcome;
    QString failure;
    // Each run opens a fresh connection, so every timing includes opening the database as well as
    // the search.
    const double searchMs = medianMs(5, [&] {
        // As runSearch does, on a database file of any name.
        morvessa::Connection connection;
        if (const morvessa::Result<void> opened = connection.openFile(database); !opened) {
            failure = opened.message();
            return;
        }
        const morvessa::Result<morvessa::SearchOutcome> searched = morvessa::runSearchOn(connection, listAll);
        if (searched)
            outcome = *searched;
        else
            failure = searched.message();
    });
    // A failure in any run stops the program with status 1; otherwise outcome holds the result of
    // the last run.
    if (!failure.isEmpty()) {
        std::printf("%s\n", qPrintable(failure));
        return 1;
    }
    const int count = outcome.rows ? outcome.rows->count() : 0;
    std::printf("%s: list-all search, %d rows           %8.2f ms (median of 5)\n",
                qPrintable(QFileInfo(database).fileName()), count, searchMs);
    std::printf("%s: bind, row 1, paint                %8.2f ms (median of 9)\n",
                qPrintable(QFileInfo(database).fileName()), medianMs(9, [&] { bindAndShow(grid, outcome.rows); }));
    return 0;
}
