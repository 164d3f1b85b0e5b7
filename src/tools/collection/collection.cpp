/*
 * Adds a collection folder to the desktop menu and removes it again. addCollection first checks
 * the folder, its database and the program. It then reads any earlier menu entry into Made, places
 * the program link, copies missing pages and writes the entry, whose text records what was made. A
 * failure after files were created removes the ones this run created. removeCollection finds the
 * entry by the folder's path and deletes only the link and copies that the entry records and that
 * are still unchanged, reporting the rest as kept.
 */
#include "tools/collection/collection.h"

#include "tools/collection/collectionfiles.h"
#include "tools/collection/desktopentry.h"

#include "base/filereplace.h"
#include "base/result.h"

#include "store/connstring.h"
#include "store/mdbreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace morvessa::collection {

namespace {

bool hasControlCharacters(const QString &text)
{
    // C0 controls and DEL count, so a tab or newline anywhere in the path makes this true.
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// The folder a collection is known by: its real path, or, once it is gone, the path as given.
QString collectionKey(const QString &folder)
{
    const QFileInfo info(folder);
    // canonicalFilePath is empty once the folder no longer exists, so removal can still find an
    // entry for a deleted folder by its cleaned absolute path.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

Outcome failure(const QString &message)
{
    return {Outcome::Failed, message, {}};
}

// The collection's real path, once it is sure that a menu entry for it would work.
Result<QString> addableFolder(const QString &folderArgument, const Installation &installation)
{
    const QFileInfo info(folderArgument);
    if (!info.isDir())
        return Failure{QStringLiteral("找不到資料夾%1。").arg(quoted(folderArgument))};
    // Resolved so that the entry name, the link and the folder recorded in the entry all use one
    // path for a folder, however it was spelled on the command line.
    const QString folder = info.canonicalFilePath();
    if (hasControlCharacters(folder))
        return Failure{QStringLiteral("資料夾%1的名稱含有控制字元，無法寫進選單項目。").arg(quoted(folder))};
    if (!QFileInfo(databaseFile(folder)).isFile())
        return Failure{
            QStringLiteral("資料夾%1中沒有資料庫檔案 %2，不是資料集；請先把 %2 與它的網頁放進這個資料夾。")
                .arg(quoted(folder), databaseFileName())};
    // A menu entry for a file the program cannot read would only open on an error.
    if (const TableResult read = readMaindata(databaseFile(folder), ContentForm::Folded); !read)
        return Failure{read.message() + QStringLiteral("沒有變更任何檔案。")};
    if (!QFileInfo(installation.program).isExecutable())
        return Failure{QStringLiteral("找不到程式%1。").arg(quoted(installation.program))};
    return folder;
}

// What this run made, removed again when a later step fails.
struct MadeNow {
    QStringList paths;
    void undo() const
    {
        // Only files created in this run are deleted; changes to Made are simply dropped, since
        // the entry holding them is never written.
        for (const QString &path : paths)
            QFile::remove(path);
    }
};

// The link the entry starts: one made here before may be pointed at this program;
// anything else of that name is the user's, and is used as it is if it runs.
Result<QString> placeProgramLink(const QString &folder, const QString &program, Made &made, MadeNow &madeNow)
{
    const QString start = folder + QLatin1Char('/') + kProgramName;
    // The start path counts as ours only while it is a symlink whose target equals the one
    // recorded in the earlier entry; e.g. recorded /opt/a/morvessa and program now
    // /usr/bin/morvessa, so it is removed and made again.
    const bool ourLink = !made.link.isEmpty() && isLink(start) && linkTarget(start) == made.link;
    if (ourLink && made.link != program)
        QFile::remove(start);
    if (!isTaken(start)) {
        if (!QFile::link(program, start))
            return Failure{
                QStringLiteral("無法在資料夾%1中建立程式的連結（資料夾可能是唯讀的）。").arg(quoted(folder))};
        // Recorded so removal deletes the link only while it still points here.
        made.link = program;
        madeNow.paths << start;
    } else if (!ourLink) {
        // A file of that name not made here is never recorded, so removal leaves it alone.
        made.link.clear();
        const QFileInfo existing(start);
        if (!existing.isFile() || !existing.isExecutable())
            return Failure{
                QStringLiteral("%1已經存在，卻不是可以執行的程式；沒有變更任何檔案。").arg(quoted(start))};
    }
    return start;
}

// Copies the sample's pages the folder lacks; gives the names the sample lacks too.
Result<QStringList> copyMissingPages(const QString &folder, const QString &sampleFolder, Made &made,
                                     MadeNow &madeNow)
{
    QStringList missingPages;
    for (const QString &page : kPages) {
        const QString target = folder + QLatin1Char('/') + page;
        if (isTaken(target))
            continue;
        // The page is gone from the folder, so any old record of a copy is dropped before it is
        // copied afresh or reported missing.
        made.copies.erase(page);
        const QString source = sampleFolder + QLatin1Char('/') + page;
        if (sampleFolder.isEmpty() || !QFileInfo(source).isFile()) {
            missingPages << page;
            continue;
        }
        if (!QFile::copy(source, target))
            return Failure{QStringLiteral("無法把%1複製到資料夾%2。").arg(quoted(source), quoted(folder))};
        // The owner gets write permission, so a copy taken from a read-only sample can be edited.
        QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
        // The digest lets removal tell an untouched copy from one the user changed.
        made.copies[page] = fileDigest(target);
        madeNow.paths << target;
    }
    return missingPages;
}

bool writeEntry(const QString &entryPath, const QByteArray &text)
{
    if (!QDir().mkpath(QFileInfo(entryPath).path()))
        return false;
    NewFileBeside entry(QFile::encodeName(entryPath), 0644);
    // An error when opening, writing or committing gives false, and addCollection then undoes this
    // run's files.
    return !entry.error() && entry.write(text) == 0 && entry.commit(NewFileBeside::Sync::Yes) == 0;
}

QString addedMessage(const QString &folder, const QString &entryPath, const QStringList &missingPages)
{
    QString message = QStringLiteral("已把資料集%1加入選單：%2").arg(quoted(folder), quoted(entryPath));
    if (folder.contains(QLatin1Char('%')))
        message += QStringLiteral("\n資料夾的路徑含有「%」：有些桌面不會顯示這個選單項目，把資料夾改名即可避免。");
    if (!missingPages.isEmpty())
        message +=
            QStringLiteral("\n找不到範例資料集中的 %1，沒有複製。").arg(missingPages.join(QStringLiteral("、")));
    return message;
}

} // namespace

Installation findInstallation(const QString &toolFolder, const QString &sampleRelative)
{
    // The program is looked for beside the tool; the sample is the shared folder or else the tool
    // folder, whichever first holds the database, and stays empty when neither does, so every page
    // is reported missing.
    Installation installation;
    installation.program = toolFolder + QLatin1Char('/') + kProgramName;
    const QString shared = QDir::cleanPath(toolFolder + QLatin1Char('/') + sampleRelative);
    for (const QString &candidate : {shared, toolFolder}) {
        if (QFileInfo(databaseFile(candidate)).isFile()) {
            installation.sampleFolder = candidate;
            break;
        }
    }
    return installation;
}

QString applicationsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
}

QString userSampleFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/morvessa/sample");
}

Outcome addCollection(const QString &folderArgument, const Installation &installation)
{
    const Result<QString> addable = addableFolder(folderArgument, installation);
    if (!addable)
        return failure(addable.message());
    const QString &folder = *addable;
    const QString entryPath = applicationsFolder() + QLatin1Char('/') + desktopFileName(folder);
    Made made;
    readEntry(entryPath, made); // a collection added before keeps what it made then
    // Overrides the folder read from the earlier entry, so the entry records the canonical path
    // that removal compares against.
    made.folder = folder;

    MadeNow madeNow;
    const Result<QString> start = placeProgramLink(folder, installation.program, made, madeNow);
    if (!start)
        return failure(start.message());
    const Result<QStringList> missingPages = copyMissingPages(folder, installation.sampleFolder, made, madeNow);
    if (!missingPages) {
        // The link may already have been made, so it is taken away again.
        madeNow.undo();
        return failure(missingPages.message());
    }
    // The research tool is expected beside the program, not beside this tool.
    const QString research = QFileInfo(installation.program).absolutePath() + QStringLiteral("/morvessa-research");
    if (!writeEntry(entryPath, entryText(folder, *start, research, made))) {
        madeNow.undo();
        return failure(QStringLiteral("無法寫入選單項目%1；沒有變更任何檔案。").arg(quoted(entryPath)));
    }
    return {Outcome::Done, addedMessage(folder, entryPath, *missingPages), entryPath};
}

Outcome removeCollection(const QString &folderArgument)
{
    const QString folder = collectionKey(folderArgument);
    const QString entryPath = applicationsFolder() + QLatin1Char('/') + desktopFileName(folder);
    Made made;
    // An entry that is missing, unreadable or recording a different folder counts as no entry,
    // which main turns into exit code 1.
    if (!readEntry(entryPath, made) || made.folder != folder)
        return {Outcome::NotAdded,
                QStringLiteral("選單中沒有資料集%1的項目；沒有刪除任何檔案。").arg(quoted(folder)),
                {}};

    // Only what the entry says was made here, and only while it is still as it was made.
    QStringList kept;
    const QString start = folder + QLatin1Char('/') + kProgramName;
    // A link not matching the recorded target was replaced by the user and is kept.
    if (!made.link.isEmpty() && isLink(start)) {
        if (linkTarget(start) == made.link)
            QFile::remove(start);
        else
            kept << start;
    }
    for (const auto &[page, digest] : made.copies) {
        const QString path = folder + QLatin1Char('/') + page;
        if (!QFileInfo::exists(path))
            continue;
        // A copy replaced by a symlink or edited since it was copied no longer matches and is
        // kept.
        if (!isLink(path) && fileDigest(path) == digest)
            QFile::remove(path);
        else
            kept << path;
    }
    // The entry goes last, after the files it describes; a later run with the same folder finds no
    // entry.
    if (!QFile::remove(entryPath))
        return failure(QStringLiteral("無法刪除選單項目%1。").arg(quoted(entryPath)));
    QString message = QStringLiteral("已從選單移除資料集%1：%2").arg(quoted(folder), quoted(entryPath));
    for (const QString &path : kept)
        message += QStringLiteral("\n%1在加入後被改過，保留未刪。").arg(quoted(path));
    return {Outcome::Done, message, entryPath};
}

} // namespace morvessa::collection
