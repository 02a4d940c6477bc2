/*
 * Starts the program. When Startup::buildSwitchValue finds a value in the command line, that value
 * is printed and the program exits without building any application object. Otherwise it claims
 * the single-instance key, installs logging and builds the application object. Then it wires the
 * QML engine, the sign-in controller and the launcher together and runs the main scene until the
 * event loop ends.
 */
#include "debugmessageoutput.h"
#include "login.h"
#include "orvexconfig.h"
#include "oxrootapplication.h"
#include "rdpwindow.h"
#include "singleinstanceguard.h"
#include "startup.h"

#include <QDebug>
#include <QQmlApplicationEngine>
#include <QTranslator>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    const QString switchValue = Startup::buildSwitchValue(arguments);
    // Only a null string means there is nothing to print; an empty, non-null value still prints a
    // bare newline and exits with 0.
    if (!switchValue.isNull()) {
        std::fputs(switchValue.toLocal8Bit().constData(), stdout);
        std::fputs("\n", stdout);
        std::fflush(stdout);
        return 0;
    }

    SingleInstanceGuard guard(OrvexConfig::instanceKey());
    // A copy that cannot claim the instance key exits with 0 and shows nothing.
    if (!guard.claim())
        return 0;

    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setApplicationName(QObject::tr("Orvex Desktop"));

    // The handler is installed before the banner is logged, so the banner passes through
    // debugMessageOutput as well.
    qInstallMessageHandler(debugMessageOutput);
    qDebug().noquote() << Startup::startBanner();

    OXRootApplication app(argc, argv);
    QTranslator translator;
    Startup::prepareApplication(app, translator);

    int exitCode = 0;
    {
        QQmlApplicationEngine engine;
        Login login;
        std::unique_ptr<RdpWindow> rdpWindow;
        Startup::publishAndRegister(engine, login, rdpWindow, app);
        Startup::loadMainScene(engine, app, Startup::mainSceneUrl());
        exitCode = app.exec();
        // Leaving this scope destroys the launcher, the sign-in controller and the engine in
        // that order; the translator and the application object follow, the guard last.
    }
    return exitCode;
}
