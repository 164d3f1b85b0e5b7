/*
 * Drives the start window FrmIni through its static Show, loaded and Unload calls, each test first
 * building its own TestFolder collection and a Recorder that collects the messages shown and the
 * pages opened. Laid-out sizes are compared through scaled(), so the expectations hold at any
 * screen scale, while pictures read from the folder keep their file sizes. The tour button's click
 * is checked against index-logo2.jpg and demo.htm in the folder. The browser tests build fake
 * program folders and desktop files for hasGraphicalBrowser, then check that
 * currentBrowserEnvironment reads the same answer from PATH, XDG_DATA_DIRS and BROWSER.
 */
#include "fixtures.h"

#include "ui/frmini.h"
#include "ui/logic/webbrowser.h"
#include "ui/picturebutton.h"
#include "ui/pictures.h"
#include "ui/qttranslations.h"
#include "ui/twips.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QTest>

#include <algorithm>

using morvessa::FrmIni;

class StartWindowTest : public QObject {
    Q_OBJECT
private slots:
    void laidOut();
    void pictureFiles_data();
    void pictureFiles();
    void demoPageNeedsTheSecondLogo();
    void tourNeedsABrowserInAWindow_data();
    void tourNeedsABrowserInAWindow();
    void noBrowserIsSaidInAMessage();
    void sampleCollectionShipsItsPictures();
    void loadStepIsRepeatable();
    void unloadingAnUnloadedWindowDoesNothing();
    void qtTextsInTraditionalChinese();
};

namespace {
// Encodes a width-by-height picture of one colour as JPEG bytes in memory; tests write these into
// the folder and then tell which file was used by its size alone.
QByteArray jpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// Size in device-independent pixels, so a pixmap held at a device pixel ratio of 2 still compares
// equal to its logical laid-out size.
QSize sizeOf(const QPixmap &pixmap)
{
    return pixmap.deviceIndependentSize().toSize();
}

QSize scaled(int width, int height)
{
    const double s = morvessa::screenScale();
    return QSize(qRound(width * s), qRound(height * s));
}
} // namespace

// The window sits at the origin with its laid-out sizes; the background is expected at 580 high in
// an 574-high window, and each 170x60 button face in a 140x49 button, so the pictures keep their
// own size rather than the widget's.
void StartWindowTest::laidOut()
{
    TestFolder folder;
    Recorder recorder;
    FrmIni::Show(folder.collection());
    FrmIni *window = FrmIni::loaded();
    QVERIFY(window);
    // The focus check at the end needs the window to be active, so the test waits for activation
    // first.
    QVERIFY(QTest::qWaitForWindowActive(window));
    QCOMPARE(window->windowTitle(), QStringLiteral("Morvessa"));
    QCOMPARE(window->pos(), QPoint(0, 0));
    QCOMPARE(window->size(), scaled(800, 574));
    QCOMPARE(sizeOf(window->Picture()), scaled(800, 580));
    for (auto *button : {window->queryButton(), window->tourButton()}) {
        // Checking the size both from twips and in pixels requires twipsRect to map 2100x735 to
        // the same pixels as 140x49, that is 15 twips per base pixel, at every scale.
        QCOMPARE(button->size(), morvessa::twipsRect(0, 0, 2100, 735).size());
        QCOMPARE(button->size(), scaled(140, 49));
        QCOMPARE(sizeOf(button->Picture()), scaled(170, 60));
        QCOMPARE(sizeOf(button->DisabledPicture()), scaled(170, 60));
        QVERIFY(button->isVisible());
        QVERIFY(button->isEnabled());
    }
    // Only the query button's pressed picture is checked; it is 141x50, close to the button's own
    // size rather than to the 170x60 face.
    QCOMPARE(sizeOf(window->queryButton()->DownPicture()), scaled(141, 50));
    // Screen readers name the buttons by what their pictures say.
    QCOMPARE(window->queryButton()->accessibleName(), QStringLiteral("進入檢索"));
    QCOMPARE(window->tourButton()->accessibleName(), QStringLiteral("使用導覽"));
    // The query button takes the focus when the window is shown, so keyboard input on a fresh
    // window goes to it.
    QCOMPARE(QApplication::focusWidget(), window->queryButton());
    QVERIFY(recorder.messages.empty());
}

// Each row names the picture files and the folders made in the collection before Show, and the
// sizes expected for the background and the two button faces; a file of the right name is shown at
// its file size, unscaled, while a missing file leaves the drawn picture at its scaled laid-out
// size.
void StartWindowTest::pictureFiles_data()
{
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QSize>("background");
    QTest::addColumn<QSize>("queryPicture");
    QTest::addColumn<QSize>("setPicture");

    const QSize laidBackground = scaled(800, 580);
    const QSize laidButton = scaled(170, 60);
    QTest::newRow("none") << QStringList() << QStringList() << laidBackground << laidButton << laidButton;
    QTest::newRow("all three") << QStringList{QStringLiteral("index.jpg"), QStringLiteral("index-logo1.jpg"),
                                              QStringLiteral("index-logo2.jpg")}
                               << QStringList() << QSize(320, 200) << QSize(100, 30) << QSize(100, 30);
    // The logos are looked up separately: only the tour button takes the 100x30 file while the
    // query button keeps its drawn face.
    QTest::newRow("only the second logo") << QStringList{QStringLiteral("index-logo2.jpg")} << QStringList()
                                          << laidBackground << laidButton << QSize(100, 30);
    // A directory bearing a picture's name is passed over like a missing file, and the check at
    // the end requires it to raise no message.
    QTest::newRow("folders of those names")
        << QStringList()
        << QStringList{QStringLiteral("index.jpg"), QStringLiteral("index-logo1.jpg"),
                       QStringLiteral("index-logo2.jpg")}
        << laidBackground << laidButton << laidButton;
}

void StartWindowTest::pictureFiles()
{
    QFETCH(QStringList, pictures);
    QFETCH(QStringList, folders);
    QFETCH(QSize, background);
    QFETCH(QSize, queryPicture);
    QFETCH(QSize, setPicture);

    TestFolder folder;
    Recorder recorder;
    // index.jpg gets a 320x200 picture and either logo 100x30, so each expected size shows which
    // file was used.
    for (const QString &name : pictures)
        folder.writeFile(name, name == QLatin1String("index.jpg") ? jpeg(320, 200) : jpeg(100, 30));
    for (const QString &name : folders)
        QDir(folder.path()).mkdir(name);

    FrmIni::Show(folder.collection());
    FrmIni *window = FrmIni::loaded();
    QCOMPARE(sizeOf(window->Picture()), background);
    QCOMPARE(sizeOf(window->queryButton()->Picture()), queryPicture);
    QCOMPARE(sizeOf(window->queryButton()->DisabledPicture()), queryPicture);
    // The pressed picture stays at its drawn size in every row; none of these files replaces it.
    QCOMPARE(sizeOf(window->queryButton()->DownPicture()), scaled(141, 50));
    QCOMPARE(sizeOf(window->tourButton()->Picture()), setPicture);
    QCOMPARE(sizeOf(window->tourButton()->DisabledPicture()), setPicture);
    QVERIFY(recorder.messages.empty());
}

// The tour click opens demo.htm only when index-logo2.jpg exists at the moment of the click;
// without it the click opens nothing and shows no message either.
void StartWindowTest::demoPageNeedsTheSecondLogo()
{
    TestFolder folder;
    Recorder recorder;
    FrmIni::Show(folder.collection());
    FrmIni *window = FrmIni::loaded();

    window->tourButton()->click();
    QVERIFY(recorder.openedPages.empty());
    // The drawn face stays until the file appears.
    QCOMPARE(sizeOf(window->tourButton()->Picture()), scaled(170, 60));

    // The logo may appear while the window is open; the click looks it up anew.
    folder.writeFile(QStringLiteral("index-logo2.jpg"), jpeg(90, 40));
    window->tourButton()->click();
    // One click opens exactly one page, the local file URL of demo.htm in the collection folder,
    // and reloads both tour faces from the new 90x40 file.
    QCOMPARE(recorder.openedPages.size(), size_t(1));
    QCOMPARE(recorder.openedPages.at(0), QUrl::fromLocalFile(folder.path() + QStringLiteral("/demo.htm")));
    QCOMPARE(sizeOf(window->tourButton()->Picture()), QSize(90, 40));
    QCOMPARE(sizeOf(window->tourButton()->DisabledPicture()), QSize(90, 40));
    QVERIFY(recorder.messages.empty());
}

namespace {
// Creates an owner-executable shell script in folder, enough for a search along PATH to find it as
// a program; a failed QVERIFY here returns from this helper only, not from the calling test.
void makeProgram(const QString &folder, const QString &name)
{
    QFile file(folder + QLatin1Char('/') + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// Writes a minimal application entry, creating folder first; the trailing action group sets
// Terminal=false, and since w3m.desktop must still count as a terminal browser, only the main
// group's Terminal key may decide.
void makeDesktopFile(const QString &folder, const QString &name, const QByteArray &keys)
{
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nName=Browser\n" + keys +
               "\n[Desktop Action x]\nTerminal=false\n");
}
} // namespace

// The handler the desktop names for HTML decides, unless it names none or one that is not
// there; then the first browser found, as the desktop's opener looks for one.
void StartWindowTest::tourNeedsABrowserInAWindow_data()
{
    // Columns: the desktop file named for HTML, the programs put in the fake bin folder (a leading
    // '-' means leave that one out, used only for -xdg-open), the BROWSER variable, and whether a
    // browser showing a window is expected.
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QStringList>("programs");
    QTest::addColumn<QString>("browserVariable");
    QTest::addColumn<bool>("graphical");
    QTest::newRow("window handler") << QStringLiteral("firefox-esr.desktop") << QStringList{} << QStringLiteral("")
                                    << true;
    // w3m.desktop says Terminal=true, so the answer is false even with firefox on the path: a
    // handler whose file exists decides alone.
    QTest::newRow("terminal handler") << QStringLiteral("w3m.desktop") << QStringList{QStringLiteral("firefox")}
                                      << QStringLiteral("") << false;
    // kde4-konqbrowser.desktop is found as kde4/konqbrowser.desktop, the dash standing for the
    // subfolder; that entry has no Terminal key and counts as a window browser.
    QTest::newRow("handler in a subfolder")
        << QStringLiteral("kde4-konqbrowser.desktop") << QStringList{} << QStringLiteral("") << true;
    // The named handler has no file in either application folder, so the answer falls back to
    // x-www-browser on the path.
    QTest::newRow("handler missing, window browser")
        << QStringLiteral("gone.desktop") << QStringList{QStringLiteral("x-www-browser")} << QStringLiteral("")
        << true;
    QTest::newRow("no handler, text browsers only")
        << QStringLiteral("") << QStringList{QStringLiteral("www-browser"), QStringLiteral("w3m")}
        << QStringLiteral("") << false;
    QTest::newRow("no handler, nothing") << QStringLiteral("") << QStringList{} << QStringLiteral("") << false;
    // BROWSER is tried before the programs on the path: naming lynx gives false although firefox
    // is there.
    QTest::newRow("BROWSER first") << QStringLiteral("")
                                   << QStringList{QStringLiteral("lynx"), QStringLiteral("firefox")}
                                   << QStringLiteral("lynx") << false;
    // BROWSER may carry a %s placeholder; its program mybrowser is not a known text browser, so it
    // counts as a window one.
    QTest::newRow("BROWSER a window one")
        << QStringLiteral("") << QStringList{QStringLiteral("lynx"), QStringLiteral("mybrowser")}
        << QStringLiteral("mybrowser %s") << true;
    // Without xdg-open nothing can open the page, so even a window handler gives false.
    QTest::newRow("no opener at all") << QStringLiteral("firefox-esr.desktop")
                                      << QStringList{QStringLiteral("-xdg-open")} << QStringLiteral("") << false;
}

// The environment is first given directly; then, where xdg-open exists, a fake xdg-mime that
// prints the handler is put on PATH and currentBrowserEnvironment must build the same answer from
// the real environment variables.
void StartWindowTest::tourNeedsABrowserInAWindow()
{
    QFETCH(QString, handler);
    QFETCH(QStringList, programs);
    QFETCH(QString, browserVariable);
    QFETCH(bool, graphical);
    QTemporaryDir dir;
    const QString bin = dir.path() + QStringLiteral("/bin"), apps = dir.path() + QStringLiteral("/applications");
    QDir().mkpath(bin);
    if (!programs.contains(QStringLiteral("-xdg-open")))
        makeProgram(bin, QStringLiteral("xdg-open"));
    for (const QString &program : programs)
        if (!program.startsWith(QLatin1Char('-')))
            makeProgram(bin, program);
    makeDesktopFile(apps, QStringLiteral("firefox-esr.desktop"), "Exec=firefox-esr %u\nTerminal=false");
    makeDesktopFile(apps, QStringLiteral("w3m.desktop"), "Exec=w3m %u\nTerminal=true");
    makeDesktopFile(apps + QStringLiteral("/kde4"), QStringLiteral("konqbrowser.desktop"), "Exec=konqueror %u");

    morvessa::BrowserEnvironment environment;
    environment.path = {bin};
    environment.canOpenFiles = !programs.contains(QStringLiteral("-xdg-open"));
    environment.htmlHandler = handler;
    // A folder that does not exist comes first, so the search has to go on past it to apps.
    environment.applicationFolders = {dir.path() + QStringLiteral("/nowhere"), apps};
    environment.browserVariable = browserVariable;
    QCOMPARE(morvessa::hasGraphicalBrowser(environment), graphical);

    // The same as the program finds it, the handler asked of the desktop.
    if (!environment.canOpenFiles)
        return;
    QFile query(bin + QStringLiteral("/xdg-mime"));
    QVERIFY(query.open(QIODevice::WriteOnly));
    // The handler is echoed in single quotes, so an empty handler prints an empty line, which must
    // read back as an empty string.
    query.write("#!/bin/sh\necho '" + handler.toUtf8() + "'\n");
    query.setPermissions(query.permissions() | QFileDevice::ExeOwner);
    query.close();
    // The three variables are restored right after the one call and before any comparison, so a
    // failing QCOMPARE cannot leave them changed for later tests.
    const QByteArray path = qgetenv("PATH"), dirs = qgetenv("XDG_DATA_DIRS"), browser = qgetenv("BROWSER");
    qputenv("PATH", bin.toUtf8());
    // XDG_DATA_DIRS points at the temporary folder, whose applications subfolder is apps.
    qputenv("XDG_DATA_DIRS", dir.path().toUtf8());
    qputenv("BROWSER", browserVariable.toUtf8());
    const morvessa::BrowserEnvironment found = morvessa::currentBrowserEnvironment();
    qputenv("PATH", path);
    qputenv("XDG_DATA_DIRS", dirs);
    qputenv("BROWSER", browser);
    QCOMPARE(found.htmlHandler, handler);
    QVERIFY(found.applicationFolders.contains(apps));
    QCOMPARE(morvessa::hasGraphicalBrowser(found), graphical);
}

// Where nothing could show the tour, the click says so instead of doing nothing.
void StartWindowTest::noBrowserIsSaidInAMessage()
{
    TestFolder folder;
    // The logo is written so the click gets past the logo check and reaches the attempt to open
    // the page.
    folder.writeFile(QStringLiteral("index-logo2.jpg"), jpeg(90, 40));
    Recorder recorder;
    morvessa::setBrowserOpener({}); // the desktop's own way, with nothing to start
    QTemporaryDir empty;
    // PATH points at an empty folder only around Show and the click, so no program is found and
    // the failure message is raised.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", empty.path().toUtf8());
    FrmIni::Show(folder.collection());
    FrmIni::loaded()->tourButton()->click();
    qputenv("PATH", path);
    QCOMPARE(recorder.messages.size(), size_t(1));
    QCOMPARE(recorder.messages.at(0).kind, morvessa::MessageKind::Failure);
    // The message must name demo.htm with native separators; on failure QVERIFY2 prints the text
    // that was shown.
    QVERIFY2(recorder.messages.at(0).text.contains(
                 QDir::toNativeSeparators(folder.path() + QStringLiteral("/demo.htm"))),
             qPrintable(recorder.messages.at(0).text));
    QVERIFY(recorder.messages.at(0).text.contains(QStringLiteral("網頁瀏覽器")));
}

// The sample collection's files are already at the laid-out 800x580 and 170x60, and the window's
// pictures must equal them pixel for pixel, compared as images.
void StartWindowTest::sampleCollectionShipsItsPictures()
{
    TestFolder folder(sampleCollection());
    Recorder recorder;
    FrmIni::Show(folder.collection());
    FrmIni *window = FrmIni::loaded();
    // Reads a picture file of the collection with the project's picture loader and turns it into
    // an image for exact comparison.
    auto fileImage = [&folder](const char *name) {
        return morvessa::pictures::loadPictureFile(folder.path() + QLatin1Char('/') + QLatin1String(name))
            .toImage();
    };
    // The collection's own pictures, at the laid-out sizes, take the drawn ones' places.
    QCOMPARE(fileImage("index.jpg").size(), QSize(800, 580));
    QCOMPARE(fileImage("index-logo1.jpg").size(), QSize(170, 60));
    QCOMPARE(fileImage("index-logo2.jpg").size(), QSize(170, 60));
    QCOMPARE(window->Picture().toImage(), fileImage("index.jpg"));
    QCOMPARE(window->queryButton()->Picture().toImage(), fileImage("index-logo1.jpg"));
    QCOMPARE(window->tourButton()->Picture().toImage(), fileImage("index-logo2.jpg"));

    // So the tour opens on the sample.
    window->tourButton()->click();
    QCOMPARE(recorder.openedPages.size(), size_t(1));
    QCOMPARE(recorder.openedPages.at(0), QUrl::fromLocalFile(folder.path() + QStringLiteral("/demo.htm")));
    QVERIFY(recorder.messages.empty());
}

// After Unload, loaded() is null, and a second Show builds a visible window again from the same
// collection.
void StartWindowTest::loadStepIsRepeatable()
{
    TestFolder folder;
    Recorder recorder;
    FrmIni::Show(folder.collection());
    QVERIFY(FrmIni::loaded());

    FrmIni::Unload();
    QVERIFY(!FrmIni::loaded());
    FrmIni::Show(folder.collection());
    QVERIFY(FrmIni::loaded());
    QVERIFY(FrmIni::loaded()->isVisible());
}

// Unload with no window loaded does nothing and leaves no visible top-level widget behind.
void StartWindowTest::unloadingAnUnloadedWindowDoesNothing()
{
    TestFolder folder;
    Recorder recorder;
    QVERIFY(!FrmIni::loaded());
    FrmIni::Unload();
    QVERIFY(!FrmIni::loaded());
    QVERIFY(QApplication::topLevelWidgets().isEmpty() ||
            std::none_of(QApplication::topLevelWidgets().cbegin(), QApplication::topLevelWidgets().cend(),
                         [](QWidget *w) { return w->isVisible(); }));
}

// installTraditionalChinese must report success and leave the default locale at zh_TW; the two
// lookups sample the contexts that message-box buttons and line-edit menus use.
void StartWindowTest::qtTextsInTraditionalChinese()
{
    QVERIFY(morvessa::installTraditionalChinese(*qApp));
    // The standard buttons of the message boxes and the text fields' context menu.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    // Compared with contains, not equality, so the translation may carry extra marks around the
    // word.
    QVERIFY(QCoreApplication::translate("QLineEdit", "&Copy").contains(QStringLiteral("複製")));
    QCOMPARE(QLocale().name(), QStringLiteral("zh_TW"));
}

REGISTER_TEST(StartWindowTest)
#include "startwindow_test.moc"
