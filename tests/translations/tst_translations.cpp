#include "orvexconfig.h"

#include <QFile>
#include <QMap>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

const QString compiledCatalogue = QStringLiteral(":/translations/OrvexDesktop_en_US.qm");
const QString catalogueSource = QStringLiteral(":/translations/OrvexDesktop_en_US.ts");

struct SourceEntry
{
    QString context;
    QString source;
    QString translation;
    bool finished = true;
};

struct SourceCatalogue
{
    QString version;
    QString language;
    QList<SourceEntry> entries;
};

// Reads the embedded translation source the way lupdate writes it: contexts holding
// messages of one source and one translation each.
SourceCatalogue readSource()
{
    SourceCatalogue catalogue;
    QFile file(catalogueSource);
    if (!file.open(QIODevice::ReadOnly))
        return catalogue;
    QXmlStreamReader xml(&file);
    QString context;
    SourceEntry entry;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QStringRef name = xml.name();
        if (name == QLatin1String("TS")) {
            catalogue.version = xml.attributes().value(QLatin1String("version")).toString();
            catalogue.language = xml.attributes().value(QLatin1String("language")).toString();
        } else if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            entry = SourceEntry();
            entry.context = context;
        } else if (name == QLatin1String("source")) {
            entry.source = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            entry.finished = xml.attributes().value(QLatin1String("type")).isEmpty();
            entry.translation = xml.readElementText();
            catalogue.entries.append(entry);
        }
    }
    if (xml.hasError())
        catalogue.entries.clear();
    return catalogue;
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private:
    QTranslator translator;

private Q_SLOTS:
    void initTestCase() { QVERIFY(translator.load(compiledCatalogue)); }

    void translatesInContext_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("translation");
        const QStringList hosts = OrvexConfig::builtinHosts();
        QTest::newRow("node class") << "Dashboard"
                                    << "WINDOWS_SERVER"
                                    << "Windows Server";
        QTest::newRow("node class with acronym") << "Dashboard"
                                                 << "VMWARE_VM_GUEST"
                                                 << "VMware Virtual Machine";
        QTest::newRow("last node class") << "Dashboard"
                                         << "NMS_NETWORK_MANAGEMENT_AGENT"
                                         << "NMS Network management agent";
        QTest::newRow("match attribute") << "Dashboard"
                                         << "biosSerialNumber"
                                         << "Bios Serial Number";
        QTest::newRow("match attribute, short") << "Dashboard"
                                                << "publicIp"
                                                << "Public IP";
        QTest::newRow("credential role") << "RdpWindow"
                                         << "SR_RDP_ACCESS"
                                         << "Default RDP access credential";
        QTest::newRow("credential role, third party") << "RdpWindow"
                                                      << "SR_WINDOWS_THIRD_PARTY_PATCHING"
                                                      << "Windows 3rd Party Patching Preferred Credential";
        QTest::newRow("default environment") << "EnvironmentModel" << hosts.at(0) << "Talvoria US";
        QTest::newRow("second environment") << "EnvironmentModel" << hosts.at(1) << "Talvoria US2";
        QTest::newRow("canada") << "EnvironmentModel" << hosts.at(2) << "Talvoria Canada";
        QTest::newRow("europe") << "EnvironmentModel" << hosts.at(3) << "Talvoria Europe";
        QTest::newRow("oceania") << "EnvironmentModel" << hosts.at(4) << "Talvoria Asia/Pacific (Oceania)";
        QTest::newRow("application name") << "QObject"
                                          << "Orvex Desktop"
                                          << "Orvex Desktop";
        QTest::newRow("tray entry") << "QObject"
                                    << "Quit Orvex Desktop"
                                    << "Quit Orvex Desktop";
        QTest::newRow("add row") << "Login"
                                 << "Add custom"
                                 << "Add custom";
        QTest::newRow("suffix refusal") << "Login"
                                        << "Please enter correct domain path"
                                        << "Please enter correct domain path";
        QTest::newRow("sign-in title") << "LoginWindow"
                                       << "Authorization"
                                       << "Authorization";
        QTest::newRow("dialog title") << "AddCustomEnvWindow"
                                      << "Add custom environment"
                                      << "Add custom environment";
        QTest::newRow("reply handler") << "OrvexOAuthReplyHandler"
                                       << "Error occurred during authorization. Please try to sign in again."
                                       << "Error occurred during authorization. Please try to sign in again.";
        QTest::newRow("callback page") << "OXUserSession"
                                       << "Please return to the app."
                                       << "Please return to the app.";
        QTest::newRow("all organizations") << "OrganizationList"
                                           << "All"
                                           << "All";
        QTest::newRow("no credential") << "CredentialListModel"
                                       << "None"
                                       << "None";
        QTest::newRow("download failure") << "HttpDownload"
                                          << "Error on writing file"
                                          << "Error on writing file";
        QTest::newRow("placeholder kept") << "main"
                                          << "New version %1 is available"
                                          << "New version %1 is available";
    }

    void translatesInContext()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, translation);
        const QString result = translator.translate(context.toUtf8().constData(), source.toUtf8().constData());
        QVERIFY2(!result.isNull(), qPrintable(context + QLatin1String(": no entry for ") + source));
        QCOMPARE(result, translation);
    }

    void lookupIsByContext_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::newRow("credential role as node class") << "Dashboard"
                                                       << "SR_RDP_ACCESS";
        QTest::newRow("node class as credential role") << "RdpWindow"
                                                       << "WINDOWS_SERVER";
        QTest::newRow("host outside the environment list") << "Login" << OrvexConfig::builtinHosts().at(0);
        QTest::newRow("attribute outside the controller") << "main"
                                                          << "biosSerialNumber";
        QTest::newRow("unknown node class") << "Dashboard"
                                            << "WINDOWS_TOASTER";
    }

    void lookupIsByContext()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QVERIFY(translator.translate(context.toUtf8().constData(), source.toUtf8().constData()).isNull());
    }

    void sameSourceTranslatesPerContext()
    {
        // "Bios Serial Number" is both a display label of its own and the text the
        // search attribute code turns into; "Cancel" lives in two scenes.
        QCOMPARE(translator.translate("Dashboard", "biosSerialNumber"), QStringLiteral("Bios Serial Number"));
        QVERIFY(translator.translate("RdpWindow", "biosSerialNumber").isNull());
        QCOMPARE(translator.translate("RdpWindow", "SR_MAC_SCRIPT"), QStringLiteral("Preferred Mac Credential"));
        QVERIFY(translator.translate("Dashboard", "SR_MAC_SCRIPT").isNull());
        QCOMPARE(translator.translate("AddCustomEnvWindow", "Cancel"), QStringLiteral("Cancel"));
        QCOMPARE(translator.translate("DownloadUpdateWindow", "Cancel"), QStringLiteral("Cancel"));
        QVERIFY(translator.translate("LoginWindow", "Cancel").isNull());
    }

    void sourceHoldsEveryEntryFinished()
    {
        const SourceCatalogue catalogue = readSource();
        QCOMPARE(catalogue.version, QStringLiteral("2.1"));
        QCOMPARE(catalogue.language, QStringLiteral("en_US"));
        QCOMPARE(catalogue.entries.size(), 148);

        QMap<QString, int> perContext;
        for (const SourceEntry &entry : catalogue.entries) {
            QVERIFY2(entry.finished, qPrintable(entry.context + QLatin1Char('/') + entry.source));
            ++perContext[entry.context];
        }
        const QMap<QString, int> expected{{"AboutPopup", 1},
                                          {"AddCustomEnvWindow", 3},
                                          {"CredentialListModel", 1},
                                          {"Dashboard", 59},
                                          {"DeviceListDelegate", 3},
                                          {"DownloadUpdateWindow", 4},
                                          {"EnvironmentModel", 5},
                                          {"HttpDownload", 1},
                                          {"Login", 3},
                                          {"LoginWindow", 2},
                                          {"OXUserSession", 2},
                                          {"OrganizationList", 1},
                                          {"OrvexOAuthReplyHandler", 1},
                                          {"QObject", 8},
                                          {"RDPWindow", 15},
                                          {"RdpWindow", 7},
                                          {"TopBar", 10},
                                          {"TopMenu", 2},
                                          {"main", 20}};
        QCOMPARE(perContext, expected);
    }

    void compiledCatalogueMatchesSource()
    {
        // lrelease drops unfinished entries silently; every source entry must come out of
        // the compiled file with its own translation.
        const SourceCatalogue catalogue = readSource();
        QVERIFY(!catalogue.entries.isEmpty());
        for (const SourceEntry &entry : catalogue.entries) {
            const QString result =
                translator.translate(entry.context.toUtf8().constData(), entry.source.toUtf8().constData());
            QVERIFY2(result == entry.translation, qPrintable(entry.context + QLatin1Char('/') + entry.source));
        }
    }

    void environmentEntriesAreTheBuiltinHosts()
    {
        // The hosts are a build setting; a build for another deployment has to bring
        // its own environment names along.
        QStringList hosts;
        for (const SourceEntry &entry : readSource().entries) {
            if (entry.context == QLatin1String("EnvironmentModel"))
                hosts << entry.source;
        }
        QCOMPARE(hosts, OrvexConfig::builtinHosts());
    }
};

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
