#pragma once

#include "logcapture.h"
#include "oxrootapplication.h"
#include "oxusersession.h"
#include "quicktextures.h"
#include "recordingdialogs.h"

#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

#include <cstdio>
#include <functional>
#include <memory>

// Base of the test classes of the application object. It keeps what the constructor did,
// since the session changes as soon as the tests run.
class RootApplicationTest : public QObject
{
public:
    explicit RootApplicationTest(OXRootApplication &t_app)
        : app(t_app),
          restoredEnvironment(OXUserSession::instance()->environment),
          restoredIsProd(OXUserSession::instance()->isProd),
          constructionLog(LogCapture::messages())
    {}

protected:
    struct LastWindowClose
    {
        int exitCode;
        int lastWindowClosedSignals;
    };
    // Shows a window, closes it from the event loop and runs the loop until it quits, or
    // until the fallback ends it with exit code 7.
    LastWindowClose closeLastWindowInEventLoop(int t_fallbackMs)
    {
        QWindow window;
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return {-1, 0};
        QSignalSpy lastClosed(&app, &QGuiApplication::lastWindowClosed);
        QTimer::singleShot(0, &window, &QWindow::close);
        QTimer::singleShot(t_fallbackMs, &app, []() { QCoreApplication::exit(7); });
        const int exitCode = app.exec();
        return {exitCode, int(lastClosed.count())};
    }

    OXRootApplication &app;
    OXUserSession *session = OXUserSession::instance();
    const QString restoredEnvironment;
    const bool restoredIsProd;
    const QStringList constructionLog;
};

// A test executable holds one application object for all of its tests: the process may
// have only one QApplication, and that one must be the program's own. The test class is
// constructed with it. After the tests the application object is destroyed, which must
// leave the session without tokens, as every launch starts signed out.
template <typename TestClass>
int rootApplicationTestMain(int argc, char **argv, bool t_isTrayAvailable,
                            const std::function<void()> &t_beforeApplication = {})
{
    LogCapture::install();
    if (t_beforeApplication)
        t_beforeApplication();

    auto app = std::make_unique<OXRootApplication>(argc, argv);
    app->setTrayAvailabilityCheck([t_isTrayAvailable]() { return t_isTrayAvailable; });
    int result = 0;
    {
        TestClass test(*app);
        result = QTest::qExec(&test, argc, argv);
    }
    // Requests the tests left waiting fail while the application object goes; a box they
    // raise then could never be answered. A failed sign-out then ends locally.
    RecordingDialogs unanswerable;
    unanswerable.signOutAnswer = UserDialogs::SignOutFailureChoice::SignOutLocally;
    // The capture hands on to QtTest's handler, which must not be used after the run.
    qInstallMessageHandler(nullptr);
    QuickTextures::release();

    OXUserSession *session = OXUserSession::instance();
    session->setToken(QStringLiteral("access-token-at-exit"));
    session->setRefreshToken(QStringLiteral("refresh-token-at-exit"));
    app.reset();
    if (!session->accessToken.isEmpty() || !session->refreshTokenValue.isEmpty()) {
        std::fprintf(stderr, "FAIL: the application object left tokens behind at exit\n");
        return 1;
    }
    return result;
}
