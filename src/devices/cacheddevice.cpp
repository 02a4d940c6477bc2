/*
 * Builds the compact device records from full models. fromNode copies the fields every node has,
 * and fromDevice and fromSearchMatch start from its result and add their own. A text held by a
 * null pointer becomes an empty string. Values in the extra sections are read through their JSON
 * form, and only strings are kept.
 */
#include "cacheddevice.h"

#include "OXDevice.h"
#include "OXDeviceSearchMatch.h"

#include <QJsonObject>
#include <QJsonValue>

namespace {

QString textOf(const QString *t_text)
{
    // A null pointer reads as an empty string.
    return t_text ? *t_text : QString();
}

QStringList textsOf(const QList<QString *> *t_texts)
{
    QStringList texts;
    if (!t_texts || t_texts->isEmpty())
        return texts;
    texts.reserve(t_texts->size());
    // Null entries are skipped, so a list of "a", null, "b" gives "a", "b".
    for (const QString *text : *t_texts) {
        if (text)
            texts << *text;
    }
    return texts;
}

// An extra section of a node; a section sent as JSON null is stored as a null entry and
// counts as absent, like a missing one.
const Orvex::OXObject *sectionOf(const QMap<QString, Orvex::OXObject *> *t_fields, const QString &t_key)
{
    if (!t_fields)
        return nullptr;
    // Looking up with a null default gives the same result for a missing key and for a stored
    // null.
    return t_fields->value(t_key, nullptr);
}

QJsonObject sectionJson(const QMap<QString, Orvex::OXObject *> *t_fields, const QString &t_key)
{
    const Orvex::OXObject *section = sectionOf(t_fields, t_key);
    return section ? section->toJsonObject() : QJsonObject();
}

// A string member of a section's JSON object; empty for any other kind of value.
QString textIn(const QJsonObject &t_section, const QString &t_key)
{
    const QJsonValue value = t_section.value(t_key);
    return value.isString() ? value.toString() : QString();
}

} // namespace

CachedDevice CachedDevice::fromNode(const Orvex::OXNodeWithDetailedReferences &t_node)
{
    CachedDevice device;
    device.id = t_node.id;
    device.offline = t_node.offline;
    device.nodeClass = textOf(t_node.nodeClass);
    device.displayName = textOf(t_node.displayName);
    device.systemName = textOf(t_node.systemName);
    device.dnsName = textOf(t_node.dnsName);
    device.netbiosName = textOf(t_node.netbiosName);
    device.managementOptions = textsOf(t_node.managementOptions);
    device.biosSerialNumber =
        textIn(sectionJson(t_node.fields, QStringLiteral("system")), QStringLiteral("biosSerialNumber"));
    const QJsonObject os = sectionJson(t_node.fields, QStringLiteral("os"));
    // An empty or missing "os" section leaves all three texts empty.
    if (!os.isEmpty()) {
        device.osName = textIn(os, QStringLiteral("name"));
        device.osBuildNumber = textIn(os, QStringLiteral("buildNumber"));
        device.osReleaseId = textIn(os, QStringLiteral("releaseId"));
    }
    return device;
}

CachedDevice CachedDevice::fromDevice(const Orvex::OXDevice &t_device)
{
    CachedDevice device = fromNode(t_device);
    device.publicIP = textOf(t_device.publicIP);
    device.ipAddresses = textsOf(t_device.ipAddresses);
    device.macAddresses = textsOf(t_device.macAddresses);
    if (const Orvex::OXObject *lastUser = sectionOf(t_device.fields, QStringLiteral("lastLoggedInUser"))) {
        // Set as soon as the section is present, even when its "value" member is not a string and
        // the text stays empty.
        device.hasLastLoggedInUser = true;
        device.lastLoggedInUser = textIn(lastUser->toJsonObject(), QStringLiteral("value"));
    }
    return device;
}

CachedDevice CachedDevice::fromSearchMatch(const Orvex::OXDeviceSearchMatch &t_match)
{
    CachedDevice device = fromNode(t_match);
    device.matchAttr = textOf(t_match.matchAttr);
    device.matchAttrValue = textOf(t_match.matchAttrValue);
    return device;
}
