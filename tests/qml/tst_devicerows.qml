import QtQuick 2.15
import QtQuick.Window 2.2
import QtTest 1.2

// Device rows of the main window and the actions they start, over the real controller and
// launcher against the local service.
TestCase {
    id: testCase
    name: "DeviceRows"
    when: windowShown

    property var mainWindow: null

    // The controller decides the layout after the profile and after the organizations.
    SignalSpy {
        id: layoutSpy
        signalName: "isSmallModeChanged"
    }

    // Devices as the service sends them.
    function windowsRow(options) {
        return { id: 40, nodeClass: "WINDOWS_WORKSTATION", offline: false, displayName: "ws-01",
                 system: { biosSerialNumber: "SN-4711" }, os: { name: "Windows 11 Pro" },
                 lastLoggedInUser: "CORP\\ann", managementOptions: options }
    }

    function linuxRow(options) {
        return { id: 41, nodeClass: "LINUX_SERVER", offline: false, displayName: "lx-02", managementOptions: options }
    }

    // The main window signed in, its device list showing the rows, in the given layout.
    function openMain(rows, compact, endUser) {
        sceneTest.resetMain()
        sceneTest.route("GET", "/v2/me", 200, JSON.stringify({ id: 7, userType: endUser ? "ADMIN" : "TECHNICIAN" }))
        sceneTest.route("GET", "/v2/organizations", 200, "[]")
        sceneTest.route("GET", "/v2/devices-detailed", 200, JSON.stringify(rows))
        for (var node = 40; node <= 41; ++node) {
            var base = "/v2/device/" + node
            sceneTest.route("GET", base + "/scripting/options", 200, JSON.stringify({ credentials: { roles: [] } }))
            sceneTest.route("GET", base + "/dashboard-url", 200, JSON.stringify({ url: "https://dash.example/" + node }))
            sceneTest.route("GET", base + "/remoting/options", 200, "[]", true)
            var sessions = ["TEAMVIEWER", "SPLASHTOP", "ORVEX", "TERMINAL_WEB"]
            for (var i = 0; i < sessions.length; ++i)
                sceneTest.route("POST", base + "/session/" + sessions[i], 200,
                                JSON.stringify({ url: "https://session.example/" + node + "/" + sessions[i] }))
        }
        var component = Qt.createComponent("qrc:/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        mainWindow = createTemporaryObject(component, testCase)
        verify(mainWindow)
        layoutSpy.target = dashboard
        layoutSpy.clear()
        sceneTest.signIn("token-1")
        tryVerify(function() { return layoutSpy.count >= 2 })
        compare(dashboard.isEndUser, endUser === true)
        // An end user with "All" and no organization gets the compact layout; the rows are
        // looked at in both layouts for either kind of user.
        dashboard.isSmallMode = compact === true
        userSettings.defaultRemoteApp = ""
        mainWindow.show()
        tryVerify(function() { return mainWindow.active }, 5000, "the main window gets the focus")
        // A size set after showing reaches the window's overlay too, where the menus are
        // placed; the offscreen platform leaves it empty for the first size.
        mainWindow.width = 900
        mainWindow.height = 600
        tryVerify(function() { return mainWindow.overlay.width === 900 && mainWindow.overlay.height === 600 })
        tryCompare(mainWindow.deviceListView, "count", rows.length)
        sceneTest.clearShownDialogs()
    }

    function row(index) {
        var view = mainWindow.deviceListView
        view.positionViewAtIndex(index, ListView.Contain)
        var item = view.itemAtIndex(index)
        verify(item, "device row " + index)
        return item
    }

    function child(name, root) {
        var item = findChild(root, name)
        verify(item, name)
        return item
    }

    function hover(index) {
        var item = row(index)
        mouseMove(item, item.width / 3, item.height / 2)
        tryVerify(function() { return item.hovered && mainWindow.deviceListView.currentIndex === index })
        return item
    }

    function openActionMenu(index) {
        var item = hover(index)
        var icon = child("manageIcon", item)
        verify(icon.visible, "the manage icon shows on the current row")
        mouseMove(icon, icon.width / 2, icon.height / 2)
        var menu = mainWindow.actionMenu
        tryVerify(function() { return menu.opened }, 5000, "the action menu opens")
        // Nothing else draws a frame here; the menu's entries take their places in one.
        waitForRendering(menu.contentItem)
        return menu
    }

    function sessionRequests(node) {
        var paths = []
        for (var i = 0; i < sceneTest.requestCount; ++i) {
            var path = sceneTest.request(i).path
            if (path.indexOf("/v2/device/" + node + "/session/") === 0 || path.indexOf("/dashboard-url") !== -1
                    || path.indexOf("/scripting/options") !== -1)
                paths.push(path)
        }
        return paths
    }

    function test_rowShowsTheDevice_data() {
        return [
            { tag: "online with details", device: windowsRow(["rdp"]), nodeType: "Windows Workstation",
              bar: "#26a644", info: true, lastUser: "Last login by CORP\\ann" },
            { tag: "offline without details", device: (function() { var r = linuxRow([]); r.offline = true; return r })(),
              nodeType: "Linux Server", bar: "#e1e2e4", info: false, lastUser: "" }
        ]
    }

    function test_rowShowsTheDevice(data) {
        openMain([data.device], false)
        var item = row(0)
        compare(item.height, 64)
        compare(child("deviceName", item).text, data.device.displayName)
        compare(child("deviceName", item).font.bold, true)
        compare(child("nodeType", item).text, data.nodeType)
        compare(String(child("healthBar", item).color), data.bar)
        compare(child("healthBar", item).width, 8)
        compare(child("deviceIcon", item).status, Image.Ready)
        compare(child("infoIcon", item).visible, data.info)
        if (data.info)
            compare(child("infoIcon", item).status, Image.Ready)
        compare(child("lastUserName", item).visible, data.lastUser !== "")
        compare(child("lastUserName", item).text, data.lastUser)
    }

    function test_infoTooltipOnHover() {
        openMain([windowsRow(["rdp"])], false)
        var icon = child("infoIcon", hover(0))
        var tip = child("infoToolTip", icon)
        verify(!tip.visible)
        mouseMove(icon, icon.width / 2, icon.height / 2)
        tryVerify(function() { return tip.visible })
        verify(tip.contentItem.text.indexOf("SN-4711") !== -1, tip.contentItem.text)
        verify(tip.contentItem.text.indexOf("Windows 11 Pro") !== -1, tip.contentItem.text)
    }

    function test_rowsAreSortedByName() {
        openMain([linuxRow([]), windowsRow([]), { id: 5, nodeClass: "LINUX_SERVER", displayName: "Alpha" }], false)
        compare(row(0).rowName, "Alpha")
        compare(row(1).rowName, "lx-02")
        compare(row(2).rowName, "ws-01")
    }

    function test_compactButtonsFollowOptionsAndNodeType_data() {
        var all = ["rdp", "orvexconnect", "system_terminal", "terminal", "teamviewer", "splashtop"]
        return [
            { tag: "windows, all", device: windowsRow(all), endUser: false,
              buttons: ["rdpButton", "orvexConnectButton", "systemTerminalButton", "terminalButton",
                        "systemPowershellButton", "powershellButton", "teamViewerButton", "splashtopButton",
                        "openInOrvexButton"],
              names: { systemTerminalButton: "CLI (as System)", terminalButton: "CLI (as User)" } },
            { tag: "linux, terminals", device: linuxRow(["terminal", "system_terminal"]), endUser: false,
              buttons: ["systemTerminalButton", "terminalButton", "openInOrvexButton"],
              names: { systemTerminalButton: "Terminal as Root", terminalButton: "Terminal" } },
            { tag: "end user", device: windowsRow(["rdp", "terminal"]), endUser: true,
              buttons: ["rdpButton", "terminalButton", "powershellButton"],
              names: { rdpButton: "Remote Desktop", powershellButton: "PowerShell (as User)" } }
        ]
    }

    function test_compactButtonsFollowOptionsAndNodeType(data) {
        openMain([data.device], true, data.endUser)
        var item = hover(0)
        var buttons = child("actionButtons", item)
        verify(buttons.visible)
        verify(!child("manageIcon", item).visible)
        var shown = []
        for (var i = 0; i < buttons.children.length; ++i) {
            var button = buttons.children[i]
            if (button.visible) {
                shown.push(button.objectName)
                // Icon-only: the tooltip names the button for screen readers as well.
                compare(button.Accessible.name, button.toolTipText)
                compare(button.contentItem.status, Image.Ready)
            }
        }
        compare(shown, data.buttons)
        for (var name in data.names)
            compare(child(name, item).Accessible.name, data.names[name])
    }

    function test_compactButtonShowsItsPressedImage() {
        openMain([windowsRow(["teamviewer"])], true)
        var button = child("teamViewerButton", hover(0))
        verify(String(button.contentItem.source).indexOf("teamviewer_icon") !== -1)
        mousePress(button)
        verify(String(button.contentItem.source).indexOf("teamviewer_clicked_icon") !== -1)
        mouseRelease(button)
        tryVerify(function() { return sceneTest.requestsTo("/v2/device/40/session/TEAMVIEWER") === 1 })
        tryVerify(function() { return sceneTest.openedUrls.indexOf("https://session.example/40/TEAMVIEWER") !== -1 })
    }

    function test_hoverAsksForOptionsOnlyInTheCompactLayout_data() {
        return [
            { tag: "compact", compact: true, requests: 1 },
            { tag: "extended", compact: false, requests: 0 }
        ]
    }

    function test_hoverAsksForOptionsOnlyInTheCompactLayout(data) {
        openMain([windowsRow(["rdp"]), linuxRow(["terminal"])], data.compact)
        var first = "/v2/device/" + row(0).getNodeId() + "/remoting/options"
        var second = "/v2/device/" + row(1).getNodeId() + "/remoting/options"
        hover(0)
        tryVerify(function() { return sceneTest.requestsTo(first) === data.requests })
        // The other device is asked for too, and the first one again after it.
        hover(1)
        tryVerify(function() { return sceneTest.requestsTo(second) === data.requests })
        hover(0)
        tryVerify(function() { return sceneTest.requestsTo(first) === data.requests * 2 })
        // Pointing at the same device again asks nothing more.
        mouseMove(row(0), 10, 10)
        wait(0)
        compare(sceneTest.requestsTo(first), data.requests * 2)
    }

    function test_doubleClickStartsTheDefaultApplication_data() {
        return [
            { tag: "only teamviewer, default rdp", options: ["teamviewer"], preferred: "rdp",
              expected: "/v2/device/40/session/TEAMVIEWER" },
            { tag: "default splashtop offered", options: ["rdp", "splashtop"], preferred: "splashtop",
              expected: "/v2/device/40/session/SPLASHTOP" },
            { tag: "default rdp offered", options: ["rdp", "teamviewer"], preferred: "rdp",
              expected: "/v2/device/40/scripting/options" },
            { tag: "orvexconnect only, ask", options: ["orvexconnect"], preferred: "",
              expected: "/v2/device/40/session/ORVEX" },
            { tag: "terminal only", options: ["terminal"], preferred: "rdp", expected: "" },
            { tag: "two offered, default not offered", options: ["teamviewer", "splashtop"], preferred: "rdp",
              expected: "chooser" },
            { tag: "two offered, ask", options: ["rdp", "orvexconnect"], preferred: "", expected: "chooser" }
        ]
    }

    function test_doubleClickStartsTheDefaultApplication(data) {
        openMain([windowsRow(data.options)], false)
        userSettings.defaultRemoteApp = data.preferred
        var item = hover(0)
        mouseDoubleClickSequence(item, item.width / 3, item.height / 2)
        var chooser = child("chooserMenu", item)
        if (data.expected === "chooser") {
            tryVerify(function() { return chooser.opened })
            compare(sessionRequests(40), [])
        } else if (data.expected !== "") {
            tryVerify(function() { return sessionRequests(40).length === 1 })
            compare(sessionRequests(40), [data.expected])
            verify(!chooser.visible)
        } else {
            wait(0)
            compare(sessionRequests(40), [])
            verify(!chooser.visible)
        }
        if (mainWindow.rdpDialog)
            mainWindow.rdpDialog.close()
    }

    function test_enterOnTheCurrentRowDoesWhatADoubleClickDoes() {
        openMain([linuxRow([]), windowsRow(["splashtop"])], false)
        mainWindow.deviceListView.forceActiveFocus()
        // Focusing the list selects its first row; the arrow moves on.
        compare(mainWindow.deviceListView.currentIndex, 0)
        keyClick(Qt.Key_Down)
        compare(mainWindow.deviceListView.currentIndex, 1)
        verify(row(1).isChecked, "the current row of the focused list is checked")
        keyClick(Qt.Key_Return)
        tryVerify(function() { return sceneTest.requestsTo("/v2/device/40/session/SPLASHTOP") === 1 })
    }

    function test_chooserOffersTheOfferedApplications() {
        openMain([windowsRow(["teamviewer", "splashtop", "terminal"])], false)
        userSettings.defaultRemoteApp = "rdp"
        var item = hover(0)
        mouseDoubleClickSequence(item, item.width / 3, item.height / 2)
        var chooser = child("chooserMenu", item)
        tryVerify(function() { return chooser.opened })
        waitForRendering(chooser.contentItem)
        var heights = {}
        var names = ["chooseRdp", "chooseTeamViewer", "chooseSplashtop", "chooseOrvexConnect"]
        for (var i = 0; i < names.length; ++i)
            heights[names[i]] = child(names[i], chooser.contentItem).height
        compare(heights, { chooseRdp: 0, chooseTeamViewer: 40, chooseSplashtop: 40, chooseOrvexConnect: 0 })
        mouseClick(child("chooseSplashtop", chooser.contentItem))
        tryVerify(function() { return sceneTest.requestsTo("/v2/device/40/session/SPLASHTOP") === 1 })
        compare(sessionRequests(40), ["/v2/device/40/session/SPLASHTOP"])
        tryVerify(function() { return !chooser.visible })
    }

    function test_offlineDeviceRefusesEverythingButTheWebDashboard_data() {
        return [
            { tag: "rdp", call: "openRDP", expected: "" },
            { tag: "teamviewer", call: "openTeamViewer", expected: "" },
            { tag: "splashtop", call: "openSplashtop", expected: "" },
            { tag: "orvexconnect", call: "openOrvexConnect", expected: "" },
            { tag: "terminal", call: "openTerminal", expected: "" },
            { tag: "system terminal", call: "openSystemTerminal", expected: "" },
            { tag: "powershell", call: "openPowershell", expected: "" },
            { tag: "system powershell", call: "openSystemPowershell", expected: "" },
            { tag: "web dashboard", call: "openInOrvex", expected: "/v2/device/40/dashboard-url" }
        ]
    }

    function test_offlineDeviceRefusesEverythingButTheWebDashboard(data) {
        var device = windowsRow(["rdp", "teamviewer", "splashtop", "orvexconnect", "terminal", "system_terminal"])
        device.offline = true
        openMain([device], false)
        row(0)[data.call]()
        if (data.expected !== "") {
            tryVerify(function() { return sessionRequests(40).length === 1 })
            compare(sessionRequests(40), [data.expected])
            compare(sceneTest.shownDialogs, [])
        } else {
            compare(sceneTest.shownDialogs, ["warning|Action unavailable|Device is Offline"])
            wait(0)
            compare(sessionRequests(40), [])
            verify(!mainWindow.rdpDialog, "no Remote Desktop dialog")
        }
    }

    function test_actionMenuEntriesFollowTheRow_data() {
        var all = ["rdp", "orvexconnect", "system_terminal", "terminal", "teamviewer", "splashtop"]
        return [
            { tag: "windows, all", device: windowsRow(all), endUser: false, width: 250,
              entries: ["Remote Desktop", "CLI (as System)", "CLI (as User)", "PowerShell (as System)",
                        "PowerShell (as User)", "TeamViewer", "Splashtop", "Orvex Remote", "Open in Orvex"] },
            { tag: "linux, terminals", device: linuxRow(["terminal", "system_terminal"]), endUser: false, width: 180,
              entries: ["Terminal as Root", "Terminal", "Open in Orvex"] },
            { tag: "windows, system terminal only", device: windowsRow(["system_terminal"]), endUser: false,
              width: 180, entries: ["CLI (as System)", "PowerShell (as System)", "Open in Orvex"] },
            { tag: "end user", device: windowsRow(["rdp"]), endUser: true, width: 180, entries: ["Remote Desktop"] }
        ]
    }

    function test_actionMenuEntriesFollowTheRow(data) {
        openMain([data.device], false, data.endUser)
        var menu = openActionMenu(0)
        var shown = []
        for (var i = 0; i < menu.count; ++i) {
            var entry = menu.itemAt(i)
            if (entry.visible) {
                shown.push(entry.text)
                compare(entry.height, 44)
            } else {
                compare(entry.height, 0)
            }
        }
        compare(shown, data.entries)
        compare(menu.width, data.width)
        // Pointing at the actions asks for the device's current ones.
        tryVerify(function() { return sceneTest.requestsTo("/v2/device/" + data.device.id + "/remoting/options") === 1 })
        // The menu's right edge lines up with the manage icon's.
        var icon = child("manageIcon", row(0))
        var iconRight = icon.mapToItem(mainWindow.deviceListView, icon.width, 0).x
        compare(menu.x + menu.width, iconRight)
    }

    function test_actionMenuFollowsTheDevicesCurrentOptions() {
        openMain([windowsRow(["rdp"])], false)
        var menu = openActionMenu(0)
        verify(child("rdpItem", menu.contentItem).visible)
        verify(!child("teamViewerItem", menu.contentItem).visible)
        tryVerify(function() { return sceneTest.requestsTo("/v2/device/40/remoting/options") === 1 })
        verify(sceneTest.releaseHeld())
        // The held answer was "[]"; the service's current list replaces the row's.
        tryVerify(function() { return !child("rdpItem", menu.contentItem).visible })
        verify(menu.opened, "the menu stays open with the new entries")
        compare(row(0).rowOptions.length, 0)
    }

    function test_actionMenuEntryStartsItsAction_data() {
        return [
            { tag: "teamviewer", entry: "teamViewerItem", expected: "/v2/device/40/session/TEAMVIEWER" },
            { tag: "powershell", entry: "powershellItem", expected: "/v2/device/40/session/TERMINAL_WEB" },
            { tag: "web dashboard", entry: "openInOrvexItem", expected: "/v2/device/40/dashboard-url" },
            { tag: "remote desktop", entry: "rdpItem", expected: "/v2/device/40/scripting/options" }
        ]
    }

    function test_actionMenuEntryStartsItsAction(data) {
        openMain([windowsRow(["rdp", "teamviewer", "terminal"])], false)
        var menu = openActionMenu(0)
        mouseClick(child(data.entry, menu.contentItem))
        tryVerify(function() { return sessionRequests(40).length === 1 })
        compare(sessionRequests(40), [data.expected])
        tryVerify(function() { return !menu.visible })
        verify(!findChild(mainWindow.contentItem, "actionFrame").visible)
        // The list takes the focus back (the Remote Desktop dialog takes it from there).
        verify(mainWindow.deviceListView.focus, "the list takes the focus back")
        if (data.entry === "powershellItem") {
            var body = JSON.parse(sceneTest.request(sceneTest.requestCount - 1).body)
            compare(body.terminal.shell, "POWERSHELL")
            compare(body.terminal.user, "USER")
        }
        if (mainWindow.rdpDialog)
            mainWindow.rdpDialog.close()
    }

    function test_movingToAnotherRowHidesTheMenu() {
        openMain([windowsRow(["rdp"]), linuxRow(["terminal"])], false)
        var menu = openActionMenu(1)
        hover(0)
        tryVerify(function() { return !menu.visible })
    }
}
