/*
 * Stands in for the system browser by registering itself as the QDesktopServices handler for http
 * and https while it lives. openUrl records each URL and either lets the hook take it or visits
 * it. get follows redirects itself for at most five hops, and the final reply sets the last page,
 * status and error and counts one finished visit, which waitForVisits polls.
 */
#include "fakebrowser.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QTest>

FakeBrowser::FakeBrowser(QObject *parent)
    : QObject(parent)
{
    // Manual redirects let get follow each Location itself, record every hop and cap their number.
    m_manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
}

FakeBrowser::~FakeBrowser()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

bool FakeBrowser::waitForVisits(int count, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // qWait spins the event loop, which the replies need in order to finish.
    while (m_finished < count && timer.elapsed() < timeoutMs)
        QTest::qWait(10);
    return m_finished >= count;
}

void FakeBrowser::openUrl(const QUrl &url)
{
    m_opened << url;
    if (hook && hook(url))
        return;
    visit(url);
}

void FakeBrowser::visit(const QUrl &url)
{
    get(url, 5);
}

void FakeBrowser::get(const QUrl &url, int hopsLeft)
{
    m_visited << url;
    QNetworkReply *reply = m_manager.get(QNetworkRequest(url));
    connect(reply, &QNetworkReply::finished, this, [this, reply, url, hopsLeft] {
        // deleteLater, not delete, because the reply is still read below.
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray location = reply->rawHeader("Location");
        // A 3xx without a Location, or one reached with no hops left, ends the visit with that
        // redirect's own status and body. Location is resolved against the current URL, so
        // relative targets work.
        if (status >= 300 && status < 400 && !location.isEmpty() && hopsLeft > 0) {
            get(url.resolved(QUrl::fromEncoded(location)), hopsLeft - 1);
            return;
        }
        m_lastError = reply->error();
        m_lastPage = reply->readAll();
        m_lastStatus = status;
        ++m_finished;
    });
}
