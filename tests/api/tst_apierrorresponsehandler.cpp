#include "ApiErrorResponseHandler.h"

#include <QtTest>

class TestApiErrorResponseHandler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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
        QTest::newRow("three lines")
            << notFound
            << R"({"error_description":"Bad request","params":{"message":"Node not found"},"incidentId":"abc"})"
            << false << "Bad request\nNode not found\nIncident ID: abc";
        QTest::newRow("incident only") << notFound << R"({"incidentId":"x-1"})" << false
                                       << "Transport text\nIncident ID: x-1";
        QTest::newRow("params not an object") << notFound << R"({"params":"message","code":"C"})" << false << "C";
        QTest::newRow("params message empty") << notFound << R"({"params":{"message":""}})" << false << transport;
        QTest::newRow("texts untrimmed") << notFound << R"({"errorMessage":" spaced ","incidentId":7})" << false
                                         << " spaced \nIncident ID: 7";
        QTest::newRow("html page") << QNetworkReply::InternalServerError << "<html><body>{\"code\":\"x\"}</body></html>"
                                   << false << transport;
        QTest::newRow("non-ASCII text") << notFound << QString::fromUtf8(R"({"errorMessage":"Gerät offline"})") << false
                                        << QString::fromUtf8("Gerät offline");
    }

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

    void oneInstance() { QCOMPARE(ApiErrorResponseHandler::instance(), ApiErrorResponseHandler::instance()); }
};

QTEST_GUILESS_MAIN(TestApiErrorResponseHandler)
#include "tst_apierrorresponsehandler.moc"
