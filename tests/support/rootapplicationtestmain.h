#pragma once

#include "logcapture.h"
#include "oxrootapplication.h"
#include "oxusersession.h"

#include <QtTest>

#include <cstdio>
#include <functional>
#include <memory>

// A test executable holds one application object for all of its test classes: the process
// may have only one QApplication, and that one must be the program's own. The test class
// is constructed with it. After the tests the application object is destroyed, which must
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
    // The capture hands on to QtTest's handler, which must not be used after the run.
    qInstallMessageHandler(nullptr);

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
