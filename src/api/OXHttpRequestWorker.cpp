#include "OXHttpRequestWorker.h"

#include "ApiErrorResponseHandler.h"
#include "crashreporter.h"
#include "orvexconfig.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <cstdlib>

namespace Orvex {

namespace {

int g_transferTimeoutMs = OrvexConfig::requestTimeoutMs;
int g_deadlineMs = OrvexConfig::requestDeadlineMs;
qint64 g_replyMaxBytes = OrvexConfig::replyMaxBytes;

const QByteArray lineBreak("\r\n");
const QByteArray delimiter("--");

// A NUL inside a header line would end it early on the receiving side: cut there instead.
QByteArray headerBytes(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return bytes;
}

QByteArray upToNul(const QByteArray &bytes)
{
    const int nul = bytes.indexOf('\0');
    return nul >= 0 ? bytes.left(nul) : bytes;
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
}

QString redirectTarget(const QNetworkReply *reply)
{
    return OXHttpRequestWorker::loggableUrl(QUrl(QString::fromUtf8(reply->rawHeader("Location")), QUrl::TolerantMode));
}

} // namespace

OXHttpRequestWorker::OXHttpRequestWorker(QObject *parent)
    : QObject(parent),
      error_type(QNetworkReply::NoError),
      networkManager(nullptr),
      m_transferTimeoutMs(g_transferTimeoutMs),
      m_deadlineMs(g_deadlineMs),
      m_replyMaxBytes(g_replyMaxBytes)
{
    std::srand(static_cast<unsigned>(QDateTime::currentDateTimeUtc().toSecsSinceEpoch()));
    networkManager = new QNetworkAccessManager(this);
    connect(networkManager, &QNetworkAccessManager::finished, this, &OXHttpRequestWorker::on_manager_finished);
}

OXHttpRequestWorker::~OXHttpRequestWorker()
{
    // The manager outlives this destructor as a child; a reply it aborts while going must
    // not reach a slot of a half-destroyed worker.
    networkManager->disconnect(this);
}

int OXHttpRequestWorker::transferTimeoutMs()
{
    return g_transferTimeoutMs;
}

void OXHttpRequestWorker::setTransferTimeoutMs(int t_timeoutMs)
{
    g_transferTimeoutMs = t_timeoutMs;
}

int OXHttpRequestWorker::deadlineMs()
{
    return g_deadlineMs;
}

void OXHttpRequestWorker::setDeadlineMs(int t_deadlineMs)
{
    g_deadlineMs = t_deadlineMs;
}

qint64 OXHttpRequestWorker::replyMaxBytes()
{
    return g_replyMaxBytes;
}

void OXHttpRequestWorker::setReplyMaxBytes(qint64 t_maxBytes)
{
    g_replyMaxBytes = t_maxBytes;
}

QString OXHttpRequestWorker::loggableUrl(const QUrl &t_url)
{
    return t_url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

QString OXHttpRequestWorker::dispositionParameter(const QString &name, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    QByteArray plain;
    bool needsExtended = false;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == '/' || byte == '\\' || byte >= 127) {
            needsExtended = true;
        } else if (byte == '"') {
            plain += "\\\"";
        } else {
            plain += c;
        }
    }
    const QString plainText = QString::fromUtf8(plain);
    if (plain.isEmpty() || needsExtended) {
        QString extended;
        static const char hex[] = "0123456789ABCDEF";
        for (const char c : utf8) {
            const auto byte = static_cast<unsigned char>(c);
            if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) {
                extended += QLatin1Char(c);
            } else {
                extended += QLatin1Char('%');
                extended += QLatin1Char(hex[byte >> 4]);
                extended += QLatin1Char(hex[byte & 0xF]);
            }
        }
        return QStringLiteral("%1=\"%2\"; %1*=utf-8''%3").arg(name, plainText, extended);
    }
    return QStringLiteral("%1=\"%2\"").arg(name, plainText);
}

void OXHttpRequestWorker::execute(OXHttpRequestInput *input)
{
    QByteArray content;
    response.clear();
    error_type = QNetworkReply::NoError;
    error_str.clear();
    bool isFormContent = false;
    QByteArray boundary;

    if (!input->files.isEmpty()) {
        input->bodyLayout = OXHttpRequestInput::LayoutMultipart;
    } else if (input->bodyLayout == OXHttpRequestInput::LayoutNotSet) {
        const bool addressVerb =
            input->httpMethod == QLatin1String("GET") || input->httpMethod == QLatin1String("HEAD");
        input->bodyLayout = addressVerb ? OXHttpRequestInput::LayoutAddress : OXHttpRequestInput::LayoutUrlEncoded;
    }

    if (input->bodyLayout == OXHttpRequestInput::LayoutAddress
        || input->bodyLayout == OXHttpRequestInput::LayoutUrlEncoded) {
        if (!input->formVars.isEmpty()) {
            isFormContent = true;
            QList<QByteArray> pairs;
            for (auto it = input->formVars.cbegin(); it != input->formVars.cend(); ++it)
                pairs << QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value());
            content = pairs.join('&');
            if (input->bodyLayout == OXHttpRequestInput::LayoutAddress) {
                input->url += QLatin1Char('?') + QString::fromLatin1(content);
                content.clear();
            }
        }
    } else {
        boundary = "__-----------------------"
                   + QByteArray::number(static_cast<uint>(QDateTime::currentDateTimeUtc().toSecsSinceEpoch()))
                   + QByteArray::number(std::rand());
        for (auto it = input->formVars.cbegin(); it != input->formVars.cend(); ++it) {
            content += delimiter + boundary + lineBreak;
            content += "Content-Disposition: form-data; " + dispositionParameter("name", it.key()).toUtf8() + lineBreak;
            content += "Content-Type: text/plain" + lineBreak;
            content += lineBreak;
            content += it.value().toUtf8();
            content += lineBreak;
        }
        for (OXHttpRequestAttachment &file : input->files) {
            if (file.localPath.isEmpty() || file.fieldName.isEmpty())
                continue;
            const QFileInfo info(file.localPath);
            if (!info.exists() || !info.isFile() || !info.isReadable())
                continue;
            QFile source(file.localPath);
            if (!source.open(QIODevice::ReadOnly))
                continue;
            if (file.fileName.isEmpty()) {
                file.fileName = info.fileName();
                if (file.fileName.isEmpty())
                    file.fileName = QStringLiteral("file");
            }
            content += delimiter + boundary + lineBreak;
            content +=
                QStringLiteral("Content-Disposition: form-data; %1; %2")
                    .arg(dispositionParameter("name", file.fieldName), dispositionParameter("filename", file.fileName))
                    .toUtf8()
                + lineBreak;
            if (!file.mimeType.isEmpty())
                content += "Content-Type: " + file.mimeType.toUtf8() + lineBreak;
            content += "Content-Transfer-Encoding: binary" + lineBreak;
            content += lineBreak;
            content += source.readAll();
            content += lineBreak;
            source.close();
        }
        content += delimiter + boundary + delimiter;
        isFormContent = true;
    }

    if (!input->body.isEmpty())
        content = input->body;

    QNetworkRequest request(QUrl(input->url, QUrl::TolerantMode));
    // Redirects are followed only within the origin the request was sent to; any other
    // ends the request with an error instead of delivering the redirect's empty body.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(m_transferTimeoutMs);

    request.setRawHeader("User-Agent", "OpenAPI-Generator/1.0.0/cpp-qt5");
    for (auto it = input->headers.cbegin(); it != input->headers.cend(); ++it)
        request.setRawHeader(headerBytes(it.key()), headerBytes(it.value()));

    if (!content.isEmpty() && !isFormContent) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    } else if (input->bodyLayout == OXHttpRequestInput::LayoutUrlEncoded) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    } else if (input->bodyLayout == OXHttpRequestInput::LayoutMultipart) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("multipart/form-data; boundary=" + boundary));
    }

    const QString &verb = input->httpMethod;
    if (verb == QLatin1String("GET")) {
        m_reply = networkManager->get(request);
    } else if (verb == QLatin1String("POST")) {
        m_reply = networkManager->post(request, content);
    } else if (verb == QLatin1String("PUT")) {
        m_reply = networkManager->put(request, content);
    } else if (verb == QLatin1String("HEAD")) {
        m_reply = networkManager->head(request);
    } else if (verb == QLatin1String("DELETE")) {
        m_reply = networkManager->deleteResource(request);
    } else {
        m_reply = networkManager->sendCustomRequest(request, verb.toLatin1(), content);
    }

    // The reply keeps what arrives until it is read at the end: a service or proxy that
    // kept sending would fill the memory within the deadline. The size is checked with the
    // headers (an announced length too large ends the request before the body comes) and
    // with every piece that arrives; the progress signal would be throttled.
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &OXHttpRequestWorker::abandonIfTooLarge);
    connect(m_reply, &QIODevice::readyRead, this, &OXHttpRequestWorker::abandonIfTooLarge);

    // The transfer timeout starts again with every byte, so a reply that trickles in
    // would hold the request open for ever without this.
    if (m_deadlineMs > 0) {
        m_deadline = new QTimer(this);
        m_deadline->setSingleShot(true);
        connect(m_deadline, &QTimer::timeout, this, &OXHttpRequestWorker::abandonAtDeadline);
        m_deadline->start(m_deadlineMs);
    }
}

void OXHttpRequestWorker::abandonAtDeadline()
{
    if (!m_reply)
        return;
    m_deadlinePassed = true;
    qWarning() << "Request abandoned: no complete answer within" << m_deadlineMs << "ms" << loggableUrl(m_reply->url());
    // Ends the reply with OperationCanceledError, which reaches on_manager_finished.
    m_reply->abort();
}

bool OXHttpRequestWorker::exceedsBound(const QNetworkReply *reply) const
{
    bool announced = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
    return (announced && length > m_replyMaxBytes) || reply->bytesAvailable() > m_replyMaxBytes;
}

void OXHttpRequestWorker::abandonIfTooLarge()
{
    if (!m_reply || m_replyTooLarge || !exceedsBound(m_reply))
        return;
    m_replyTooLarge = true;
    qWarning() << "Request abandoned: the answer exceeds" << m_replyMaxBytes << "bytes" << loggableUrl(m_reply->url());
    // Ends the reply with OperationCanceledError, which reaches on_manager_finished.
    m_reply->abort();
}

void OXHttpRequestWorker::on_manager_finished(QNetworkReply *reply)
{
    if (m_deadline)
        m_deadline->stop();
    // The last piece may come with the end of the reply, too late to abort it.
    if (!m_replyTooLarge && exceedsBound(reply)) {
        m_replyTooLarge = true;
        qWarning() << "Request abandoned: the answer exceeds" << m_replyMaxBytes << "bytes"
                   << loggableUrl(reply->url());
    }
    m_reply = nullptr;
    error_type = m_replyTooLarge ? QNetworkReply::OperationCanceledError : reply->error();
    // A reply that the transfer timeout aborted is closed and has nothing left to read.
    response = reply->isOpen() && !m_replyTooLarge ? reply->readAll() : QByteArray();
    // Qt's text names the whole URL, query and all, and goes into error boxes and the log.
    error_str = reply->errorString().replace(reply->url().toString(), loggableUrl(reply->url()));
    httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    reply->deleteLater();

    if (error_type == QNetworkReply::OperationCanceledError && m_replyTooLarge) {
        error_type = QNetworkReply::UnknownContentError;
        error_str = tr("The service's answer is larger than %1; the request was abandoned.")
                        .arg(QLocale().formattedDataSize(m_replyMaxBytes, 0));
    } else if (error_type == QNetworkReply::OperationCanceledError && m_deadlinePassed) {
        error_type = QNetworkReply::TimeoutError;
        error_str = tr("The service's answer did not arrive in full within %1 seconds; the request was abandoned.")
                        .arg(m_deadlineMs / 1000.0);
    } else if (error_type == QNetworkReply::OperationCanceledError) {
        // Apart from the deadline the worker never aborts its own requests: any other
        // cancelled transfer is the transfer timeout.
        error_type = QNetworkReply::TimeoutError;
        error_str = tr("The service did not answer within %1 seconds.").arg(m_transferTimeoutMs / 1000.0);
    } else if (error_type == QNetworkReply::InsecureRedirectError) {
        error_str = tr("The service redirected the request to another site (%1); it was not followed.")
                        .arg(redirectTarget(reply));
    } else if (error_type == QNetworkReply::NoError
               && isRedirectStatus(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())) {
        // A redirect that was not followed carries no result of the request.
        error_type = QNetworkReply::ProtocolFailure;
        error_str = tr("The service redirected the request to %1; it was not followed.").arg(redirectTarget(reply));
    }

    if (error_type != QNetworkReply::NoError)
        logFailure(reply);
    if (error_type >= 400)
        reportServerError(reply);

    Q_EMIT on_execution_finished(this);
}

void OXHttpRequestWorker::logFailure(const QNetworkReply *reply) const
{
    // A proxy's error page may run to megabytes and quote the request's headers: only a
    // short JSON answer, the service's own words, is worth the log, and without the
    // credentials it may echo.
    const QString body = ApiErrorResponseHandler::loggableBody(response);
    QDebug line = qWarning();
    line << "Request failed:" << loggableUrl(reply->url()) << error_str << "HTTP status" << httpStatus << "content type"
         << contentType;
    if (!body.isEmpty())
        line << "body" << body;
    else if (!response.isEmpty())
        line << "body of" << response.size() << "bytes not logged";
}

void OXHttpRequestWorker::reportServerError(const QNetworkReply *reply)
{
    CrashReporter *reporter = CrashReporter::instance();
    // Reports, like the log, name the URL without its query, also where Qt's error text
    // quotes it.
    const QString url = reply->url().toString();
    const QString reportedUrl = loggableUrl(reply->url());
    reporter->setExtra(QStringLiteral("url"), reportedUrl);
    reporter->setExtra(QStringLiteral("response"), QString::fromLocal8Bit(upToNul(response)));
    QJsonObject exception;
    exception.insert(QStringLiteral("type"), QStringLiteral("Request failed: %1").arg(static_cast<int>(error_type)));
    exception.insert(QStringLiteral("value"), QString(error_str).replace(url, reportedUrl));
    reporter->captureEvent(QJsonObject{{QStringLiteral("exception"), exception}});
    reporter->removeExtra(QStringLiteral("url"));
    reporter->removeExtra(QStringLiteral("response"));
}

} // namespace Orvex
