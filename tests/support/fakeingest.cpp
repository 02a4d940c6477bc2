/*
 * Serves a local endpoint for crash-report envelopes on top of FakeService and turns the recorded
 * POSTs back into structured envelopes. The constructor routes POST on the envelope path to a JSON
 * reply, and answer() routes the same method and path again, which takes precedence. envelopes()
 * parses each recorded request to that path in arrival order. parse() splits the body into a
 * header line, an item-header line and a payload whose size the item header gives.
 */
#include "fakeingest.h"

#include <QJsonDocument>

FakeIngest::FakeIngest()
{
    // Default reply until answer() is called; a later route for the same method and path is
    // prepended and wins.
    answer(FakeService::Reply::json(R"({"id":"accepted"})"));
}

QString FakeIngest::dsnFor(quint16 t_port)
{
    return QStringLiteral("http://%1@127.0.0.1:%2/%3")
        .arg(QLatin1String(publicKey))
        .arg(t_port)
        .arg(QLatin1String(projectId));
}

QByteArray FakeIngest::envelopePath()
{
    return QByteArrayLiteral("/api/") + projectId + QByteArrayLiteral("/envelope/");
}

void FakeIngest::answer(const FakeService::Reply &t_reply)
{
    m_service.route("POST", envelopePath(), t_reply);
}

void FakeIngest::answer(FakeService::Handler t_handler)
{
    m_service.route("POST", envelopePath(), std::move(t_handler));
}

QList<FakeIngest::Envelope> FakeIngest::envelopes() const
{
    QList<Envelope> result;
    for (const FakeService::Request &request : m_service.requestsTo(envelopePath()))
        result << parse(request);
    return result;
}

FakeIngest::Envelope FakeIngest::parse(const FakeService::Request &t_request)
{
    Envelope envelope;
    envelope.contentType = t_request.header("Content-Type");
    QByteArray auth = t_request.header("X-Sentry-Auth");
    // Drops the 7-character "Sentry " prefix so the split sees only key=value pairs.
    if (auth.startsWith("Sentry "))
        auth = auth.mid(7);
    for (const QByteArray &field : auth.split(',')) {
        const int equals = field.indexOf('=');
        // Fields with no '=' or an empty name (equals == 0) are skipped; a repeated key keeps its
        // last value because QMap::insert replaces.
        if (equals > 0)
            envelope.auth.insert(QString::fromUtf8(field.left(equals).trimmed()),
                                 QString::fromUtf8(field.mid(equals + 1).trimmed()));
    }

    const QByteArray &body = t_request.body;
    const int first = body.indexOf('\n');
    const int second = first < 0 ? -1 : body.indexOf('\n', first + 1);
    // Fewer than two newlines leaves no item header, so only contentType and auth are filled.
    if (second < 0)
        return envelope;
    envelope.header = QJsonDocument::fromJson(body.left(first)).object();
    envelope.itemHeader = QJsonDocument::fromJson(body.mid(first + 1, second - first - 1)).object();
    // A missing or non-numeric length gives -1; mid() then takes the rest of the body, and
    // lengthMatches stays false.
    const int length = envelope.itemHeader.value(QStringLiteral("length")).toInt(-1);
    const QByteArray payload = body.mid(second + 1, length);
    // Example: second = 20 and length 5 give payload bytes 21 to 25; it matches if the body ends
    // at 26 or byte 26 is a newline.
    envelope.lengthMatches = length >= 0 && payload.size() == length
                             && (body.size() == second + 1 + length || body.at(second + 1 + length) == '\n');
    envelope.event = QJsonDocument::fromJson(payload).object();
    return envelope;
}
