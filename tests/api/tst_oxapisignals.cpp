#include "OXDevicesApi.h"
#include "OXGroupsApi.h"
#include "OXOrganizationApi.h"
#include "OXQueriesApi.h"

#include <QMetaMethod>
#include <QtTest>

using namespace Orvex;

Q_DECLARE_METATYPE(const QMetaObject *)

// The endpoint signal lists are expanded from one operation list per class; their order
// fixes the meta-object indexes, and receivers connect to them by name.
class TestOXApiSignals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signalLists_data()
    {
        QTest::addColumn<const QMetaObject *>("meta");
        QTest::addColumn<QStringList>("operations");
        QTest::newRow("devices") << &OXDevicesApi::staticMetaObject
                                 << QStringList{"getDevice", "getDeviceActiveJobs", "getDeviceActivities",
                                                "getDeviceAlerts", "getDeviceDiskDrives", "getDeviceInstalledOSPatches",
                                                "getDeviceInstalledSoftwarePatches", "getDeviceLastLoggedOnUser",
                                                "getDevicePendingFailedRejectedOSPatches",
                                                "getDevicePendingFailedRejectedSoftwarePatches", "getDeviceProcessors",
                                                "getDeviceServices", "getDeviceSoftware", "getDeviceVolumes",
                                                "getDeviceManagementOptions"};
        QTest::newRow("groups") << &OXGroupsApi::staticMetaObject << QStringList{"getGroupDeviceIds"};
        QTest::newRow("organization") << &OXOrganizationApi::staticMetaObject
                                      << QStringList{"getEndUsers", "getOrganization", "getOrganizationDevices",
                                                     "getOrganizationLocations"};
        QTest::newRow("queries") << &OXQueriesApi::staticMetaObject
                                 << QStringList{"getAntivirusStatusReport", "getAntivirusThreats", "getComputerSystems",
                                                "getDeviceHealthReport", "getDiskDrives", "getInstalledOSPatches",
                                                "getInstalledSoftwarePatches", "getLastLoggedOnUsersReport",
                                                "getOperatingSystems", "getPendingFailedRejectedOSPatches",
                                                "getPendingFailedRejectedSoftwarePatches", "getProcessors",
                                                "getRAIDControllerReport", "getRAIDDriveReport", "getSoftware",
                                                "getVolumes", "getWindowsServicesReport"};
    }

    void signalLists()
    {
        QFETCH(const QMetaObject *, meta);
        QFETCH(QStringList, operations);
        QCOMPARE(meta->superClass(), &QObject::staticMetaObject);
        const int n = operations.size();
        const int offset = meta->methodOffset();
        QCOMPARE(meta->methodCount() - offset, 3 * n);
        const QStringList suffixes{"Signal", "SignalE", "SignalEFull"};
        for (int block = 0; block < 3; ++block) {
            for (int i = 0; i < n; ++i) {
                const QMetaMethod method = meta->method(offset + block * n + i);
                QCOMPARE(method.methodType(), QMetaMethod::Signal);
                QCOMPARE(QString::fromLatin1(method.name()), operations.at(i) + suffixes.at(block));
                const QList<QByteArray> names = method.parameterNames();
                const QList<QByteArray> types = method.parameterTypes();
                if (block == 0) {
                    QCOMPARE(names.value(0), QByteArray("summary"));
                } else if (block == 1) {
                    QCOMPARE(names.mid(0, 3), (QList<QByteArray>{"summary", "error_type", "error_str"}));
                    QCOMPARE(types.mid(1, 2), (QList<QByteArray>{"QNetworkReply::NetworkError", "QString&"}));
                } else {
                    QCOMPARE(names.mid(0, 3), (QList<QByteArray>{"worker", "error_type", "error_str"}));
                    QCOMPARE(types.mid(0, 3), (QList<QByteArray>{"OXHttpRequestWorker*", "QNetworkReply::NetworkError",
                                                                 "QString&"}));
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
        QTest::newRow("options") << devices << QByteArray("getDeviceManagementOptionsSignal(QList<QString*>*,int)")
                                 << QByteArray("summary,node_id");
        QTest::newRow("options E") << devices
                                   << QByteArray("getDeviceManagementOptionsSignalE(QList<QString*>*,QNetworkReply::NetworkError,QString&)")
                                   << QByteArray("summary,error_type,error_str");
        QTest::newRow("options EFull") << devices
                                       << QByteArray("getDeviceManagementOptionsSignalEFull(OXHttpRequestWorker*,QNetworkReply::NetworkError,QString&,int)")
                                       << QByteArray("worker,error_type,error_str,node_id");
        QTest::newRow("one record") << devices << QByteArray("getDeviceLastLoggedOnUserSignal(OXLoggedOnUser*)")
                                    << QByteArray("summary");
        QTest::newRow("group ids") << &OXGroupsApi::staticMetaObject
                                   << QByteArray("getGroupDeviceIdsSignal(QList<qint32>*)") << QByteArray("summary");
        QTest::newRow("report") << &OXQueriesApi::staticMetaObject
                                << QByteArray("getVolumesSignalE(OXVolumesReport*,QNetworkReply::NetworkError,QString&)")
                                << QByteArray("summary,error_type,error_str");
    }

    void exactSignatures()
    {
        QFETCH(const QMetaObject *, meta);
        QFETCH(QByteArray, signature);
        QFETCH(QByteArray, names);
        const int index = meta->indexOfSignal(QMetaObject::normalizedSignature(signature.constData()));
        QVERIFY2(index >= 0, signature.constData());
        QCOMPARE(meta->method(index).parameterNames(), names.split(','));
    }
};

QTEST_GUILESS_MAIN(TestOXApiSignals)
#include "tst_oxapisignals.moc"
