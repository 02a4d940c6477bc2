// Device loading, device rows and device search of the main-window controller: the row
// rules on their own, then organizations and searches end to end against the fake service.

#include "OXDevice.h"
#include "OXDeviceSearchMatch.h"
#include "OXDeviceSearchResults.h"
#include "OXSystemApi.h"
#include "cacheddevicesmanager.h"
#include "dashboard.h"
#include "devicefiltermodel.h"
#include "devicelistmodel.h"
#include "fakeplatformprobe.h"
#include "fakeservice.h"
#include "logcapture.h"
#include "manualscheduler.h"
#include "oxplatformdetails.h"
#include "oxusersession.h"
#include "quicktextures.h"
#include "recordingdialogs.h"

#include <QAbstractItemModelTester>
#include <QFutureWatcher>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// The paths carry the custom environment's prefixes, which initTestCase selects for the whole run.
const QByteArray devicesPath("/ws/api/v2/devices-detailed");
const QByteArray searchPath("/ws/api/v2/devices/search");
const QByteArray profilePath("/ws/api/v2/me");
const QByteArray organizationsPath("/ws/api/v2/organizations");

// Ids count up from t_firstId in the order given, e.g. {"B", "A"} gives B id 1 and A id 2; no
// management options are set.
QByteArray devicesJson(const QStringList &t_names, int t_firstId = 1)
{
    QJsonArray devices;
    int id = t_firstId;
    for (const QString &name : t_names)
        devices.append(QJsonObject{{"id", id++}, {"displayName", name}, {"nodeClass", "WINDOWS_SERVER"}});
    return QJsonDocument(devices).toJson(QJsonDocument::Compact);
}

// Matches get ids from 100, each matched on "name" with its own name as the value, and the reply
// echoes t_query as the query searched.
QByteArray searchJson(const QString &t_query, const QStringList &t_names)
{
    QJsonArray devices;
    int id = 100;
    for (const QString &name : t_names)
        devices.append(
            QJsonObject{{"id", id++}, {"displayName", name}, {"matchAttr", "name"}, {"matchAttrValue", name}});
    return QJsonDocument(QJsonObject{{"query", t_query}, {"devices", devices}}).toJson(QJsonDocument::Compact);
}

// The device filter a list request sent, e.g. "type=AGENT" for all organizations and "type=AGENT
// AND org=42" for organization 42; init's route names its one device "Dev " followed by it, so a
// shown name tells which filter was asked.
QString df(const FakeService::Request &t_request)
{
    return t_request.query().queryItemValue(QStringLiteral("df"));
}

DeviceFilterModel *shownList(const Dashboard &t_dashboard)
{
    return t_dashboard.property("filterList").value<DeviceFilterModel *>();
}

// Display names of the shown, filtered and ordered rows, empty while no list is published.
QStringList shownNames(const Dashboard &t_dashboard)
{
    QStringList names;
    const DeviceFilterModel *list = shownList(t_dashboard);
    for (int row = 0; list && row < list->rowCount(); ++row)
        names << list->data(list->index(row, 0), DeviceListModel::DisplayNameRole).toString();
    return names;
}

} // namespace

class TestDashboardDevices : public QObject
{
    Q_OBJECT

    FakeService service;
    // Installed for the whole run in initTestCase, so the texts below are compared in its en_US
    // form.
    QTranslator translator;
    // Recreated in each init; each dialog is recorded as text starting with its kind and title,
    // e.g. "critical|Error|" followed by the message.
    std::unique_ptr<RecordingDialogs> boxes;
    // The controller's timers run only when fire is called: fire(300) ends a search pause and
    // fire(1000) a busy delay, each returning how many timers it fired, while pending counts those
    // due.
    ManualScheduler timers;
    // A new controller per sign-in; cleanup destroys it before the dialog recorder.
    std::unique_ptr<Dashboard> dashboard;

    static QByteArray profileJson(const QByteArray &t_userType)
    {
        // e.g. profileJson("END_USER") is {"id": 1, "userType": "END_USER"}.
        return QJsonDocument(QJsonObject{{"id", 1}, {"userType", QString::fromUtf8(t_userType)}}).toJson();
    }

    // A new controller receives a sign-in token; nothing is waited for.
    void tokenArrives()
    {
        // Any earlier controller is destroyed by the assignment.
        dashboard = std::make_unique<Dashboard>();
        // Set before the token, so the busy delay the first list request starts uses the manual
        // timers.
        dashboard->setScheduler(timers.scheduler());
        OXUserSession *session = OXUserSession::instance();
        // The pair is written straight into the session; no OAuth exchange runs.
        session->accessToken = QStringLiteral("token");
        session->refreshTokenValue = QStringLiteral("refresh");
        session->tokenType = QStringLiteral("Bearer");
        session->lastRefreshMs = 0;
        Q_EMIT session->tokenReceived(false);
    }

    // Signs in as a technician or an end user and waits for the first list ("All").
    void signIn(const QByteArray &t_userType = "TECHNICIAN")
    {
        // Routed before the token, since the token is what asks for the profile.
        service.route("GET", profilePath, FakeService::Reply::json(profileJson(t_userType)));
        tokenArrives();
        // A technician's mode is also the one before the profile has come: on a busy
        // machine the list may come first, and a search typed then waits for the user type.
        QSignalSpy userTypeKnown(dashboard.get(), &Dashboard::isEndUserChanged);
        // The list is waited for first; it may show before the profile's user type is known.
        QTRY_VERIFY(shownList(*dashboard) != nullptr);
        // The mode is checked only once isEndUserChanged has fired.
        QTRY_VERIFY(!userTypeKnown.isEmpty());
        // Every user type but "TECHNICIAN" makes the controller an end user.
        QCOMPARE(dashboard->property("isEndUser").toBool(), t_userType != "TECHNICIAN");
        // Every answer the token asked for is in: the profile's would still change how a
        // text typed is searched, the organizations' the organization selected.
        QTRY_COMPARE(pending(), 0);
        // The organizations have finished loading, so the selection they may set is settled.
        QTRY_VERIFY(!dashboard->organizationList.property("isLoading").toBool());
        // The busy delay of the first list is of no interest to the tests.
        timers.clear();
    }

    // Requests sent by the controller's endpoint objects and not answered yet.
    int inFlight() const
    {
        // Each request goes out on an endpoint object of its own under the dashboard, so in-flight
        // requests are summed over all of them.
        int count = 0;
        for (const Orvex::OXSystemApi *api : dashboard->findChildren<Orvex::OXSystemApi *>())
            count += api->requestsInFlight();
        return count;
    }

    // Requests not answered yet and answers whose rows are still being built off the GUI
    // thread: at 0 the list shown is the one the controller settled on.
    int pending() const { return inFlight() + dashboard->findChildren<QFutureWatcherBase *>().size(); }

    // Sends a devices or search request through t_send and runs t_meanwhile once, in the
    // turn its answer is taken (after the controller's slot, while the rows are built off
    // the GUI thread), then waits until that building has ended. Each request goes out on
    // an endpoint object of its own: the one that appears with the request.
    void answerAndMeanwhile(bool t_search, const std::function<void()> &t_send,
                            const std::function<void()> &t_meanwhile)
    {
        // The endpoint objects that exist before sending, so the one created for this request is
        // found by difference.
        const QList<Orvex::OXSystemApi *> before = dashboard->findChildren<Orvex::OXSystemApi *>();
        t_send();
        // A failed QCOMPARE inside t_send returns only from the lambda, so the failure is checked
        // here.
        if (QTest::currentTestFailed())
            return;
        Orvex::OXSystemApi *api = nullptr;
        for (Orvex::OXSystemApi *candidate : dashboard->findChildren<Orvex::OXSystemApi *>()) {
            // Exactly one new endpoint object is expected per request.
            if (!before.contains(candidate))
                api = candidate;
        }
        QVERIFY(api);
        // Shared with the copy of once held by the connection, so the wait below sees the flag it
        // sets.
        auto ran = std::make_shared<bool>(false);
        // The guard keeps t_meanwhile from running again if the signal is emitted more than once.
        const auto once = [ran, t_meanwhile] {
            if (*ran)
                return;
            *ran = true;
            t_meanwhile();
        };
        // Connected after the controller connected its own slot to this endpoint, so Qt calls it
        // after that slot in the same emission.
        if (t_search)
            connect(api, &Orvex::OXSystemApi::searchDevicesSignal, this, once);
        else
            connect(api, &Orvex::OXSystemApi::getDevicesDetailedSignal, this, once);
        // First the answer and the meanwhile step, then every row build ended and its watcher
        // gone.
        QTRY_VERIFY(*ran);
        QTRY_VERIFY(dashboard->findChildren<QFutureWatcherBase *>().isEmpty());
    }

    // The same for choosing an organization.
    void selectAndMeanwhile(int t_index, int t_orgId, const std::function<void()> &t_meanwhile)
    {
        answerAndMeanwhile(
            false, [this, t_index, t_orgId] { select(t_index, t_orgId); }, t_meanwhile);
    }

    // Sends the technician's search for t_text, once its pause has run out.
    void searchFor(const QString &t_text)
    {
        dashboard->makeSearch(t_text);
        // Exactly one pause timer was due: the one this makeSearch started.
        QCOMPARE(timers.fire(300), 1);
    }

    void select(int t_index, int t_orgId)
    {
        // Index and id are set before the list is asked for; the id becomes the "org=" part of the
        // request's filter.
        dashboard->setSelectedOrgIndex(t_index);
        dashboard->setSelectedOrgId(t_orgId);
        dashboard->requestDevicesByOrg();
    }

    // The three requests of a race: the first and the last ask for the same list (the
    // devices of organization 7, or the search for pc), the middle one for another. Each
    // is sent once the one before has arrived, so that they arrive in the order sent.
    void sendRace(bool t_search, const QByteArray &t_path)
    {
        const int from = service.requestCount();
        // Organizations 7, 8, 7 or texts "pc", "pcx", "pc": the last request asks for the same
        // list as the first.
        const QList<QPair<int, QString>> steps{{7, "pc"}, {8, "pcx"}, {7, "pc"}};
        for (int sent = 0; sent < steps.size(); ++sent) {
            if (t_search) {
                dashboard->makeSearch(steps.at(sent).second);
                QCOMPARE(timers.fire(300), 1);
            } else {
                // Organization 7 is chosen at index 1, organization 8 at index 2.
                select(sent == 1 ? 2 : 1, steps.at(sent).first);
            }
            // Waiting for each request to arrive before the next keeps the arrival order the order
            // sent.
            QTRY_COMPARE(service.requestsTo(t_path, from).size(), sent + 1);
        }
    }

private Q_SLOTS:
    // The scenes and images of the run are gone: let Qt Quick free their textures.
    void cleanupTestCase() { QuickTextures::release(); }

    void initTestCase()
    {
        // The translations are read from resources; the run fails at once if they are missing.
        QVERIFY(translator.load(QStringLiteral(":/translations/OrvexDesktop_en_US.qm")));
        QCoreApplication::installTranslator(&translator);
        QVERIFY(service.start());
        // The custom environment, so the fixed "/ws" paths above match.
        OXUserSession::instance()->setEnvironment(service.baseUrl(), false);
        LogCapture::install();
    }

    void init()
    {
        // Routes of the previous test are dropped before the defaults: no organizations, a device
        // list naming its filter, and a revocation that succeeds.
        service.clearRoutes();
        service.route("GET", organizationsPath, FakeService::Reply::json("[]"));
        // Answered per request: a request with df "type=AGENT" gets one device named "Dev
        // type=AGENT".
        service.route("GET", devicesPath, [](const FakeService::Request &request) {
            return FakeService::Reply::json(devicesJson({"Dev " + df(request)}));
        });
        service.route("POST", "/ws/oauth/revoke", FakeService::Reply(200));
        boxes = std::make_unique<RecordingDialogs>();
        // Timers left from the previous test would otherwise count in fire and pending.
        timers.clear();
        // An empty cache, so no organization or search shows at once unless this test cached it.
        CachedDevicesManager::instance()->clear();
        LogCapture::clear();
    }

    void cleanup()
    {
        // The platform probe set by failedUpdateCheckKeepsTheOutstandingRequest is removed.
        OXPlatformDetails::instance()->setProbe(nullptr);
        // Every held reply must be released before the controller goes, so none reaches the next
        // test.
        QTRY_VERIFY(service.heldRequests().isEmpty());
        // The controller is destroyed before the dialog recorder.
        dashboard.reset();
        boxes.reset();
        timers.clear();
        // The next test starts with no token.
        OXUserSession::instance()->accessToken.clear();
        CachedDevicesManager::instance()->clear();
    }

    void deviceRows_data()
    {
        // Each row builds one device row from its JSON; the columns after it are the fields
        // expected.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("nodeType");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("lastUser");
        // A search match shares the node part of a device row, not its texts.
        QTest::addColumn<bool>("searchMatch");

        const QString windows("qrc:/images/windows_icon.png");
        const QString question("qrc:/images/question_icon.png");
        QTest::newRow("display name first")
            << QByteArray(R"({"displayName": "Shown", "systemName": "sys", "nodeClass": "WINDOWS_SERVER"})") << "Shown"
            << "Windows Server" << windows << ""
            << "" << false;
        // With display and system name empty the DNS name comes before the NetBIOS name; with no
        // node class the type is empty and the icon the question mark.
        QTest::newRow("DNS name after empty names")
            << QByteArray(R"({"displayName": "", "systemName": "", "dnsName": "pc.corp", "netbiosName": "PC"})")
            << "pc.corp"
            << "" << question << ""
            << "" << false;
        // With no name field the public IP names the device, and it is also the info's only block.
        QTest::newRow("only a public IP")
            << QByteArray(R"({"publicIP": "1.2.3.4", "nodeClass": "MAC_LAPTOP"})") << "1.2.3.4"
            << "Mac Laptop"
            << "qrc:/images/apple_icon.png"
            << "Public IP:\n1.2.3.4"
            << "" << false;
        // Nothing to name gives "Empty name"; an unknown node class is shown as its raw text with
        // the question-mark icon.
        QTest::newRow("nothing to name") << QByteArray(R"({"nodeClass": "SOMETHING_NEW"})") << "Empty name"
                                         << "SOMETHING_NEW" << question << ""
                                         << "" << false;
        // Info blocks come in a fixed order: BIOS serial, public IP, IP addresses with empty ones
        // skipped, MAC addresses, OS name, build number, release id, each label on its own line
        // above its values.
        QTest::newRow("all blocks in order")
            << QByteArray(R"({"displayName": "D", "system": {"biosSerialNumber": "SN1"}, "publicIP": "1.2.3.4",
                "ipAddresses": ["10.0.0.5", "", "10.0.0.6"], "macAddresses": ["AA"],
                "os": {"name": "Win", "buildNumber": "22631", "releaseId": "23H2"},
                "lastLoggedInUser": "CORP\\ann"})")
            << "D"
            << "" << question
            << "Bios Serial Number:\nSN1\nPublic IP:\n1.2.3.4\nIP Addresses:\n10.0.0.5\n10.0.0.6\nMAC Addresses:\nAA\n"
               "OS:\nWin\nOS Build Number:\n22631\nOS Release ID:\n23H2"
            << "Last login by CORP\\ann" << false;
        QTest::newRow("public IP, two addresses and an OS name") << QByteArray(
            R"({"displayName": "D", "publicIP": "1.2.3.4", "ipAddresses": ["10.0.0.5", "10.0.0.6"], "os": {"name": "Linux"}})")
                                                                 << "D"
                                                                 << "" << question
                                                                 << "Public IP:\n1.2.3.4\nIP "
                                                                    "Addresses:\n10.0.0.5\n10.0.0.6\nOS:\nLinux"
                                                                 << "" << false;
        // An address list of only empty strings keeps its label with nothing under it.
        QTest::newRow("only empty addresses keep the label")
            << QByteArray(R"({"displayName": "D", "ipAddresses": [""]})") << "D"
            << "" << question << "IP Addresses:"
            << "" << false;
        // An empty serial, an OS name that is a number and a null release id are all left out, so
        // only the build number shows.
        QTest::newRow("empty and non-string values are left out")
            << QByteArray(R"({"displayName": "D", "system": {"biosSerialNumber": ""},
                "os": {"name": 11, "buildNumber": "7", "releaseId": null}})")
            << "D"
            << "" << question << "OS Build Number:\n7"
            << "" << false;
        // Null sections give the same row as absent ones: no info and no last user.
        QTest::newRow("null sections count as absent")
            << QByteArray(R"({"displayName": "D", "system": null, "os": null, "lastLoggedInUser": null})") << "D"
            << "" << question << ""
            << "" << false;
        // A section that is a string or an array is skipped like an absent one.
        QTest::newRow("sections that are not objects")
            << QByteArray(R"({"displayName": "D", "system": "x", "os": [1, 2]})") << "D"
            << "" << question << ""
            << "" << false;
        // An empty last user still gives the "Last login by " prefix.
        QTest::newRow("empty last user keeps the label")
            << QByteArray(R"({"displayName": "D", "lastLoggedInUser": ""})") << "D"
            << "" << question << ""
            << "Last login by " << false;
        // A last user that is a number counts as empty text and keeps the prefix too.
        QTest::newRow("last user that is no text")
            << QByteArray(R"({"displayName": "D", "lastLoggedInUser": 12})") << "D"
            << "" << question << ""
            << "Last login by " << false;

        // A search match puts "label: value" of its matched attribute where a device row has its
        // last user; "serialNumber" becomes "Serial Number".
        QTest::newRow("search: serial number match")
            << QByteArray(R"({"displayName": "D", "matchAttr": "serialNumber", "matchAttrValue": "SN-9"})") << "D"
            << "" << question << ""
            << "Serial Number: SN-9" << true;
        // An unknown attribute keeps its raw name; a match is not named by its public IP, so with
        // an empty NetBIOS name it is "Empty name".
        QTest::newRow("search: untranslated attribute, no public IP name")
            << QByteArray(R"({"publicIP": "1.2.3.4", "netbiosName": "", "matchAttr": "custom", "matchAttrValue": "v"})")
            << "Empty name"
            << "" << question << ""
            << "custom: v" << true;
        // A match's info has only the BIOS and OS blocks: public IP and IP addresses are left out,
        // and the last user line holds the match instead.
        QTest::newRow("search: only BIOS and OS blocks")
            << QByteArray(R"({"systemName": "S", "system": {"biosSerialNumber": "B"}, "publicIP": "1.2.3.4",
                "ipAddresses": ["10.0.0.1"], "os": {"releaseId": "23H2"}, "lastLoggedInUser": "ann",
                "matchAttr": "lastLoggedOnUser", "matchAttrValue": "ann"})")
            << "S"
            << "" << question << "Bios Serial Number:\nB\nOS Release ID:\n23H2"
            << "Last logged on user: ann" << true;
        // With no match attribute at all the text is just ": ".
        QTest::newRow("search: nothing matched named") << QByteArray(R"({"dnsName": "n"})") << "n"
                                                       << "" << question << ""
                                                       << ": " << true;
        // The node type and icon come from the node class for matches as for devices.
        QTest::newRow("search: node class of a match")
            << QByteArray(R"({"displayName": "D", "nodeClass": "WINDOWS_SERVER", "matchAttr": "serialNumber",
                "matchAttrValue": "SN-9"})")
            << "D"
            << "Windows Server" << windows << ""
            << "Serial Number: SN-9" << true;
    }

    void deviceRows()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, displayName);
        QFETCH(QString, nodeType);
        QFETCH(QString, icon);
        QFETCH(QString, info);
        QFETCH(QString, lastUser);
        QFETCH(bool, searchMatch);
        const QString text = QString::fromUtf8(json);
        // Both builders are static and get the same JSON text, parsed as a search match or as a
        // device.
        const DeviceRowItem row = searchMatch ? Dashboard::deviceRowFromSearchMatch(Orvex::OXDeviceSearchMatch(text))
                                              : Dashboard::deviceRowFromDevice(Orvex::OXDevice(text));
        QCOMPARE(row.displayName, displayName);
        QCOMPARE(row.nodeType, nodeType);
        QCOMPARE(row.deviceIcon, icon);
        QCOMPARE(row.info, info);
        QCOMPARE(row.lastUserName, lastUser);
    }

    void deviceRowKeepsIdFlagAndOptions()
    {
        const Orvex::OXDevice device(QStringLiteral(
            R"({"id": 77, "offline": true, "displayName": "D", "managementOptions": ["rdp", "splashtop"]})"));
        const DeviceRowItem row = Dashboard::deviceRowFromDevice(device);
        QCOMPARE(row.nodeId, 77);
        QVERIFY(row.offline);
        // Management options are kept in the order sent.
        QCOMPARE(row.managementOptions, (QStringList{"rdp", "splashtop"}));
    }

    void nodeClassIcons_data()
    {
        QTest::addColumn<QString>("nodeClass");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("text");
        QTest::newRow("Windows server") << "WINDOWS_SERVER"
                                        << "windows"
                                        << "Windows Server";
        QTest::newRow("Windows workstation") << "WINDOWS_WORKSTATION"
                                             << "windows"
                                             << "Windows Workstation";
        // Only exact classes get their own icons; WINDOWS_DESKTOP and LINUX_LAPTOP fall back to
        // the question mark though their texts are known.
        QTest::newRow("Windows desktop has no Windows icon") << "WINDOWS_DESKTOP"
                                                             << "question"
                                                             << "Windows Desktop";
        QTest::newRow("Mac") << "MAC"
                             << "apple"
                             << "Mac";
        QTest::newRow("Mac laptop") << "MAC_LAPTOP"
                                    << "apple"
                                    << "Mac Laptop";
        QTest::newRow("Linux server") << "LINUX_SERVER"
                                      << "linux"
                                      << "Linux Server";
        QTest::newRow("Linux laptop") << "LINUX_LAPTOP"
                                      << "question"
                                      << "Linux Laptop";
        QTest::newRow("VM host") << "VMWARE_VM_HOST"
                                 << "vm_host"
                                 << "VMware Host";
        QTest::newRow("VM guest") << "VMWARE_VM_GUEST"
                                  << "vm_guest"
                                  << "VMware Virtual Machine";
        QTest::newRow("cloud monitor") << "CLOUD_MONITOR_TARGET"
                                       << "cloud"
                                       << "Cloud Monitor Target";
        QTest::newRow("network agent") << "NMS_NETWORK_MANAGEMENT_AGENT"
                                       << "server"
                                       << "NMS Network management agent";
        QTest::newRow("printer") << "NMS_PRINTER"
                                 << "globe"
                                 << "NMS Printer";
        // Containment, in order: a class naming MAC anywhere is an Apple device.
        QTest::newRow("MAC inside another class") << "NMS_MAC_THING"
                                                  << "apple"
                                                  << "NMS_MAC_THING";
        // Matching is case-sensitive, so the lower-case class is unknown and shown raw.
        QTest::newRow("lower case is unknown") << "windows_server"
                                               << "question"
                                               << "windows_server";
        // An empty class gives the question mark and an empty type.
        QTest::newRow("empty class") << ""
                                     << "question"
                                     << "";
    }

    void nodeClassIcons()
    {
        QFETCH(QString, nodeClass);
        QFETCH(QString, icon);
        QFETCH(QString, text);
        const QString url = Dashboard::iconForNodeClass(nodeClass);
        // e.g. "MAC" gives "qrc:/images/apple_icon.png".
        QCOMPARE(url, QStringLiteral("qrc:/images/%1_icon.png").arg(icon));
        // Dropping "qrc" leaves the resource path ":/images/..._icon.png" that QImage loads, so
        // every icon named must exist in the resources.
        const QImage image(url.mid(3));
        QVERIFY2(!image.isNull(), qPrintable(url));
        // The "@3x" variant of each icon must be there too.
        QVERIFY(!QImage(url.mid(3).replace(QLatin1String(".png"), QLatin1String("@3x.png"))).isNull());
        // A default device with only nodeClass set, reached through *, so the class alone decides
        // the type text.
        Orvex::OXDevice device;
        *device.nodeClass = nodeClass;
        QCOMPARE(Dashboard::deviceRowFromDevice(device).nodeType, text);
    }

    void organizationFiltersAndStaleReplies_data()
    {
        QTest::addColumn<bool>("earlierFirst");
        QTest::newRow("earlier organization answers first") << true;
        QTest::newRow("later organization answers first") << false;
    }

    void organizationFiltersAndStaleReplies()
    {
        QFETCH(bool, earlierFirst);
        signIn();
        // The first list asks for agents only, with options expanded and no page size.
        QCOMPARE(df(service.requestsTo(devicesPath).last()), QStringLiteral("type=AGENT"));
        QCOMPARE(service.requestsTo(devicesPath).last().query().queryItemValue(QStringLiteral("expand")),
                 QStringLiteral("opt"));
        QVERIFY(!service.requestsTo(devicesPath).last().query().hasQueryItem(QStringLiteral("pageSize")));
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"Dev type=AGENT"});

        // From here each device request is held, still naming its filter in the one device it
        // returns.
        service.route("GET", devicesPath, [](const FakeService::Request &request) {
            return FakeService::Reply::held(FakeService::Reply::json(devicesJson({"Dev " + df(request)})));
        });
        const int from = service.requestCount();
        select(1, 42);
        // Chosen twice while its request runs: one request.
        QTest::ignoreMessage(QtDebugMsg, "Organization devices already requesting");
        // Choosing the same organization while its request runs sends nothing and logs this
        // message.
        select(1, 42);
        QTRY_COMPARE(service.requestsTo(devicesPath, from).size(), 1);
        QCOMPARE(df(service.requestsTo(devicesPath, from).first()), QStringLiteral("type=AGENT AND org=42"));
        // Organization 8 is chosen while 42's request is still held.
        select(2, 8);
        QTRY_COMPARE(service.requestsTo(devicesPath, from).size(), 2);
        const int earlier = service.requestsTo(devicesPath, from).at(0).index;
        const int later = service.requestsTo(devicesPath, from).at(1).index;

        if (earlierFirst) {
            QVERIFY(service.release(earlier));
            // 42's answer is dropped, logged against the organization now selected, and the list
            // stays.
            QTRY_COMPARE(LogCapture::count(QStringLiteral("Ignore response. Selected other organization 8")), 1);
            QCOMPARE(shownNames(*dashboard), QStringList{"Dev type=AGENT"});
            QVERIFY(service.release(later));
        } else {
            QVERIFY(service.release(later));
            QTRY_COMPARE(shownNames(*dashboard), QStringList{"Dev type=AGENT AND org=8"});
            // The earlier answer, now late, is dropped too.
            QVERIFY(service.release(earlier));
        }
        QTRY_COMPARE(pending(), 0);
        QCOMPARE(shownNames(*dashboard), QStringList{"Dev type=AGENT AND org=8"});
        // A dropped answer is not cached either.
        QVERIFY(!CachedDevicesManager::instance()->hasDevices(42));
    }

    void errorOfAnEarlierOrganizationIsIgnored()
    {
        signIn();
        // Every device request now fails with a 500 and is held.
        service.route("GET", devicesPath,
                      FakeService::Reply::held(FakeService::Reply::json(R"({"errorMessage": "x"})", 500)));
        const int from = service.requestCount();
        select(1, 7);
        QTRY_COMPARE(service.requestsTo(devicesPath, from).size(), 1);
        select(2, 8);
        QTRY_COMPARE(service.requestsTo(devicesPath, from).size(), 2);
        QVERIFY(service.release(service.requestsTo(devicesPath, from).at(0).index));
        // Organization 7's failure is only logged: no box and no label.
        QTRY_VERIFY(LogCapture::contains(QStringLiteral("Error for org = 7 :")));
        QVERIFY(boxes->shown.isEmpty());
        QVERIFY(dashboard->property("errorMessage").toString().isEmpty());
        // Its own failure is shown: in the label and in one box.
        QVERIFY(service.release(service.requestsTo(devicesPath, from).at(1).index));
        QTRY_COMPARE(boxes->shown.size(), 1);
        // The box shows the service's errorMessage "x".
        QVERIFY(boxes->shown.first().startsWith(QStringLiteral("critical|Error|x")));
        QCOMPARE(dashboard->property("errorMessage").toString(), QStringLiteral("x"));
        // The failure ends the busy indicator as a list would.
        QVERIFY(!dashboard->property("isLoading").toBool());
        // The request state has ended: choosing the organization again asks again.
        service.route("GET", devicesPath, FakeService::Reply::json(devicesJson({"Back"})));
        // Organization 8 is still selected, so this asks for it again; its list clears the label.
        dashboard->requestDevicesByOrg();
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"Back"});
        QVERIFY(dashboard->property("errorMessage").toString().isEmpty());
    }

    void cachedOrganizationShowsAtOnce()
    {
        signIn();
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"Dev type=AGENT"});
        select(1, 5);
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"Dev type=AGENT AND org=5"});
        // Organization 5 was not cached, so a busy delay was started; fired after its list has
        // shown, it leaves the indicator off.
        QCOMPARE(timers.fire(1000), 1);
        QVERIFY(!dashboard->property("isLoading").toBool());

        // Back to "All": its list shows before the fresh reply, with no busy indicator.
        service.route("GET", devicesPath,
                      FakeService::Reply::held(FakeService::Reply::json(devicesJson({"Fresh B", "Fresh A"}))));
        // Counts each list the controller publishes.
        QSignalSpy published(dashboard.get(), &Dashboard::filterListChanged);
        select(0, 0);
        // The cached list of "All" is published within the call, before any answer.
        QCOMPARE(published.count(), 1);
        QCOMPARE(shownNames(*dashboard), QStringList{"Dev type=AGENT"});
        // No busy delay is started for a list already shown.
        QCOMPARE(timers.pending(1000), 0);
        QTRY_COMPARE(service.heldRequests().size(), 1);
        QVERIFY(service.release(service.heldRequests().first()));
        // Sorted by name; the cache holds the fresh list from now on.
        QTRY_COMPARE(shownNames(*dashboard), (QStringList{"Fresh A", "Fresh B"}));
        QVERIFY(!dashboard->property("isLoading").toBool());
        // The cache keeps the answer in reply order, "Fresh B" first, while the shown list is
        // sorted.
        QCOMPARE(CachedDevicesManager::instance()->devices(0).size(), 2);
        QCOMPARE(CachedDevicesManager::instance()->devices(0).first().displayName, QStringLiteral("Fresh B"));

        // Not cached: the busy indicator comes on only when the delay runs out.
        service.route("GET", devicesPath, FakeService::Reply::held(FakeService::Reply::json(devicesJson({"N"}))));
        // Organization 9 is not cached: the old list stays and the indicator waits for its delay.
        select(2, 9);
        QCOMPARE(shownNames(*dashboard), (QStringList{"Fresh A", "Fresh B"}));
        QVERIFY(!dashboard->property("isLoading").toBool());
        QCOMPARE(timers.fire(1000), 1);
        QVERIFY(dashboard->property("isLoading").toBool());
        QTRY_COMPARE(service.heldRequests().size(), 1);
        QVERIFY(service.release(service.heldRequests().first()));
        // The list is the event: the busy indicator goes off in the step that shows it.
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"N"});
        QVERIFY(!dashboard->property("isLoading").toBool());
    }

    // The answer taken while it is still the latest is kept in the cache under its key even
    // when its rows, built off the GUI thread, are overtaken before they show: by a cached
    // list, another request or a new token.
    void overtakenAnswerIsStillCached_data()
    {
        QTest::addColumn<bool>("search");
        QTest::addColumn<QString>("overtaken");
        QTest::newRow("devices, then a cached organization") << false << "cached organization";
        QTest::newRow("devices, then another organization") << false << "other organization";
        QTest::newRow("devices, then a refreshed token") << false << "token";
        QTest::newRow("search, then another text") << true << "other text";
        QTest::newRow("search, then a cached organization") << true << "cached organization";
        QTest::newRow("search, then a refreshed token") << true << "token";
    }

    void overtakenAnswerIsStillCached()
    {
        QFETCH(bool, search);
        QFETCH(QString, overtaken);
        // The organizations chosen stay when a new token loads the organizations again.
        service.route("GET", "/ws/api/v2/organizations",
                      FakeService::Reply::json(R"([{"id":5,"name":"Five"},{"id":8,"name":"Eight"}])"));
        signIn();
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"Dev type=AGENT"});
        QTRY_COMPARE(inFlight(), 0);
        // The key's entry holds an older list.
        if (search) {
            service.route("GET", searchPath, FakeService::Reply::json(searchJson("pc", {"Old PC"})));
            searchFor(QStringLiteral("pc"));
            QTRY_COMPARE(shownNames(*dashboard), QStringList{"Old PC"});
        } else {
            select(1, 5);
            QTRY_COMPARE(shownNames(*dashboard), QStringList{"Dev type=AGENT AND org=5"});
        }
        QTRY_COMPARE(pending(), 0);

        QStringList fresh;
        // Zero-padded so text order equals number order, "Fresh 0000" to "Fresh 2999".
        for (int i = 0; i < 3000; ++i)
            fresh << QStringLiteral("Fresh %1").arg(i, 4, 10, QLatin1Char('0'));
        // Reversed, so the reply order differs from the sorted order and the cache check below
        // also shows the reply order is kept.
        std::reverse(fresh.begin(), fresh.end());
        if (search)
            service.route("GET", searchPath, FakeService::Reply::json(searchJson("pc", fresh)));
        else
            service.route("GET", devicesPath, FakeService::Reply::json(devicesJson(fresh)));
        // The same key is asked for again; while its answer is taken, the meanwhile step overtakes
        // it.
        answerAndMeanwhile(
            search,
            [this, search] {
                if (search)
                    searchFor(QStringLiteral("pc"));
                else
                    select(1, 5);
            },
            [this, overtaken] {
                // Whatever is asked from now on stays unanswered until the cache is read.
                service.route("GET", devicesPath,
                              FakeService::Reply::held(FakeService::Reply::json(devicesJson({"Later"}))));
                service.route("GET", searchPath,
                              FakeService::Reply::held(FakeService::Reply::json(searchJson("other", {"Later"}))));
                // "cached organization" shows "All" from the cache, "other organization" asks for
                // 8, "other text" searches "other", and the last row delivers a refreshed token.
                if (overtaken == "cached organization")
                    select(0, 0);
                else if (overtaken == "other organization")
                    select(2, 8);
                else if (overtaken == "other text")
                    searchFor(QStringLiteral("other"));
                else
                    Q_EMIT OXUserSession::instance()->tokenReceived(true);
            });
        if (QTest::currentTestFailed())
            return;
        CachedDevicesManager *cache = CachedDevicesManager::instance();
        // Read after the rows have been built and before any held answer is let go.
        const QVector<CachedDevice> kept = search ? cache->search(QStringLiteral("pc")) : cache->devices(5);
        const QStringList shown = shownNames(*dashboard);
        // Read before the later answers replace anything. A new token repeats a search only
        // once its pause has run out; everything else has sent one request.
        QTRY_COMPARE(service.heldRequests().size(), search && overtaken == "token" ? 0 : 1);
        for (const int held : service.heldRequests())
            QVERIFY(service.release(held));
        QTRY_COMPARE(pending(), 0);
        QStringList keptNames;
        for (const CachedDevice &device : kept)
            keptNames << device.displayName;
        // The cache holds the overtaken answer, complete and in reply order.
        QCOMPARE(keptNames, fresh);
        // fresh.first() is "Fresh 2999": the overtaken rows never showed.
        QVERIFY(!shown.contains(fresh.first()));
    }

    // An answer whose rows are still being built when the account ends, or when a later
    // answer for the same key finds nothing, leaves no entry behind: neither the next
    // sign-in nor the empty organization or text is offered its list.
    void overtakenAnswerLeavesNoEntryBehind_data()
    {
        QTest::addColumn<bool>("search");
        QTest::addColumn<QString>("overtaken");
        QTest::newRow("devices, then the account ends") << false << "account";
        QTest::newRow("devices, then an empty answer") << false << "empty";
        QTest::newRow("search, then the account ends") << true << "account";
        QTest::newRow("search, then an empty answer") << true << "empty";
    }

    void overtakenAnswerLeavesNoEntryBehind()
    {
        QFETCH(bool, search);
        QFETCH(QString, overtaken);
        signIn();
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"Dev type=AGENT"});
        QTRY_COMPARE(inFlight(), 0);
        // Two devices in reverse name order, either as a device list or as search matches.
        const QStringList fresh{"Fresh 2", "Fresh 1"};
        if (search)
            service.route("GET", searchPath, FakeService::Reply::json(searchJson("pc", fresh)));
        else
            service.route("GET", devicesPath, FakeService::Reply::json(devicesJson(fresh)));
        answerAndMeanwhile(
            search,
            [this, search] {
                if (search)
                    searchFor(QStringLiteral("pc"));
                else
                    select(1, 5);
            },
            [this, search, overtaken] {
                // The account ends while the rows of the accepted answer are still being built.
                if (overtaken == "account") {
                    // As clearToken ends it, without the turns of the event loop the
                    // keychain may take meanwhile.
                    Q_EMIT OXUserSession::instance()->tokenInvalidated();
                    return;
                }
                // The same key asked for again; its answer, given here, finds nothing.
                service.route("GET", search ? searchPath : devicesPath,
                              FakeService::Reply::held(FakeService::Reply::json("[]")));
                // The search is sent again and an empty result handed straight to the controller
                // in the same turn, while the real answer stays held.
                if (search) {
                    searchFor(QStringLiteral("pc"));
                    Orvex::OXDeviceSearchResults none;
                    dashboard->onSearchDevicesReceived(&none);
                } else {
                    // Organization 5 is asked again and its empty list handed over the same way.
                    dashboard->requestDevicesByOrg();
                    QList<Orvex::OXDevice *> none;
                    dashboard->onDevicesDetailedReceived(&none, 5);
                }
                // The empty answer shows "No devices".
                QCOMPARE(dashboard->property("errorMessage").toString(), QStringLiteral("No devices"));
            });
        if (QTest::currentTestFailed())
            return;
        // The request asked for again, once it is in, is answered too late to count.
        QTRY_COMPARE(service.heldRequests().size(), overtaken == "empty" ? 1 : 0);
        // In the "empty" rows the repeated request is released here; the account rows sent none.
        for (const int held : service.heldRequests())
            QVERIFY(service.release(held));
        QTRY_COMPARE(pending(), 0);
        CachedDevicesManager *cache = CachedDevicesManager::instance();
        // Neither the account's end nor the empty answer leaves an entry for the key.
        QVERIFY(!(search ? cache->hasSearch(QStringLiteral("pc")) : cache->hasDevices(5)));
        // Nothing is shown afterwards.
        QCOMPARE(shownNames(*dashboard), QStringList{});
    }

    // A sign-in that fails while the rows of an accepted answer are still being built keeps
    // its text and its sign-in button: the rows coming after do not hide them. The answer
    // is kept in the cache all the same.
    void authorizationFailureOutlastsRowsBeingBuilt()
    {
        signIn();
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"Dev type=AGENT"});
        QTRY_COMPARE(inFlight(), 0);
        service.route("GET", devicesPath, FakeService::Reply::json(devicesJson({"Fresh 5"})));
        // The authorization error arrives while the rows of organization 5 are being built.
        selectAndMeanwhile(1, 5, [] {
            Q_EMIT OXUserSession::instance()->onAuthError(QStringLiteral("Error occurred during authorization"));
        });
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(pending(), 0);
        // The error text and the sign-in button outlast the rows that came after them.
        QCOMPARE(dashboard->property("errorMessage").toString(), QStringLiteral("Error occurred during authorization"));
        QVERIFY(dashboard->property("isSignInButtonVisible").toBool());
        QVERIFY(!dashboard->property("isLoading").toBool());
        // The answer is cached all the same, with its one device.
        QCOMPARE(CachedDevicesManager::instance()->devices(5).size(), 1);
    }

    // The busy indicator goes off, and the count of a search changes, in the step that shows
    // the list the answer brings, not while its rows are still being built.
    void busyIndicatorAndCountChangeWithTheList_data()
    {
        QTest::addColumn<bool>("search");
        QTest::newRow("devices") << false;
        QTest::newRow("search") << true;
    }

    void busyIndicatorAndCountChangeWithTheList()
    {
        QFETCH(bool, search);
        signIn();
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"Dev type=AGENT"});
        QTRY_COMPARE(inFlight(), 0);
        const QByteArray answer = search ? searchJson("pc", {"PC-2", "PC-1"}) : devicesJson({"Org 9 B", "Org 9 A"});
        service.route("GET", search ? searchPath : devicesPath,
                      FakeService::Reply::held(FakeService::Reply::json(answer)));
        // Start values the checks below reject, so each must be overwritten by the step it
        // records.
        bool loadingWhenTaken = false;
        int countWhenTaken = -1;
        bool loadingWhenShown = true;
        int countWhenShown = -1;
        // Context object: the connection below ends with it at the end of the test.
        QObject watching;
        // Records the indicator and the count in the step that publishes a list.
        connect(dashboard.get(), &Dashboard::filterListChanged, &watching, [&] {
            loadingWhenShown = dashboard->property("isLoading").toBool();
            countWhenShown = dashboard->property("searchResultCount").toInt();
        });
        answerAndMeanwhile(
            search,
            [this, search] {
                if (search)
                    searchFor(QStringLiteral("pc"));
                else
                    select(2, 9);
                // Neither answer is cached, so the busy delay is due; firing it turns the
                // indicator on.
                QCOMPARE(timers.fire(1000), 1);
                QVERIFY(dashboard->property("isLoading").toBool());
                QTRY_COMPARE(service.heldRequests().size(), 1);
                // Released within the send step, so its answer is taken during
                // answerAndMeanwhile's wait.
                QVERIFY(service.release(service.heldRequests().first()));
            },
            [&] {
                loadingWhenTaken = dashboard->property("isLoading").toBool();
                countWhenTaken = dashboard->property("searchResultCount").toInt();
            });
        if (QTest::currentTestFailed())
            return;
        // Taken, but its rows not shown yet: the spinner and the count are the request's.
        QVERIFY(loadingWhenTaken);
        // 0 while the answer is taken: the count still belongs to the request.
        QCOMPARE(countWhenTaken, 0);
        // Shown: both changed in that step.
        QCOMPARE(shownNames(*dashboard), (search ? QStringList{"PC-2", "PC-1"} : QStringList{"Org 9 A", "Org 9 B"}));
        QVERIFY(!loadingWhenShown);
        // The count of a search is its two results; a device list leaves it at 0, and its rows are
        // sorted while a search keeps reply order.
        QCOMPARE(countWhenShown, search ? 2 : 0);
        QVERIFY(!dashboard->property("isLoading").toBool());
    }

    // The rows of an accepted answer are built off the GUI thread; a list shown before they
    // are done (here a cached organization chosen in the same turn) keeps its place.
    void rowsOvertakenMeanwhileAreDropped()
    {
        signIn();
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"Dev type=AGENT"});
        // Organizations 6 and then 5 are shown once each, so both are cached.
        select(2, 6);
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"Dev type=AGENT AND org=6"});
        QTRY_COMPARE(inFlight(), 0);
        select(1, 5);
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"Dev type=AGENT AND org=5"});
        QTRY_COMPARE(inFlight(), 0);

        // Organization 6 again; while its answer is taken, the user goes on to 5, which is
        // cached and shows at once, and whose own fresh answer is still on its way.
        service.route("GET", devicesPath, FakeService::Reply::json(devicesJson({"Fresh 6"})));
        // Organization 6 again, answered at once; while its answer is taken, 5 is chosen, shown
        // from the cache, and its fresh answer held.
        selectAndMeanwhile(2, 6, [this] {
            service.route("GET", devicesPath,
                          FakeService::Reply::held(FakeService::Reply::json(devicesJson({"Fresh 5"}))));
            select(1, 5);
        });
        if (QTest::currentTestFailed())
            return;
        // The rows of 6, finished afterwards, do not replace the list of 5.
        QCOMPARE(shownNames(*dashboard), QStringList{"Dev type=AGENT AND org=5"});
        QTRY_COMPARE(service.heldRequests().size(), 1);
        QVERIFY(service.release(service.heldRequests().first()));
        // 5's fresh answer shows once released.
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"Fresh 5"});
    }

    // The rows of an older request's answer still being built when a newer request fails
    // give way to that failure: the user sees the error, not the list left behind.
    void rowsOfAnOlderAnswerYieldToANewerFailure()
    {
        signIn();
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"Dev type=AGENT"});
        service.route("GET", devicesPath, FakeService::Reply::json(devicesJson({"Fresh 6"})));
        selectAndMeanwhile(2, 6, [this] {
            // Organization 8 is asked for and its request fails before the rows of 6
            // are done (the failure is delivered here, in the same turn).
            service.route("GET", devicesPath, FakeService::Reply::held(FakeService::Reply::json("[]")));
            select(3, 8);
            QString text = QStringLiteral("Timed out");
            // Organization 8's failure handed straight to the controller in the same turn, as a
            // timeout carrying the text to show.
            dashboard->onDevicesDetailedReceivedWithErrorFull(nullptr, QNetworkReply::TimeoutError, text, 8);
        });
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(dashboard->property("errorMessage").toString(), QStringLiteral("Timed out"));
        // The rows of organization 6 give way: the list from before stays.
        QCOMPARE(shownNames(*dashboard), QStringList{"Dev type=AGENT"});
        QTRY_COMPARE(service.heldRequests().size(), 1);
        // The real held request for 8, answered with an empty list after the failure, leaves the
        // list as it is.
        QVERIFY(service.release(service.heldRequests().first()));
        QTRY_COMPARE(inFlight(), 0);
        QCOMPARE(shownNames(*dashboard), QStringList{"Dev type=AGENT"});
    }

    void publishedModelsStayConsistent()
    {
        signIn();
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"Dev type=AGENT"});
        DeviceFilterModel *first = shownList(*dashboard);
        // Checks every change the first model reports while it lives, failing through QtTest.
        QAbstractItemModelTester tester(first, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Turns null once the model is deleted.
        QPointer<DeviceFilterModel> old(first);
        select(1, 3);
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"Dev type=AGENT AND org=3"});
        // The replaced pair goes once the event loop has moved on.
        QTRY_VERIFY(old.isNull());
    }

    void emptyListDropsTheCachedOne()
    {
        signIn();
        select(1, 5);
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"Dev type=AGENT AND org=5"});
        // "All" is shown again, from the cache.
        select(0, 0);
        QTRY_COMPARE(CachedDevicesManager::instance()->hasDevices(0), true);

        // An empty answer for organization 5 from here on.
        service.route("GET", devicesPath, FakeService::Reply::json("[]"));
        select(1, 5);
        QTRY_COMPARE(dashboard->property("errorMessage").toString(), QStringLiteral("No devices"));
        QCOMPARE(shownNames(*dashboard), QStringList{});
        // The empty answer also drops 5's cached list.
        QVERIFY(!CachedDevicesManager::instance()->hasDevices(5));
        // An end user's filter has nothing old to find either.
        QCOMPARE(shownList(*dashboard)->sourceModel()->rowCount(), 0);
    }

    // An answer that is not of the shape asked for (a proxy's sign-in page, an object where
    // the list belongs) is no empty organization or search: it is an error, the list and the
    // cache stay as they were, and the log names its status and type but not its body.
    void unreadableAnswerIsAnError_data()
    {
        QTest::addColumn<bool>("search");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        // The page holds a marker the log must never show.
        const QByteArray page = "<html><body>Proxy sign-in SECRET-PAGE</body></html>";
        QTest::newRow("devices, a proxy's page") << false << page << QByteArray("text/html");
        // A device answer must be a list; an object is unreadable however it is shaped.
        QTest::newRow("devices, an object")
            << false << QByteArray(R"({"errorMessage": "SECRET-PAGE"})") << QByteArray("application/json");
        QTest::newRow("search, a proxy's page") << true << page << QByteArray("text/html");
        // A search answer must be an object; a list is unreadable.
        QTest::newRow("search, a list") << true << QByteArray(R"(["SECRET-PAGE"])") << QByteArray("application/json");
    }

    void unreadableAnswerIsAnError()
    {
        QFETCH(bool, search);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        signIn();
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"Dev type=AGENT"});
        QTRY_COMPARE(inFlight(), 0);
        // Status 200 with the body and content type given, so only the shape makes it a failure.
        const FakeService::Reply unreadable(200, body, {{"Content-Type", contentType}});
        if (search) {
            service.route("GET", searchPath, FakeService::Reply::json(searchJson("pc", {"PC 1"})));
            dashboard->makeSearch(QStringLiteral("pc"));
            QCOMPARE(timers.fire(300), 1);
            QTRY_COMPARE(shownNames(*dashboard), QStringList{"PC 1"});
            QTRY_COMPARE(inFlight(), 0);
            service.route("GET", searchPath, unreadable);
            // The same text again, as after a pause in typing: the cached result shows first.
            dashboard->makeSearch(QStringLiteral("pc"));
            // The cached "PC 1" shows first; the unreadable answer follows.
            QCOMPARE(timers.fire(300), 1);
        } else {
            service.route("GET", devicesPath, unreadable);
            // "All" again: its cached list shows, then the unreadable answer comes.
            select(0, 0);
        }
        const QString text = QStringLiteral("The service's answer could not be read.");
        QTRY_COMPARE(dashboard->property("errorMessage").toString(), text);
        QTRY_COMPARE(inFlight(), 0);
        // One box, with the same text as the label.
        QCOMPARE(boxes->shown.size(), 1);
        QVERIFY(boxes->shown.first().startsWith(QStringLiteral("critical|Error|") + text));
        QVERIFY(!dashboard->property("isLoading").toBool());
        CachedDevicesManager *cache = CachedDevicesManager::instance();
        if (search) {
            // The list and the cache keep what they had.
            QCOMPARE(shownNames(*dashboard), QStringList{"PC 1"});
            QCOMPARE(cache->search(QStringLiteral("pc")).size(), 1);
        } else {
            QCOMPARE(shownNames(*dashboard), QStringList{"Dev type=AGENT"});
            QCOMPARE(cache->devices(0).size(), 1);
            QCOMPARE(cache->devices(0).first().displayName, QStringLiteral("Dev type=AGENT"));
        }
        // The log names the status and content type only.
        QVERIFY(LogCapture::contains(QStringLiteral("could not be read: HTTP status 200 content type \"%1\"")
                                         .arg(QString::fromLatin1(contentType))));
        // The marker in the body never reaches the log.
        QVERIFY(!LogCapture::contains(QStringLiteral("SECRET-PAGE")));
    }

    void endedAccountEmptiesCacheAndList()
    {
        signIn();
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"Dev type=AGENT"});
        // Both the list and the cache are emptied within clearToken, with no waiting.
        OXUserSession::instance()->clearToken();
        QCOMPARE(shownNames(*dashboard), QStringList{});
        QVERIFY(!CachedDevicesManager::instance()->hasDevices(0));
    }

    void quickTypingSendsOneRequest()
    {
        signIn();
        service.route("GET", searchPath, FakeService::Reply::json(searchJson("ABC", {"Match 2", "Match 1"})));
        const int from = service.requestCount();
        // Each call starts a pause of its own.
        for (const QString &text : {"a", "ab", "abc"})
            dashboard->makeSearch(text);
        // All three pauses were due, yet one request goes out, for the last text.
        QCOMPARE(timers.fire(300), 3);
        QTRY_COMPARE(service.requestsTo(searchPath, from).size(), 1);
        const FakeService::Request request = service.requestsTo(searchPath, from).first();
        QCOMPARE(request.query().queryItemValue(QStringLiteral("q")), QStringLiteral("abc"));
        QCOMPARE(request.query().queryItemValue(QStringLiteral("expand")), QStringLiteral("opt"));
        QVERIFY(!request.query().hasQueryItem(QStringLiteral("limit")));
        // The echo in other letters is the same text; the reply's order stays.
        QTRY_COMPARE(shownNames(*dashboard), (QStringList{"Match 2", "Match 1"}));
        // Two results, in reply order.
        QCOMPARE(dashboard->property("searchResultCount").toInt(), 2);
        // Kept under the text sent, not under the reply's echo "ABC".
        QVERIFY(CachedDevicesManager::instance()->hasSearch(QStringLiteral("abc")));
        QVERIFY(!CachedDevicesManager::instance()->hasSearch(QStringLiteral("ABC")));
    }

    void searchRepliesForOlderTextsAreDropped_data()
    {
        QTest::addColumn<bool>("olderFirst");
        QTest::newRow("older text answers first") << true;
        QTest::newRow("current text answers first") << false;
    }

    void searchRepliesForOlderTextsAreDropped()
    {
        QFETCH(bool, olderFirst);
        signIn();
        // Each answer is held and names the text it was asked for.
        service.route("GET", searchPath, [](const FakeService::Request &request) {
            const QString q = request.query().queryItemValue(QStringLiteral("q"));
            return FakeService::Reply::held(FakeService::Reply::json(searchJson(q, {"Found " + q})));
        });
        const int from = service.requestCount();
        dashboard->makeSearch(QStringLiteral("ab"));
        QCOMPARE(timers.fire(300), 1);
        // Each request has a connection of its own: the first must be in before the next.
        QTRY_COMPARE(service.requestsTo(searchPath, from).size(), 1);
        dashboard->makeSearch(QStringLiteral("abc"));
        QCOMPARE(timers.fire(300), 1);
        QTRY_COMPARE(service.requestsTo(searchPath, from).size(), 2);
        const int older = service.requestsTo(searchPath, from).at(0).index;
        const int current = service.requestsTo(searchPath, from).at(1).index;
        // Either order ends with the current text's answer shown.
        QVERIFY(service.release(olderFirst ? older : current));
        QVERIFY(service.release(olderFirst ? current : older));
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"Found abc"});
        QTRY_COMPARE(inFlight(), 0);
        QTRY_VERIFY(!dashboard->property("isLoading").toBool());
        // The older text's answer is not cached.
        QVERIFY(!CachedDevicesManager::instance()->hasSearch(QStringLiteral("ab")));
    }

    void repeatedSearchShowsTheCachedResult()
    {
        signIn();
        service.route("GET", searchPath, FakeService::Reply::json(searchJson("pc", {"PC-9", "PC-1"})));
        dashboard->makeSearch(QStringLiteral("pc"));
        QCOMPARE(timers.fire(300), 1);
        QTRY_COMPARE(shownNames(*dashboard), (QStringList{"PC-9", "PC-1"}));
        // One busy delay was started for the uncached search.
        QCOMPARE(timers.fire(1000), 1);

        // Cleared: the organization's devices again, from the cache at once.
        dashboard->makeSearch(QString());
        // The organization's devices show within the call, from the cache.
        QCOMPARE(shownNames(*dashboard), QStringList{"Dev type=AGENT"});
        // No busy delay for a cached list.
        QCOMPARE(timers.pending(1000), 0);

        service.route("GET", searchPath,
                      FakeService::Reply::held(FakeService::Reply::json(searchJson("pc", {"PC-2"}))));
        dashboard->makeSearch(QStringLiteral("pc"));
        QCOMPARE(timers.fire(300), 1);
        // The same text again: its cached result and count show at once, with no busy delay, while
        // the fresh request is held.
        QCOMPARE(shownNames(*dashboard), (QStringList{"PC-9", "PC-1"}));
        QCOMPARE(dashboard->property("searchResultCount").toInt(), 2);
        QCOMPARE(timers.pending(1000), 0);
        QTRY_COMPARE(service.heldRequests().size(), 1);
        QVERIFY(service.release(service.heldRequests().first()));
        // The fresh answer replaces it, and the count follows.
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"PC-2"});
        QCOMPARE(dashboard->property("searchResultCount").toInt(), 1);

        // Nothing found: "No devices", no count, and the text's old result is gone.
        service.route("GET", searchPath, FakeService::Reply::json(searchJson("pc", {})));
        // An empty search result from here.
        dashboard->makeSearch(QStringLiteral("pc"));
        QCOMPARE(timers.fire(300), 1);
        QTRY_COMPARE(dashboard->property("errorMessage").toString(), QStringLiteral("No devices"));
        QCOMPARE(dashboard->property("searchResultCount").toInt(), 0);
        QCOMPARE(shownNames(*dashboard), QStringList{});
        QVERIFY(!CachedDevicesManager::instance()->hasSearch(QStringLiteral("pc")));
    }

    void endUserFiltersLocally()
    {
        service.route("GET", devicesPath,
                      FakeService::Reply::json(devicesJson({"PC-01", "laptop", "my-pc-02", "a.b", "aXb"})));
        signIn("END_USER");
        QTRY_COMPARE(shownNames(*dashboard).size(), 5);
        const int from = service.requestCount();
        QSignalSpy counted(dashboard.get(), &Dashboard::searchResultCountChanged);
        // The controller filters the rows itself, ignoring case: "pc-0" keeps "PC-01" and
        // "my-pc-02".
        dashboard->makeSearch(QStringLiteral("pc-0"));
        QCOMPARE(shownNames(*dashboard), (QStringList{"PC-01", "my-pc-02"}));
        QCOMPARE(dashboard->property("searchResultCount").toInt(), 2);
        // The text is no pattern: "a.b" does not match "aXb".
        dashboard->makeSearch(QStringLiteral("a.b"));
        QCOMPARE(shownNames(*dashboard), QStringList{"a.b"});
        // One count change per search.
        QCOMPARE(counted.count(), 2);
        // An empty text shows all five rows and counts them.
        dashboard->makeSearch(QString());
        QCOMPARE(shownNames(*dashboard).size(), 5);
        QCOMPARE(dashboard->property("searchResultCount").toInt(), 5);
        // Nothing is scheduled and nothing is asked.
        QCOMPARE(timers.pending(300), 0);
        // No request is in flight either.
        QCOMPARE(inFlight(), 0);
        QCOMPARE(service.requestsTo(searchPath, from).size(), 0);
    }

    void onlyTheLatestRequestCounts_data()
    {
        QTest::addColumn<bool>("search");
        QTest::addColumn<bool>("olderFails");
        QTest::addColumn<bool>("olderFirst");
        for (const bool search : {false, true}) {
            const char *kind = search ? "search" : "devices";
            QTest::addRow("%s: older fails late, before the latest answers", kind) << search << true << true;
            QTest::addRow("%s: older fails late, after the latest answered", kind) << search << true << false;
            QTest::addRow("%s: older succeeds late, before the latest answers", kind) << search << false << true;
            QTest::addRow("%s: older succeeds late, after the latest answered", kind) << search << false << false;
        }
    }

    // Requests for the same organization or text are told apart by the request, not by
    // what they asked for.
    void onlyTheLatestRequestCounts()
    {
        QFETCH(bool, search);
        QFETCH(bool, olderFails);
        QFETCH(bool, olderFirst);
        signIn();
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"Dev type=AGENT"});
        // Every answer names the request it answers, in arrival order.
        int answered = 0;
        // Numbered as the route is called for each request, so "Reply 3" answers the third
        // request, the latest.
        const auto numbered = [&answered, search](const FakeService::Request &request) {
            const QString name = QStringLiteral("Reply %1").arg(++answered);
            return FakeService::Reply::held(FakeService::Reply::json(
                search ? searchJson(request.query().queryItemValue(QStringLiteral("q")), {name})
                       : devicesJson({name})));
        };
        const QByteArray path = search ? searchPath : devicesPath;
        service.route("GET", path, numbered);
        const int from = service.requestCount();
        // Three requests: the older and the latest ask for the same organization or text, the
        // other for another.
        sendRace(search, path);
        QCOMPARE(service.requestsTo(path, from).size(), 3);
        const int older = service.requestsTo(path, from).at(0).index;
        const int other = service.requestsTo(path, from).at(1).index;
        const int latest = service.requestsTo(path, from).at(2).index;

        const auto releaseOlder = [&] {
            // The older failure is a 504 with an errorMessage.
            if (olderFails)
                return service.release(older, FakeService::Reply::json(R"({"errorMessage": "Timed out"})", 504));
            return service.release(older);
        };
        if (olderFirst) {
            QVERIFY(releaseOlder());
            // Taken in before the latest answer is let go.
            QTRY_COMPARE(inFlight(), 2);
            // Released only once the older answer has been taken, with the other and the latest
            // still out.
            QVERIFY(service.release(latest));
        } else {
            QVERIFY(service.release(latest));
            QTRY_COMPARE(shownNames(*dashboard), QStringList{"Reply 3"});
            QVERIFY(releaseOlder());
        }
        // The other request's answer comes last and is dropped too.
        QVERIFY(service.release(other));
        QTRY_COMPARE(pending(), 0);
        // Only the latest answer counts: no box, no error text and the indicator off, even when
        // the older one failed.
        QCOMPARE(shownNames(*dashboard), QStringList{"Reply 3"});
        QVERIFY(boxes->shown.isEmpty());
        QVERIFY(dashboard->property("errorMessage").toString().isEmpty());
        QVERIFY(!dashboard->property("isLoading").toBool());
    }

    void cachedListEndsEarlierBusyDelays_data()
    {
        QTest::addColumn<bool>("search");
        QTest::newRow("organization") << false;
        QTest::newRow("search") << true;
    }

    void cachedListEndsEarlierBusyDelays()
    {
        QFETCH(bool, search);
        signIn();
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"Dev type=AGENT"});
        if (search) {
            service.route("GET", searchPath, FakeService::Reply::json(searchJson("pc", {"PC-1"})));
            dashboard->makeSearch(QStringLiteral("pc"));
            QCOMPARE(timers.fire(300), 1);
            QTRY_COMPARE(shownNames(*dashboard), QStringList{"PC-1"});
            QVERIFY(CachedDevicesManager::instance()->hasSearch(QStringLiteral("pc")));
        }
        // Delays left by the search above are dropped, so pending below counts only the next one.
        timers.clear();
        const QByteArray path = search ? searchPath : devicesPath;
        // Each answer is held and named after its text or filter.
        service.route("GET", path, [search](const FakeService::Request &request) {
            const QString q = request.query().queryItemValue(QStringLiteral("q"));
            return FakeService::Reply::held(FakeService::Reply::json(search ? searchJson(q, {"Fresh " + q})
                                                                            : devicesJson({"Fresh " + df(request)})));
        });
        const int from = service.requestCount();
        // Nothing cached for this one: its busy delay starts.
        if (search) {
            dashboard->makeSearch(QStringLiteral("zz"));
            QCOMPARE(timers.fire(300), 1);
        } else {
            select(1, 9);
        }
        // One busy delay for the uncached request.
        QCOMPARE(timers.pending(1000), 1);
        // Back to a list shown before: it shows at once, and no delay may turn the busy
        // indicator on over it.
        if (search) {
            dashboard->makeSearch(QStringLiteral("pc"));
            QCOMPARE(timers.fire(300), 1);
            QCOMPARE(shownNames(*dashboard), QStringList{"PC-1"});
        } else {
            select(0, 0);
            QCOMPARE(shownNames(*dashboard), QStringList{"Dev type=AGENT"});
        }
        // Fired whatever its count; with the cached list shown it must not turn the indicator on.
        timers.fire(1000);
        QVERIFY(!dashboard->property("isLoading").toBool());
        // Both requests went out: the uncached one and the fresh one for the list shown from the
        // cache.
        QTRY_COMPARE(service.requestsTo(path, from).size(), 2);
        for (const FakeService::Request &request : service.requestsTo(path, from))
            QVERIFY(service.release(request.index));
        QTRY_COMPARE(pending(), 0);
        // The latest request's answer shows; the earlier uncached one is dropped.
        QCOMPARE(shownNames(*dashboard), QStringList{search ? "Fresh pc" : "Fresh type=AGENT"});
        QVERIFY(!dashboard->property("isLoading").toBool());
    }

    void normalisedEchoIsAccepted_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("echo");
        QTest::newRow("spaces around") << " pc "
                                       << "pc";
        QTest::newRow("trailing space") << "pc "
                                        << "pc";
        QTest::newRow("spaces inside collapsed") << "my  pc"
                                                 << "my pc";
        QTest::newRow("other letter case") << "PC"
                                           << "pc";
        // The echo is empty, and the answer is still taken.
        QTest::newRow("no echo at all") << "pc"
                                        << "";
    }

    void normalisedEchoIsAccepted()
    {
        QFETCH(QString, typed);
        QFETCH(QString, echo);
        signIn();
        service.route("GET", searchPath,
                      FakeService::Reply::held(FakeService::Reply::json(searchJson(echo, {"PC-7", "PC-3"}))));
        const int from = service.requestCount();
        dashboard->makeSearch(typed);
        QCOMPARE(timers.fire(300), 1);
        QTRY_COMPARE(service.requestsTo(searchPath, from).size(), 1);
        // The text goes out as typed, without trimming or change of case.
        QCOMPARE(service.requestsTo(searchPath, from).first().query().queryItemValue(QStringLiteral("q")), typed);
        // One busy delay, which turns the indicator on until the answer.
        QCOMPARE(timers.fire(1000), 1);
        QVERIFY(dashboard->property("isLoading").toBool());
        QVERIFY(service.release(service.requestsTo(searchPath, from).first().index));
        // Any of these echoes is taken as answering the text.
        QTRY_COMPARE(shownNames(*dashboard), (QStringList{"PC-7", "PC-3"}));
        QVERIFY(!dashboard->property("isLoading").toBool());
        QCOMPARE(dashboard->property("searchResultCount").toInt(), 2);
        // Kept under the text as typed, as the next search for it asks.
        QVERIFY(CachedDevicesManager::instance()->hasSearch(typed));
    }

    void endUserFilterSurvivesTheArrivingList_data()
    {
        // How the list that arrives while the user types was asked for.
        QTest::addColumn<int>("load");
        // "load": 0 is the first list after a token, 1 reload(), 2 a refreshed token.
        QTest::newRow("sign-in") << 0;
        QTest::newRow("Reload") << 1;
        QTest::newRow("token refresh") << 2;
    }

    void endUserFilterSurvivesTheArrivingList()
    {
        QFETCH(int, load);
        const QByteArray names = devicesJson({"PC-01", "laptop", "my-pc-02"});
        if (load == 0) {
            service.route("GET", profilePath, FakeService::Reply::json(profileJson("END_USER")));
            // In the sign-in row the list is held, so it is still coming while the user types.
            service.route("GET", devicesPath, FakeService::Reply::held(FakeService::Reply::json(names)));
            tokenArrives();
            // The end user is known before typing.
            QTRY_VERIFY(dashboard->property("isEndUser").toBool());
        } else {
            service.route("GET", devicesPath, FakeService::Reply::json(devicesJson({"old"})));
            signIn("END_USER");
            QTRY_COMPARE(shownNames(*dashboard), QStringList{"old"});
            service.route("GET", devicesPath, FakeService::Reply::held(FakeService::Reply::json(names)));
            // Reload or a refreshed token asks for the list again, held.
            if (load == 1)
                dashboard->reload();
            else
                Q_EMIT OXUserSession::instance()->tokenReceived(true);
        }
        QTRY_COMPARE(service.heldRequests().size(), 1);
        const int from = service.requestCount();
        // Typed while the list is held.
        dashboard->makeSearch(QStringLiteral("pc"));
        QVERIFY(service.release(service.heldRequests().first()));
        // The arrived list replaces the source with three rows; the text typed still filters them
        // to two.
        QTRY_VERIFY(shownList(*dashboard) && shownList(*dashboard)->sourceModel()->rowCount() == 3);
        QCOMPARE(shownNames(*dashboard), (QStringList{"PC-01", "my-pc-02"}));
        QCOMPARE(dashboard->property("searchResultCount").toInt(), 2);
        QCOMPARE(dashboard->property("searchString").toString(), QStringLiteral("pc"));
        // An end user's text never goes to the search endpoint.
        QCOMPARE(service.requestsTo(searchPath, from).size(), 0);
    }

    void typingBeforeTheProfileFiltersLocally_data()
    {
        QTest::addColumn<QByteArray>("profile"); // empty: the profile request fails
        QTest::addColumn<bool>("technician");
        QTest::newRow("technician") << profileJson("TECHNICIAN") << true;
        QTest::newRow("end user") << profileJson("END_USER") << false;
        QTest::newRow("failed profile counts as technician") << QByteArray() << true;
    }

    void typingBeforeTheProfileFiltersLocally()
    {
        QFETCH(QByteArray, profile);
        QFETCH(bool, technician);
        // The profile is held so typing happens before the user type is known; the failure row
        // answers 500.
        service.route("GET", profilePath,
                      FakeService::Reply::held(profile.isEmpty() ? FakeService::Reply::json("{}", 500)
                                                                 : FakeService::Reply::json(profile)));
        service.route("GET", devicesPath, FakeService::Reply::json(devicesJson({"PC-01", "laptop"})));
        service.route("GET", searchPath, FakeService::Reply::json(searchJson("pc", {"Found"})));
        const int from = service.requestCount();
        tokenArrives();
        QTRY_COMPARE(shownNames(*dashboard), (QStringList{"PC-01", "laptop"}));
        // Only the profile is held; the list has shown.
        QCOMPARE(service.heldRequests().size(), 1);
        // The busy delay of the first list is dropped.
        timers.clear();

        dashboard->makeSearch(QStringLiteral("pc"));
        // Before the profile no search pause starts: the text filters the shown list, keeping
        // "PC-01".
        QCOMPARE(timers.pending(300), 0);
        QCOMPARE(shownNames(*dashboard), QStringList{"PC-01"});
        QCOMPARE(dashboard->property("searchResultCount").toInt(), 1);

        QSignalSpy userKnown(dashboard.get(), &Dashboard::isEndUserChanged);
        QVERIFY(service.release(service.heldRequests().first()));
        // Waits until the user type is known.
        QVERIFY(userKnown.wait());
        QCOMPARE(dashboard->property("isEndUser").toBool(), !technician);
        // For a technician, also after a failed profile, the text typed earlier is searched on the
        // service once its pause runs out; an end user gets no pause.
        QCOMPARE(timers.fire(300), technician ? 1 : 0);
        if (technician) {
            QTRY_COMPARE(shownNames(*dashboard), QStringList{"Found"});
        } else {
            QCOMPARE(shownNames(*dashboard), QStringList{"PC-01"});
        }
        QCOMPARE(service.requestsTo(searchPath, from).size(), technician ? 1 : 0);
        // value(0) gives an empty request when none was sent, so the end user's row compares an
        // empty text.
        QCOMPARE(service.requestsTo(searchPath, from).value(0).query().queryItemValue(QStringLiteral("q")),
                 technician ? QStringLiteral("pc") : QString());
    }

    // A proxy's page in place of a technician's profile tells no user type: it is a failed
    // profile, and the technician's search still goes to the service.
    void unreadableProfileKeepsTheTechnician_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("a proxy's page") << QByteArray("<html><body>Proxy sign-in</body></html>")
                                        << QByteArray("text/html");
        QTest::newRow("a list") << QByteArray(R"([{"userType":"END_USER"}])") << QByteArray("application/json");
    }

    void unreadableProfileKeepsTheTechnician()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        signIn();
        QTRY_COMPARE(pending(), 0);
        // From here the profile answer is a 200 that is not an object.
        service.route("GET", profilePath, FakeService::Reply(200, body, {{"Content-Type", contentType}}));
        service.route("GET", searchPath, FakeService::Reply::json(searchJson("pc", {"Found"})));
        QSignalSpy userKnown(dashboard.get(), &Dashboard::isEndUserChanged);
        const int from = service.requestCount();
        // A token refresh asks for the profile again.
        Q_EMIT OXUserSession::instance()->tokenReceived(true);
        // The signal fires for the unreadable profile too, and the mode stays the technician's.
        QVERIFY(userKnown.wait());
        QCOMPARE(service.requestsTo(profilePath, from).size(), 1);
        QVERIFY(!dashboard->property("isEndUser").toBool());
        // Not small mode either.
        QVERIFY(!dashboard->property("isSmallMode").toBool());
        QTRY_COMPARE(pending(), 0);
        timers.clear();

        dashboard->makeSearch(QStringLiteral("pc"));
        QCOMPARE(timers.fire(300), 1);
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"Found"});
        QCOMPARE(service.requestsTo(searchPath, from).size(), 1);
        QVERIFY(
            LogCapture::contains(QStringLiteral("The answer to getUserProfile could not be read: HTTP status 200")));
    }

    // An organizations answer that is no list says nothing of the organizations: the list,
    // the selection and the devices shown stay, and nothing is loaded again.
    void unreadableOrganizationsKeepListAndSelection_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("a proxy's page") << QByteArray("<html><body>Proxy sign-in</body></html>")
                                        << QByteArray("text/html");
        QTest::newRow("an object") << QByteArray(R"({"id":6,"name":"Six"})") << QByteArray("application/json");
    }

    void unreadableOrganizationsKeepListAndSelection()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        // Two organizations, in reverse name order.
        service.route("GET", organizationsPath,
                      FakeService::Reply::json(R"([{"id":6,"name":"Six"},{"id":5,"name":"Five"}])"));
        signIn();
        OrganizationList &organizations = dashboard->organizationList;
        // "All" and the two organizations.
        QTRY_COMPARE(organizations.items().size(), 3);
        // "Six" sorts after "Five", so organization 6 is at index 2.
        select(2, 6);
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"Dev type=AGENT AND org=6"});
        QTRY_COMPARE(pending(), 0);
        QTRY_VERIFY(!organizations.property("isLoading").toBool());

        service.route("GET", organizationsPath, FakeService::Reply(200, body, {{"Content-Type", contentType}}));
        QSignalSpy loading(&organizations, &OrganizationList::isLoadingChanged);
        QSignalSpy loaded(&organizations, &OrganizationList::dataLoaded);
        const int from = service.requestCount();
        // A reload whose answer is no list.
        organizations.reload();
        // The loading flag turned on and then off.
        QTRY_COMPARE(loading.count(), 2);
        QCOMPARE(service.requestsTo(organizationsPath, from).size(), 1);
        // dataLoaded is not emitted, so nothing reloads the devices.
        QCOMPARE(loaded.count(), 0);
        QStringList rows;
        for (const OrganizationRowItem &row : organizations.items())
            rows << QString("%1:%2").arg(row.name).arg(row.id);
        // The rows stay: "All" first, then the rest sorted by name.
        QCOMPARE(rows, (QStringList{"All:0", "Five:5", "Six:6"}));
        QCOMPARE(dashboard->property("selectedOrgId").toInt(), 6);
        QCOMPARE(dashboard->property("selectedOrgIndex").toInt(), 2);
        // No devices request has gone out for the selection: it would be in flight now.
        QCOMPARE(inFlight(), 0);
        QCOMPARE(shownNames(*dashboard), QStringList{"Dev type=AGENT AND org=6"});
        QCOMPARE(boxes->shown.size(), 0);
    }

    // A failed request's error page stays out of the log, and so does every credential of
    // a short JSON answer; the address in the log and in the error box has no query.
    void failedAnswerStaysOutOfTheLog_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("logged"); // a text the log holds; empty: none of the body
        // A page over 2 MB that echoes a request with a bearer token.
        QByteArray page = "<html><head><title>502 Bad Gateway</title></head><body><pre>"
                          "GET /ws/api/v2/x HTTP/1.1\nAuthorization: Bearer secret-bearer\n";
        page += QByteArray(2 * 1024 * 1024, 'p') + "</pre></body></html>";
        const QByteArray html = "text/html";
        const QByteArray json = "application/json";
        // A short JSON error carrying both tokens.
        const QByteArray shortJson = R"({"error": "broken", "access_token": "secret-a", "refresh_token": "secret-r"})";
        QTest::newRow("devices, a proxy's 2 MB page") << devicesPath << 502 << html << page << QString();
        QTest::newRow("profile, a proxy's 2 MB page") << profilePath << 502 << html << page << QString();
        QTest::newRow("organizations, a proxy's 2 MB page") << organizationsPath << 502 << html << page << QString();
        // For the profile the body is logged with the token values redacted; the backslashes are
        // the escaped quotes of the logged text.
        QTest::newRow("profile, a short JSON answer")
            << profilePath << 500 << json << shortJson << QString("\\\"access_token\\\":\\\"(redacted)\\\"");
        // For devices the error field is logged as sent.
        QTest::newRow("devices, a short JSON answer")
            << devicesPath << 500 << json << shortJson << QString("\\\"error\\\":\\\"broken\\\"");
    }

    void failedAnswerStaysOutOfTheLog()
    {
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, logged);
        signIn();
        QTRY_COMPARE(pending(), 0);
        QTRY_VERIFY(!dashboard->organizationList.property("isLoading").toBool());
        service.route("GET", path, FakeService::Reply(status, body, {{"Content-Type", contentType}}));
        LogCapture::clear();
        const int from = service.requestCount();
        // A token refresh asks for the profile, the organizations and the devices again.
        Q_EMIT OXUserSession::instance()->tokenReceived(true);
        QTRY_COMPARE(service.requestsTo(path, from).size(), 1);
        QTRY_COMPARE(pending(), 0);
        QTRY_VERIFY(!dashboard->organizationList.property("isLoading").toBool());
        // Only the devices failure shows a box.
        QTRY_COMPARE(boxes->shown.size(), path == devicesPath ? 1 : 0);

        for (const QString &message : LogCapture::messages()) {
            // No message holds a secret, HTML, the query string, or 4096 characters or more.
            QVERIFY2(!message.contains(QStringLiteral("secret")), qPrintable(message.left(300)));
            QVERIFY2(!message.contains(QStringLiteral("<html")), qPrintable(message.left(300)));
            QVERIFY2(!message.contains(QStringLiteral("expand=opt")), qPrintable(message.left(300)));
            QVERIFY2(message.size() < 4096, qPrintable(message.left(300)));
        }
        // The request's address without any query.
        const QString address = service.url(QString::fromLatin1(path));
        if (path == devicesPath) {
            // The error box and the label name the address without its query.
            const QString box = boxes->shown.first();
            QVERIFY2(box.startsWith(QStringLiteral("critical|Error|")), qPrintable(box));
            QVERIFY2(!box.contains(QStringLiteral("df=")) && !box.contains(QStringLiteral("expand")), qPrintable(box));
            // The box names the address followed by a space, with no query.
            QVERIFY2(box.contains(address + QStringLiteral(" ")), qPrintable(box));
            // The label holds the box's message without its prefix.
            QCOMPARE(dashboard->property("errorMessage").toString(), box.mid(QStringLiteral("critical|Error|").size()));
        }
        // The log names the address, the status and the content type.
        QVERIFY(LogCapture::contains(QStringLiteral("Request failed: \"%1\"").arg(address)));
        QVERIFY(LogCapture::contains(
            QStringLiteral("HTTP status %1 content type \"%2\"").arg(status).arg(QString::fromLatin1(contentType))));
        if (!logged.isEmpty())
            QVERIFY2(LogCapture::contains(logged), qPrintable(LogCapture::messages().join('\n').right(2000)));
    }

    void failedUpdateCheckKeepsTheOutstandingRequest_data()
    {
        QTest::addColumn<bool>("search");
        QTest::newRow("devices") << false;
        QTest::newRow("search") << true;
    }

    void failedUpdateCheckKeepsTheOutstandingRequest()
    {
        QFETCH(bool, search);
        auto probe = std::make_unique<FakePlatformProbe>();
        // A Windows probe is set for the update check, whose components endpoint answers 503 with
        // "Maintenance".
        probe->os = PlatformProbe::OperatingSystem::Windows;
        OXPlatformDetails::instance()->setProbe(std::move(probe));
        service.route("GET", "/ws/api/v2/components",
                      FakeService::Reply::json(R"({"errorMessage": "Maintenance"})", 503));
        signIn();
        QTRY_COMPARE(shownNames(*dashboard), QStringList{"Dev type=AGENT"});
        const QByteArray path = search ? searchPath : devicesPath;
        service.route("GET", path,
                      FakeService::Reply::held(
                          FakeService::Reply::json(search ? searchJson("pc", {"Found"}) : devicesJson({"Org 5 PC"}))));
        if (search) {
            dashboard->makeSearch(QStringLiteral("pc"));
            QCOMPARE(timers.fire(300), 1);
        } else {
            select(1, 5);
        }
        // The list or search request is held.
        QTRY_COMPARE(service.heldRequests().size(), 1);
        // The update check fails with a box of its own but leaves the label empty.
        dashboard->checkForUpdates();
        QTRY_COMPARE(boxes->shown.size(), 1);
        QVERIFY(boxes->shown.first().startsWith(QStringLiteral("critical|Error|Maintenance")));
        QVERIFY(dashboard->property("errorMessage").toString().isEmpty());
        // The held request still shows its answer afterwards.
        QVERIFY(service.release(service.heldRequests().first()));
        QTRY_COMPARE(shownNames(*dashboard), QStringList{search ? "Found" : "Org 5 PC"});
    }
};

// Creates the application object and runs the private slots as test functions; the moc include is
// needed because the Q_OBJECT class is defined in the .cpp.
QTEST_MAIN(TestDashboardDevices)
#include "tst_dashboarddevices.moc"
