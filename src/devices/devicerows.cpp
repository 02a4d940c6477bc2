/*
 * Turns the devices of an organization's list and search matches into rows of the device list in
 * two stages: each source object first becomes a CachedDevice, and rows are then built from those
 * values. Both kinds of row share rowFromNode for class, state, icon, id and actions, and differ
 * in their name fallbacks, tooltip blocks and the line under the type. One DeviceRowTexts serves
 * all rows of a list and caches translated labels, translated codes and icons per node class.
 * InfoText assembles each tooltip.
 */
#include "devicerows.h"

#include "OXDevice.h"
#include "OXDeviceSearchMatch.h"

#include <QHash>

#include <initializer_list>

namespace {

// The node classes and search match attributes the service is known to send, for lupdate
// to keep their display texts in the catalogue; a code outside the lists shows as it is.
const char *const knownNodeClasses[] = {
    QT_TRANSLATE_NOOP("Dashboard", "WINDOWS_SERVER"),
    QT_TRANSLATE_NOOP("Dashboard", "WINDOWS_WORKSTATION"),
    QT_TRANSLATE_NOOP("Dashboard", "WINDOWS_DESKTOP"),
    QT_TRANSLATE_NOOP("Dashboard", "WINDOWS_LAPTOP"),
    QT_TRANSLATE_NOOP("Dashboard", "LINUX_SERVER"),
    QT_TRANSLATE_NOOP("Dashboard", "LINUX_WORKSTATION"),
    QT_TRANSLATE_NOOP("Dashboard", "LINUX_DESKTOP"),
    QT_TRANSLATE_NOOP("Dashboard", "LINUX_LAPTOP"),
    QT_TRANSLATE_NOOP("Dashboard", "CLOUD_MONITOR_TARGET"),
    QT_TRANSLATE_NOOP("Dashboard", "MAC"),
    QT_TRANSLATE_NOOP("Dashboard", "MAC_SERVER"),
    QT_TRANSLATE_NOOP("Dashboard", "MAC_DESKTOP"),
    QT_TRANSLATE_NOOP("Dashboard", "MAC_LAPTOP"),
    QT_TRANSLATE_NOOP("Dashboard", "VMWARE_VM_HOST"),
    QT_TRANSLATE_NOOP("Dashboard", "VMWARE_VM_GUEST"),
    QT_TRANSLATE_NOOP("Dashboard", "NMS_SERVER"),
    QT_TRANSLATE_NOOP("Dashboard", "NMS_SWITCH"),
    QT_TRANSLATE_NOOP("Dashboard", "NMS_ROUTER"),
    QT_TRANSLATE_NOOP("Dashboard", "NMS_FIREWALL"),
    QT_TRANSLATE_NOOP("Dashboard", "NMS_PRIVATE_NETWORK_GATEWAY"),
    QT_TRANSLATE_NOOP("Dashboard", "NMS_PRINTER"),
    QT_TRANSLATE_NOOP("Dashboard", "NMS_SCANNER"),
    QT_TRANSLATE_NOOP("Dashboard", "NMS_DIAL_MANAGER"),
    QT_TRANSLATE_NOOP("Dashboard", "NMS_WAP"),
    QT_TRANSLATE_NOOP("Dashboard", "NMS_IPSLA"),
    QT_TRANSLATE_NOOP("Dashboard", "NMS_COMPUTER"),
    QT_TRANSLATE_NOOP("Dashboard", "NMS_VM_HOST"),
    QT_TRANSLATE_NOOP("Dashboard", "NMS_APPLIANCE"),
    QT_TRANSLATE_NOOP("Dashboard", "NMS_OTHER"),
    QT_TRANSLATE_NOOP("Dashboard", "NMS_PHONE"),
    QT_TRANSLATE_NOOP("Dashboard", "NMS_VIRTUAL_MACHINE"),
    QT_TRANSLATE_NOOP("Dashboard", "NMS_NETWORK_MANAGEMENT_AGENT"),
};

// At run time these entries are found only by their text: code() hands a received code to tr in
// the same Dashboard context.
const char *const knownMatchAttributes[] = {
    QT_TRANSLATE_NOOP("Dashboard", "name"),
    QT_TRANSLATE_NOOP("Dashboard", "systemName"),
    QT_TRANSLATE_NOOP("Dashboard", "biosSerialNumber"),
    QT_TRANSLATE_NOOP("Dashboard", "lastLoggedOnUser"),
    QT_TRANSLATE_NOOP("Dashboard", "serialNumber"),
    QT_TRANSLATE_NOOP("Dashboard", "friendlyName"),
    QT_TRANSLATE_NOOP("Dashboard", "ipAddress"),
    QT_TRANSLATE_NOOP("Dashboard", "dnsName"),
    QT_TRANSLATE_NOOP("Dashboard", "macAddress"),
    QT_TRANSLATE_NOOP("Dashboard", "publicIp"),
    QT_TRANSLATE_NOOP("Dashboard", "privateIp"),
};

// The translated texts of the rows, looked up once for a whole list rather than for every
// row: a list holds up to thousands of devices of a few node classes.
class DeviceRowTexts
{
public:
    // Each label is translated once, when the object is made; emptyName is what firstNonEmpty
    // returns when every candidate name is empty.
    const QString emptyName = DeviceRowBuilder::tr("Empty name");
    const QString bios = DeviceRowBuilder::tr("Bios Serial Number");
    const QString publicIp = DeviceRowBuilder::tr("Public IP");
    const QString ipAddresses = DeviceRowBuilder::tr("IP Addresses");
    const QString macAddresses = DeviceRowBuilder::tr("MAC Addresses");
    const QString os = DeviceRowBuilder::tr("OS");
    const QString osBuild = DeviceRowBuilder::tr("OS Build Number");
    const QString osRelease = DeviceRowBuilder::tr("OS Release ID");
    const QString lastLoginBy = DeviceRowBuilder::tr("Last login by");

    // A service code (node class, match attribute) as the translation shows it.
    QString code(const QString &t_code)
    {
        // An empty code goes neither to tr nor into the cache, so a node without a class shows an
        // empty type.
        if (t_code.isEmpty())
            return QString();
        // The first request for a code calls tr on its UTF-8 bytes and stores the result; a list
        // of 1000 WINDOWS_SERVER rows therefore calls tr once. A code without a translation comes
        // back as it was received.
        auto it = codes.constFind(t_code);
        if (it == codes.constEnd())
            it = codes.insert(t_code, DeviceRowBuilder::tr(t_code.toUtf8().constData()));
        return it.value();
    }
    // Unlike code(), an empty class is looked up and cached too; iconForNodeClass gives it the
    // question icon.
    QString icon(const QString &t_nodeClass)
    {
        auto it = icons.constFind(t_nodeClass);
        if (it == icons.constEnd())
            it = icons.insert(t_nodeClass, DeviceRowBuilder::iconForNodeClass(t_nodeClass));
        return it.value();
    }

private:
    // Node classes and match attributes share one map; the same key always gets the same tr
    // result, so sharing it does no harm.
    QHash<QString, QString> codes;
    QHash<QString, QString> icons;
};

// Returns the first non-empty candidate in the given order. For example, an empty displayName and
// a systemName of "SRV01" give "SRV01". Every pointer must be non-null.
QString firstNonEmpty(std::initializer_list<const QString *> t_names, const DeviceRowTexts &t_fallbacks)
{
    for (const QString *name : t_names) {
        if (!name->isEmpty())
            return *name;
    }
    return t_fallbacks.emptyName;
}

// The tooltip text: labelled blocks, one line break between blocks. Written into one
// string: a list builds it for every one of up to thousands of rows.
class InfoText
{
public:
    // Skips empty values, so no label stands alone; a set value gives e.g. "OS:\nLinux".
    void addValue(const QString &t_label, const QString &t_value)
    {
        if (t_value.isEmpty())
            return;
        startBlock();
        m_text += t_label;
        m_text += QLatin1String(":\n");
        m_text += t_value;
    }
    void addList(const QString &t_label, const QStringList &t_values)
    {
        if (t_values.isEmpty())
            return;
        startBlock();
        m_text += t_label;
        m_text += QLatin1Char(':');
        for (const QString &value : t_values) {
            if (!value.isEmpty()) {
                m_text += QLatin1Char('\n');
                m_text += value;
            }
        }
    }
    // Adds the name, build and release, in that order, each only when set.
    void addOs(const CachedDevice &t_device, const DeviceRowTexts &t_texts)
    {
        addValue(t_texts.os, t_device.osName);
        addValue(t_texts.osBuild, t_device.osBuildNumber);
        addValue(t_texts.osRelease, t_device.osReleaseId);
    }
    // The text without spare capacity: a cached list keeps it for the run.
    QString text()
    {
        // Drops the capacity left from the 256 reserved in startBlock.
        m_text.squeeze();
        return m_text;
    }

private:
    // The first block reserves room once. Each later block starts with '\n', so the previous value
    // and the next label stay on separate lines.
    void startBlock()
    {
        if (m_added)
            m_text += QLatin1Char('\n');
        else
            m_text.reserve(256);
        m_added = true;
    }

    QString m_text;
    // Stays false when every value was empty; the text then stays empty and the row gets no
    // tooltip.
    bool m_added = false;
};

// The fields both kinds of row take alike from the node.
DeviceRowItem rowFromNode(const CachedDevice &t_node, DeviceRowTexts &t_texts)
{
    // Leaves displayName, info and lastUserName empty for the two callers to fill in.
    DeviceRowItem row;
    row.nodeType = t_texts.code(t_node.nodeClass);
    row.offline = t_node.offline;
    row.deviceIcon = t_texts.icon(t_node.nodeClass);
    row.nodeId = t_node.id;
    row.managementOptions = t_node.managementOptions;
    return row;
}

DeviceRowItem rowFromDevice(const CachedDevice &t_device, DeviceRowTexts &t_texts)
{
    DeviceRowItem row = rowFromNode(t_device, t_texts);
    // A device falls back to its public IP as a last resort before emptyName.
    row.displayName = firstNonEmpty(
        {&t_device.displayName, &t_device.systemName, &t_device.dnsName, &t_device.netbiosName, &t_device.publicIP},
        t_texts);

    // The tooltip order is BIOS serial, public IP, IP addresses, MAC addresses, then the OS
    // blocks.
    InfoText info;
    info.addValue(t_texts.bios, t_device.biosSerialNumber);
    info.addValue(t_texts.publicIp, t_device.publicIP);
    info.addList(t_texts.ipAddresses, t_device.ipAddresses);
    info.addList(t_texts.macAddresses, t_device.macAddresses);
    info.addOs(t_device, t_texts);
    row.info = info.text();

    // Without the flag the line stays empty; with it, a user "admin" gives "Last login by admin".
    if (t_device.hasLastLoggedInUser)
        row.lastUserName = t_texts.lastLoginBy + QLatin1Char(' ') + t_device.lastLoggedInUser;
    return row;
}

DeviceRowItem rowFromSearchMatch(const CachedDevice &t_match, DeviceRowTexts &t_texts)
{
    DeviceRowItem row = rowFromNode(t_match, t_texts);
    // A search match has no public IP fallback, so with all four names empty it shows emptyName.
    row.displayName =
        firstNonEmpty({&t_match.displayName, &t_match.systemName, &t_match.dnsName, &t_match.netbiosName}, t_texts);

    // A match's tooltip holds only the BIOS serial and the OS blocks.
    InfoText info;
    info.addValue(t_texts.bios, t_match.biosSerialNumber);
    info.addOs(t_match, t_texts);
    row.info = info.text();

    row.lastUserName = t_texts.code(t_match.matchAttr) + QStringLiteral(": ") + t_match.matchAttrValue;
    return row;
}

// Keeps list order and skips null pointers; the reserve counts them too, so the vector may end up
// with spare capacity.
template <typename Model>
QVector<CachedDevice> cachedFrom(const QList<Model *> &t_models, CachedDevice (*t_make)(const Model &))
{
    QVector<CachedDevice> devices;
    devices.reserve(t_models.size());
    for (const Model *model : t_models) {
        if (model)
            devices << t_make(*model);
    }
    return devices;
}

// One DeviceRowTexts serves the whole list, so each label is translated once, and each node
// class's text and icon are found once per list.
QVector<DeviceRowItem> rowsFrom(const QVector<CachedDevice> &t_devices,
                                DeviceRowItem (*t_row)(const CachedDevice &, DeviceRowTexts &))
{
    DeviceRowTexts texts;
    QVector<DeviceRowItem> rows;
    rows.reserve(t_devices.size());
    for (const CachedDevice &device : t_devices)
        rows << t_row(device, texts);
    return rows;
}

} // namespace

// A single row gets a fresh DeviceRowTexts, so nothing is cached between calls. It goes through
// CachedDevice so that it matches the rows built for a whole list.
DeviceRowItem DeviceRowBuilder::deviceRowFromDevice(const Orvex::OXDevice &t_device)
{
    DeviceRowTexts texts;
    return rowFromDevice(CachedDevice::fromDevice(t_device), texts);
}

DeviceRowItem DeviceRowBuilder::deviceRowFromSearchMatch(const Orvex::OXDeviceSearchMatch &t_match)
{
    DeviceRowTexts texts;
    return rowFromSearchMatch(CachedDevice::fromSearchMatch(t_match), texts);
}

QVector<CachedDevice> DeviceRowBuilder::cachedDevicesFrom(const QList<Orvex::OXDevice *> &t_devices)
{
    return cachedFrom(t_devices, &CachedDevice::fromDevice);
}

QVector<CachedDevice> DeviceRowBuilder::cachedMatchesFrom(const QList<Orvex::OXDeviceSearchMatch *> &t_matches)
{
    return cachedFrom(t_matches, &CachedDevice::fromSearchMatch);
}

QVector<DeviceRowItem> DeviceRowBuilder::deviceRowsFromDevices(const QVector<CachedDevice> &t_devices)
{
    return rowsFrom(t_devices, &rowFromDevice);
}

QVector<DeviceRowItem> DeviceRowBuilder::deviceRowsFromSearchMatches(const QVector<CachedDevice> &t_matches)
{
    return rowsFrom(t_matches, &rowFromSearchMatch);
}

// The checks are case-sensitive substring tests, tried in order, and the first hit wins. For
// example, "MAC_LAPTOP" contains "MAC" and gets the apple icon.
QString DeviceRowBuilder::iconForNodeClass(const QString &t_nodeClass)
{
    const auto has = [&t_nodeClass](const char *t_part) { return t_nodeClass.contains(QLatin1String(t_part)); };
    if (has("WINDOWS_SERVER") || has("WINDOWS_WORKSTATION"))
        return QStringLiteral("qrc:/images/windows_icon.png");
    if (has("MAC") || has("MAC_SERVER"))
        return QStringLiteral("qrc:/images/apple_icon.png");
    if (has("LINUX_SERVER") || has("LINUX_WORKSTATION"))
        return QStringLiteral("qrc:/images/linux_icon.png");
    if (has("VMWARE_VM_HOST"))
        return QStringLiteral("qrc:/images/vm_host_icon.png");
    if (has("VMWARE_VM_GUEST"))
        return QStringLiteral("qrc:/images/vm_guest_icon.png");
    if (has("CLOUD_MONITOR_TARGET"))
        return QStringLiteral("qrc:/images/cloud_icon.png");
    // Checked before the NMS_ prefix below, so this class gets the server icon instead of the
    // globe.
    if (has("NMS_NETWORK_MANAGEMENT_AGENT"))
        return QStringLiteral("qrc:/images/server_icon.png");
    if (t_nodeClass.startsWith(QLatin1String("NMS_")))
        return QStringLiteral("qrc:/images/globe_icon.png");
    // Any class matching none of the checks above, the empty one included, gets the question icon.
    return QStringLiteral("qrc:/images/question_icon.png");
}
