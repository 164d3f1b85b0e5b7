// The main window's record viewer: the page of the chosen record in the browser pane.
#include "ui/frmzendrelmain.h"

#include "page/marking.h"
#include "page/pageclaim.h"
#include "page/pagefile.h"
#include "page/pagelookup.h"
#include "search/recordtext.h"
#include "ui/collectionpane.h"
#include "ui/frmini.h"
#include "ui/pagereading.h"
#include "ui/resultgrid.h"
#include "ui/stretch.h"

#include <QComboBox>
#include <QLabel>
#include <QUrl>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace morvessa {

void FrmZendrelMain::Form_Unload()
{
    if (m_pageClaim)
        deleteRecordPage(PagePath);
    m_pageClaim.reset();
}

bool FrmZendrelMain::claimRecordPage()
{
    if (!m_pageClaim && m_collectionOpened) {
        m_pageClaim = std::make_unique<RecordPageClaim>(m_collection.folder);
        PagePath = m_pageClaim->path();
    }
    return m_pageClaim != nullptr;
}

void FrmZendrelMain::Grd1_RowColChange()
{
    const QString &folder = m_collection.folder;
    const QString pageName = Grd1->TextMatrix(Grd1->Row(), 1);
    // The box is read anew on every row change, in the mode of the last search that found
    // records; before any, nothing is dropped.
    const QueryMode searchMode = m_searchMode.value_or(QueryMode::ListAll);
    const bool mayWrite = claimRecordPage();
    PageProblem problem = PageProblem::None;
    std::optional<RecordText> standIn; // the record's own text, where its page cannot be read
    if (mayWrite && Grd1->Row() != 0) {
        sourcePagePath(folder, pageName, problem);
        if (const auto rows = Grd1->DataSource(); rows && problem != PageProblem::None)
            standIn = recordText(m_collection, *rows, Grd1->Row() - 1);
    }
    const auto writeTo = [&](const QString &path) {
        return WriteRecordPage(folder, path, pageName, keywordTextFor(TxtQuery->currentText(), searchMode),
                               m_fold.get(), standIn ? &*standIn : nullptr);
    };
    auto write = mayWrite ? writeTo(PagePath) : Result<void, UnwritableFolder>();
    // A collection on a read-only folder (a disc, a share, another user's folder): the
    // page goes to the user's own folder for the rest of the run.
    if (mayWrite && !write && !m_pageOutside) {
        if (const QString own = userRecordPagePath(); !own.isEmpty() && writeTo(own)) {
            PagePath = own;
            m_pageOutside = true;
            write = {};
        }
    }
    showRecordNumber(Grd1->Row());
    if (!hasOperator(searchMode)) {
        if (Grd1->Row() != 0)
            FrmIni::Unload();
        else
            FrmIni::Show(m_collection);
    }
    if (!mayWrite) // no collection has been opened: nothing to show, nothing written
        return;
    if (write && problem != PageProblem::None && !standIn) // not a silent white pane: say which page and why
        showInPane([this, notice = unreadablePageNotice(pageName, pageProblemText(problem))] {
            LblDesc->setHtml(notice);
        });
    else if (write)
        showRecordPage();
    else // neither the browser's own error page nor a page written earlier
        showInPane([this, notice = unwritableFolderPage(write.failure().folder)] { LblDesc->setHtml(notice); });
}

void FrmZendrelMain::Navigate(const QString &path)
{
    // A new navigation, never a history step: the file is read again even when the
    // pane shows it already.
    showInPane([this, path] { LblDesc->load(QUrl::fromLocalFile(path)); });
}

void FrmZendrelMain::showRecordNumber(int row)
{
    const QString text = QStringLiteral("第") + QString::number(row) + QStringLiteral("筆");
    // The window's font, made smaller where a long number would not fit the label.
    QFont font = this->font();
    while (QFontMetrics(font).horizontalAdvance(text) > ct->contentsRect().width() && font.pointSizeF() > 7)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    ct->setFont(font);
    ct->setText(text);
}

void FrmZendrelMain::showRecordPage()
{
    // The engine takes a load of the address it shows for a reload and puts the page back
    // at the depth it was read to: every record's page gets an address of its own, so
    // each new record starts at its top. The file is the same.
    QUrl url = QUrl::fromLocalFile(PagePath);
    url.setQuery(QStringLiteral("n=%1").arg(++m_recordPagesShown));
    showInPane([this, url] {
        // A page written outside the collection is the one file there the pane may load.
        if (auto *pane = qobject_cast<CollectionPane *>(LblDesc->page()))
            pane->allowPage(PagePath);
        LblDesc->load(url);
    });
}

QWebEngineView *FrmZendrelMain::readyPane()
{
    if (m_paneStarted)
        return LblDesc;
    m_paneStarted = true;
    LblDesc->setPage(CollectionPane::take(m_collection.folder, LblDesc));
    // Pages that declare no character set are Big5, like every page of a collection.
    LblDesc->settings()->setDefaultTextEncoding(QStringLiteral("Big5"));
    const QRect pane = LblDesc->geometry();
    const int height = TxtQuery->height();
    Reading = new PageReading(this, LblDesc, QRect(pane.left(), pane.bottom() + 1 - height, pane.width(), height));
    // The find bar stays at the pane's foot as the window's size changes.
    if (m_stretch)
        m_stretch->add(Reading->findBar(), 0, 1, 1, 0, size());
    LblDesc->setVisible(true);
    if (m_waitingForPane)
        std::exchange(m_waitingForPane, {})();
    return LblDesc;
}

void FrmZendrelMain::showInPane(std::function<void()> show)
{
    if (m_paneStarted)
        show();
    else
        m_waitingForPane = std::move(show);
}

} // namespace morvessa
