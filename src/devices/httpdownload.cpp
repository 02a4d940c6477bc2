#include "httpdownload.h"

#include "OXHttpRequestWorker.h"
#include "orvexconfig.h"
#include "oxusersession.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// More than enough for a user's Downloads folder; beyond it the folder is not usable.
constexpr int maxNameAttempts = 1000;
// Names of the new file beside the one replaced are random: a clash means something is
// wrong with the folder long before this many.
constexpr int maxTemporaryAttempts = 100;

constexpr QFileDevice::Permissions userOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Creates t_path as a new file for writing, with the permissions given from the start.
// A name that exists, a link included, is never opened.
bool createExclusively(QFile &t_file, const QString &t_path, QFileDevice::Permissions t_permissions)
{
#ifdef Q_OS_WIN
    Q_UNUSED(t_permissions)
    t_file.setFileName(t_path);
    return t_file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
#else
    const mode_t mode = (t_permissions.testFlag(QFileDevice::ReadOwner) ? S_IRUSR : 0)
                        | (t_permissions.testFlag(QFileDevice::WriteOwner) ? S_IWUSR : 0);
    const int fd = ::open(QFile::encodeName(t_path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    if (!t_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#endif
}

// Puts t_from in the place of t_to in one step; whatever t_to was, a link included, is
// replaced, not followed.
bool renameOver(const QString &t_from, const QString &t_to)
{
#ifdef Q_OS_WIN
    return MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(t_from).utf16()),
                       reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(t_to).utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
#else
    return ::rename(QFile::encodeName(t_from).constData(), QFile::encodeName(t_to).constData()) == 0;
#endif
}

// A folder fit for files that are replaced in place: a real folder, not a link, the
// user's own and closed to everyone else. Checked when saving, since it may have changed
// since it was prepared.
bool isPrivateFolder(const QString &t_path)
{
#ifdef Q_OS_WIN
    const QFileInfo info(t_path);
    return info.isDir() && !info.isSymLink();
#else
    struct stat info = {};
    if (::lstat(QFile::encodeName(t_path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
#endif
}

QString randomSuffix()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i)
        suffix += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))]);
    return suffix;
}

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
      manager(new QNetworkAccessManager(this)),
      maxBodyBytes(OrvexConfig::downloadMaxBytes)
{
    connect(manager, &QNetworkAccessManager::finished, this, &HttpDownload::onResult);
    setPermissionSetter(nullptr);
    setFileRemover(nullptr);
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

void HttpDownload::setBodyCheck(BodyCheck t_check)
{
    bodyCheck = std::move(t_check);
}

void HttpDownload::setReadOnly(bool t_readOnly)
{
    readOnly = t_readOnly;
}

void HttpDownload::setMaxBytes(qint64 t_maxBytes)
{
    maxBodyBytes = t_maxBytes;
}

qint64 HttpDownload::maxBytes() const
{
    return maxBodyBytes;
}

void HttpDownload::setPermissionSetter(PermissionSetter t_setter)
{
    permissionSetter = t_setter ? std::move(t_setter)
                                : PermissionSetter([](QFileDevice &t_file, QFileDevice::Permissions t_permissions) {
                                      return t_file.setPermissions(t_permissions);
                                  });
}

void HttpDownload::setFileRemover(FileRemover t_remover)
{
    fileRemover =
        t_remover ? std::move(t_remover) : FileRemover([](const QString &t_path) { return QFile::remove(t_path); });
}

QString HttpDownload::targetFolder() const
{
    return folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) : folder;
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
    qDebug() << "Start download" << name << Orvex::OXHttpRequestWorker::loggableUrl(url);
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
        if (started != reply || endIfTooLarge(started, started->bytesAvailable()))
            return;
        reportProgress(started->bytesAvailable(), started->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    connect(started, &QNetworkReply::downloadProgress, this, [this, started](qint64 t_received, qint64 t_total) {
        if (started == reply && !endIfTooLarge(started, t_received))
            reportProgress(t_received, t_total);
    });
}

bool HttpDownload::endIfTooLarge(QNetworkReply *t_reply, qint64 t_received)
{
    // The whole body is held until it is saved: a server that keeps sending would exhaust
    // memory (and Qt 5 cannot hold 2 GiB in one piece anyway).
    const qint64 announced = t_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (t_received <= maxBodyBytes && announced <= maxBodyBytes)
        return false;
    dropReply();
    failTooLarge();
    return true;
}

void HttpDownload::failTooLarge()
{
    fail(QStringLiteral("larger than %1 bytes").arg(maxBodyBytes),
         tr("The download is larger than %1.").arg(QLocale().formattedDataSize(maxBodyBytes)));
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
        logText.replace(t_reply->url().toString(), Orvex::OXHttpRequestWorker::loggableUrl(t_reply->url()));
        fail(logText, logText);
        return;
    }
    if (status != 200) {
        fail(QStringLiteral("status %1").arg(status), tr("The server answered with status %1.").arg(status));
        return;
    }
    if (t_reply->bytesAvailable() > maxBodyBytes) {
        failTooLarge();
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
        fail(QStringLiteral("insecure redirect to %1").arg(Orvex::OXHttpRequestWorker::loggableUrl(to)),
             tr("The server redirected the download to an insecure address."));
        return;
    }
    qDebug() << name << "download redirected to" << Orvex::OXHttpRequestWorker::loggableUrl(to);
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
    const auto writeError = [this](const QString &t_path, const QString &t_message) {
        qWarning() << "Error on writing file:" << t_path;
        Q_EMIT onError(t_message.isEmpty() ? tr("Error on writing file") : t_message);
    };
    // Judged before anything is written: a refused body (an installer that does not match
    // its digest) never lies on disk, not even for a moment.
    if (bodyCheck && !bodyCheck(t_body)) {
        qWarning() << name << "download was refused by its check; nothing was saved";
        Q_EMIT onRejected();
        return;
    }
    if (target.isEmpty() || !QDir().mkpath(target)) {
        writeError(wanted, QString());
        return;
    }
    const QFileDevice::Permissions permissions = readOnly ? QFileDevice::Permissions(QFileDevice::ReadOwner) : userOnly;

    if (saveMode == SaveMode::Replace) {
        if (!isPrivateFolder(target)) {
            qWarning() << name << "download: the folder is no longer the program's own" << target;
            writeError(wanted, QString());
            return;
        }
        // A new file beside the name, renamed over it once complete: a link at the name
        // is replaced, never written through, and a failed save leaves the earlier file.
        QFile file;
        QString temporary;
        for (int attempt = 0; attempt < maxTemporaryAttempts && temporary.isEmpty(); ++attempt) {
            const QString candidate = QStringLiteral("%1.%2").arg(wanted, randomSuffix());
            if (createExclusively(file, candidate, userOnly))
                temporary = candidate;
            else if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
                break;
        }
        if (temporary.isEmpty()) {
            writeError(wanted, QString());
            return;
        }
        QString error = writeNewFile(file, temporary, t_body, permissions, true);
        if (error.isEmpty() && !renameOver(temporary, wanted))
            error = removeOwnFile(temporary);
        if (!error.isEmpty()) {
            writeError(wanted, error);
            return;
        }
        qDebug() << name << "downloading is completed" << wanted;
        Q_EMIT onReady(wanted);
        return;
    }

    // Reserve a name no file holds yet; creating it exclusively means no file of the user
    // (nor one appearing meanwhile) is ever opened for writing.
    QFile file;
    QString path;
    for (int attempt = 0; attempt < maxNameAttempts && path.isEmpty(); ++attempt) {
        const QString candidate = QStringLiteral("%1/%2").arg(target, candidateName(fileName, attempt));
        if (createExclusively(file, candidate, permissions)) {
            path = candidate;
            break;
        }
        const QFileInfo existing(candidate);
        if (!existing.exists() && !existing.isSymLink())
            break; // not taken, yet not creatable: the folder is not writable
    }
    if (path.isEmpty()) {
        writeError(wanted, QString());
        return;
    }
    // The user's folder may lie where permissions are not kept (vfat, exFAT, a share
    // refusing them): the file is made private where that is possible, yet saved anyway.
    const QString error = writeNewFile(file, path, t_body, permissions, false);
    if (!error.isEmpty()) {
        writeError(path, error);
        return;
    }
    qDebug() << name << "downloading is completed" << path;
    Q_EMIT onReady(path);
}

QString HttpDownload::writeNewFile(QFile &t_file, const QString &t_path, const QByteArray &t_body,
                                   QFileDevice::Permissions t_permissions, bool t_permissionsRequired)
{
    const bool permitted = permissionSetter(t_file, t_permissions);
    if (!permitted && !t_permissionsRequired)
        qDebug() << name << "download: the folder keeps no permissions for" << t_path;
    bool written = (permitted || !t_permissionsRequired) && t_file.write(t_body) == t_body.size() && t_file.flush();
#ifndef Q_OS_WIN
    // On disk before a rename makes it the file of that name. Some shares cannot sync;
    // that alone is no failure of the write.
    if (written)
        ::fsync(t_file.handle());
#endif
    t_file.close();
    written = written && t_file.error() == QFileDevice::NoError;
    return written ? QString() : removeOwnFile(t_path);
}

QString HttpDownload::removeOwnFile(const QString &t_path)
{
    if (fileRemover(t_path))
        return tr("Error on writing file");
    qWarning() << name << "download: the incomplete file could not be removed:" << t_path;
    return tr("Error on writing file; the incomplete file %1 could not be removed.")
        .arg(QDir::toNativeSeparators(t_path));
}
