#include "page/pagefile.h"

#include "page/marking.h"
#include "page/pagelookup.h"
#include "page/textpage.h"
#include "store/appfolder.h"

#include "base/filereplace.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

#include <cerrno>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace morvessa {

QString recordPagePath(const QString &folder)
{
    return appPath(folder, QStringLiteral("\\tmp\\TmpKELMAR.htm"));
}

namespace {

// The page with a base address ahead of everything that names another file, so that a
// page written outside the collection reads its pictures and links as from folder/tmp
// (and with its character set, where it names none).
QByteArray withBase(const QByteArray &page, const QString &folder)
{
    const QByteArray base = QByteArrayLiteral("<base href=\"") +
                            QUrl::fromLocalFile(folder + QStringLiteral("/tmp/")).toEncoded() +
                            QByteArrayLiteral("\">");
    // After the head's start tag, else the html's, else a doctype; else first. '<' and '>'
    // are never a second byte of a Big5 character.
    const QByteArray start = page.left(64 * 1024).toLower();
    const qsizetype body = start.indexOf("<body");
    const auto after = [&](const char *tag) -> qsizetype {
        for (qsizetype at = start.indexOf(tag); at >= 0; at = start.indexOf(tag, at + 1)) {
            const qsizetype next = at + qsizetype(qstrlen(tag));
            if (body >= 0 && at > body)
                return -1;
            if (next < start.size() && (start.at(next) == '>' || QChar::isSpace(uchar(start.at(next))))) {
                const qsizetype close = start.indexOf('>', next);
                return close < 0 ? -1 : close + 1;
            }
        }
        return -1;
    };
    qsizetype at = after("<head");
    if (at < 0)
        at = after("<html");
    if (at < 0)
        at = after("<!doctype");
    // A page that names no character set is Big5, as the pane reads every page of the
    // collection; said here, since the engine may guess otherwise for a file elsewhere.
    const QByteArray charset =
        start.contains("charset") ? QByteArray() : QByteArrayLiteral("<meta charset=\"big5\">");
    return QByteArray(page).insert(std::max<qsizetype>(at, 0), base + charset);
}

UnwritableFolder unwritable(const QString &folder)
{
    UnwritableFolder failure;
    failure.message = QStringLiteral("無法寫入資料夾 %1，頁面沒有寫出。").arg(QDir::toNativeSeparators(folder));
    failure.folder = folder;
    return failure;
}

} // namespace

Result<void, UnwritableFolder> WriteRecordPage(const QString &folder, const QString &pagePath,
                                               const QString &pageName, const QString &keywordText,
                                               const MarkingFold *fold, const RecordText *standIn)
{
    try {
        const QFileInfo target(pagePath);
        const QString tmpFolder = target.absolutePath();
        // The folder named is the one to put right: tmp where it stands but is no real
        // folder, else the collection's own folder, where tmp could not be made.
        const QString blamed = QFileInfo(tmpFolder).isDir() ? tmpFolder : QFileInfo(tmpFolder).absolutePath();
        const bool inCollection = insideFolder(folder, pagePath);
        if (inCollection ? !prepareTmpFolder(tmpFolder) : !QFileInfo(tmpFolder).isDir())
            return unwritable(blamed);

        QByteArray page;
        PageProblem problem = PageProblem::None;
        const QString source = sourcePagePath(folder, pageName, problem);
        if (!source.isEmpty()) {
            QFile file(source);
            if (file.open(QIODevice::ReadOnly)) {
                page = file.readAll();
                if (file.error() != QFileDevice::NoError)
                    page.clear();
            }
        }

        QByteArray marked = standIn && problem != PageProblem::None
                                ? recordTextPage(pageName, pageProblemText(problem), *standIn, keywordText, fold)
                            : fold ? markKeywords(page, keywordText, *fold)
                                   : markKeywords(page, keywordText);

        if (!inCollection)
            marked = withBase(marked, folder);

        // Replaced in one step: the browser pane may still be reading the previous page,
        // and a page that cannot be replaced keeps its earlier content. Not forced to disk:
        // the page is rewritten on every row change, and the wait for the disk took most of
        // the time of a row change.
        NewFileBeside out(QFile::encodeName(pagePath), 0644);
        if (!out.error() && out.write(marked) == 0 && out.commit(NewFileBeside::Sync::No) == 0)
            return {};
        return unwritable(blamed);
    } catch (const std::bad_alloc &) { // a page too large to mark: the only throw of the body
        return unwritable(QFileInfo(pagePath).absolutePath());
    }
}

QString userRecordPagePath()
{
    // The session's own folder: only the user can read it, and it goes with the session.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return QString();
    const QString folder = runtime + QStringLiteral("/morvessa");
    const QByteArray name = QFile::encodeName(folder);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 && (errno != ENOENT || ::mkdir(name.constData(), 0700) != 0))
        return QString();
    // Never through a link, nor into a folder of someone else.
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return QString();
    return folder + QStringLiteral("/TmpKELMAR-%1.htm").arg(QCoreApplication::applicationPid());
}

QString unreadablePageNotice(const QString &pageName, const QString &reason)
{
    return QStringLiteral(
               "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>無法讀取頁面</title></head>"
               "<body style=\"font-family: 'PMingLiU', serif; margin: 1.5em; line-height: 1.6\">"
               "<p style=\"font-size: 1.2em; font-weight: bold; color: #800000\">無法讀取這筆資料的頁面</p>"
               "<p style=\"word-break: break-all\">%1</p>"
               "<p>%2。請確認資料集資料夾中有這個頁面檔案，而且可以讀取。</p>"
               "</body></html>")
        .arg(pageName.toHtmlEscaped(), reason.toHtmlEscaped());
}

bool prepareTmpFolder(const QString &tmpFolder)
{
    const QByteArray name = QFile::encodeName(tmpFolder);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) {
        if (errno != ENOENT || ::mkdir(name.constData(), 0755) != 0 || ::lstat(name.constData(), &st) != 0)
            return false;
    }
    return S_ISDIR(st.st_mode);
}

QString unwritableFolderPage(const QString &folder)
{
    const QString name = QDir::toNativeSeparators(folder).toHtmlEscaped();
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>無法寫入資料夾</title></head>"
                          "<body style=\"font-family: 'PMingLiU', serif; margin: 1.5em; line-height: 1.6\">"
                          "<p style=\"font-size: 1.2em; font-weight: bold; color: #800000\">無法寫入資料夾</p>"
                          "<p style=\"word-break: break-all\">%1</p>"
                          "<p>顯示每筆資料前，程式要先在這個資料夾寫入一個暫存頁，但這個資料夾不能寫入"
                          "（例如唯讀的資料夾或光碟）。請把整個資料集複製到可以寫入的地方，再從那裡開啟。</p>"
                          "</body></html>")
        .arg(name);
}

void deleteRecordPage(const QString &pagePath)
{
    if (fileExists(pagePath))
        QFile::remove(pagePath);
}

} // namespace morvessa
