/*
 * Checks the meta-object layout of six endpoint classes whose signals are expanded from an
 * operation list. The expected layout has each class's meta object with QObject as its direct
 * superclass. Its own methods come as three blocks of one signal per operation, suffixed Signal,
 * SignalE and SignalEFull, all in operation order. For the system API, one public callback slot
 * per operation follows the three blocks. exactSignatures pins the full normalized signatures and
 * parameter names of chosen signals, including extra trailing parameters such as org and node ids.
 */
#include "OXDevicesApi.h"
#include "OXGroupsApi.h"
#include "OXManagementApi.h"
#include "OXOrganizationApi.h"
#include "OXQueriesApi.h"
#include "OXSystemApi.h"

#include <QMetaMethod>
#include <QtTest>

using namespace Orvex;

// This lets a QTest data column carry a meta-object pointer.
Q_DECLARE_METATYPE(const QMetaObject *)

// The endpoint signal lists are expanded from one operation list per class; their order
// fixes the meta-object indexes, and receivers connect to them by name.
class TestOXApiSignals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each list must name the operations in the exact order of the class's expansion, since
    // signalLists works out method indexes from positions in it. Only the system row expects
    // callback slots.
    void signalLists_data()
    {
        QTest::addColumn<const QMetaObject *>("meta");
        QTest::addColumn<QStringList>("operations");
        QTest::addColumn<bool>("callbackSlots");
        QTest::newRow("system") << &OXSystemApi::staticMetaObject
                                << QStringList{"getActiveJobs",
                                               "getActivities",
                                               "getAlerts",
                                               "getAttachment",
                                               "getDevices",
                                               "getDevicesDetailed",
                                               "getGroups",
                                               "getLocations",
                                               "getNodeRoles",
                                               "getOrganizations",
                                               "getOrganizationsDetailed",
                                               "getPolicies",
                                               "getScheduledTasks",
                                               "getSoftwareProducts",
                                               "getUsers",
                                               "getAppLatestVersion",
                                               "getUserProfile",
                                               "searchDevices",
                                               "revokeToken"}
                                << true;
        QTest::newRow("management") << &OXManagementApi::staticMetaObject
                                    << QStringList{"configureWebhook",
                                                   "controlWindowsService",
                                                   "createLocationForOrganization",
                                                   "createOrganization",
                                                   "disableWebhook",
                                                   "getDeviceLink",
                                                   "getInstallerForLocation",
                                                   "nodeApprovalOperation",
                                                   "rebootDevices",
                                                   "requestScriptingOptions",
                                                   "resetAlert",
                                                   "resetAlertSetActivityData",
                                                   "runScriptOnDevice",
                                                   "setWindowsServiceConfiguration",
                                                   "updateDevice",
                                                   "updateLocation",
                                                   "updateNodeRolePolicyAssignmentForOrganization",
                                                   "updateOrganization",
                                                   "requestDeviceSession"}
                                    << false;
        QTest::newRow("devices") << &OXDevicesApi::staticMetaObject
                                 << QStringList{"getDevice",
                                                "getDeviceActiveJobs",
                                                "getDeviceActivities",
                                                "getDeviceAlerts",
                                                "getDeviceDiskDrives",
                                                "getDeviceInstalledOSPatches",
                                                "getDeviceInstalledSoftwarePatches",
                                                "getDeviceLastLoggedOnUser",
                                                "getDevicePendingFailedRejectedOSPatches",
                                                "getDevicePendingFailedRejectedSoftwarePatches",
                                                "getDeviceProcessors",
                                                "getDeviceServices",
                                                "getDeviceSoftware",
                                                "getDeviceVolumes",
                                                "getDeviceManagementOptions"}
                                 << false;
        QTest::newRow("groups") << &OXGroupsApi::staticMetaObject << QStringList{"getGroupDeviceIds"} << false;
        QTest::newRow("organization") << &OXOrganizationApi::staticMetaObject
                                      << QStringList{"getEndUsers", "getOrganization", "getOrganizationDevices",
                                                     "getOrganizationLocations"}
                                      << false;
        QTest::newRow("queries") << &OXQueriesApi::staticMetaObject
                                 << QStringList{"getAntivirusStatusReport",
                                                "getAntivirusThreats",
                                                "getComputerSystems",
                                                "getDeviceHealthReport",
                                                "getDiskDrives",
                                                "getInstalledOSPatches",
                                                "getInstalledSoftwarePatches",
                                                "getLastLoggedOnUsersReport",
                                                "getOperatingSystems",
                                                "getPendingFailedRejectedOSPatches",
                                                "getPendingFailedRejectedSoftwarePatches",
                                                "getProcessors",
                                                "getRAIDControllerReport",
                                                "getRAIDDriveReport",
                                                "getSoftware",
                                                "getVolumes",
                                                "getWindowsServicesReport"}
                                 << false;
    }

    void signalLists()
    {
        QFETCH(const QMetaObject *, meta);
        QFETCH(QStringList, operations);
        QFETCH(bool, callbackSlots);
        // With QObject as the direct superclass, methodOffset marks where this class's own methods
        // begin, so the counts below include only the expanded ones.
        QCOMPARE(meta->superClass(), &QObject::staticMetaObject);
        const int n = operations.size();
        const int offset = meta->methodOffset();
        // Each operation gives three signals, plus a slot when callbacks are expected. The system
        // row's 19 operations give 76 methods, and the management row's 19 give 57.
        QCOMPARE(meta->methodCount() - offset, (callbackSlots ? 4 : 3) * n);
        for (int i = 0; callbackSlots && i < n; ++i) {
            // Slots follow all three signal blocks, so slot i sits at offset + 3n + i. For
            // example, getActiveJobs expects "getActiveJobsCallback(OXHttpRequestWorker*)" with
            // one parameter named worker.
            const QMetaMethod method = meta->method(offset + 3 * n + i);
            QCOMPARE(method.methodType(), QMetaMethod::Slot);
            QCOMPARE(method.access(), QMetaMethod::Public);
            QCOMPARE(QString::fromLatin1(method.methodSignature()),
                     operations.at(i) + "Callback(OXHttpRequestWorker*)");
            QCOMPARE(method.parameterNames(), QList<QByteArray>{"worker"});
        }
        const QStringList suffixes{"Signal", "SignalE", "SignalEFull"};
        for (int block = 0; block < 3; ++block) {
            for (int i = 0; i < n; ++i) {
                // Signal i of block b sits at offset + b*n + i. For example, the system SignalE of
                // getDevices (i = 4, n = 19) is at offset + 23.
                const QMetaMethod method = meta->method(offset + block * n + i);
                QCOMPARE(method.methodType(), QMetaMethod::Signal);
                QCOMPARE(QString::fromLatin1(method.name()), operations.at(i) + suffixes.at(block));
                const QList<QByteArray> names = method.parameterNames();
                const QList<QByteArray> types = method.parameterTypes();
                // A Signal or SignalE whose first parameter is not "summary" counts as an
                // operation without result. SignalEFull is never treated that way, since it always
                // begins with the worker.
                const bool noResult = names.value(0) != "summary" && block < 2;
                if (noResult) {
                    // An operation without result: nothing but the error pair.
                    QCOMPARE(names, block == 0 ? QList<QByteArray>() : (QList<QByteArray>{"error_type", "error_str"}));
                } else if (block == 0) {
                    QCOMPARE(names.value(0), QByteArray("summary"));
                } else if (block == 1) {
                    // Only the first three names and the two error types are pinned. Extra
                    // trailing parameters such as org_id are left for exactSignatures.
                    QCOMPARE(names.mid(0, 3), (QList<QByteArray>{"summary", "error_type", "error_str"}));
                    QCOMPARE(types.mid(1, 2), (QList<QByteArray>{"QNetworkReply::NetworkError", "QString&"}));
                } else {
                    QCOMPARE(names.mid(0, 3), (QList<QByteArray>{"worker", "error_type", "error_str"}));
                    QCOMPARE(types.mid(0, 3),
                             (QList<QByteArray>{"OXHttpRequestWorker*", "QNetworkReply::NetworkError", "QString&"}));
                }
            }
        }
    }

    void exactSignatures_data()
    {
        QTest::addColumn<const QMetaObject *>("meta");
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<QByteArray>("names");
        const QMetaObject *devices = &OXDevicesApi::staticMetaObject;
        const QMetaObject *system = &OXSystemApi::staticMetaObject;
        const QMetaObject *management = &OXManagementApi::staticMetaObject;
        // For an org-scoped operation, the rows expect the org id as the last parameter of all
        // three signals. It is a qlonglong named org_id.
        QTest::newRow("devices detailed")
            << system << QByteArray("getDevicesDetailedSignal(QList<OXDevice*>*,qlonglong)")
            << QByteArray("summary,org_id");
        QTest::newRow("devices detailed E")
            << system
            << QByteArray("getDevicesDetailedSignalE(QList<OXDevice*>*,QNetworkReply::NetworkError,QString&,qlonglong)")
            << QByteArray("summary,error_type,error_str,org_id");
        QTest::newRow("devices detailed EFull")
            << system
            << QByteArray(
                   "getDevicesDetailedSignalEFull(OXHttpRequestWorker*,QNetworkReply::NetworkError,QString&,qlonglong)")
            << QByteArray("worker,error_type,error_str,org_id");
        QTest::newRow("version map") << system
                                     << QByteArray("getAppLatestVersionSignal(QMap<QString*,OXAppVersionComponent*>*)")
                                     << QByteArray("summary");
        // An operation without result has a Signal with no parameters and a SignalE with only the
        // error pair.
        QTest::newRow("revoke") << system << QByteArray("revokeTokenSignal()") << QByteArray();
        QTest::newRow("revoke E") << system << QByteArray("revokeTokenSignalE(QNetworkReply::NetworkError,QString&)")
                                  << QByteArray("error_type,error_str");
        QTest::newRow("attachment EFull")
            << system
            << QByteArray("getAttachmentSignalEFull(OXHttpRequestWorker*,QNetworkReply::NetworkError,QString&)")
            << QByteArray("worker,error_type,error_str");
        QTest::newRow("session") << management << QByteArray("requestDeviceSessionSignal(OXLink*)")
                                 << QByteArray("summary");
        QTest::newRow("webhook") << management << QByteArray("configureWebhookSignal()") << QByteArray();
        QTest::newRow("assignments") << management
                                     << QByteArray(
                                            "updateNodeRolePolicyAssignmentForOrganizationSignal(QList<qint32>*)")
                                     << QByteArray("summary");
        // The node id is an int named node_id. The rows expect it on Signal and SignalEFull, but
        // not on SignalE.
        QTest::newRow("options") << devices << QByteArray("getDeviceManagementOptionsSignal(QList<QString*>*,int)")
                                 << QByteArray("summary,node_id");
        QTest::newRow("options E")
            << devices
            << QByteArray("getDeviceManagementOptionsSignalE(QList<QString*>*,QNetworkReply::NetworkError,QString&)")
            << QByteArray("summary,error_type,error_str");
        QTest::newRow("options EFull") << devices
                                       << QByteArray("getDeviceManagementOptionsSignalEFull(OXHttpRequestWorker*,"
                                                     "QNetworkReply::NetworkError,QString&,int)")
                                       << QByteArray("worker,error_type,error_str,node_id");
        QTest::newRow("one record") << devices << QByteArray("getDeviceLastLoggedOnUserSignal(OXLoggedOnUser*)")
                                    << QByteArray("summary");
        QTest::newRow("group ids") << &OXGroupsApi::staticMetaObject
                                   << QByteArray("getGroupDeviceIdsSignal(QList<qint32>*)") << QByteArray("summary");
        // A report operation delivers a single object pointer, not a list, in its summary.
        QTest::newRow("report") << &OXQueriesApi::staticMetaObject
                                << QByteArray(
                                       "getVolumesSignalE(OXVolumesReport*,QNetworkReply::NetworkError,QString&)")
                                << QByteArray("summary,error_type,error_str");
    }

    void exactSignatures()
    {
        QFETCH(const QMetaObject *, meta);
        QFETCH(QByteArray, signature);
        QFETCH(QByteArray, names);
        // Normalizing lets rows be written with any spacing. A missing signal fails with its
        // signature in the message.
        const int index = meta->indexOfSignal(QMetaObject::normalizedSignature(signature.constData()));
        QVERIFY2(index >= 0, signature.constData());
        // An empty QByteArray split on ',' gives one empty element, so an empty names column is
        // mapped to an empty list instead.
        QCOMPARE(meta->method(index).parameterNames(), names.isEmpty() ? QList<QByteArray>() : names.split(','));
    }
};

QTEST_GUILESS_MAIN(TestOXApiSignals)
#include "tst_oxapisignals.moc"
