// morvessa-research [--folder DIR] [--variants] [QUERY...]: the research window on a
// collection, opened with the query run when one is given.
#include "base/processstart.h"
#include "store/appfolder.h"
#include "store/collection.h"
#include "ui/pictures.h"
#include "ui/qttranslations.h"
#include "ui/research/researchwindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringList>

#include <cstdio>

namespace {

// The parsed command line. When exitCode is 0 or more, main prints text and exits with that code
// instead of opening the window.
struct Start {
    QString folder;
    bool variants = false;
    QStringList words;
    QString text;      // help, or what is wrong
    int exitCode = -1; // -1: run the window
};

// main prints this unchanged on -h or --help, with exit code 0.
const char kHelp[] = "用法：morvessa-research [--folder DIR] [--variants] [查詢…]\n"
                     "語境研究：每一處找到的詞與前後文（可依前文、後文、標題、日期、資料夾排序），\n"
                     "依資料夾與年份的分布，前後的搭配字（對數似然比 G²），及匯出 TSV、CSV。\n\n"
                     "  --folder DIR  資料集的資料夾（預設為程式檔所在的資料夾）\n"
                     "  --variants    簡體、繁體與異體字視為同一個字\n"
                     "  -h, --help    顯示這份說明後結束\n";

// Parsing stops at the first unknown or incomplete option, with exit code 2. For example,
// "--folder x a -- -b" gives folder x and the words a and -b.
Start readArguments(const QStringList &arguments)
{
    Start start;
    bool onlyQuery = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        // A lone "-" and every argument after "--" count as query words, even when they start with
        // '-'.
        if (onlyQuery || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-"))
            start.words << arg;
        else if (arg == QLatin1String("--"))
            onlyQuery = true;
        else if (arg == QLatin1String("--variants"))
            start.variants = true;
        else if (arg == QLatin1String("-h") || arg == QLatin1String("--help"))
            return {{}, false, {}, QString::fromUtf8(kHelp), 0};
        else if (arg == QLatin1String("--folder") && i + 1 < arguments.size() && !arguments[i + 1].isEmpty())
            start.folder = arguments[++i];
        else if (arg.startsWith(QLatin1String("--folder=")) && arg.size() > 9)
            start.folder = arg.mid(9);
        else
            return {{}, false, {}, QStringLiteral("morvessa-research：不明或不完整的選項「%1」。\n").arg(arg), 2};
    }
    // A file given as the folder would be taken for a folder holding a collection's database.
    if (const QFileInfo named(start.folder); !start.folder.isEmpty() && named.exists() && !named.isDir())
        return {{},
                false,
                {},
                QStringLiteral("morvessa-research：--folder 的「%1」不是資料夾。\n").arg(start.folder),
                2};
    // A folder that does not exist passes here; only an existing path that is not a directory is
    // refused.
    return start;
}

} // namespace

int main(int argc, char *argv[])
{
    morvessa::startProcess();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const Start start = readArguments(arguments);
    if (start.exitCode >= 0) {
        std::fputs(start.text.toLocal8Bit().constData(), start.exitCode ? stderr : stdout);
        // Errors go to stderr and help goes to stdout; if flushing stdout fails, the exit code is
        // 2 even for help.
        return std::fflush(stdout) == 0 ? start.exitCode : 2;
    }
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    // Qt requires this attribute to be set before the application object is created, which is why
    // it comes before QApplication.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Morvessa"));
    QApplication::setWindowIcon(morvessa::pictures::appIcon());
    morvessa::installTraditionalChinese(app);
    // As the main program: without --folder, the folder of the program file as started.
    QString folder = start.folder;
    if (folder.isEmpty()) {
        // A program path with a slash is resolved against the current directory; a bare name falls
        // back to applicationFolder().
        const QString program = argc > 0 ? QFile::decodeName(argv[0]) : QString();
        folder =
            program.contains(QLatin1Char('/')) ? QFileInfo(program).absolutePath() : morvessa::applicationFolder();
    }
    morvessa::Collection collection;
    collection.folder = QDir(folder).absolutePath();
    morvessa::ResearchWindow window(collection, start.variants);
    window.show();
    // The query words are joined with single spaces and run right after the window is shown.
    if (!start.words.isEmpty())
        window.run(start.words.join(QLatin1Char(' ')));
    return app.exec();
}
