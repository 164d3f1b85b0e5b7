#include "ui/frmbrowser.h"

#include "ui/drivelist.h"
#include "ui/filelist.h"
#include "ui/folderlist.h"
#include "ui/fonts.h"
#include "ui/logic/conditionfile.h"
#include "ui/logic/filenames.h"
#include "ui/logic/folderlisting.h"
#include "ui/twips.h"
#include "ui/uihooks.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <tuple>

namespace morvessa {

namespace {

// Gives a control its colour in the roles named (the system colours of the design).
void paint(QWidget *w, const QColor &c, std::initializer_list<QPalette::ColorRole> roles)
{
    QPalette p = w->palette();
    for (QPalette::ColorRole role : roles)
        p.setColor(role, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// Names a control and gives it its place (in twips), its font size and its colour.
void lay(QWidget *w, const char *name, const QRect &place, double points, const QColor &c,
         std::initializer_list<QPalette::ColorRole> roles)
{
    w->setObjectName(QLatin1String(name));
    w->setGeometry(place);
    w->setFont(mingFont(points, false));
    paint(w, c, roles);
}

} // namespace

const QString &frmBrowser::designedCaption()
{
    static const QString caption = QStringLiteral("全文檢索條件 瀏覽複製 編輯更新存檔");
    return caption;
}

frmBrowser *frmBrowser::showBrowser()
{
    return Show();
}

frmBrowser *frmBrowser::instance()
{
    return loaded();
}

void frmBrowser::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_stretch)
        m_stretch->apply(size());
}

void frmBrowser::closeEvent(QCloseEvent *event)
{
    closed();
    event->accept();
}

frmBrowser::frmBrowser() : QWidget(nullptr, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(designedCaption());
    setWindowIcon(QApplication::windowIcon());
    const QSize laidOut(twipsToPx(6870), twipsToPx(6465));
    resize(laidOut);
    setMinimumSize(laidOut * 3 / 4);

    // System colours: the inactive title text colour has no counterpart here, so the
    // window's own background stands for it; the button highlight is the light shade.
    const QColor background = palette().color(QPalette::Window);
    const QColor highlight = palette().color(QPalette::Light);
    paint(this, background, {QPalette::Window});

    fraFrame = new QGroupBox(QStringLiteral("選擇檔案"), this);
    lay(fraFrame, "fraFrame", twipsRect(120, 120, 6615, 6255), 9.75, background, {QPalette::Window});
    filList = new FileList(fraFrame);
    lay(filList, "filList", twipsRect(3480, 360, 2895, 2115), 11.25, highlight, {QPalette::Base});
    drvList = new DriveList(this);
    lay(drvList, "drvList", twipsRect(360, 480, 3015, 345), 11.25, highlight, {QPalette::Base, QPalette::Button});
    dirList = new FolderList(this);
    lay(dirList, "dirList", twipsRect(360, 960, 3015, 1620), 11.25, highlight, {QPalette::Base});

    txtBrowser = new QPlainTextEdit(this);
    lay(txtBrowser, "txtBrowser", twipsRect(120, 2880, 6615, 2895), 12.75, highlight, {QPalette::Base});
    txtBrowser->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtBrowser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtBrowser->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtBrowser->setTabChangesFocus(true);
    txtBrowser->installEventFilter(this);

    Command1 = new QPushButton(QStringLiteral("存檔"), fraFrame);
    lay(Command1, "Command1", twipsRect(5640, 5760, 855, 375), 11.25, background,
        {QPalette::Button, QPalette::Window});

    // The lists and the text box share the window's growth: the lists take half of the
    // height and the folders and files half each of the width, the text box the rest.
    m_stretch = std::make_unique<Stretch>(laidOut);
    m_stretch->add(fraFrame, 0, 0, 1, 1);
    m_stretch->add(filList, 0.5, 0, 0.5, 0.5);
    m_stretch->add(drvList, 0, 0, 0.5, 0);
    m_stretch->add(dirList, 0, 0, 0.5, 0.5);
    m_stretch->add(txtBrowser, 0, 0.5, 1, 0.5);
    m_stretch->add(Command1, 1, 1, 0, 0);

    for (const auto &[control, name, description] :
         {std::tuple<QWidget *, const char *, const char *>{drvList, "磁碟", "選擇磁碟"},
          {dirList, "資料夾", "選擇條件檔所在的資料夾"},
          {filList, "條件檔", "資料夾中的條件檔（*.txt、*.set）；按兩下載入"},
          {txtBrowser, "條件內容", "載入的條件，可以編輯、複製"},
          {Command1, "存檔", "把條件內容存入選取的條件檔"}}) {
        control->setAccessibleName(QString::fromUtf8(name));
        control->setAccessibleDescription(QString::fromUtf8(description));
    }

    // The frame is the backmost control; the lists and the text box lie over it.
    fraFrame->lower();
    setTabOrder(filList, drvList);
    setTabOrder(drvList, dirList);
    setTabOrder(dirList, txtBrowser);
    setTabOrder(txtBrowser, Command1);
    filList->setFocus();

    connect(drvList, &DriveList::driveChanged, this, &frmBrowser::drvList_Change);
    connect(dirList, &FolderList::pathChanged, this, &frmBrowser::dirList_Change);
    connect(dirList, &FolderList::openFailed, this, &frmBrowser::folderFailed);
    connect(filList, &FileList::dblClick, this, &frmBrowser::filList_DblClick);
    connect(Command1, &QPushButton::clicked, this, &frmBrowser::Command1_Click);

    // The lists start on the process's current directory.
    const QByteArray start = currentFolder();
    drvList->showDriveOf(shownPath(start));
    if (!dirList->setPath(start) && !dirList->setPath(nativePath(QDir::homePath())))
        dirList->setPath(QByteArrayLiteral("/"));
}

QString frmBrowser::text() const
{
    return textFromEditor(txtBrowser->document()->toRawText());
}

void frmBrowser::setText(const QString &text)
{
    txtBrowser->setPlainText(editorText(text));
}

void frmBrowser::message(const QString &text)
{
    showMessage(text, MessageKind::Failure);
}

void frmBrowser::folderFailed(const QByteArray &folder)
{
    if (!isFolder(folder))
        message(QStringLiteral("找不到資料夾「%1」，它可能已被移走或刪除。").arg(shownPath(folder)));
    else
        message(QStringLiteral("沒有開啟資料夾「%1」的權限。").arg(shownPath(folder)));
}

void frmBrowser::drvList_Change()
{
    const QString root = drvList->drive();
    if (!DriveList::ready()(root)) {
        message(QStringLiteral("磁碟「%1」尚未就緒，無法使用。").arg(root));
        drvList->showDriveOf(dirList->path());
        return;
    }
    const QByteArray folder = driveFolder(root);
    if (!dirList->setPath(folder)) {
        folderFailed(folder);
        drvList->showDriveOf(dirList->path());
    }
}

void frmBrowser::dirList_Change()
{
    const QByteArray path = dirList->nativePath();
    filList->setPath(path);
    if (!setCurrentFolder(path))
        message(QStringLiteral("無法把「%1」設為目前的資料夾。").arg(shownPath(path)));
    drvList->showDriveOf(shownPath(path));
    if (!drvList->drive().isEmpty())
        rememberDriveFolder(drvList->drive(), path);
}

QByteArray frmBrowser::composedPath()
{
    const QByteArray name = filList->nativeFileName();
    if (name.isEmpty())
        return QByteArray();
    const QByteArray path = childPath(filList->nativePath(), name);
    setWindowTitle(shownPath(path));
    return path;
}

void frmBrowser::filList_DblClick()
{
    const QByteArray path = composedPath();
    if (path.isEmpty()) {
        message(QStringLiteral("請先在檔案清單中選擇一個檔案。"));
        return;
    }
    const Result<LoadedConditions> loaded = loadConditionFile(path);
    if (!loaded) {
        message(loaded.message());
        filList->refresh(); // the file may have gone
        return;
    }
    setText(loaded->text);
    if (!loaded->warning.isEmpty())
        message(loaded->warning);
}

void frmBrowser::Command1_Click()
{
    const QByteArray path = composedPath();
    if (path.isEmpty()) {
        message(QStringLiteral("請先在檔案清單中選擇要存入的檔案。"));
        return;
    }
    const Result<void> saved = saveConditionFile(path, text());
    if (!saved)
        message(saved.message());
}

void frmBrowser::changeEvent(QEvent *event)
{
    // Files made or removed elsewhere meanwhile (an editor, a file manager) show when
    // the user comes back; the selected file stays selected while it is there.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        filList->refresh();
    QWidget::changeEvent(event);
}

bool frmBrowser::eventFilter(QObject *watched, QEvent *event)
{
    // Shift+Enter would put a line separator into the text, which is saved as a bare LF;
    // here every Enter ends the line with CR LF.
    if (watched == txtBrowser && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & Qt::ShiftModifier)) {
            txtBrowser->textCursor().insertBlock();
            txtBrowser->ensureCursorVisible();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace morvessa
