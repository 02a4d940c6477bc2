/*
 * Checks the English translation catalogue both as compiled and as source. initTestCase loads the
 * compiled .qm from resources into one QTranslator, which every lookup test shares. The
 * data-driven tests check that a text is found under its own context and not under others.
 * readSource parses the .ts XML into flat entries. The source tests use these entries to count
 * entries per context, to confirm each one survives compilation with its own translation, to
 * compare the catalogue's keys against what lupdate extracts from the sources, and to match the
 * environment entries with the build's built-in hosts.
 */
#include "orvexconfig.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Both paths are Qt resources, so the catalogue is compiled into the test binary rather than read
// from the checkout.
const QString compiledCatalogue = QStringLiteral(":/translations/OrvexDesktop_en_US.qm");
const QString catalogueSource = QStringLiteral(":/translations/OrvexDesktop_en_US.ts");

// One message of the catalogue. context is copied from the most recent context name seen before
// the message.
struct SourceEntry
{
    QString context;
    QString source;
    QString translation;
    // A text with a count (%n) has one translation per plural form instead.
    QStringList numerusForms;
    // Defaults to true. readSource clears it when the translation element carries a non-empty type
    // attribute, such as unfinished.
    bool finished = true;
};

struct SourceCatalogue
{
    // Both are taken from the root TS element's attributes; they stay empty when the file cannot
    // be read.
    QString version;
    QString language;
    QList<SourceEntry> entries;
};

// Reads a translation element up to its end: its text, or the text of each plural form.
void readTranslation(QXmlStreamReader &t_xml, SourceEntry &t_entry)
{
    // Character data is accumulated, and each numerusform child is read whole by readElementText,
    // which leaves the reader on that child's end. The next end element met is therefore the
    // translation's own, and it ends the loop.
    QString text;
    while (t_xml.readNext() != QXmlStreamReader::Invalid) {
        if (t_xml.isCharacters())
            text += t_xml.text();
        else if (t_xml.isStartElement() && t_xml.name() == QLatin1String("numerusform"))
            t_entry.numerusForms.append(t_xml.readElementText());
        else if (t_xml.isEndElement())
            break;
    }
    // With plural forms, translation stays empty and the whitespace between the forms is
    // discarded.
    if (t_entry.numerusForms.isEmpty())
        t_entry.translation = text;
}

// Reads a translation source the way lupdate writes it: contexts holding messages of one
// source and one translation each, or one plural form each for a text with a count.
SourceCatalogue readSource(const QString &t_path = catalogueSource)
{
    // An unreadable file gives an empty catalogue: no version, no language, no entries.
    SourceCatalogue catalogue;
    QFile file(t_path);
    if (!file.open(QIODevice::ReadOnly))
        return catalogue;
    QXmlStreamReader xml(&file);
    QString context;
    SourceEntry entry;
    // Start elements are handled flatly without tracking nesting. The TS layout guarantees that
    // name only appears as a context's name.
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
            // Each message starts from a fresh entry, so a source or plural forms from the
            // previous message cannot leak into this one.
            entry = SourceEntry();
            entry.context = context;
        } else if (name == QLatin1String("source")) {
            entry.source = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            // An entry counts as finished only when the type attribute is absent or empty.
            entry.finished = xml.attributes().value(QLatin1String("type")).isEmpty();
            readTranslation(xml, entry);
            // The entry is appended when its translation is read, so the source must come before
            // the translation inside the message, as lupdate writes it.
            catalogue.entries.append(entry);
        }
    }
    // On any XML error all entries are dropped, so the tests fail on an empty list rather than
    // checking a partial one. Version and language are kept.
    if (xml.hasError())
        catalogue.entries.clear();
    return catalogue;
}

using TextKey = QPair<QString, QString>;

// Context and source text of every entry: what a lookup is made by.
QSet<TextKey> keysOf(const SourceCatalogue &t_catalogue)
{
    // A context and source pair that occurs more than once collapses into one key.
    QSet<TextKey> keys;
    for (const SourceEntry &entry : t_catalogue.entries)
        keys.insert({entry.context, entry.source});
    return keys;
}

// Logs each key, one line each: a failure message would be cut short.
int report(const char *t_what, const QSet<TextKey> &t_keys)
{
    // Sorting gives a stable log order, since QSet iteration order is unspecified.
    QStringList lines;
    for (const TextKey &key : t_keys)
        lines << key.first + QLatin1Char('/') + key.second;
    lines.sort();
    for (const QString &line : qAsConst(lines))
        qWarning().noquote() << t_what << line;
    // The count is returned so the caller can compare it with 0 after every line has been logged.
    return lines.size();
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private:
    // Loaded once in initTestCase and shared by every lookup test.
    QTranslator translator;

private Q_SLOTS:
    // A failed load stops the whole test case, since no lookup could succeed.
    void initTestCase() { QVERIFY(translator.load(compiledCatalogue)); }

    void translatesInContext_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("translation");
        // The environment rows take their sources from the built-in hosts by position, so the host
        // order has to match the names listed.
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
        // The placeholder %1 stays in the translation; translate returns the text without filling
        // anything in.
        QTest::newRow("placeholder kept") << "main"
                                          << "New version %1 is available"
                                          << "New version %1 is available";
    }

    void translatesInContext()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, translation);
        // translate takes UTF-8 C strings. A null result means no entry, which is distinct from an
        // entry whose translation is empty.
        const QString result = translator.translate(context.toUtf8().constData(), source.toUtf8().constData());
        QVERIFY2(!result.isNull(), qPrintable(context + QLatin1String(": no entry for ") + source));
        QCOMPARE(result, translation);
    }

    // Each pair's source has an entry under some other context, or under none, and must not be
    // found under the context given.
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
        // A null result is what translate returns when the context holds no such source.
        QVERIFY(translator.translate(context.toUtf8().constData(), source.toUtf8().constData()).isNull());
    }

    void sameSourceTranslatesPerContext()
    {
        // "Bios Serial Number" is both a display label of its own and the text the
        // search attribute code turns into; "Cancel" lives in two scenes.
        QCOMPARE(translator.translate("Dashboard", "biosSerialNumber"), QStringLiteral("Bios Serial Number"));
        // The source is the same as on the previous line, but RdpWindow holds no entry for it.
        QVERIFY(translator.translate("RdpWindow", "biosSerialNumber").isNull());
        QCOMPARE(translator.translate("RdpWindow", "SR_MAC_SCRIPT"), QStringLiteral("Preferred Mac Credential"));
        QVERIFY(translator.translate("Dashboard", "SR_MAC_SCRIPT").isNull());
        QCOMPARE(translator.translate("AddCustomEnvWindow", "Cancel"), QStringLiteral("Cancel"));
        QCOMPARE(translator.translate("DownloadUpdateWindow", "Cancel"), QStringLiteral("Cancel"));
        // LoginWindow holds a single entry, so Cancel is not found there even though two other
        // contexts translate it.
        QVERIFY(translator.translate("LoginWindow", "Cancel").isNull());
    }

    void sourceHoldsEveryEntryFinished()
    {
        // Reads the resource copy of the .ts, the same file the compiled catalogue is built from.
        const SourceCatalogue catalogue = readSource();
        QCOMPARE(catalogue.version, QStringLiteral("2.1"));
        QCOMPARE(catalogue.language, QStringLiteral("en_US"));
        // The per-context counts below add up to this 192, so adding or removing an entry means
        // changing both.
        QCOMPARE(catalogue.entries.size(), 192);

        QMap<QString, int> perContext;
        for (const SourceEntry &entry : catalogue.entries) {
            // An unfinished entry names itself by context and source in the failure message.
            QVERIFY2(entry.finished, qPrintable(entry.context + QLatin1Char('/') + entry.source));
            ++perContext[entry.context];
        }
        // Contexts are case-sensitive: RDPWindow and RdpWindow are separate contexts, with 13 and
        // 14 entries.
        const QMap<QString, int> expected{{"AboutPopup", 2},
                                          {"AddCustomEnvWindow", 3},
                                          {"CredentialListModel", 1},
                                          {"Dashboard", 58},
                                          {"DeviceListDelegate", 16},
                                          {"DeviceLoader", 1},
                                          {"DownloadUpdateWindow", 4},
                                          {"EnvironmentModel", 5},
                                          {"HttpDownload", 9},
                                          {"Login", 3},
                                          {"LoginWindow", 1},
                                          {"LoginWindowContent", 1},
                                          {"MainWindowContent", 18},
                                          {"OXUserSession", 3},
                                          {"OrganizationList", 1},
                                          {"Orvex::OXApiEndpoint", 1},
                                          {"Orvex::OXHttpRequestWorker", 5},
                                          {"OrvexOAuthReplyHandler", 1},
                                          {"QObject", 7},
                                          {"RDPWindow", 13},
                                          {"RdpWindow", 14},
                                          {"TopBar", 19},
                                          {"main", 6}};
        // Comparing whole maps also catches a context that appeared or vanished, not just a count
        // that changed.
        QCOMPARE(perContext, expected);
    }

    void compiledCatalogueMatchesSource()
    {
        // lrelease drops unfinished entries silently; every source entry must come out of
        // the compiled file with its own translation.
        const SourceCatalogue catalogue = readSource();
        // Guards against a pass with nothing checked when the source cannot be read or parsed.
        QVERIFY(!catalogue.entries.isEmpty());
        for (const SourceEntry &entry : catalogue.entries) {
            const QByteArray context = entry.context.toUtf8();
            const QByteArray source = entry.source.toUtf8();
            const QString where = entry.context + QLatin1Char('/') + entry.source;
            if (entry.numerusForms.isEmpty()) {
                // For an ordinary text, the compiled lookup must equal the source translation
                // exactly.
                QVERIFY2(translator.translate(context.constData(), source.constData()) == entry.translation,
                         qPrintable(where));
                continue;
            }
            // en_US has two plural forms: one, and every other count.
            QCOMPARE(entry.numerusForms.size(), 2);
            // A count of 1 selects the first plural form and 2 selects the second; no
            // disambiguation string is given.
            QVERIFY2(translator.translate(context.constData(), source.constData(), nullptr, 1)
                         == entry.numerusForms.at(0),
                     qPrintable(where));
            QVERIFY2(translator.translate(context.constData(), source.constData(), nullptr, 2)
                         == entry.numerusForms.at(1),
                     qPrintable(where));
        }
    }

    void catalogueHoldsWhatTheSourcesTranslate()
    {
        // lupdate extracts every text the sources hand to tr, qsTr and the translate macros,
        // under the context it is looked up in: a text whose class or scene moved is looked
        // up under the new one, and its entry under the old one no longer applies.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString extracted = dir.filePath(QStringLiteral("extracted.ts"));
        QProcess lupdate;
        // The lupdate path and the source directories are compile-time definitions. The result
        // goes to a temporary .ts, so the checked-in catalogue is never touched. "-locations none"
        // leaves out file references.
        lupdate.start(QStringLiteral(ORVEX_LUPDATE),
                      {QStringLiteral("-silent"), QStringLiteral("-recursive"), QStringLiteral("-locations"),
                       QStringLiteral("none"), QStringLiteral(ORVEX_TRANSLATED_SOURCES), QStringLiteral("-ts"),
                       extracted});
        // Two minutes are allowed. errorString explains a failed start or a timeout.
        QVERIFY2(lupdate.waitForFinished(120000), qPrintable(lupdate.errorString()));
        const QString errors = QString::fromLocal8Bit(lupdate.readAllStandardError());
        // A crash or a non-zero exit fails the test with lupdate's stderr as the message.
        QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0, qPrintable(errors));
        const QSet<TextKey> fromSources = keysOf(readSource(extracted));
        // An empty extraction fails here instead of reporting every catalogue entry as unused.
        QVERIFY2(!fromSources.isEmpty(), qPrintable(errors));

        // Looked up from data that no source holds: the built-in environment hosts are a
        // setting of the build.
        QSet<TextKey> fromData;
        for (const QString &host : OrvexConfig::builtinHosts())
            fromData.insert({QStringLiteral("EnvironmentModel"), host});

        const QSet<TextKey> catalogued = keysOf(readSource());
        // Missing means extracted from the sources but absent from the catalogue. The copies are
        // needed because subtract changes the set in place.
        const int missing = report("not in the catalogue:", QSet<TextKey>(fromSources).subtract(catalogued));
        // Unused means catalogued but neither extracted nor one of the host lookups that come from
        // build data.
        const int unused =
            report("looked up by no source:", QSet<TextKey>(catalogued).subtract(fromSources).subtract(fromData));
        // Both comparisons come after both reports, so the two lists are logged even when the
        // first count is non-zero.
        QCOMPARE(missing, 0);
        QCOMPARE(unused, 0);
    }

    void environmentEntriesAreTheBuiltinHosts()
    {
        // The hosts are a build setting; a build for another deployment has to bring
        // its own environment names along.
        QStringList hosts;
        // Collects the EnvironmentModel sources in file order. The comparison needs the same hosts
        // in the same order, none extra and none missing.
        for (const SourceEntry &entry : readSource().entries) {
            if (entry.context == QLatin1String("EnvironmentModel"))
                hosts << entry.source;
        }
        QCOMPARE(hosts, OrvexConfig::builtinHosts());
    }
};

// Runs without a GUI application; the moc include supplies the meta-object code for the class
// defined in this .cpp.
QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
