#include "httpdownload.h"

#include "OXHttpRequestWorker.h"
#include "oxusersession.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// More than enough for a user's Downloads folder; beyond it the folder is not usable.
constexpr int maxNameAttempts = 1000;

constexpr QFileDevice::Permissions userOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool isWebScheme(const QUrl &t_url)
{
    const QString scheme = t_url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isRedirectStatus(int t_status)
{
    return t_status == 301 || t_status == 302 || t_status == 303 || t_status == 307 || t_status == 308;
}

// The credential goes only to the environment's own origin: scheme, host and port.
bool isSessionOrigin(const QUrl &t_url)
{
    const QUrl base(OXUserSession::instance()->baseUrl(), QUrl::TolerantMode);
    if (!base.isValid() || base.host().isEmpty())
        return false;
    const QString scheme = t_url.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    const int baseDefaultPort = base.scheme().toLower() == QLatin1String("https") ? 443 : 80;
    return scheme == base.scheme().toLower() && t_url.host().compare(base.host(), Qt::CaseInsensitive) == 0
           && t_url.port(defaultPort) == base.port(baseDefaultPort);
}

// A name that can only mean a file directly inside the target folder.
bool isBareFileName(const QString &t_name)
{
    if (t_name.isEmpty() || t_name == QLatin1String(".") || t_name == QLatin1String(".."))
        return false;
    for (const QChar c : t_name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
#ifdef Q_OS_WIN
        // Reserved on Windows; a ':' would even name a stream of another file.
        if (QStringLiteral("<>:\"|?*").contains(c))
            return false;
#endif
    }
#ifdef Q_OS_WIN
    if (t_name.endsWith(QLatin1Char('.')) || t_name.endsWith(QLatin1Char(' ')))
        return false;
#endif
    return true;
}

// "setup.exe", "setup (1).exe", "setup (2).exe", ...: the form browsers give a second copy.
QString candidateName(const QString &t_name, int t_attempt)
{
    if (t_attempt == 0)
        return t_name;
    const QString number = QStringLiteral(" (%1)").arg(t_attempt);
    const int dot = t_name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return t_name + number;
    return t_name.left(dot) + number + t_name.mid(dot);
}

} // namespace

HttpDownload::HttpDownload(QObject *t_parent)
    : QObject(t_parent),
      manager(new QNetworkAccessManager(this))
{
    connect(manager, &QNetworkAccessManager::finished, this, &HttpDownload::onResult);
}

HttpDownload::~HttpDownload()
{
    // The manager ends after this destructor as a child and aborts what still runs; those
    // completions must not reach a half-destroyed object.
    if (reply)
        reply->disconnect(this);
    manager->disconnect(this);
}

void HttpDownload::setTargetFolder(const QString &t_folder)
{
    folder = t_folder;
}

void HttpDownload::setSaveMode(SaveMode t_mode)
{
    saveMode = t_mode;
}

QString HttpDownload::targetFolder() const
{
    return folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) : folder;
}

QString HttpDownload::loggableUrl(const QUrl &t_url)
{
    return t_url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

void HttpDownload::getData(QString t_path)
{
    const QUrl url(t_path, QUrl::TolerantMode);
    getDataAs(t_path, url.fileName(QUrl::FullyDecoded));
}

void HttpDownload::getDataAs(const QString &t_path, const QString &t_fileName)
{
    if (downloading) {
        if (t_path == requestedPath && t_fileName == fileName) {
            qDebug() << name << "is already downloading";
            return;
        }
        qDebug() << "Abort current" << name << "downloading";
        dropReply();
    }
    aborted = false;
    downloading = true;
    requestedPath = t_path;
    fileName = t_fileName;
    redirectCount = 0;

    const QUrl url(t_path, QUrl::TolerantMode);
    qDebug() << "Start download" << name << loggableUrl(url);
    if (!isBareFileName(fileName)) {
        // Nothing is fetched that could only be saved outside the folder.
        downloading = false;
        qWarning() << "Error on writing file:" << QStringLiteral("%1/%2").arg(targetFolder(), fileName);
        Q_EMIT onError(tr("Error on writing file"));
        return;
    }
    if (!isWebScheme(url)) {
        fail(QStringLiteral("not a web address"), tr("The download address is not supported."));
        return;
    }
    send(url);
}

void HttpDownload::send(const QUrl &t_url)
{
    QNetworkRequest request(t_url);
    // Every hop is checked here, so that the credential never follows a redirect away.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(Orvex::OXHttpRequestWorker::transferTimeoutMs());
    request.setRawHeader("User-Agent", "OpenAPI-Generator/1.0.0/cpp-qt5");
    if (isSessionOrigin(t_url))
        request.setRawHeader("Authorization", OXUserSession::instance()->authorizationValue().toUtf8());

    QNetworkReply *started = manager->get(request);
    reply = started;
    lastPercent = -1;
    // Qt's downloadProgress is throttled to one report per 100 ms and drops the last one
    // before a pause: a burst followed by a slow stretch kept showing the old figure. Every
    // arrival of data is counted instead; the body stays in the reply until the end, so
    // what it holds is what has been received.
    connect(started, &QNetworkReply::readyRead, this, [this, started] {
        if (started != reply)
            return;
        reportProgress(started->bytesAvailable(), started->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    connect(started, &QNetworkReply::downloadProgress, this, [this, started](qint64 t_received, qint64 t_total) {
        if (started == reply)
            reportProgress(t_received, t_total);
    });
}

void HttpDownload::reportProgress(qint64 t_received, qint64 t_total)
{
    // A redirect's own body is no progress of the file.
    if (t_total <= 0 || !reply || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        return;
    const int percent = static_cast<int>(qBound<qint64>(0, t_received * 100 / t_total, 100));
    if (percent == lastPercent)
        return;
    lastPercent = percent;
    Q_EMIT onDownloadProgress(percent);
}

void HttpDownload::dropReply()
{
    aborted = true;
    if (!reply)
        return;
    QNetworkReply *old = reply;
    reply = nullptr;
    old->disconnect(this);
    old->abort();
    old->deleteLater();
}

void HttpDownload::cancelDownload()
{
    qDebug() << "Cancel" << name << "downloading";
    // A finished transfer has been released already; only a running one is closed.
    dropReply();
    downloading = false;
}

void HttpDownload::onResult(QNetworkReply *t_reply)
{
    // Released at the next turn of the event loop whatever happens below.
    t_reply->deleteLater();
    if (aborted || t_reply != reply) {
        qDebug() << "Received response, but it's aborted";
        return;
    }
    reply = nullptr;

    const int status = t_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = t_reply->error();
    if (error == QNetworkReply::NoError && isRedirectStatus(status)) {
        followRedirect(t_reply);
        return;
    }
    if (error == QNetworkReply::OperationCanceledError) {
        // This object drops every transfer it closes itself: a cancelled one timed out.
        const int seconds = qMax(1, (Orvex::OXHttpRequestWorker::transferTimeoutMs() + 999) / 1000);
        fail(QStringLiteral("transfer stalled"), tr("The download stalled for more than %n second(s).", "", seconds));
        return;
    }
    if (error != QNetworkReply::NoError) {
        // The library's text names the full address, which may be signed: neither the log
        // nor the box shows its query.
        QString logText = t_reply->errorString();
        logText.replace(t_reply->url().toString(), loggableUrl(t_reply->url()));
        fail(logText, logText);
        return;
    }
    if (status != 200) {
        fail(QStringLiteral("status %1").arg(status), tr("The server answered with status %1.").arg(status));
        return;
    }
    downloading = false;
    save(t_reply->readAll());
}

void HttpDownload::followRedirect(QNetworkReply *t_reply)
{
    const QUrl from = t_reply->url();
    const QByteArray location = t_reply->rawHeader("Location");
    const QUrl to = from.resolved(QUrl(QString::fromUtf8(location), QUrl::TolerantMode));
    if (location.isEmpty() || !to.isValid()) {
        fail(QStringLiteral("redirect without a target"), tr("The server redirected the download without a target."));
        return;
    }
    if (++redirectCount > maxRedirects) {
        fail(QStringLiteral("too many redirects"), tr("The server redirected the download too many times."));
        return;
    }
    if (!isWebScheme(to)
        || (from.scheme().toLower() == QLatin1String("https") && to.scheme().toLower() != QLatin1String("https"))) {
        fail(QStringLiteral("insecure redirect to %1").arg(loggableUrl(to)),
             tr("The server redirected the download to an insecure address."));
        return;
    }
    qDebug() << name << "download redirected to" << loggableUrl(to);
    send(to);
}

void HttpDownload::fail(const QString &t_logText, const QString &t_message)
{
    downloading = false;
    qWarning() << name << "download error:" << t_logText;
    Q_EMIT onError(t_message);
}

void HttpDownload::save(const QByteArray &t_body)
{
    const QString target = targetFolder();
    const QString wanted = QStringLiteral("%1/%2").arg(target, fileName);
    const auto writeError = [this](const QString &t_path) {
        qWarning() << "Error on writing file:" << t_path;
        Q_EMIT onError(tr("Error on writing file"));
    };
    if (target.isEmpty() || !QDir().mkpath(target)) {
        writeError(wanted);
        return;
    }

    // Reserve a name no file holds yet; creating it exclusively means no file of the user
    // (nor one appearing meanwhile) is ever opened for writing.
    const bool replaces = saveMode == SaveMode::Replace;
    QString path = replaces ? wanted : QString();
    for (int attempt = 0; !replaces && attempt < maxNameAttempts && path.isEmpty(); ++attempt) {
        const QString candidate = QStringLiteral("%1/%2").arg(target, candidateName(fileName, attempt));
        QFile placeholder(candidate);
        if (placeholder.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            placeholder.setPermissions(userOnly);
            path = candidate;
            break;
        }
        const QFileInfo existing(candidate);
        if (!existing.exists() && !existing.isSymLink())
            break; // not taken, yet not creatable: the folder is not writable
    }
    if (path.isEmpty()) {
        writeError(wanted);
        return;
    }

    // The content replaces the reserved (or the earlier) file only once all of it is on disk.
    QSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly) && file.setPermissions(userOnly)
                         && file.write(t_body) == t_body.size() && file.commit();
    if (!written) {
        file.cancelWriting();
        // Only the placeholder reserved above is this object's to remove.
        if (!replaces)
            QFile::remove(path);
        writeError(path);
        return;
    }
    QFile::setPermissions(path, userOnly);
    qDebug() << name << "downloading is completed" << path;
    Q_EMIT onReady(path);
}
