/*
 * Builds synthetic device records and whole devices replies for the benchmarks. benchDevice makes
 * one JSON object whose ids, names, addresses and timestamps are derived from the index i, so that
 * no two devices in a reply are identical. benchDevicesReply collects count of them into one array
 * and serializes it the way the service sends a reply.
 */
#pragma once

// One device of a realistic devices reply (about 1.9 KB of JSON): every key of the model,
// nested references, four notes and the "os", "system" and "lastLoggedInUser" extra
// sections.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

inline QJsonObject benchDevice(int i)
{
    // The number is padded with zeros to at least five decimal digits: i = 42 gives "WS-00042".
    // The width is a minimum, so i = 123456 gives "WS-123456".
    const QString name = QStringLiteral("WS-%1").arg(i, 5, 10, QLatin1Char('0'));
    QJsonArray notes;
    // Each note carries both the device index and its own index: i = 3, n = 1 ends in "3-1".
    for (int n = 0; n < 4; ++n)
        notes.append(QJsonObject{{"text", QStringLiteral("Checked by the night shift, ticket %1-%2").arg(i).arg(n)}});
    // The id repeats the expression used for organizationId, so the reference and the plain id
    // agree. Its values run through 50 ids, 100 to 149; the location below runs through 20, 300 to
    // 319.
    const QJsonObject organization{
        {"id", 100 + i % 50},
        {"name", "Acme Holdings"},
        {"description", "Main customer, managed since 2019 under the full service agreement"}};
    const QJsonObject location{{"id", 300 + i % 20}, {"name", "Head office"}, {"description", "Floor 3, east wing"}};
    // One object serves as both the rolePolicy and the policy reference, matching rolePolicyId and
    // policyId.
    const QJsonObject policy{{"id", 7}, {"name", "Windows workstations"}, {"description", "Default policy"}};
    return QJsonObject{
        {"id", i + 1},
        {"parentDeviceId", 0},
        {"organizationId", 100 + i % 50},
        {"locationId", 300 + i % 20},
        {"nodeClass", "WINDOWS_WORKSTATION"},
        {"nodeRoleId", 12},
        {"rolePolicyId", 7},
        {"policyId", 7},
        {"approvalStatus", "APPROVED"},
        {"offline", i % 7 == 0},
        {"displayName", name},
        {"systemName", name},
        {"dnsName", name.toLower() + ".corp.example.com"},
        {"netbiosName", name},
        {"created", 1690000000.0 + i},
        {"lastContact", 1700000000.0 + i},
        {"lastUpdate", 1700000100.0 + i},
        {"userData", QJsonObject{{"assetTag", QStringLiteral("AT-%1").arg(i)},
                                 {"costCentre", "CC-4410"},
                                 {"owner", QStringLiteral("user%1@corp.example.com").arg(i % 300)},
                                 {"purchased", "2023-04-01"},
                                 {"warrantyUntil", "2027-03-31"}}},
        {"tags", QJsonArray{"finance", "floor-3"}},
        {"maintenance", QJsonObject{{"status", "PENDING"}, {"start", 1700000000}, {"end", 1700003600}}},
        {"references", QJsonObject{{"organization", organization},
                                   {"location", location},
                                   {"rolePolicy", policy},
                                   {"policy", policy},
                                   {"role", QJsonObject{{"id", 12}, {"name", "Workstation"}}}}},
        {"ipAddresses",
         QJsonArray{QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250), "fe80::1c2b:3aff:fe4d:5e6f"}},
        {"macAddresses", QJsonArray{"00:1A:2B:3C:4D:5E"}},
        {"publicIP", "203.0.113.17"},
        {"notes", notes},
        {"deviceType", "WORKSTATION"},
        {"os", QJsonObject{{"name", "Windows 11 Pro"},
                           {"manufacturer", "Microsoft Corporation"},
                           {"architecture", "64-bit"},
                           {"buildNumber", "22631"},
                           {"releaseId", "23H2"},
                           {"servicePackMajorVersion", 0},
                           {"language", "en-US"}}},
        {"system", QJsonObject{{"manufacturer", "Dell Inc."},
                               {"model", "Latitude 7440"},
                               {"serialNumber", QStringLiteral("SN%1").arg(i * 7919)},
                               {"domain", "corp.example.com"},
                               {"totalPhysicalMemory", 34359738368.0},
                               {"virtualMachine", false},
                               {"biosSerialNumber", QStringLiteral("BIOS-%1-A01").arg(i * 7919)},
                               {"chassisType", "NOTEBOOK"},
                               {"processor", "13th Gen Intel(R) Core(TM) i7-1365U"}}},
        {"lastLoggedInUser", QStringLiteral("CORP\\user%1").arg(i % 300)},
    };
}

// A devices reply of count devices as the service sends it: one compact JSON array.
inline QByteArray benchDevicesReply(int count)
{
    // The whole array is built in memory before it is written once. A count of zero or less gives
    // "[]".
    QJsonArray array;
    for (int i = 0; i < count; ++i)
        array.append(benchDevice(i));
    // Compact output has no whitespace, so the size per device is that of the data alone.
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}
