#pragma once

#include <QString>
#include <QStringList>

namespace Orvex {
class OXDevice;
class OXDeviceSearchMatch;
class OXNodeWithDetailedReferences;
} // namespace Orvex

// What the device list shows of one device or search match, and nothing more: the device
// cache keeps these in place of whole models, which allocate every member of their class up
// front (several kilobytes a device), and the rows are built from them. A plain value whose
// texts are implicitly shared, so copies cost little and a change of one copy never shows
// in another; safe to hand between threads.
struct CachedDevice
{
    int id = 0;
    bool offline = false;
    QString nodeClass;
    QString displayName;
    QString systemName;
    QString dnsName;
    QString netbiosName;
    QString publicIP;
    QStringList ipAddresses;
    QStringList macAddresses;
    QStringList managementOptions;
    // From the extra sections: "system", "os" and "lastLoggedInUser"; texts only.
    QString biosSerialNumber;
    QString osName;
    QString osBuildNumber;
    QString osReleaseId;
    // The section is there (its value may still be empty or no text).
    bool hasLastLoggedInUser = false;
    QString lastLoggedInUser;
    // Search matches only: the attribute that matched and its value.
    QString matchAttr;
    QString matchAttrValue;

    static CachedDevice fromDevice(const Orvex::OXDevice &t_device);
    static CachedDevice fromSearchMatch(const Orvex::OXDeviceSearchMatch &t_match);

private:
    static CachedDevice fromNode(const Orvex::OXNodeWithDetailedReferences &t_node);
};
