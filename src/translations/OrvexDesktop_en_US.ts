<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AboutPopup</name>
    <message>
        <source>App Version</source>
        <translation>App Version</translation>
    </message>
    <message>
        <source>© OrvexHub. All rights reserved.</source>
        <translation>© OrvexHub. All rights reserved.</translation>
    </message>
</context>
<context>
    <name>AddCustomEnvWindow</name>
    <message>
        <source>Add custom environment</source>
        <translation>Add custom environment</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Add</translation>
    </message>
</context>
<context>
    <name>CredentialListModel</name>
    <message>
        <source>None</source>
        <translation>None</translation>
    </message>
</context>
<context>
    <name>Dashboard</name>
    <message>
        <source>WINDOWS_SERVER</source>
        <translation>Windows Server</translation>
    </message>
    <message>
        <source>WINDOWS_WORKSTATION</source>
        <translation>Windows Workstation</translation>
    </message>
    <message>
        <source>WINDOWS_DESKTOP</source>
        <translation>Windows Desktop</translation>
    </message>
    <message>
        <source>WINDOWS_LAPTOP</source>
        <translation>Windows Laptop</translation>
    </message>
    <message>
        <source>LINUX_SERVER</source>
        <translation>Linux Server</translation>
    </message>
    <message>
        <source>LINUX_WORKSTATION</source>
        <translation>Linux Workstation</translation>
    </message>
    <message>
        <source>LINUX_DESKTOP</source>
        <translation>Linux Desktop</translation>
    </message>
    <message>
        <source>LINUX_LAPTOP</source>
        <translation>Linux Laptop</translation>
    </message>
    <message>
        <source>CLOUD_MONITOR_TARGET</source>
        <translation>Cloud Monitor Target</translation>
    </message>
    <message>
        <source>MAC</source>
        <translation>Mac</translation>
    </message>
    <message>
        <source>MAC_SERVER</source>
        <translation>Mac Server</translation>
    </message>
    <message>
        <source>MAC_DESKTOP</source>
        <translation>Mac Desktop</translation>
    </message>
    <message>
        <source>MAC_LAPTOP</source>
        <translation>Mac Laptop</translation>
    </message>
    <message>
        <source>VMWARE_VM_HOST</source>
        <translation>VMware Host</translation>
    </message>
    <message>
        <source>VMWARE_VM_GUEST</source>
        <translation>VMware Virtual Machine</translation>
    </message>
    <message>
        <source>NMS_SERVER</source>
        <translation>NMS Server</translation>
    </message>
    <message>
        <source>NMS_SWITCH</source>
        <translation>NMS Switch</translation>
    </message>
    <message>
        <source>NMS_ROUTER</source>
        <translation>NMS Router</translation>
    </message>
    <message>
        <source>NMS_FIREWALL</source>
        <translation>NMS Firewall</translation>
    </message>
    <message>
        <source>NMS_PRIVATE_NETWORK_GATEWAY</source>
        <translation>NMS Private network gateway</translation>
    </message>
    <message>
        <source>NMS_PRINTER</source>
        <translation>NMS Printer</translation>
    </message>
    <message>
        <source>NMS_SCANNER</source>
        <translation>NMS Scanner</translation>
    </message>
    <message>
        <source>NMS_DIAL_MANAGER</source>
        <translation>NMS Dial manager</translation>
    </message>
    <message>
        <source>NMS_WAP</source>
        <translation>NMS WAP</translation>
    </message>
    <message>
        <source>NMS_IPSLA</source>
        <translation>NMS IPSLA</translation>
    </message>
    <message>
        <source>NMS_COMPUTER</source>
        <translation>NMS Computer</translation>
    </message>
    <message>
        <source>NMS_VM_HOST</source>
        <translation>NMS VM Host</translation>
    </message>
    <message>
        <source>NMS_APPLIANCE</source>
        <translation>NMS Appliance</translation>
    </message>
    <message>
        <source>NMS_OTHER</source>
        <translation>NMS Other</translation>
    </message>
    <message>
        <source>NMS_PHONE</source>
        <translation>NMS Phone</translation>
    </message>
    <message>
        <source>NMS_VIRTUAL_MACHINE</source>
        <translation>NMS Virtual machine</translation>
    </message>
    <message>
        <source>NMS_NETWORK_MANAGEMENT_AGENT</source>
        <translation>NMS Network management agent</translation>
    </message>
    <message>
        <source>name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>systemName</source>
        <translation>System Name</translation>
    </message>
    <message>
        <source>biosSerialNumber</source>
        <translation>Bios Serial Number</translation>
    </message>
    <message>
        <source>lastLoggedOnUser</source>
        <translation>Last logged on user</translation>
    </message>
    <message>
        <source>serialNumber</source>
        <translation>Serial Number</translation>
    </message>
    <message>
        <source>friendlyName</source>
        <translation>Friendly Name</translation>
    </message>
    <message>
        <source>ipAddress</source>
        <translation>IP Address</translation>
    </message>
    <message>
        <source>dnsName</source>
        <translation>DNS Name</translation>
    </message>
    <message>
        <source>macAddress</source>
        <translation>MAC Address</translation>
    </message>
    <message>
        <source>publicIp</source>
        <translation>Public IP</translation>
    </message>
    <message>
        <source>privateIp</source>
        <translation>Private IP</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Empty name</source>
        <translation>Empty name</translation>
    </message>
    <message>
        <source>Last login by</source>
        <translation>Last login by</translation>
    </message>
    <message>
        <source>Bios Serial Number</source>
        <translation>Bios Serial Number</translation>
    </message>
    <message>
        <source>Public IP</source>
        <translation>Public IP</translation>
    </message>
    <message>
        <source>IP Addresses</source>
        <translation>IP Addresses</translation>
    </message>
    <message>
        <source>MAC Addresses</source>
        <translation>MAC Addresses</translation>
    </message>
    <message>
        <source>OS</source>
        <translation>OS</translation>
    </message>
    <message>
        <source>OS Build Number</source>
        <translation>OS Build Number</translation>
    </message>
    <message>
        <source>OS Release ID</source>
        <translation>OS Release ID</translation>
    </message>
    <message>
        <source>Error occurred. Please try again.</source>
        <translation>Error occurred. Please try again.</translation>
    </message>
    <message>
        <source>Sign out locally</source>
        <translation>Sign out locally</translation>
    </message>
    <message>
        <source>Error occurred. Please try again later.</source>
        <translation>Error occurred. Please try again later.</translation>
    </message>
    <message>
        <source>Incorrect file was downloaded. Please try again.</source>
        <translation>Incorrect file was downloaded. Please try again.</translation>
    </message>
    <message>
        <source>The update was saved as %1 but could not be started.</source>
        <translation>The update was saved as %1 but could not be started.</translation>
    </message>
</context>
<context>
    <name>DeviceListDelegate</name>
    <message>
        <source>Action unavailable</source>
        <translation>Action unavailable</translation>
    </message>
    <message>
        <source>Device is Offline</source>
        <translation>Device is Offline</translation>
    </message>
    <message>
        <source>Please select an application:</source>
        <translation>Please select an application:</translation>
    </message>
    <message>
        <source>Device actions</source>
        <translation>Device actions</translation>
    </message>
    <message>
        <source>Remote Desktop</source>
        <translation>Remote Desktop</translation>
    </message>
    <message>
        <source>Orvex Remote</source>
        <translation>Orvex Remote</translation>
    </message>
    <message>
        <source>CLI (as System)</source>
        <translation>CLI (as System)</translation>
    </message>
    <message>
        <source>Terminal as Root</source>
        <translation>Terminal as Root</translation>
    </message>
    <message>
        <source>CLI (as User)</source>
        <translation>CLI (as User)</translation>
    </message>
    <message>
        <source>Terminal</source>
        <translation>Terminal</translation>
    </message>
    <message>
        <source>PowerShell (as System)</source>
        <translation>PowerShell (as System)</translation>
    </message>
    <message>
        <source>PowerShell (as User)</source>
        <translation>PowerShell (as User)</translation>
    </message>
    <message>
        <source>TeamViewer</source>
        <translation>TeamViewer</translation>
    </message>
    <message>
        <source>Splashtop</source>
        <translation>Splashtop</translation>
    </message>
    <message>
        <source>Open in Orvex</source>
        <translation>Open in Orvex</translation>
    </message>
    <message>
        <source>SplashTop</source>
        <translation>SplashTop</translation>
    </message>
</context>
<context>
    <name>DeviceLoader</name>
    <message>
        <source>No devices</source>
        <translation>No devices</translation>
    </message>
</context>
<context>
    <name>DownloadUpdateWindow</name>
    <message>
        <source>Checking for Updates</source>
        <translation>Checking for Updates</translation>
    </message>
    <message>
        <source>Download Now</source>
        <translation>Download Now</translation>
    </message>
    <message>
        <source>App Version</source>
        <translation>App Version</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>EnvironmentModel</name>
    <message>
        <source>app.talvoria.com</source>
        <translation>Talvoria US</translation>
    </message>
    <message>
        <source>us2.talvoria.com</source>
        <translation>Talvoria US2</translation>
    </message>
    <message>
        <source>ca.talvoria.com</source>
        <translation>Talvoria Canada</translation>
    </message>
    <message>
        <source>eu.talvoria.com</source>
        <translation>Talvoria Europe</translation>
    </message>
    <message>
        <source>oc.talvoria.com</source>
        <translation>Talvoria Asia/Pacific (Oceania)</translation>
    </message>
</context>
<context>
    <name>HttpDownload</name>
    <message>
        <source>Error on writing file</source>
        <translation>Error on writing file</translation>
    </message>
    <message>
        <source>The download address is not supported.</source>
        <translation>The download address is not supported.</translation>
    </message>
    <message numerus="yes">
        <source>The download stalled for more than %n second(s).</source>
        <translation>
            <numerusform>The download stalled for more than %n second(s).</numerusform>
            <numerusform>The download stalled for more than %n second(s).</numerusform>
        </translation>
    </message>
    <message>
        <source>The server answered with status %1.</source>
        <translation>The server answered with status %1.</translation>
    </message>
    <message>
        <source>The server redirected the download without a target.</source>
        <translation>The server redirected the download without a target.</translation>
    </message>
    <message>
        <source>The server redirected the download too many times.</source>
        <translation>The server redirected the download too many times.</translation>
    </message>
    <message>
        <source>The server redirected the download to an insecure address.</source>
        <translation>The server redirected the download to an insecure address.</translation>
    </message>
    <message>
        <source>The download is larger than %1.</source>
        <translation>The download is larger than %1.</translation>
    </message>
    <message>
        <source>Error on writing file; the incomplete file %1 could not be removed.</source>
        <translation>Error on writing file; the incomplete file %1 could not be removed.</translation>
    </message>
</context>
<context>
    <name>Login</name>
    <message>
        <source>Add custom</source>
        <translation>Add custom</translation>
    </message>
    <message>
        <source>Please enter correct domain path</source>
        <translation>Please enter correct domain path</translation>
    </message>
    <message>
        <source>Environment with this path already exists</source>
        <translation>Environment with this path already exists</translation>
    </message>
</context>
<context>
    <name>LoginWindow</name>
    <message>
        <source>Authorization</source>
        <translation>Authorization</translation>
    </message>
</context>
<context>
    <name>LoginWindowContent</name>
    <message>
        <source>Sign In</source>
        <translation>Sign In</translation>
    </message>
</context>
<context>
    <name>MainWindowContent</name>
    <message>
        <source>CLI (as System)</source>
        <translation>CLI (as System)</translation>
    </message>
    <message>
        <source>Terminal as Root</source>
        <translation>Terminal as Root</translation>
    </message>
    <message>
        <source>CLI (as User)</source>
        <translation>CLI (as User)</translation>
    </message>
    <message>
        <source>Terminal</source>
        <translation>Terminal</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Clear search</source>
        <translation>Clear search</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>Remote Desktop</source>
        <translation>Remote Desktop</translation>
    </message>
    <message>
        <source>PowerShell (as System)</source>
        <translation>PowerShell (as System)</translation>
    </message>
    <message>
        <source>PowerShell (as User)</source>
        <translation>PowerShell (as User)</translation>
    </message>
    <message>
        <source>TeamViewer</source>
        <translation>TeamViewer</translation>
    </message>
    <message>
        <source>Splashtop</source>
        <translation>Splashtop</translation>
    </message>
    <message>
        <source>Orvex Remote</source>
        <translation>Orvex Remote</translation>
    </message>
    <message>
        <source>Open in Orvex</source>
        <translation>Open in Orvex</translation>
    </message>
    <message>
        <source>Sign In</source>
        <translation>Sign In</translation>
    </message>
    <message>
        <source>Reload</source>
        <translation>Reload</translation>
    </message>
</context>
<context>
    <name>OXUserSession</name>
    <message>
        <source>Please return to the app.</source>
        <translation>Please return to the app.</translation>
    </message>
    <message>
        <source>Error occurred during authorization</source>
        <translation>Error occurred during authorization</translation>
    </message>
    <message>
        <source>The web browser could not be opened for sign-in. Please check that a default browser is set and try again.</source>
        <translation>The web browser could not be opened for sign-in. Please check that a default browser is set and try again.</translation>
    </message>
</context>
<context>
    <name>OrganizationList</name>
    <message>
        <source>All</source>
        <translation>All</translation>
    </message>
</context>
<context>
    <name>Orvex::OXApiEndpoint</name>
    <message>
        <source>The service&apos;s answer could not be read.</source>
        <translation>The service&apos;s answer could not be read.</translation>
    </message>
</context>
<context>
    <name>Orvex::OXHttpRequestWorker</name>
    <message>
        <source>The service&apos;s answer did not arrive in full within %1 seconds; the request was abandoned.</source>
        <translation>The service&apos;s answer did not arrive in full within %1 seconds; the request was abandoned.</translation>
    </message>
    <message>
        <source>The service did not answer within %1 seconds.</source>
        <translation>The service did not answer within %1 seconds.</translation>
    </message>
    <message>
        <source>The service redirected the request to another site (%1); it was not followed.</source>
        <translation>The service redirected the request to another site (%1); it was not followed.</translation>
    </message>
    <message>
        <source>The service redirected the request to %1; it was not followed.</source>
        <translation>The service redirected the request to %1; it was not followed.</translation>
    </message>
    <message>
        <source>The service&apos;s answer is larger than %1; the request was abandoned.</source>
        <translation>The service&apos;s answer is larger than %1; the request was abandoned.</translation>
    </message>
</context>
<context>
    <name>OrvexOAuthReplyHandler</name>
    <message>
        <source>Error occurred during authorization. Please try to sign in again.</source>
        <translation>Error occurred during authorization. Please try to sign in again.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Orvex Desktop</source>
        <translation>Orvex Desktop</translation>
    </message>
    <message>
        <source>Open Orvex Desktop</source>
        <translation>Open Orvex Desktop</translation>
    </message>
    <message>
        <source>Open Orvex Dashboard</source>
        <translation>Open Orvex Dashboard</translation>
    </message>
    <message>
        <source>Check for Updates</source>
        <translation>Check for Updates</translation>
    </message>
    <message>
        <source>About Orvex Desktop</source>
        <translation>About Orvex Desktop</translation>
    </message>
    <message>
        <source>Sign Out</source>
        <translation>Sign Out</translation>
    </message>
    <message>
        <source>Quit Orvex Desktop</source>
        <translation>Quit Orvex Desktop</translation>
    </message>
</context>
<context>
    <name>RDPWindow</name>
    <message>
        <source>Remote Desktop</source>
        <translation>Remote Desktop</translation>
    </message>
    <message>
        <source>Credential</source>
        <translation>Credential</translation>
    </message>
    <message>
        <source>Administrative session</source>
        <translation>Administrative session</translation>
    </message>
    <message>
        <source>Gateway</source>
        <translation>Gateway</translation>
    </message>
    <message>
        <source>Configure Automatically</source>
        <translation>Configure Automatically</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>Oregon, USA</source>
        <translation>Oregon, USA</translation>
    </message>
    <message>
        <source>Ohio, USA</source>
        <translation>Ohio, USA</translation>
    </message>
    <message>
        <source>London, UK</source>
        <translation>London, UK</translation>
    </message>
    <message>
        <source>Frankfurt, Germany</source>
        <translation>Frankfurt, Germany</translation>
    </message>
    <message>
        <source>Sydney, Australia</source>
        <translation>Sydney, Australia</translation>
    </message>
</context>
<context>
    <name>RdpWindow</name>
    <message>
        <source>SR_RDP_ACCESS</source>
        <translation>Default RDP access credential</translation>
    </message>
    <message>
        <source>SR_MAC_SCRIPT</source>
        <translation>Preferred Mac Credential</translation>
    </message>
    <message>
        <source>SR_LINUX_SCRIPT</source>
        <translation>Preferred Linux Credential</translation>
    </message>
    <message>
        <source>SR_LOCAL_ADMINISTRATOR</source>
        <translation>Preferred Windows Local Admin</translation>
    </message>
    <message>
        <source>SR_DOMAIN_ADMINISTRATOR</source>
        <translation>Preferred Windows Domain Admin</translation>
    </message>
    <message>
        <source>SR_WINDOWS_OS_PATCHING</source>
        <translation>Windows OS Patching Preferred Credential</translation>
    </message>
    <message>
        <source>SR_WINDOWS_THIRD_PARTY_PATCHING</source>
        <translation>Windows 3rd Party Patching Preferred Credential</translation>
    </message>
    <message>
        <source>Authentication error</source>
        <translation>Authentication error</translation>
    </message>
    <message>
        <source>Received URL is empty</source>
        <translation>Received URL is empty</translation>
    </message>
    <message>
        <source>Received URL is not allowed</source>
        <translation>Received URL is not allowed</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>The Remote Desktop file cannot be saved.</source>
        <translation>The Remote Desktop file cannot be saved.</translation>
    </message>
    <message>
        <source>Unable to handle url</source>
        <translation>Unable to handle url</translation>
    </message>
    <message>
        <source>There is no application set to open the URL</source>
        <translation>There is no application set to open the URL</translation>
    </message>
</context>
<context>
    <name>TopBar</name>
    <message>
        <source>Open Orvex Dashboard</source>
        <translation>Open Orvex Dashboard</translation>
    </message>
    <message>
        <source>Open at startup</source>
        <translation>Open at startup</translation>
    </message>
    <message>
        <source>Minimized</source>
        <translation>Minimized</translation>
    </message>
    <message>
        <source>Check for Updates now</source>
        <translation>Check for Updates now</translation>
    </message>
    <message>
        <source>Check for Updates at startup</source>
        <translation>Check for Updates at startup</translation>
    </message>
    <message>
        <source>Default actions</source>
        <translation>Default actions</translation>
    </message>
    <message>
        <source>About Orvex Desktop</source>
        <translation>About Orvex Desktop</translation>
    </message>
    <message>
        <source>Sign out</source>
        <translation>Sign out</translation>
    </message>
    <message>
        <source>Quit Orvex Desktop</source>
        <translation>Quit Orvex Desktop</translation>
    </message>
    <message>
        <source>Are you sure you want to sign out?</source>
        <translation>Are you sure you want to sign out?</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Action on double-click:</source>
        <translation>Action on double-click:</translation>
    </message>
    <message>
        <source>Ask me every time</source>
        <translation>Ask me every time</translation>
    </message>
    <message>
        <source>Remote Desktop</source>
        <translation>Remote Desktop</translation>
    </message>
    <message>
        <source>TeamViewer</source>
        <translation>TeamViewer</translation>
    </message>
    <message>
        <source>SplashTop</source>
        <translation>SplashTop</translation>
    </message>
    <message>
        <source>Orvex Remote</source>
        <translation>Orvex Remote</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Orvex Desktop</source>
        <translation>Orvex Desktop</translation>
    </message>
    <message>
        <source>Checking for Updates</source>
        <translation>Checking for Updates</translation>
    </message>
    <message>
        <source>New version %1 is available</source>
        <translation>New version %1 is available</translation>
    </message>
    <message>
        <source>Orvex Desktop is up to date</source>
        <translation>Orvex Desktop is up to date</translation>
    </message>
    <message>
        <source>Downloading new version...</source>
        <translation>Downloading new version...</translation>
    </message>
    <message>
        <source>New version was successfully downloaded</source>
        <translation>New version was successfully downloaded</translation>
    </message>
</context>
</TS>
