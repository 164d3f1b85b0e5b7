#include "store/mdbreader.h"

#include "store/columnfile.h"
#include "store/isolatedread.h"
#include "store/keptcolumns.h"
#include "store/opendatabase.h"
#include "store/readmessages.h"
#include "store/rowstream.h"
#include "store/tableread.h"

#include <cerrno>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace morvessa {

namespace {

// A file changed within the file system's clock step of its last change could change
// again without its times showing it: such a read is used but not kept.
bool settled(const struct stat &st)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto ns = [](const timespec &t) { return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
    const std::int64_t margin = 100 * 1000000;
    return ns(st.st_mtim) < ns(now) - margin && ns(st.st_ctim) < ns(now) - margin;
}

} // namespace

TableResult readMaindataInProcess(const QString &path, ContentForm form)
{
    OpenDatabase db;
    if (const Result<void> opened = openDatabase(path, db); !opened)
        return opened.failure();
    StoreTableBuilder table;
    table.contentFolded = form == ContentForm::Folded;
    TableBuilderSink sink(table);
    if (const Result<void, ReadFailure> read = readTable(db.fd, path, sink, table.contentFolded); !read)
        return Failure{read.failure()};
    return std::move(table).finish();
}

TableResult readMaindata(const QString &path, ContentForm form, const ReadSettings &settings)
{
    OpenDatabase db;
    if (const Result<void> opened = openDatabase(path, db); !opened)
        return opened.failure();
    const bool folded = form == ContentForm::Folded;
    const DatabaseIdentity identity = identityOf(db.fd, db.status);
    const ColumnFileStamp stamp = stampFor(path, folded, identity);
    if (auto kept = openKept(stamp, folded, settings))
        return kept;

    // The kept folder is only a speed-up: where its file cannot be written (a full disk, a
    // size limit, a folder that cannot be used) or the file just written does not map back
    // (cut by another program, lost by the disk), the table is read again into memory and
    // answers just the same.
    NewColumnFile columns(settings);
    if (columns.fd() >= 0) {
        const Result<void, ReaderFailure> read = runReaderProgram(db.fd, columns.fd(), folded, path, settings);
        if (!read && !read.failure().columnFileUnwritable)
            return Failure{read.failure().message};
        if (read) {
            Result<std::shared_ptr<const StoreTable>, ReadFailure> mapped =
                mapColumnFile(columns.fd(), folded, nullptr, false, path);
            if (mapped) {
                struct stat after {};
                if (::fstat(db.fd, &after) == 0 && settled(after) && identityOf(db.fd, after) == identity)
                    columns.keep(stamp);
                return std::move(*mapped);
            }
            if (mapped.failure().status != Damaged) // what the database itself says
                return Failure{mapped.failure()};
        }
    }
    return runReaderIntoMemory(db.fd, folded, path, settings);
}

} // namespace morvessa
