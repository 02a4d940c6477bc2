// Serves one account on 127.0.0.1 for scripts/screenshots: sign-in, profile, organizations,
// devices and the per-device answers the main window asks for. Prints its address on the
// first line of standard output and every request on standard error, then runs until it is
// ended.
//
//   oxscreenshotservice extended   a technician with three organizations and 100 devices
//   oxscreenshotservice compact    an end user with one organization and 12 devices
//   oxscreenshotservice large      a technician with one organization of 10,000 devices
//                                  (benchmarks/memory-benchmark)
#include "fakeauthorizationserver.h"
#include "fakeservice.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>

#include <cstdio>

namespace {

// Each organization's id tags the devices handed to it, and its id and name make up one entry of
// the organizations list.
struct Organization
{
    int id;
    const char *name;
};

// Serializes compactly; any value that is neither an array nor an object goes through toObject and
// comes out as "{}".
QByteArray json(const QJsonValue &t_value)
{
    return t_value.isArray() ? QJsonDocument(t_value.toArray()).toJson(QJsonDocument::Compact)
                             : QJsonDocument(t_value.toObject()).toJson(QJsonDocument::Compact);
}

// Builds one device wholly from its index, so every run serves the same list. Index 3 gives id
// 1003, class MAC, offline (3 % 7 == 3) and, as a non-Windows device with 3 % 3 == 0, the
// two-entry options list; index 5 gets no display name (5 % 11 == 5).
QJsonObject device(int t_index, int t_orgId)
{
    static const char *const classes[] = {"WINDOWS_WORKSTATION", "WINDOWS_SERVER",   "LINUX_SERVER", "MAC",
                                          "VMWARE_VM_GUEST",     "LINUX_WORKSTATION"};
    static const char *const users[] = {"CORP\\ann.lee", "CORP\\b.ortiz", "", "root", "CORP\\k.nakamura"};
    static const char *const names[] = {"reception", "finance", "build", "backup", "design", "sales", "lab", "hr"};
    // The class, user and name tables cycle with periods 6, 5 and 8, so their combinations repeat
    // only every 120 devices.
    const QString nodeClass = QLatin1String(classes[t_index % 6]);
    const bool windows = nodeClass.startsWith(QLatin1String("WINDOWS"));
    QJsonArray options{"rdp", "terminal", "system_terminal"};
    // The Windows list takes precedence over the every-third rule, so index 0 (a Windows
    // workstation) gets six options, not two.
    if (windows)
        options = QJsonArray{"rdp", "teamviewer", "splashtop", "orvex_connect", "terminal", "system_terminal"};
    else if (t_index % 3 == 0)
        options = QJsonArray{"teamviewer", "terminal"};
    // The number is padded to at least two digits: index 7 becomes "-07", while index 100 stays
    // "-100".
    QJsonObject object{
        {"id", 1000 + t_index},
        {"organizationId", t_orgId},
        {"nodeClass", nodeClass},
        {"offline", t_index % 7 == 3},
        {"displayName",
         t_index % 11 == 5
             ? QString()
             : QStringLiteral("%1-%2").arg(QLatin1String(names[t_index % 8])).arg(t_index, 2, 10, QLatin1Char('0'))},
        {"systemName", QStringLiteral("HOST-%1").arg(t_index)},
        {"managementOptions", options},
        {"system", QJsonObject{{"biosSerialNumber", QStringLiteral("SN%1").arg(48213 + t_index)}}},
        {"os", QJsonObject{{"name", windows ? "Windows 11 Pro" : "Ubuntu 22.04 LTS"},
                           {"buildNumber", windows ? "22631" : ""},
                           {"releaseId", windows ? "23H2" : ""}}},
    };
    // An empty table entry (index % 5 == 2) leaves the lastLoggedInUser key out entirely rather
    // than sending it empty.
    const QString user = QLatin1String(users[t_index % 5]);
    if (!user.isEmpty())
        object.insert("lastLoggedInUser", user);
    return object;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // A missing first argument reads as an empty string, so neither flag is set and the extended
    // account is served.
    const bool compact = app.arguments().value(1) == QLatin1String("compact");
    const bool large = app.arguments().value(1) == QLatin1String("large");
    const QList<Organization> organizations =
        compact || large ? QList<Organization>{{12, "Harbor Dental"}}
                         : QList<Organization>{{12, "Harbor Dental"}, {20, "Beta Logistics"}, {31, "Alder & Sons"}};
    // Deliberately small (12) and deliberately large (10,000) accounts sit beside the default of
    // 100.
    const int deviceCount = compact ? 12 : large ? 10000 : 100;

    // If the service cannot start, the process exits with 1 before printing anything, so no
    // address line ever appears.
    FakeService service;
    if (!service.start())
        return 1;

    QJsonArray organizationArray;
    for (const Organization &organization : organizations)
        organizationArray.append(QJsonObject{{"id", organization.id}, {"name", organization.name}});
    QJsonArray devices;
    // Devices go to the organizations in turn: in the extended account, index 0 goes to 12, 1 to
    // 20, 2 to 31 and 3 to 12 again.
    for (int i = 0; i < deviceCount; ++i)
        devices.append(device(i, organizations.at(i % organizations.size()).id));

    // Routes given later take precedence: the per-device answers go first, under the
    // sign-in routes and the named ones.
    service.setFallback(FakeService::Reply::json("[]"));
    // The device id is the '/'-separated section 3, counting the empty text before the leading
    // slash as 0, so "/v2/device/1004/remoting/options" gives 1004; an unknown id falls through to
    // the later checks and so to 404.
    service.route("GET", "*", [devices](const FakeService::Request &t_request) {
        const QString path = QString::fromUtf8(t_request.path);
        if (path.endsWith(QLatin1String("/remoting/options"))) {
            const int id = path.section(QLatin1Char('/'), 3, 3).toInt();
            for (const QJsonValue &value : devices) {
                if (value.toObject().value("id").toInt() == id)
                    return FakeService::Reply::json(json(value.toObject().value("managementOptions")));
            }
        }
        // Every device gets the same scripting answer, whatever its id.
        if (path.endsWith(QLatin1String("/scripting/options")))
            return FakeService::Reply::json(R"({"credentials":{"roles":["SR_LOCAL_ADMINISTRATOR","SR_RDP_ACCESS"],)"
                                            R"("credentials":[{"id":7,"name":"Helpdesk admin"}]}})");
        return FakeService::Reply(404);
    });

    // Authorization routes sit under "/oauth" and have a single token reply, which therefore
    // answers every token request, refreshes included.
    FakeAuthorizationServer authorization(service, "/oauth");
    authorization.tokenReplies = {FakeAuthorizationServer::tokenJson("access-1", "refresh-1", "Bearer", 7200)};

    // Only the compact account is an ADMIN; the large one is a TECHNICIAN like the extended one.
    service.route(
        "GET", "/v2/me",
        FakeService::Reply::json(json(QJsonObject{{"id", 7}, {"userType", compact ? "ADMIN" : "TECHNICIAN"}})));
    service.route("GET", "/v2/organizations", FakeService::Reply::json(json(organizationArray)));
    service.route("POST", "/oauth/revoke", FakeService::Reply(200));
    // A build with an update check of its own is offered an installer on a slow line: 37 %
    // of it comes at once, the rest never does.
    const QString installerUrl = service.url(QStringLiteral("/dl/OrvexDesktopSetup.exe"));
    // The component's download address points back at this same service, at the stalled route
    // below.
    service.route("GET", "/v2/components",
                  FakeService::Reply::json(json(QJsonObject{
                      {"ORVEX_DESKTOP_WINDOWS",
                       QJsonObject{{"resources", QJsonObject{{"version", "9.9.9"},
                                                             {"url_64", installerUrl},
                                                             {"sha256", QString(64, QLatin1Char('0'))}}}}}})));
    // 4,000,000 * 37 / 100 gives 1,480,000 bytes sent out of the 4,000,000 announced.
    constexpr int installerSize = 4000000;
    service.route(
        "GET", "/dl/OrvexDesktopSetup.exe",
        FakeService::Reply::stalled(FakeService::Reply(200, QByteArray(installerSize, 'i')), installerSize * 37 / 100));
    // The pattern allows blanks around "=", so "org = 20" selects organization 20: in the extended
    // account those are indices 1, 4, …, 97, 33 devices. A filter with no match returns all of
    // them.
    service.route("GET", "/v2/devices-detailed", [devices, organizations](const FakeService::Request &t_request) {
        // The filter names one organization ("org=ID"), or none for all of them.
        const QString filter = t_request.query().queryItemValue(QStringLiteral("df"), QUrl::FullyDecoded);
        const QRegularExpression orgPattern(QStringLiteral("org\\s*=\\s*(\\d+)"));
        const QRegularExpressionMatch org = orgPattern.match(filter);
        QJsonArray selected;
        for (const QJsonValue &value : devices) {
            if (!org.hasMatch() || value.toObject().value("organizationId").toInt() == org.captured(1).toInt())
                selected.append(value);
        }
        return FakeService::Reply::json(json(selected));
    });
    // Matching is a case-insensitive substring of displayName only. Each hit is a copy of the
    // device with matchAttr and matchAttrValue added, so the stored device list is left unchanged.
    service.route("GET", "/v2/devices/search", [devices](const FakeService::Request &t_request) {
        const QString query = t_request.query().queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
        QJsonArray matches;
        for (const QJsonValue &value : devices) {
            QJsonObject match = value.toObject();
            if (!match.value("displayName").toString().contains(query, Qt::CaseInsensitive))
                continue;
            match.insert("matchAttr", "name");
            match.insert("matchAttrValue", match.value("displayName"));
            matches.append(match);
        }
        return FakeService::Reply::json(json(QJsonObject{{"query", query}, {"devices", matches}}));
    });
    QObject::connect(&service, &FakeService::requestReceived, [&service](int t_index) {
        const FakeService::Request request = service.request(t_index);
        // Each request is flushed at once, so a script reading standard error sees it as it
        // arrives.
        std::fprintf(stderr, "%s %s\n", request.method.constData(), request.target.constData());
        std::fflush(stderr);
    });
    // Flushed because a piped standard output is block-buffered; without the flush the script
    // waiting for the address line would wait until exit.
    std::printf("%s\n", service.baseUrl().toUtf8().constData());
    std::fflush(stdout);
    return app.exec();
}
