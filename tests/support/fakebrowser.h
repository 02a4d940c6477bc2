#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QUrl>

#include <functional>

// Plays the system browser: while it lives, QDesktopServices::openUrl hands every "http"
// and "https" URL to it. It records each URL and, unless a hook takes the URL, visits it
// with GET and follows redirects (a sign-in's authorization page redirects to the
// program's loopback callback), recording the page it ends on.
//
//   FakeBrowser browser;
//   OXUserSession::instance()->requestToken();
//   QVERIFY(browser.waitForVisits(1));
//   QVERIFY(browser.lastPage().contains("Please return to the app."));
class FakeBrowser : public QObject
{
    Q_OBJECT
public:
    explicit FakeBrowser(QObject *parent = nullptr);
    ~FakeBrowser() override;

    // Called with every opened URL; returning true keeps the browser from visiting it.
    std::function<bool(const QUrl &)> hook;

    QList<QUrl> openedUrls() const { return m_opened; }
    // Every URL requested while following, in order (the opened one first).
    QList<QUrl> visitedUrls() const { return m_visited; }
    // Visits that have ended, with a page or with an error.
    int finishedVisits() const { return m_finished; }
    bool waitForVisits(int count, int timeoutMs = 5000);
    QByteArray lastPage() const { return m_lastPage; }
    // HTTP status of the last visit's page (0 when none arrived).
    int lastStatus() const { return m_lastStatus; }
    // Network error of the last visit (NoError when a page arrived).
    QNetworkReply::NetworkError lastError() const { return m_lastError; }

    // Visits a URL as if the user opened it again (a browser tab reloaded).
    void visit(const QUrl &url);

public Q_SLOTS:
    void openUrl(const QUrl &url);

private:
    void get(const QUrl &url, int hopsLeft);

    QNetworkAccessManager m_manager;
    QList<QUrl> m_opened;
    QList<QUrl> m_visited;
    int m_finished = 0;
    QByteArray m_lastPage;
    int m_lastStatus = 0;
    QNetworkReply::NetworkError m_lastError = QNetworkReply::NoError;
};
