/*
 * Keeps a web page to the collection folder plus one extra allowed file. A request interceptor and
 * acceptNavigationRequest both ask the same filter: paneMayLoad first, then the single page path
 * set by allowPage. That path is guarded by a mutex, since requests are checked on the engine's
 * thread. One pane can be made early by prepare and kept in a static guarded pointer, then handed
 * over by take.
 */
#include "ui/collectionpane.h"

#include "page/pagelookup.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

namespace morvessa {

// Every request of the page, pictures and style sheets included.
class CollectionUrlFilter : public QWebEngineUrlRequestInterceptor {
public:
    CollectionUrlFilter(const QString &folder, QObject *parent)
        : QWebEngineUrlRequestInterceptor(parent), m_folder(folder)
    {}

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (!mayLoad(info.requestUrl()))
            info.block(true);
    }

    bool mayLoad(const QUrl &url) const
    {
        if (paneMayLoad(m_folder, url))
            return true;
        // Requests come on the engine's thread.
        const QMutexLocker lock(&m_mutex);
        // The extra page matches only as a local file with no host and exactly the stored path;
        // while m_page is empty, nothing beyond paneMayLoad passes.
        return !m_page.isEmpty() && url.isLocalFile() && url.host().isEmpty() && url.toLocalFile() == m_page;
    }

    void allowPage(const QString &path)
    {
        const QMutexLocker lock(&m_mutex);
        m_page = path;
    }

private:
    const QString m_folder;
    mutable QMutex m_mutex;
    QString m_page; // the one file outside the folder the pane may load
};

CollectionPane::CollectionPane(const QString &folder, QObject *parent)
    : QWebEnginePage(parent), m_folder(folder), m_filter(new CollectionUrlFilter(folder, this))
{
    setUrlRequestInterceptor(m_filter);
    settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
}

namespace {
QPointer<CollectionPane> &preparedPane()
{
    static QPointer<CollectionPane> pane;
    return pane;
}
} // namespace

void CollectionPane::prepare(const QString &folder)
{
    // At most one prepared pane exists; a second prepare keeps the first, whatever its folder.
    if (preparedPane())
        return;
    auto *pane = new CollectionPane(folder, nullptr);
    preparedPane() = pane;
    // A pane never taken goes before the engine's profile does.
    connect(qApp, &QCoreApplication::aboutToQuit, pane, &QObject::deleteLater);
}

CollectionPane *CollectionPane::prepared()
{
    return preparedPane();
}

CollectionPane *CollectionPane::take(const QString &folder, QObject *parent)
{
    CollectionPane *pane = preparedPane();
    preparedPane() = nullptr;
    // Only a pane made for the same folder is reused. Disconnecting aboutToQuit stops the pending
    // deleteLater from destroying a pane that parent now owns.
    if (pane && pane->m_folder == folder) {
        disconnect(qApp, &QCoreApplication::aboutToQuit, pane, nullptr);
        pane->setParent(parent);
        return pane;
    }
    // A pane for another folder is discarded; with no prepared pane, pane is null and delete does
    // nothing.
    delete pane;
    return new CollectionPane(folder, parent);
}

CollectionPane::~CollectionPane()
{
    // Clears the interceptor while m_filter, a child of this page, still exists.
    setUrlRequestInterceptor(nullptr);
}

bool CollectionPane::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    Q_UNUSED(type);
    Q_UNUSED(isMainFrame);
    return m_filter->mayLoad(url);
}

void CollectionPane::allowPage(const QString &path)
{
    m_filter->allowPage(path);
}

} // namespace morvessa
