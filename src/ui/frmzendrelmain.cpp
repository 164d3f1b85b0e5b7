#include "ui/frmzendrelmain.h"

#include "page/marking.h"
#include "page/pageclaim.h"
#include "page/pagefile.h"
#include "page/pagelookup.h"
#include "search/queryanalysis.h"
#include "search/searchrun.h"
#include "store/appfolder.h"
#include "store/connstring.h"
#include "text/variants.h"
#include "ui/busycursor.h"
#include "ui/collectionpane.h"
#include "ui/contrast.h"
#include "ui/fonts.h"
#include "ui/frmbrowser.h"
#include "ui/frmini.h"
#include "ui/helppage.h"
#include "ui/keypreview.h"
#include "ui/pagereading.h"
#include "ui/picturebutton.h"
#include "ui/pictures.h"
#include "ui/postedkeys.h"
#include "ui/printing.h"
#include "ui/resultgrid.h"
#include "ui/stretch.h"
#include "ui/twips.h"
#include "ui/uihooks.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cstdio>

namespace morvessa {

namespace {
const QString kCaption = QStringLiteral("Morvessa-目錄瀏覽 & 關鍵字搜尋");
const QString kVariantsCaption = QStringLiteral("（異體字）");
const QString kFirstHeader = QStringLiteral("內容標題 或 查詢結果");
const QString kResultHeader = QStringLiteral(" 內容標題 或 查詢結果");
const QString kPageHeader = QStringLiteral("位置");
const QString kOpenConditions = QStringLiteral("條件存取");
const QString kClearConditions = QStringLiteral("條件清除");
const QString kOpenAdvice = QStringLiteral("請確認程式所在的資料集資料夾中有完好的 %1"
                                           "（可以把整個資料集重新複製一次），再按「進入檢索」。")
                                .arg(databaseFileName());

// The query box's list as designed: an empty entry and the two condition commands.
void addDesignedEntries(QComboBox *box)
{
    for (const QString &entry : {QString(), kOpenConditions, kClearConditions})
        box->addItem(entry, 0);
}

// The sign of the variant search in the query box: 異 on a small red tag.
QIcon variantMark()
{
    QPixmap tag(QSize(22, 22) * qApp->devicePixelRatio());
    tag.setDevicePixelRatio(qApp->devicePixelRatio());
    tag.fill(Qt::transparent);
    QPainter p(&tag);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(176, 32, 32));
    p.drawRoundedRect(QRectF(1, 1, 20, 20), 4, 4);
    p.setPen(Qt::white);
    p.setFont(mingFont(10.5, true));
    p.drawText(QRectF(1, 1, 20, 20), Qt::AlignCenter, QStringLiteral("異"));
    p.end();
    return QIcon(tag);
}

// The query box as designed, with its list.
QComboBox *newQueryBox(QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("TxtQuery"));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setDuplicatesEnabled(true);
    // What the user types stays as typed: no completion from the list's entries.
    box->setCompleter(nullptr);
    box->setGeometry(twipsRect(240, 240, 3500, 405));
    box->setFont(mingFont(14.25, true));
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Light));
    palette.setColor(QPalette::Text, QColor(0, 0, 128));
    box->setPalette(palette);
    box->setToolTip(QStringLiteral("輸入搜尋的關鍵字例:發熱  頭痛 "));
    // A name of its own: the screen reader would otherwise name it by the text in it.
    box->setAccessibleName(QStringLiteral("查詢"));
    box->setAccessibleDescription(QStringLiteral("輸入搜尋的關鍵字，例如：發熱 頭痛；按 Enter 搜尋"));
    addDesignedEntries(box);
    return box;
}

} // namespace

FrmZendrelMain::FrmZendrelMain(const Collection &collection, std::shared_ptr<const VariantTable> variants)
    : QWidget(nullptr), m_collection(collection), m_variants(std::move(variants))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(pictures::appIcon());
    setFont(arialFont(14.25));
    setAutoFillBackground(true);
    m_panel = pictures::mainPanel();

    TxtQuery = newQueryBox(this);
    // Keys reach the combo box, which hands them to its line edit directly.
    TxtQuery->installEventFilter(this);

    Command1 = new PictureButton(this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setAccessibleName(QStringLiteral("搜尋"));
    Command1->setAccessibleDescription(QStringLiteral("以查詢框的關鍵字搜尋，並記入查詢紀錄"));
    Command1->setGeometry(twipsRect(2650, 690, 1080, 480));
    Command1->setPicture(pictures::searchButton());

    ct = new QLabel(QStringLiteral("第100000筆"), this);
    ct->setObjectName(QStringLiteral("ct"));
    ct->setGeometry(twipsRect(240, 720, 1695, 375));
    ct->setAlignment(Qt::AlignCenter);
    ct->setToolTip(QStringLiteral("按目錄時可顯示第幾筆"));
    ct->setAccessibleName(QStringLiteral("目前筆數"));
    ct->setAccessibleDescription(QStringLiteral("右邊顯示的是查詢結果的第幾筆"));
    {
        // The selection-highlight colour where it reads on the panel, else darkened until it does.
        const QImage panel = m_panel.toImage();
        const QPoint under = ct->geometry().center() * m_panel.devicePixelRatio();
        QPalette palette = ct->palette();
        palette.setColor(QPalette::WindowText,
                         readableOn(palette.color(QPalette::Highlight), panel.pixelColor(under)));
        ct->setPalette(palette);
    }

    Grd1 = new ResultGrid(this);
    Grd1->setObjectName(QStringLiteral("Grd1"));
    Grd1->setAccessibleName(QStringLiteral("查詢結果"));
    Grd1->setAccessibleDescription(QStringLiteral("符合查詢的資料標題，新的在前；上下鍵逐筆瀏覽，Esc 回到查詢框"));
    Grd1->setGeometry(twipsRect(240, 1200, 3375, 7125));
    Grd1->setLeft(240);
    Grd1->setWidth(3375);

    LblDesc = new QWebEngineView(this);
    LblDesc->setObjectName(QStringLiteral("LblDesc"));
    LblDesc->setAccessibleName(QStringLiteral("資料內容"));
    LblDesc->setAccessibleDescription(
        QStringLiteral("所選資料的網頁，關鍵字以紅色標出；Ctrl+F 尋找，F3 跳到下一個關鍵字"));
    LblDesc->setGeometry(twipsRect(3830, 225, 8000, 8115));
    // A window holding a browser view takes a good part of a second more to show its
    // first frame (the view's graphics surface): the view shows once the list has.
    LblDesc->setVisible(false);
    Reading = nullptr; // made with the pane's page (readyPane)

    TxtQuery->lineEdit()->setAccessibleName(TxtQuery->accessibleName());
    TxtQuery->lineEdit()->setAccessibleDescription(TxtQuery->accessibleDescription());
    setTabOrder(Grd1, Command1);
    setTabOrder(Command1, LblDesc);
    setTabOrder(LblDesc, TxtQuery);
    Grd1->setFocus();

    connect(Grd1, &ResultGrid::RowColChange, this, [this] { runHandler([this] { Grd1_RowColChange(); }); });
    connect(Command1, &PictureButton::clicked, this, [this] { runHandler([this] { return Command1_Click(); }); });

    m_printTarget = defaultPrinterTarget();
    new KeyPreview(this, [this](int keyCode, int shift) {
        runHandler([this, keyCode, shift] { Form_KeyDown(keyCode, shift); });
    });
    connect(Grd1, &ResultGrid::MouseMove, this, [this](int button, int shift, float x, float y) {
        runHandler([=, this] { Grd1_MouseMove(button, shift, x, y); });
    });
}

FrmZendrelMain::~FrmZendrelMain() = default;

std::shared_ptr<const VariantTable>
FrmZendrelMain::chooseVariantSearch(const Result<std::shared_ptr<const VariantTable>> &loaded)
{
    if (loaded)
        return *loaded;
    const QString message =
        QStringLiteral("異體字對照表無法讀取，改用一般檢索（只找與查詢相同的字）。\n") + loaded.message();
    // Also for a start from a terminal, and before the box waits for its OK.
    std::fprintf(stderr, "morvessa: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    showMessage(message, MessageKind::Failure);
    return nullptr;
}

Result<void> FrmZendrelMain::Form_Load()
{
    const QString &folder = m_collection.folder;
    // Claimed with the first record shown (claimRecordPage): started where there is no
    // collection, the program writes nothing there.
    PagePath = recordPagePath(folder);

    move(0, 0);
    // The outer size leaves room for a frame and a title bar, which the window keeps. It
    // is the first size: the user may make the window larger or smaller, or maximise it.
    const QSize laidOut = clientSizeForOuterTwips(12120, 9100);
    resize(laidOut);
    setMinimumSize(laidOut * 3 / 4);
    if (const std::shared_ptr<const VariantTable> variants = m_variants) {
        // Made once for the window: it decodes every Big5 code.
        m_fold = std::make_unique<const MarkingFold>([variants](char32_t c) { return variants->fold(c); });
        setWindowTitle(kCaption + kVariantsCaption);
        // Said in the box too, where the eye is while typing.
        QAction *mark = TxtQuery->lineEdit()->addAction(variantMark(), QLineEdit::TrailingPosition);
        mark->setObjectName(QStringLiteral("VariantMark"));
        mark->setText(QStringLiteral("異體字"));
        mark->setToolTip(QStringLiteral("異體字檢索：簡體、繁體與異體字視為同一個字"));
    } else {
        setWindowTitle(kCaption);
    }

    Grd1->setLeft(200);
    Grd1->setWidth(3520);
    Grd1->setColWidth(0, 3500);
    Grd1->setColWidth(1, 0);
    Grd1->setScrollBars(2);
    Grd1->setTextArray(0, kFirstHeader);

    TxtQuery->move(twipsToPx(Grd1->Left()), TxtQuery->y());
    TxtQuery->setEditText(QString());
    // The list grows in height with the window, the pane takes the rest; the query box,
    // the button and the record number stay where they are.
    m_stretch = std::make_unique<Stretch>(laidOut);
    m_stretch->add(Grd1, 0, 0, 0, 1);
    m_stretch->add(LblDesc, 0, 0, 1, 1);
    m_stretch->apply(size());

    // A collection without its help page gets the program's own, not the engine's error page.
    if (const QString help = folder + QLatin1Char('/') + QStringLiteral("Help.htm"); fileExists(help))
        Navigate(help);
    else
        showInPane([this] { LblDesc->setHtml(builtInHelpPage()); });
    const Result<void> searched = DoSearch();
    // The database could not be read: the start window stays, and the user with it.
    if (!searched) {
        m_openFailed = true;
        return Failure{searched.message() + QStringLiteral("\n") + kOpenAdvice};
    }
    // The list of everything needs no dictionaries; the first search with a term will,
    // and the user's typing gives the time to load them.
    if (searchesVariants())
        prepareVariantSearch();
    return searched;
}

Result<void> FrmZendrelMain::DoSearch()
{
    const BusyCursor busy; // a message box on the way brings the ordinary cursor back
    const QueryAnalysis analysis = analyseQuery(TxtQuery->currentText());
    TxtQuery->setEditText(analysis.trimmed);
    SqlText = analysis.sqlText();

    const Result<SearchOutcome> searched =
        runSearch(m_collection, analysis, searchesVariants() ? Matching::Variants : Matching::Exact);
    if (!searched)
        return searched.failure();
    m_collectionOpened = true;
    const SearchOutcome &outcome = *searched;
    if (!outcome.found()) {
        showMessage(notFoundMessage(analysis.messageText()), MessageKind::Plain);
        return {};
    }

    Grd1->setDataSource(outcome.rows);
    Grd1->setTextArray(0, kResultHeader);
    Grd1->setTextArray(1, kPageHeader);
    Grd1->setRow(1);
    Grd1->setCol(1);
    if (analysis.mode == QueryMode::ListAll) {
        if (Grd1->Visible())
            Grd1->SetFocus();
        // Page Down takes effect now; Page Up once the search has returned, which
        // walks the focused grid down a page and back to row 1.
        postKeyToFocus(Qt::Key_PageDown, this);
        QCoreApplication::processEvents();
        postKeyToFocus(Qt::Key_PageUp, this);
    } else {
        Grd1->SetFocus();
    }
    m_searchMode = analysis.mode;
    Grd1_RowColChange();
    return {};
}

Result<void> FrmZendrelMain::TxtQuery_KeyPress(int KeyAscii)
{
    if (KeyAscii == kEnterCharacter)
        return DoSearch();
    return {};
}

Result<void> FrmZendrelMain::Command1_Click()
{
    EntryText = TxtQuery->currentText();
    if (EntryText != kClearConditions && EntryText != kOpenConditions) {
        if (const Result<void> searched = TxtQuery_KeyPress(kEnterCharacter); !searched)
            return searched; // the entry is not remembered
        // Only a repeat of the newest entry is left out; the list gets the trimmed text.
        if (LastEntry != EntryText) {
            TxtQuery->addItem(TxtQuery->currentText(), 0);
            LastEntry = EntryText;
        }
    } else {
        TxtQuery->setEditText(QString());
    }
    if (EntryText == kOpenConditions)
        frmBrowser::showBrowser();
    if (EntryText == kClearConditions) {
        TxtQuery->clear();
        addDesignedEntries(TxtQuery);
    }
    return {};
}

void FrmZendrelMain::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawPixmap(0, 0, m_panel);
    if (!m_paneStarted) // where the pane will be, an empty page
        p.fillRect(LblDesc->geometry(), palette().color(QPalette::Base));
    // The list is on screen with this frame: the browser engine starts after it.
    if (!m_paneScheduled) {
        m_paneScheduled = true;
        QTimer::singleShot(0, this, [this] { readyPane(); });
    }
}

void FrmZendrelMain::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_stretch)
        m_stretch->apply(size());
}

void FrmZendrelMain::closeEvent(QCloseEvent *event)
{
    runHandler([this] { Form_Unload(); });
    closed();
    event->accept();
}

} // namespace morvessa
