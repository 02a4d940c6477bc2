/*
 * Exercises OXHttpRequestWorker against a local FakeService: each test fills an OXHttpRequestInput
 * and sends it through run(). That helper creates a worker, waits for on_execution_finished, and
 * copies the worker's response, error type and error text into an Outcome. The test then checks
 * what reached the fake service, what came back, what LogCapture recorded and which events the
 * CrashReporter observer stored in m_events. init() gives every test a fresh fake service and
 * resets the worker's static transfer timeout, deadline and reply bound, so a test that lowers one
 * cannot leak it into the next. Data-driven tests pair a _data table with a body that runs once
 * per row.
 */
#include "OXHttpRequestWorker.h"
#include "crashreporter.h"
#include "fakeservice.h"
#include "logcapture.h"
#include "orvexconfig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using Orvex::OXHttpRequestAttachment;
using Orvex::OXHttpRequestInput;
using Orvex::OXHttpRequestWorker;

using Vars = QMap<QString, QString>;
// Registers BodyLayout with the meta-type system, which QTest::addColumn and QFETCH require for
// any column type.
Q_DECLARE_METATYPE(OXHttpRequestInput::BodyLayout)

namespace {

// What run() copied from the finish signal; when the signal never comes, the defaults stand and
// finished stays false.
struct Outcome
{
    // True only when the emitting worker is the one run() created, not merely when some signal
    // arrived.
    bool finished = false;
    // Counts every emission so tests can demand exactly one, even on error and timeout paths.
    int emissions = 0;
    QByteArray response;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
};

// Sends the input through a fresh worker and waits for its completion signal.
Outcome run(OXHttpRequestInput &input, int timeoutMs = 5000)
{
    // Lives on run()'s stack; the slot below writes into it by reference.
    Outcome outcome;
    // Heap-allocated because the slot disposes of it with deleteLater once it has finished, so
    // run() does not delete it on the normal path.
    auto *worker = new OXHttpRequestWorker;
    // The lambda holds a reference to the local outcome, so it must not fire after run() returns;
    // both return paths either wait for it or delete the worker first.
    QObject::connect(worker, &OXHttpRequestWorker::on_execution_finished, [&outcome, worker](OXHttpRequestWorker *w) {
        ++outcome.emissions;
        outcome.finished = w == worker;
        outcome.response = w->response;
        outcome.error = w->error_type;
        outcome.errorText = w->error_str;
        // deleteLater rather than delete, since the slot runs while the worker is still emitting
        // its own signal.
        w->deleteLater();
    });
    // The worker receives the input's address and may write back into it (bodyLayout, file names),
    // which later tests read after run() returns.
    worker->execute(&input);
    // qWaitFor spins the event loop, which the worker needs to make progress, until the first
    // emission or the timeout.
    if (!QTest::qWaitFor([&] { return outcome.emissions > 0; }, timeoutMs)) {
        // On timeout the worker is deleted here, which also disconnects the lambda; the returned
        // outcome has finished false, so the caller's QVERIFY fails.
        delete worker;
        return outcome;
    }
    // Keeps the event loop running briefly so a duplicate emission would raise emissions to 2
    // before the tests compare it with 1.
    QTest::qWait(20); // a second emission would show here
    return outcome;
}

// Returns what follows the fixed prefix, e.g. "multipart/form-data; boundary=abc" gives "abc"; any
// other or missing Content-Type gives an empty array.
QByteArray multipartBoundary(const FakeService::Request &request)
{
    const QByteArray type = request.header("Content-Type");
    const QByteArray prefix = "multipart/form-data; boundary=";
    return type.startsWith(prefix) ? type.mid(prefix.size()) : QByteArray();
}

} // namespace

class TestOXHttpRequestWorker : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeService> m_fake;
    // Every event handed to the crash reporter's observer, cleared in init() so each test counts
    // only its own.
    QList<QJsonObject> m_events;

private Q_SLOTS:
    // Runs once for the whole test run: the observer and the log capture stay installed across all
    // tests.
    void initTestCase()
    {
        // The lambda captures this, so cleanupTestCase must remove it before the test object goes
        // away.
        CrashReporter::instance()->setEventObserver([this](const QJsonObject &event) { m_events << event; });
        LogCapture::install();
    }

    // An empty observer detaches the lambda that points back at this object.
    void cleanupTestCase() { CrashReporter::instance()->setEventObserver({}); }

    // Runs before every test and every data row.
    void init()
    {
        // A new fake per test, so request counts, routes and request(0) always refer to this
        // test's traffic.
        m_fake = std::make_unique<FakeService>();
        QVERIFY(m_fake->start());
        // Unrouted paths answer 200 "ok", which wireForm compares with the response.
        m_fake->setFallback(FakeService::Reply(200, "ok"));
        m_events.clear();
        // The worker's limits are static, so tests that shorten them rely on this reset for the
        // tests after them.
        OXHttpRequestWorker::setTransferTimeoutMs(5000);
        OXHttpRequestWorker::setDeadlineMs(60000);
        OXHttpRequestWorker::setReplyMaxBytes(OrvexConfig::replyMaxBytes);
        // Clearing here lets log checks see only this test's messages.
        LogCapture::clear();
    }

    // The input's defaults: a blank input is a GET with no layout; addFormVar keeps one value per
    // key, the last one; initialize() returns url and method to their defaults.
    void inputDefaults()
    {
        OXHttpRequestInput blank;
        QCOMPARE(blank.httpMethod, QString("GET"));
        QCOMPARE(blank.bodyLayout, OXHttpRequestInput::LayoutNotSet);
        OXHttpRequestInput input("http://h/x", "POST");
        QCOMPARE(input.url, QString("http://h/x"));
        QCOMPARE(input.httpMethod, QString("POST"));
        input.addFormVar("k", "1");
        input.addFormVar("k", "2");
        QCOMPARE(input.formVars, (QMap<QString, QString>{{"k", "2"}}));
        input.initialize();
        QCOMPARE(input.url, QString());
        QCOMPARE(input.httpMethod, QString("GET"));
    }

    // What goes on the wire for each verb, form variables and body.
    void wireForm_data()
    {
        // Each row gives the caller's verb, path, variables and body, then what the fake service
        // must receive and the layout the worker writes back.
        QTest::addColumn<QString>("verb");
        QTest::addColumn<QString>("path");
        QTest::addColumn<Vars>("vars");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("wireMethod");
        QTest::addColumn<QByteArray>("wireTarget");
        QTest::addColumn<QByteArray>("wireBody");
        QTest::addColumn<QByteArray>("contentType"); // "-" for none
        QTest::addColumn<OXHttpRequestInput::BodyLayout>("layout");

        // An empty variable map for rows that send none.
        const QMap<QString, QString> none;
        // Inserted as b then a, but expected on the wire as a then b, so the variables go out in
        // key order; the space and the é test percent-encoding.
        const QMap<QString, QString> vars{{"b", "x y"}, {"a", QString::fromUtf8("é")}};
        // The Content-Type expected whenever the worker chooses the URL-encoded layout.
        const QByteArray urlEncoded = "application/x-www-form-urlencoded";
        // A plain GET carries no query, no body and no Content-Type, and is reported as
        // LayoutAddress.
        QTest::newRow("GET bare") << "GET"
                                  << "/p" << none << QByteArray() << QByteArray("GET") << QByteArray("/p")
                                  << QByteArray() << QByteArray("-") << OXHttpRequestInput::LayoutAddress;
        // GET appends the variables as a query: é becomes its UTF-8 bytes %C3%A9, and the space
        // becomes %20 rather than +.
        QTest::newRow("GET vars in query")
            << "GET"
            << "/p" << vars << QByteArray() << QByteArray("GET") << QByteArray("/p?a=%C3%A9&b=x%20y") << QByteArray()
            << QByteArray("-") << OXHttpRequestInput::LayoutAddress;
        QTest::newRow("GET vars after a query")
            << "GET"
            << "/p?z=1" << vars << QByteArray() << QByteArray("GET") << QByteArray("/p?z=1?a=%C3%A9&b=x%20y")
            << QByteArray() << QByteArray("-") << OXHttpRequestInput::LayoutAddress;
        // HEAD is handled like GET: variables go into the query.
        QTest::newRow("HEAD vars in query")
            << "HEAD"
            << "/p" << vars << QByteArray() << QByteArray("HEAD") << QByteArray("/p?a=%C3%A9&b=x%20y") << QByteArray()
            << QByteArray("-") << OXHttpRequestInput::LayoutAddress;
        // POST moves the variables into a URL-encoded body with the same encoding the query uses.
        QTest::newRow("POST vars") << "POST"
                                   << "/p" << vars << QByteArray() << QByteArray("POST") << QByteArray("/p")
                                   << QByteArray("a=%C3%A9&b=x%20y") << urlEncoded
                                   << OXHttpRequestInput::LayoutUrlEncoded;
        // A caller's body is sent unchanged and labelled application/json, yet the reported layout
        // is still LayoutUrlEncoded.
        QTest::newRow("POST json body") << "POST"
                                        << "/p" << none << QByteArray("{}") << QByteArray("POST") << QByteArray("/p")
                                        << QByteArray("{}") << QByteArray("application/json")
                                        << OXHttpRequestInput::LayoutUrlEncoded;
        // An empty POST still carries the URL-encoded Content-Type with an empty body.
        QTest::newRow("POST nothing") << "POST"
                                      << "/p" << none << QByteArray() << QByteArray("POST") << QByteArray("/p")
                                      << QByteArray() << urlEncoded << OXHttpRequestInput::LayoutUrlEncoded;
        // When both are given, the body is sent and the variables are not, while the Content-Type
        // stays URL-encoded.
        QTest::newRow("POST vars and body")
            << "POST"
            << "/p" << vars << QByteArray("{\"x\":1}") << QByteArray("POST") << QByteArray("/p")
            << QByteArray("{\"x\":1}") << urlEncoded << OXHttpRequestInput::LayoutUrlEncoded;
        // PUT sends its body like POST.
        QTest::newRow("PUT body") << "PUT"
                                  << "/p" << none << QByteArray("[1]") << QByteArray("PUT") << QByteArray("/p")
                                  << QByteArray("[1]") << QByteArray("application/json")
                                  << OXHttpRequestInput::LayoutUrlEncoded;
        // DELETE sends no body even when one is given, but keeps the JSON Content-Type.
        QTest::newRow("DELETE drops body")
            << "DELETE"
            << "/p" << none << QByteArray("{}") << QByteArray("DELETE") << QByteArray("/p") << QByteArray()
            << QByteArray("application/json") << OXHttpRequestInput::LayoutUrlEncoded;
        // Verb matching is case-sensitive: "get" goes out unchanged as a custom verb and its
        // variables travel in the body, not the query.
        QTest::newRow("lower-case get is custom")
            << "get"
            << "/p" << vars << QByteArray() << QByteArray("get") << QByteArray("/p") << QByteArray("a=%C3%A9&b=x%20y")
            << urlEncoded << OXHttpRequestInput::LayoutUrlEncoded;
        // PATCH is not one of the built-in verbs, yet its body still goes out with the JSON type.
        QTest::newRow("PATCH is custom") << "PATCH"
                                         << "/p" << none << QByteArray("{\"n\":2}") << QByteArray("PATCH")
                                         << QByteArray("/p") << QByteArray("{\"n\":2}")
                                         << QByteArray("application/json") << OXHttpRequestInput::LayoutUrlEncoded;
        // Spaces and non-ASCII characters in the path are percent-encoded from UTF-8 before
        // sending.
        QTest::newRow("path encoded") << "GET" << QString::fromUtf8("/a b/ü") << none << QByteArray()
                                      << QByteArray("GET") << QByteArray("/a%20b/%C3%BC") << QByteArray()
                                      << QByteArray("-") << OXHttpRequestInput::LayoutAddress;
    }

    // Sends one row through a real request and compares the received method, target, body and
    // headers with the row.
    void wireForm()
    {
        QFETCH(QString, verb);
        QFETCH(QString, path);
        // Vars stands in for QMap<QString, QString> because the comma would split the macro's
        // argument.
        QFETCH(Vars, vars);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, wireMethod);
        QFETCH(QByteArray, wireTarget);
        QFETCH(QByteArray, wireBody);
        QFETCH(QByteArray, contentType);
        QFETCH(OXHttpRequestInput::BodyLayout, layout);

        OXHttpRequestInput input(m_fake->url(path), verb);
        input.formVars = vars;
        input.body = body;
        const Outcome outcome = run(input);
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.emissions, 1);
        QCOMPARE(outcome.error, QNetworkReply::NoError);
        // bodyLayout is an output as well as an input: the worker records the layout it chose.
        QCOMPARE(input.bodyLayout, layout);

        QCOMPARE(m_fake->requestCount(), 1);
        const FakeService::Request request = m_fake->request(0);
        QCOMPARE(request.method, wireMethod);
        QCOMPARE(request.target, wireTarget);
        QCOMPARE(request.body, wireBody);
        if (contentType == "-")
            QVERIFY(!request.hasHeader("Content-Type"));
        else
            QCOMPARE(request.header("Content-Type"), contentType);
        // Every request carries this default User-Agent unless the caller sets one.
        QCOMPARE(request.header("User-Agent"), QByteArray("OpenAPI-Generator/1.0.0/cpp-qt5"));
        // For verbs that send a body, Content-Length must equal the bytes actually received.
        if (verb != "HEAD" && wireMethod != "GET" && wireMethod != "DELETE")
            QCOMPARE(request.header("Content-Length").toInt(), wireBody.size());
        // Bodiless verbs may omit Content-Length or send 0, and nothing else.
        if (wireMethod == "GET" || wireMethod == "DELETE" || wireMethod == "HEAD")
            QVERIFY(!request.hasHeader("Content-Length") || request.header("Content-Length") == "0");
        // A HEAD reply has no body, so only other verbs are checked for "ok".
        if (verb != "HEAD")
            QCOMPARE(outcome.response, QByteArray("ok"));
    }

    // A layout the caller sets is kept, even on PUT: with LayoutAddress the variable goes into the
    // query and the body stays empty. Only attachments override it.
    void callerLayoutStaysUnlessFilesGiven()
    {
        OXHttpRequestInput input(m_fake->url("/p"), "PUT");
        input.bodyLayout = OXHttpRequestInput::LayoutAddress;
        input.addFormVar("k", "v");
        QVERIFY(run(input).finished);
        QCOMPARE(m_fake->request(0).target, QByteArray("/p?k=v"));
        QCOMPARE(m_fake->request(0).body, QByteArray());
    }

    // Caller headers follow User-Agent in ascending name order: Alpha, Authorization, Cut, Zeta.
    void headersInKeyOrderAfterUserAgent()
    {
        OXHttpRequestInput input(m_fake->url("/h"), "GET");
        input.headers.insert("Zeta", "z");
        input.headers.insert("Authorization", "Bearer t");
        input.headers.insert("Alpha", QString::fromUtf8("ä"));
        // A NUL in a header name or value ends it there: the name arrives as "Cut" and the value
        // as "one".
        input.headers.insert(QString("Cut") + QChar(0) + "off", QString("one") + QChar(0) + "two");
        QVERIFY(run(input).finished);
        const FakeService::Request request = m_fake->request(0);
        const QList<QByteArray> names = request.headerNames();
        const QList<QByteArray> ours{"User-Agent", "Alpha", "Authorization", "Cut", "Zeta"};
        // indexOf gives -1 for an absent name, so starting at -1 with a strict comparison also
        // fails when a header is missing.
        int previous = -1;
        for (const QByteArray &name : ours) {
            const int at = names.indexOf(name);
            QVERIFY2(at > previous, name.constData());
            previous = at;
        }
        // Non-ASCII header values go out as UTF-8 bytes.
        QCOMPARE(request.header("Alpha"), QByteArray("\xC3\xA4"));
        QCOMPARE(request.header("Cut"), QByteArray("one"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer t"));
    }

    // A caller's User-Agent replaces the default instead of adding a second header.
    void userAgentOverride()
    {
        OXHttpRequestInput input(m_fake->url("/h"), "GET");
        input.headers.insert("User-Agent", "Probe/2");
        QVERIFY(run(input).finished);
        const FakeService::Request request = m_fake->request(0);
        QCOMPARE(request.headerNames().count("User-Agent"), 1);
        QCOMPARE(request.header("User-Agent"), QByteArray("Probe/2"));
    }

    // A multipart body with one variable: each variable is a text/plain part, and the closing
    // delimiter has no trailing CRLF.
    void multipartWithOneVariable()
    {
        OXHttpRequestInput input(m_fake->url("/m"), "POST");
        input.bodyLayout = OXHttpRequestInput::LayoutMultipart;
        input.addFormVar("k", "v");
        QVERIFY(run(input).finished);
        const FakeService::Request request = m_fake->request(0);
        const QByteArray boundary = multipartBoundary(request);
        // The boundary is "__", then 23 dashes, then one or more digits.
        QVERIFY(QRegularExpression("^__-{23}\\d+$").match(QString::fromLatin1(boundary)).hasMatch());
        QCOMPARE(request.body, "--" + boundary
                                   + "\r\nContent-Disposition: form-data; name=\"k\"\r\n"
                                     "Content-Type: text/plain\r\n\r\nv\r\n--"
                                   + boundary + "--");
    }

    // Attachments force multipart: variables come first in key order, then the files that can be
    // read; unreadable entries are left out.
    void multipartWithAttachments()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile report(dir.filePath("report.pdf"));
        QVERIFY(report.open(QIODevice::WriteOnly));
        // The file mixes a NUL, CR LF and a byte above 0x7F, so the part must be copied byte for
        // byte.
        report.write(QByteArray("%PDF\0\r\n\xff", 8));
        report.close();

        OXHttpRequestInput input(m_fake->url("/m"), "POST");
        input.bodyLayout = OXHttpRequestInput::LayoutUrlEncoded; // attachments override it
        input.addFormVar("b", "2");
        input.addFormVar("a", "1");
        // Only "doc" and "again" appear in the body. The missing file, the entry with an empty
        // name and the directory produce no part. The third field is filled from the path when
        // empty.
        input.files = {
            {"doc", report.fileName(), "", "application/pdf"},
            {"missing", dir.filePath("nope.txt"), "", ""},
            {"", report.fileName(), "", ""},
            {"dir", dir.path(), "", ""},
            {"again", report.fileName(), QString::fromUtf8("résumé.pdf"), ""},
        };
        QVERIFY(run(input).finished);
        // Attachments changed the layout the caller chose.
        QCOMPARE(input.bodyLayout, OXHttpRequestInput::LayoutMultipart);
        // The worker filled in the file name from the path of the file it read, and left the
        // missing file's name empty.
        QCOMPARE(input.files.at(0).fileName, QString("report.pdf"));
        QCOMPARE(input.files.at(1).fileName, QString());

        const FakeService::Request request = m_fake->request(0);
        const QByteArray boundary = multipartBoundary(request);
        QVERIFY(!boundary.isEmpty());
        // "doc" gets its given type; "again" has no type, so it gets no Content-Type line, and its
        // non-ASCII name needs the extended form.
        const QByteArray expected =
            "--" + boundary
            + "\r\nContent-Disposition: form-data; name=\"a\"\r\nContent-Type: text/plain\r\n\r\n1\r\n"
              "--"
            + boundary
            + "\r\nContent-Disposition: form-data; name=\"b\"\r\nContent-Type: text/plain\r\n\r\n2\r\n"
              "--"
            + boundary
            + "\r\nContent-Disposition: form-data; name=\"doc\"; filename=\"report.pdf\"\r\n"
              "Content-Type: application/pdf\r\nContent-Transfer-Encoding: binary\r\n\r\n"
            + QByteArray("%PDF\0\r\n\xff", 8)
            + "\r\n"
              "--"
            + boundary
            + "\r\nContent-Disposition: form-data; name=\"again\"; "
              "filename=\"rsum.pdf\"; filename*=utf-8''r%C3%A9sum%C3%A9%2Epdf\r\n"
              "Content-Transfer-Encoding: binary\r\n\r\n"
            + QByteArray("%PDF\0\r\n\xff", 8) + "\r\n--" + boundary + "--";
        QCOMPARE(request.body, expected);
    }

    // How one Content-Disposition parameter is written: printable ASCII goes inside quotes with
    // quotes backslash-escaped. A value with other characters also gets a name*=utf-8'' form,
    // percent-encoded, while those characters are dropped from the quoted form.
    void dispositionParameter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "filename"
                               << "report.pdf"
                               << "filename=\"report.pdf\"";
        QTest::newRow("quote") << "filename"
                               << "a\"b"
                               << "filename=\"a\\\"b\"";
        // In the extended form even the dot is encoded, as %2E; é becomes %C3%A9 there and is
        // dropped from the quoted fallback.
        QTest::newRow("non-ascii") << "filename" << QString::fromUtf8("résumé.pdf")
                                   << "filename=\"rsum.pdf\"; filename*=utf-8''r%C3%A9sum%C3%A9%2Epdf";
        // An empty value gets both forms, each empty.
        QTest::newRow("empty") << "filename"
                               << ""
                               << "filename=\"\"; filename*=utf-8''";
        // Line feed, slash, backslash and DEL are removed from the quoted form and encoded only in
        // the extended one.
        QTest::newRow("line feed") << "name"
                                   << "a\nb"
                                   << "name=\"ab\"; name*=utf-8''a%0Ab";
        QTest::newRow("slash and backslash") << "name"
                                             << "a/b\\c"
                                             << "name=\"abc\"; name*=utf-8''a%2Fb%5Cc";
        QTest::newRow("DEL") << "name"
                             << "a\x7f"
                             << "name=\"a\"; name*=utf-8''a%7F";
        // A space is allowed in the quoted form, so no extended form is added.
        QTest::newRow("blank stays plain") << "name"
                                           << "a b"
                                           << "name=\"a b\"";
        // The quoted fallback keeps the escaped quote and drops the é; the extended form encodes
        // the quote as %22.
        QTest::newRow("quote in extended form")
            << "name" << QString::fromUtf8("\"é") << "name=\"\\\"\"; name*=utf-8''%22%C3%A9";
    }

    void dispositionParameter()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        // A static function, testable without a worker or a request.
        QCOMPARE(OXHttpRequestWorker::dispositionParameter(name, value), expected);
    }

    // HTTP status to error value, and the crash event that only server errors raise.
    void statusAndCrashEvent_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("error");
        QTest::newRow("200") << 200 << int(QNetworkReply::NoError);
        QTest::newRow("204") << 204 << int(QNetworkReply::NoError);
        // HTTP 4xx statuses map to QNetworkReply content errors, whose enum values lie from 200 to
        // 299.
        QTest::newRow("400") << 400 << int(QNetworkReply::ProtocolInvalidOperationError);
        QTest::newRow("401") << 401 << int(QNetworkReply::AuthenticationRequiredError);
        QTest::newRow("403") << 403 << int(QNetworkReply::ContentAccessDenied);
        QTest::newRow("404") << 404 << int(QNetworkReply::ContentNotFoundError);
        // HTTP 5xx statuses map to server errors, whose enum values lie from 400 to 499; only
        // these raise a crash event.
        QTest::newRow("500") << 500 << int(QNetworkReply::InternalServerError);
        QTest::newRow("501") << 501 << int(QNetworkReply::OperationNotImplementedError);
        QTest::newRow("503") << 503 << int(QNetworkReply::ServiceUnavailableError);
        QTest::newRow("599") << 599 << int(QNetworkReply::UnknownServerError);
    }

    void statusAndCrashEvent()
    {
        QFETCH(int, status);
        QFETCH(int, error);
        // The 18 bytes hold a 13-byte JSON text, a NUL and "tail". The caller gets all 18, while
        // the event's response stops at the NUL.
        const QByteArray body = status == 204 ? QByteArray() : QByteArray("{\"error\":\"e\"}\0tail", 18);
        m_fake->route("GET", "/s", FakeService::Reply::json(body, status));
        // The query holds a value that must not reach the report; the fragment is there too.
        OXHttpRequestInput input(m_fake->url("/s?code=secret-code&q=1#part"), "GET");
        const Outcome outcome = run(input);
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.emissions, 1);
        QCOMPARE(int(outcome.error), error);
        QCOMPARE(outcome.response, body);
        // Every error comes with a message.
        if (error != 0)
            QVERIFY(!outcome.errorText.isEmpty());

        // An enum value below 400 is no error or a client-side error: no event is expected.
        if (error < 400) {
            QCOMPARE(m_events.size(), 0);
            return;
        }
        QCOMPARE(m_events.size(), 1);
        const QJsonObject event = m_events.first();
        const QJsonObject exception = event.value("exception").toObject();
        // The type names the enum value, e.g. HTTP 500 gives "Request failed: 401".
        QCOMPARE(exception.value("type").toString(), QString("Request failed: %1").arg(error));
        // The event's message is the error text with the full address replaced by the address
        // without query or fragment.
        QCOMPARE(exception.value("value").toString(),
                 QString(outcome.errorText).replace(m_fake->url("/s?code=secret-code&q=1#part"), m_fake->url("/s")));
        const QJsonObject extra = event.value("extra").toObject();
        // The query may carry a code or a token: the report names the URL without it.
        QCOMPARE(extra.value("url").toString(), m_fake->url("/s"));
        // The secret must appear nowhere in the serialized event, not only in its url field.
        QVERIFY(!QJsonDocument(event).toJson().contains("secret-code"));
        // The reported response ends at the NUL.
        QCOMPARE(extra.value("response").toString(), QString("{\"error\":\"e\"}"));

        // The request's url and body belong to that event only.
        CrashReporter::instance()->captureEvent(QJsonObject{{"message", "later"}});
        // The observer saw the later event as well, so its extra can be checked.
        QCOMPARE(m_events.size(), 2);
        QVERIFY(!m_events.last().value("extra").toObject().contains("url"));
        QVERIFY(!m_events.last().value("extra").toObject().contains("response"));
    }

    // A redirect to the same scheme, host and port is followed, query included, and the final
    // answer is delivered.
    void sameOriginRedirectIsFollowed()
    {
        m_fake->route("GET", "/old", FakeService::Reply::redirect("/new?x=1"));
        m_fake->route("GET", "/new", FakeService::Reply::json("{\"id\":1}"));
        OXHttpRequestInput input(m_fake->url("/old"), "GET");
        input.headers.insert("Authorization", "Bearer t");
        const Outcome outcome = run(input);
        QCOMPARE(outcome.error, QNetworkReply::NoError);
        QCOMPARE(outcome.response, QByteArray("{\"id\":1}"));
        QCOMPARE(m_fake->requestCount(), 2);
        // The second request went to the redirect target with its query intact.
        QCOMPARE(m_fake->request(1).target, QByteArray("/new?x=1"));
    }

    void otherRedirectsAreErrors_data()
    {
        QTest::addColumn<QString>("location"); // "OTHER" for the other service
        QTest::addColumn<int>("status");
        QTest::newRow("other port") << "OTHER" << 302;
        // Only the host differs: localhost instead of 127.0.0.1.
        QTest::newRow("other host") << "http://localhost:1/x" << 302;
        // PORT becomes the fake's own port below, so only the scheme differs.
        QTest::newRow("other scheme") << "https://127.0.0.1:PORT/x" << 307;
        // A redirect status without a Location header.
        QTest::newRow("no location") << "" << 302;
    }

    void otherRedirectsAreErrors()
    {
        QFETCH(QString, location);
        QFETCH(int, status);
        // A second service, so a redirect that crosses ports can be shown not to have reached it.
        FakeService other;
        QVERIFY(other.start());
        // Turns the placeholders into real addresses, so each row differs from the fake's origin
        // in exactly one part.
        location.replace("OTHER", other.url("/x")).replace("PORT", QString::number(m_fake->port()));
        m_fake->route("GET", "/away",
                      location.isEmpty() ? FakeService::Reply(status) : FakeService::Reply::redirect(location, status));
        OXHttpRequestInput input(m_fake->url("/away"), "GET");
        input.headers.insert("Authorization", "Bearer secret");
        const Outcome outcome = run(input);
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.emissions, 1);
        QVERIFY2(outcome.error != QNetworkReply::NoError, qPrintable(outcome.errorText));
        // The redirect is reported as an error below 400, so it raises no crash event.
        QVERIFY(outcome.error < 400);
        // The error text names the refused target.
        if (!location.isEmpty())
            QVERIFY2(outcome.errorText.contains(location), qPrintable(outcome.errorText));
        // The other service was never contacted, and the fake saw only the first request.
        QCOMPARE(other.requestCount(), 0);
        QCOMPARE(m_fake->requestCount(), 1);
        QCOMPARE(m_events.size(), 0);
    }

    // A reply that never sends anything ends with TimeoutError after the transfer timeout.
    void stalledTransferTimesOut()
    {
        OXHttpRequestWorker::setTransferTimeoutMs(200);
        m_fake->route("GET", "/never", FakeService::Reply::never());
        OXHttpRequestInput input(m_fake->url("/never"), "GET");
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = run(input, 3000);
        QVERIFY(outcome.finished);
        // 180 instead of 200 leaves room for timer imprecision.
        QVERIFY(clock.elapsed() >= 180);
        QCOMPARE(outcome.emissions, 1);
        QCOMPARE(outcome.error, QNetworkReply::TimeoutError);
        // The 200 ms timeout appears in the message as seconds, "0.2".
        QVERIFY(outcome.errorText.contains("0.2"));
        QCOMPARE(m_events.size(), 0);
    }

    // A reply whose bytes keep coming never meets the transfer timeout; the deadline ends
    // it all the same, and only it: a slow reply that ends in time is delivered whole.
    void tricklingReplyMeetsTheDeadline_data()
    {
        QTest::addColumn<int>("bodyBytes");
        QTest::addColumn<int>("deadlineMs");
        QTest::addColumn<bool>("abandoned");
        // 200 bytes at one each 25 ms take 5 s, far past the deadline; every byte comes
        // well within the transfer timeout.
        QTest::newRow("past the deadline") << 200 << 400 << true;
        // 6 bytes at 25 ms each take about 150 ms, well inside 3000 ms, so the reply is delivered
        // whole.
        QTest::newRow("within the deadline") << 6 << 3000 << false;
    }

    void tricklingReplyMeetsTheDeadline()
    {
        QFETCH(int, bodyBytes);
        QFETCH(int, deadlineMs);
        QFETCH(bool, abandoned);
        // Each 25 ms gap is far below this 2000 ms timeout, so only the deadline can end the
        // request.
        OXHttpRequestWorker::setTransferTimeoutMs(2000);
        OXHttpRequestWorker::setDeadlineMs(deadlineMs);
        const QByteArray body(bodyBytes, 'x');
        m_fake->route("GET", "/trickle", FakeService::Reply::trickled(FakeService::Reply(200, body), 25));
        // The query carries a value that the log must not show.
        OXHttpRequestInput input(m_fake->url("/trickle?q=secret"), "GET");
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = run(input, 10000);
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.emissions, 1);
        QCOMPARE(m_events.size(), 0);
        const QString logLine = "Request abandoned: no complete answer within";
        if (!abandoned) {
            QCOMPARE(outcome.error, QNetworkReply::NoError);
            QCOMPARE(outcome.response, body);
            QVERIFY(!LogCapture::contains(logLine));
            return;
        }
        // The request lasted at least the deadline, minus 20 ms of timer slack.
        QVERIFY(clock.elapsed() >= deadlineMs - 20);
        // Under 4 s proves the deadline, not the end of the 5 s body, ended the request.
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(outcome.error, QNetworkReply::TimeoutError);
        // The 400 ms deadline reads as "0.4 seconds" in the message.
        QVERIFY2(outcome.errorText.contains("within 0.4 seconds") && outcome.errorText.contains("abandoned"),
                 qPrintable(outcome.errorText));
        QVERIFY(LogCapture::contains(logLine));
        // The log names the address without its query.
        QVERIFY(LogCapture::contains(m_fake->url("/trickle")));
        // The query may carry what a user searched for: it stays out of the log.
        QVERIFY(!LogCapture::contains("secret"));
    }

    // A service that keeps sending would fill the memory before the deadline: past the
    // bound the request ends, whether the answer announces its length or streams it.
    void answerPastTheBoundIsAbandoned_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<int>("bodyBytes");
        QTest::addColumn<bool>("abandoned");
        // 1 MiB against the 64 KiB bound set below.
        QTest::newRow("streamed past the bound") << "chunked" << 1024 * 1024 << true;
        // The expected UnknownContentError, rather than TimeoutError, means the bound must act
        // before the 5 s transfer timeout set in init().
        QTest::newRow("announced past the bound, then stalled") << "stalled" << 1024 * 1024 << true;
        // A body of exactly 64 KiB is still accepted, so the bound allows its own size.
        QTest::newRow("streamed up to the bound") << "chunked" << 64 * 1024 << false;
        QTest::newRow("announced up to the bound") << "length" << 64 * 1024 << false;
    }

    void answerPastTheBoundIsAbandoned()
    {
        QFETCH(QString, shape);
        QFETCH(int, bodyBytes);
        QFETCH(bool, abandoned);
        OXHttpRequestWorker::setReplyMaxBytes(64 * 1024);
        const QByteArray body(bodyBytes, 'x');
        FakeService::Reply reply(200, body, {{"Content-Type", "application/json"}});
        if (shape == "chunked")
            reply = FakeService::Reply::chunked(reply);
        else if (shape == "stalled")
            reply = FakeService::Reply::stalled(reply, 16);
        m_fake->route("GET", "/big", reply);
        OXHttpRequestInput input(m_fake->url("/big?q=secret"), "GET");
        const Outcome outcome = run(input);
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.emissions, 1);
        const QString logLine = "Request abandoned: the answer exceeds";
        if (!abandoned) {
            QCOMPARE(outcome.error, QNetworkReply::NoError);
            QCOMPARE(outcome.response, body);
            QVERIFY(!LogCapture::contains(logLine));
            return;
        }
        // Abandoning for size yields UnknownContentError and discards what was received.
        QCOMPARE(outcome.error, QNetworkReply::UnknownContentError);
        QCOMPARE(outcome.response, QByteArray());
        // 64 * 1024 appears in the message as "64 KiB".
        QVERIFY2(outcome.errorText.contains("larger than 64 KiB") && outcome.errorText.contains("abandoned"),
                 qPrintable(outcome.errorText));
        QVERIFY(LogCapture::contains(logLine));
        QVERIFY(LogCapture::contains(m_fake->url("/big")));
        QVERIFY(!LogCapture::contains("secret"));
        // Size abandonment raises no crash event.
        QCOMPARE(m_events.size(), 0);
    }

    // A failed request's log line names its status and content type; of the body only a
    // short JSON answer, with its credentials blanked out. The address in the log and in
    // the error text (which error boxes show) goes without its query.
    void failureLogLine_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("loggedBody"); // empty: no body is logged
        // An HTML page over 2 MB containing a credential: neither the body nor the secret may
        // reach the log.
        QByteArray page = "<html><head><title>502 Bad Gateway</title></head><body><pre>Authorization: Bearer "
                          "secret-bearer\n";
        page += QByteArray(2 * 1024 * 1024, 'p') + "</pre></body></html>";
        QTest::newRow("a proxy's 2 MB page") << 502 << QByteArray("text/html") << page << QString();
        // A short non-JSON body is not logged either, so the content type decides, not only the
        // size.
        QTest::newRow("a short page") << 404 << QByteArray("text/html") << QByteArray("<p>token=secret-in-page</p>")
                                      << QString();
        QTest::newRow("plain text") << 400 << QByteArray("text/plain") << QByteArray("Bearer secret-text") << QString();
        // A short JSON answer is logged with its keys in sorted order, token fields replaced by
        // "(redacted)", and a bearer token inside a string redacted as well.
        QTest::newRow("a short JSON answer")
            << 400 << QByteArray("application/json")
            << QByteArray(R"({"error":"invalid_grant","access_token":"secret-a","refresh_token":"secret-r",)"
                          R"("error_description":"Authorization: Bearer secret-b was refused"})")
            << QString("{\"access_token\":\"(redacted)\",\"error\":\"invalid_grant\",\"error_description\":"
                       "\"Authorization: Bearer (redacted) was refused\",\"refresh_token\":\"(redacted)\"}");
        // 1100 filler bytes push this JSON past 1 KB, so it is not logged despite its content
        // type.
        QTest::newRow("a JSON answer over 1 KB")
            << 500 << QByteArray("application/json")
            << QByteArray("{\"errorMessage\":\"") + QByteArray(1100, 'm') + "\",\"token\":\"secret-t\"}" << QString();
    }

    void failureLogLine()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, loggedBody);
        m_fake->route("GET", "/fail", FakeService::Reply(status, body, {{"Content-Type", contentType}}));
        OXHttpRequestInput input(m_fake->url("/fail?code=secret-code"), "GET");
        const Outcome outcome = run(input);
        QVERIFY(outcome.finished);
        QVERIFY(outcome.error != QNetworkReply::NoError);
        // The caller still receives the whole body; the limits apply only to the log.
        QCOMPARE(outcome.response, body);
        // The error text names the address without its query.
        QVERIFY2(!outcome.errorText.contains("secret") && outcome.errorText.contains(m_fake->url("/fail")),
                 qPrintable(outcome.errorText));

        QStringList lines;
        for (const QString &message : LogCapture::messages()) {
            if (message.startsWith("Request failed:"))
                lines << message;
        }
        // Exactly one failure line per request.
        QCOMPARE(lines.size(), 1);
        const QString line = lines.first();
        // The line quotes the address without its query.
        QVERIFY2(line.contains(QString("\"%1\"").arg(m_fake->url("/fail"))), qPrintable(line));
        QVERIFY2(line.contains(QString("HTTP status %1 content type \"%2\"").arg(status).arg(QString(contentType))),
                 qPrintable(line));
        // An unlogged body is described only by its size in bytes.
        if (loggedBody.isEmpty()) {
            QVERIFY2(line.contains(QString("body of %1 bytes not logged").arg(body.size())),
                     qPrintable(line.left(300)));
        } else {
            // Quotes inside a logged body are escaped with backslashes.
            QVERIFY2(line.contains(QString("body \"%1\"").arg(QString(loggedBody).replace("\"", "\\\""))),
                     qPrintable(line));
        }
        for (const QString &message : LogCapture::messages()) {
            QVERIFY2(!message.contains("secret"), qPrintable(message.left(300)));
            // No log line reaches 2048 characters, so the 2 MB page was never copied into one.
            QVERIFY2(message.size() < 2048, qPrintable(message.left(300)));
        }
    }

    // A refused connection is a client-side error and raises no crash event.
    void refusedConnectionIsClientSide()
    {
        // Listens only to get a free port, then closes it, so nothing answers there.
        QTcpServer gone;
        QVERIFY(gone.listen(QHostAddress::LocalHost));
        const QString url = QString("http://127.0.0.1:%1/x").arg(gone.serverPort());
        gone.close();
        OXHttpRequestInput input(url, "GET");
        const Outcome outcome = run(input);
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.error, QNetworkReply::ConnectionRefusedError);
        QCOMPARE(m_events.size(), 0);
    }

    // A worker deleted while its request is pending stays silent: the 500 that arrives afterwards
    // raises no event.
    void workerDeletedInFlightStaysQuiet()
    {
        m_fake->route("GET", "/held", FakeService::Reply::held(FakeService::Reply(500)));
        auto *worker = new OXHttpRequestWorker;
        QSignalSpy finished(worker, &OXHttpRequestWorker::on_execution_finished);
        OXHttpRequestInput input(m_fake->url("/held"), "GET");
        worker->execute(&input);
        // Ensures the request reached the service before the worker is deleted.
        QVERIFY(m_fake->waitForRequests(1));
        delete worker;
        // Lets the held 500 answer go out only after the worker is gone.
        QVERIFY(m_fake->release(0));
        // Gives a late answer time to be handled before the event count is checked.
        QTest::qWait(50);
        QCOMPARE(m_events.size(), 0);
    }
};

// Runs the tests under a QCoreApplication with no GUI. The moc include that follows supplies the
// Q_OBJECT code for a class defined in this .cpp file.
QTEST_GUILESS_MAIN(TestOXHttpRequestWorker)
#include "tst_oxhttprequestworker.moc"
