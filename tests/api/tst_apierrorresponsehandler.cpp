/*
 * Tests ApiErrorResponseHandler with table-driven QtTest rows. In each classification row, a
 * network error and a reply body go to two checks. One expects whether the pair counts as an
 * authentication failure. The other expects the message built from the body, with "Transport text"
 * given as the transport's own error text. Each loggableBody row pairs a raw body with the text
 * the log may show. The handler is reached only through instance(), and oneInstance expects every
 * call to return the same pointer.
 */
#include "ApiErrorResponseHandler.h"

#include <QtTest>

class TestApiErrorResponseHandler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows expect an authentication error only when three things hold: the code is
    // AuthenticationRequiredError, the body is a top-level object, and its "error" member is the
    // string not_authenticated or invalid_session_key in any letter case. The 404 and 500 rows
    // reuse a matching body to show that the code must also match. A leading blank, an array
    // value, or an array around the object each make it a plain error.
    void classification_data()
    {
        QTest::addColumn<QNetworkReply::NetworkError>("error");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("authentication");
        QTest::addColumn<QString>("message"); // errorStr is "Transport text"

        const auto unauthorized = QNetworkReply::AuthenticationRequiredError;
        const auto notFound = QNetworkReply::ContentNotFoundError;
        const QString transport = "Transport text";

        QTest::newRow("not_authenticated in upper case")
            << unauthorized << R"({"error":"NOT_AUTHENTICATED"})" << true << transport;
        QTest::newRow("invalid_session_key")
            << unauthorized << R"({"error":"Invalid_Session_Key"})" << true << transport;
        QTest::newRow("same body on 404") << notFound << R"({"error":"NOT_AUTHENTICATED"})" << false << transport;
        QTest::newRow("same body on 500")
            << QNetworkReply::InternalServerError << R"({"error":"not_authenticated"})" << false << transport;
        QTest::newRow("other error code") << unauthorized << R"({"error":"invalid_token"})" << false << transport;
        QTest::newRow("empty body") << unauthorized << "" << false << transport;
        QTest::newRow("error in an array")
            << unauthorized << R"({"error":["not_authenticated"]})" << false << transport;
        QTest::newRow("error with a blank")
            << unauthorized << R"({"error":" not_authenticated"})" << false << transport;
        QTest::newRow("top level array") << unauthorized << R"([{"error":"not_authenticated"}])" << false << transport;

        // For the message, the rows expect the first usable value in this order:
        // error_description, then errorMessage, then code, then resultCode. Empty strings, objects
        // and null are skipped. Numbers and booleans are written as text, so 401 gives "401" and
        // false gives "false". Order in the JSON text does not matter, so "description wins"
        // yields "first".
        QTest::newRow("description empty, errorMessage set")
            << notFound << R"({"error_description":"","errorMessage":"Device is offline"})" << false
            << "Device is offline";
        QTest::newRow("description wins")
            << notFound << R"({"errorMessage":"second","error_description":"first"})" << false << "first";
        QTest::newRow("code as number") << notFound << R"({"code":401})" << false << "401";
        QTest::newRow("resultCode last") << notFound << R"({"resultCode":"E_NODE"})" << false << "E_NODE";
        QTest::newRow("boolean code") << notFound << R"({"code":false})" << false << "false";
        QTest::newRow("object and null skipped")
            << notFound << R"({"error_description":{"a":1},"errorMessage":null,"code":"C"})" << false << "C";
        // Up to three lines joined by '\n' are expected: the chosen message, params.message, then
        // "Incident ID: " with incidentId. When no message is found the transport text takes the
        // first line, as in "incident only".
        QTest::newRow("three lines")
            << notFound
            << R"({"error_description":"Bad request","params":{"message":"Node not found"},"incidentId":"abc"})"
            << false << "Bad request\nNode not found\nIncident ID: abc";
        QTest::newRow("incident only") << notFound << R"({"incidentId":"x-1"})" << false
                                       << "Transport text\nIncident ID: x-1";
        // Only a params object counts. A string params is ignored and code gives "C". An empty
        // params.message adds no line, so the transport text stays alone.
        QTest::newRow("params not an object") << notFound << R"({"params":"message","code":"C"})" << false << "C";
        QTest::newRow("params message empty") << notFound << R"({"params":{"message":""}})" << false << transport;
        QTest::newRow("texts untrimmed") << notFound << R"({"errorMessage":" spaced ","incidentId":7})" << false
                                         << " spaced \nIncident ID: 7";
        // A body that is not JSON as a whole gives the transport text, even when JSON text sits
        // inside the HTML.
        QTest::newRow("html page") << QNetworkReply::InternalServerError << "<html><body>{\"code\":\"x\"}</body></html>"
                                   << false << transport;
        QTest::newRow("non-ASCII text") << notFound << QString::fromUtf8(R"({"errorMessage":"Gerät offline"})") << false
                                        << QString::fromUtf8("Gerät offline");
    }

    // Each row runs through the single shared handler, once for classification and once for the
    // message.
    void classification()
    {
        QFETCH(QNetworkReply::NetworkError, error);
        QFETCH(QString, body);
        QFETCH(bool, authentication);
        QFETCH(QString, message);
        const ApiErrorResponseHandler *handler = ApiErrorResponseHandler::instance();
        QCOMPARE(handler->isAuthenticationError(error, body), authentication);
        QCOMPARE(handler->errorMessage("Transport text", body), message);
    }

    // Of a failed answer the log takes a short JSON body only, never a credential in it.
    void loggableBody_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("logged"); // empty: nothing of the body is logged

        // The logged text is the body parsed and written again compactly, so keys come out sorted:
        // "code" before "error".
        QTest::newRow("service error") << QByteArray(R"({"error": "missing", "code": "E1"})")
                                       << QString(R"({"code":"E1","error":"missing"})");
        QTest::newRow("token members")
            << QByteArray(R"({"access_token":"a1","refresh_token":"r1","id_token":"i1","token_type":"Bearer"})")
            << QString("{\"access_token\":\"(redacted)\",\"id_token\":\"(redacted)\",\"refresh_token\":"
                       "\"(redacted)\",\"token_type\":\"(redacted)\"}");
        // Credential members are redacted at any depth, inside arrays and nested objects too.
        // Non-string values such as 7 become the string "(redacted)".
        QTest::newRow("nested and in a list")
            << QByteArray(R"([{"headers":{"Authorization":"Bearer b1","Cookie":"s=c1"}},{"password":7}])")
            << QString("[{\"headers\":{\"Authorization\":\"(redacted)\",\"Cookie\":\"(redacted)\"}},"
                       "{\"password\":\"(redacted)\"}]");
        // Inside string values, the credential after "Bearer", after "access_token=" (up to the
        // '&') and after "basic" is redacted. The words around it are kept.
        QTest::newRow("credentials inside a text")
            << QByteArray(R"({"errorMessage":"sent Authorization: Bearer b2 and access_token=a2&x=1, basic dXNlcg=="})")
            << QString("{\"errorMessage\":\"sent Authorization: Bearer (redacted) and access_token=(redacted)&x=1, "
                       "basic (redacted)\"}");
        QTest::newRow("quoted JSON inside a text")
            << QByteArray("{\"detail\":\"{\\\"refresh_token\\\": \\\"r3\\\"}\"}")
            << QString("{\"detail\":\"{\\\"refresh_token\\\": \\\"(redacted)\\\"}\"}");
        // The limit is 1024 bytes of body: '["' plus 1020 bytes plus '"]' makes exactly 1024 and
        // is logged. With 1021 bytes the body is 1025 bytes and nothing is logged.
        QTest::newRow("1 KB exactly") << QByteArray("[\"") + QByteArray(1020, 'k') + "\"]"
                                      << QString("[\"") + QString(1020, 'k') + "\"]";
        QTest::newRow("over 1 KB") << QByteArray("[\"") + QByteArray(1021, 'k') + "\"]" << QString();
        // Only a JSON object or array is logged. HTML, plain text, a bare JSON string and an empty
        // body all give an empty string.
        QTest::newRow("an HTML page") << QByteArray("<html><body>Authorization: Bearer b4</body></html>") << QString();
        QTest::newRow("plain text") << QByteArray("token=t5") << QString();
        QTest::newRow("a bare JSON value") << QByteArray("\"Bearer b6\"") << QString();
        QTest::newRow("empty") << QByteArray() << QString();
    }

    void loggableBody()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, logged);
        QCOMPARE(ApiErrorResponseHandler::loggableBody(body), logged);
    }

    void oneInstance() { QCOMPARE(ApiErrorResponseHandler::instance(), ApiErrorResponseHandler::instance()); }
};

QTEST_GUILESS_MAIN(TestApiErrorResponseHandler)
#include "tst_apierrorresponsehandler.moc"
