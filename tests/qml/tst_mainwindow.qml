import QtQuick 2.15
import QtQuick.Window 2.2
import QtTest 1.2

// The main window over the real controller, organization list and launcher, talking to the
// local service.
TestCase {
    id: testCase
    name: "MainWindow"
    when: windowShown

    property var mainWindow: null

    // The controller decides the layout after the profile and after the organizations.
    SignalSpy {
        id: layoutSpy
        signalName: "isSmallModeChanged"
    }

    SignalSpy {
        id: showLoginSpy
        signalName: "showLogin"
    }

    readonly property string organizations: JSON.stringify([
        { id: 31, name: "Zeta Labs" }, { id: 12, name: "acme" }, { id: 20, name: "Beta Corp" }
    ])

    // A signed-in technician (or end user) with three organizations, the window shown.
    function openMain(userType, signIn) {
        sceneTest.resetMain()
        sceneTest.route("GET", "/v2/me", 200, JSON.stringify({ id: 7, userType: userType }))
        sceneTest.route("GET", "/v2/organizations", 200, organizations)
        sceneTest.route("GET", "/v2/devices-detailed", 200, JSON.stringify([
            { id: 40, nodeClass: "WINDOWS_WORKSTATION", displayName: "ws-01", managementOptions: ["rdp"] }]))
        sceneTest.route("POST", "/oauth/revoke", 200, "")
        var component = Qt.createComponent("qrc:/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        mainWindow = createTemporaryObject(component, testCase)
        verify(mainWindow)
        showLoginSpy.target = dashboard
        showLoginSpy.clear()
        if (signIn !== false) {
            layoutSpy.target = dashboard
            layoutSpy.clear()
            sceneTest.signIn("token-1")
            tryCompare(mainWindow.organizationListView, "count", 4)
            // The list asked for at the sign-in has arrived: a reload asked for while it is
            // on its way is that request's, and sends nothing.
            tryCompare(mainWindow.deviceListView, "count", 1)
            tryVerify(function() { return layoutSpy.count >= 2 })
            compare(dashboard.isEndUser, userType !== "TECHNICIAN")
            // Three organizations: the extended layout.
            compare(dashboard.isSmallMode, false)
        }
        mainWindow.show()
        mainWindow.requestActivate()
        tryVerify(function() { return mainWindow.active }, 5000, "the main window gets the focus")
        // A size set after showing reaches the window's overlay too, where the menus are
        // placed; the offscreen platform leaves it empty for the first size.
        mainWindow.width = 640
        mainWindow.height = 480
        tryVerify(function() { return mainWindow.overlay.width === 640 && mainWindow.overlay.height === 480 })
        return mainWindow
    }

    function child(name, root) {
        var item = findChild(root || mainWindow.contentItem, name)
        verify(item, name)
        return item
    }

    function orgRow(row) {
        var view = mainWindow.organizationListView
        view.positionViewAtIndex(row, ListView.Contain)
        var item = view.itemAtIndex(row)
        verify(item, "organization row " + row)
        return item
    }

    function toggleSwitch(toggle) {
        mouseClick(toggle)
    }

    function openSettingsMenu() {
        var menu = mainWindow.topBar.settingsMenu
        mouseClick(child("settingsButton"))
        tryVerify(function() { return menu.opened }, 5000, "the settings menu opens")
        // Nothing else draws a frame here; the menu's entries take their places in one.
        waitForRendering(menu.contentItem)
        return menu
    }

    function test_organizationColumnFollowsTheLayout_data() {
        return [
            { tag: "extended", smallMode: false },
            { tag: "compact", smallMode: true }
        ]
    }

    function test_organizationColumnFollowsTheLayout(data) {
        openMain("TECHNICIAN")
        dashboard.isSmallMode = data.smallMode
        var column = child("organizationColumn")
        compare(column.width, data.smallMode ? 0 : mainWindow.width * 0.45)
        compare(column.visible, !data.smallMode)
        compare(child("deviceArea").x, column.width)
        // Tab goes from the device list to the search field in the compact layout, else on
        // to the organization column.
        var devices = mainWindow.deviceListView
        devices.forceActiveFocus()
        keyClick(Qt.Key_Tab)
        verify(data.smallMode ? mainWindow.searchField.activeFocus : mainWindow.organizationListView.activeFocus)
    }

    function test_tabChain() {
        openMain("TECHNICIAN")
        mainWindow.organizationListView.forceActiveFocus()
        keyClick(Qt.Key_Tab)
        verify(mainWindow.searchField.activeFocus, "organizations -> search")
        keyClick(Qt.Key_Tab)
        verify(mainWindow.deviceListView.activeFocus, "search -> devices")
    }

    function test_windowSizeIsWrittenBack() {
        openMain("TECHNICIAN")
        mainWindow.width = 720
        mainWindow.height = 510
        tryCompare(dashboard, "windowWidth", 720)
        tryCompare(dashboard, "windowHeight", 510)
        compare(Number(sceneTest.storedValue("UI", "windowWidth")), 720)
        compare(Number(sceneTest.storedValue("UI", "windowHeight")), 510)
        compare(mainWindow.minimumWidth, 300)
        compare(mainWindow.minimumHeight, 300)
    }

    function test_organizationsAreShownSortedUnderAll() {
        openMain("TECHNICIAN")
        var names = []
        for (var row = 0; row < 4; ++row)
            names.push(orgRow(row).orgName)
        compare(names, ["All", "Beta Corp", "Zeta Labs", "acme"])
        compare(orgRow(0).orgId, 0)
        compare(orgRow(1).orgId, 20)
        verify(orgRow(0).highlighted, "the selected row is highlighted")
        verify(!orgRow(1).highlighted)
        // "All" stands left of the organizations under it.
        verify(child("groupIcon", orgRow(0)).x < child("groupIcon", orgRow(1)).x)
        compare(child("groupIcon", orgRow(0)).status, Image.Ready)
    }

    // The query of the last devices request.
    function lastDevicesQuery() {
        for (var i = sceneTest.requestCount - 1; i >= 0; --i) {
            var request = sceneTest.request(i)
            if (request.path === "/v2/devices-detailed")
                return request.query
        }
        return ""
    }

    function test_clickSelectsAnOrganization() {
        openMain("TECHNICIAN")
        var before = sceneTest.requestsTo("/v2/devices-detailed")
        mouseClick(orgRow(2))
        tryVerify(function() { return sceneTest.requestsTo("/v2/devices-detailed") === before + 1 })
        verify(lastDevicesQuery().indexOf("31") !== -1, lastDevicesQuery())
        // Clicking the selected organization again asks nothing more.
        mouseClick(orgRow(2))
        wait(0)
        compare(sceneTest.requestsTo("/v2/devices-detailed"), before + 1)
        compare(dashboard.selectedOrgIndex, 2)
        compare(dashboard.selectedOrgId, 31)
        compare(mainWindow.organizationListView.currentIndex, 2)
        verify(mainWindow.organizationListView.activeFocus)
        verify(orgRow(2).isChecked, "the focused selected row is checked")
    }

    function test_keysStepThroughTheOrganizationsAndWrap_data() {
        return [
            { tag: "down", key: Qt.Key_Down, from: 1, row: 2, orgId: 31 },
            { tag: "down from the last", key: Qt.Key_Down, from: 3, row: 0, orgId: 0 },
            { tag: "up from the first", key: Qt.Key_Up, from: 0, row: 3, orgId: 12 }
        ]
    }

    function test_keysStepThroughTheOrganizationsAndWrap(data) {
        openMain("TECHNICIAN")
        var before = sceneTest.requestsTo("/v2/devices-detailed")
        if (data.from !== 0) {
            mouseClick(orgRow(data.from))
            ++before
            tryVerify(function() { return sceneTest.requestsTo("/v2/devices-detailed") === before })
        }
        mainWindow.organizationListView.forceActiveFocus()
        keyClick(data.key)
        tryVerify(function() { return sceneTest.requestsTo("/v2/devices-detailed") === before + 1 })
        compare(dashboard.selectedOrgIndex, data.row)
        compare(dashboard.selectedOrgId, data.orgId)
        compare(mainWindow.organizationListView.currentIndex, data.row)
    }

    function test_reloadedOrganizationsKeepTheSelection() {
        openMain("TECHNICIAN")
        mouseClick(orgRow(3))
        compare(dashboard.selectedOrgIndex, 3)
        var before = sceneTest.requestsTo("/v2/organizations")
        organizationList.reload()
        tryVerify(function() { return sceneTest.requestsTo("/v2/organizations") === before + 1 })
        // The view is rebuilt from scratch when the rows arrive; its current row must come
        // back to the selected organization.
        tryVerify(function() { return mainWindow.organizationListView.count === 4 })
        tryCompare(mainWindow.organizationListView, "currentIndex", 3)
        verify(orgRow(3).highlighted)
    }

    function test_deviceErrorReplacesTheList_data() {
        return [
            { tag: "reload", signIn: false, loading: false, reload: true },
            { tag: "sign in", signIn: true, loading: false, reload: false },
            { tag: "loading", signIn: true, loading: true, reload: false }
        ]
    }

    function test_deviceErrorReplacesTheList(data) {
        openMain("TECHNICIAN")
        dashboard.isLoading = data.loading
        dashboard.errorMessage = "Service unavailable"
        dashboard.isSignInButtonVisible = data.signIn
        verify(!mainWindow.deviceListView.visible, "the list is hidden behind the error")
        compare(child("deviceErrorLabel").visible, !data.loading)
        compare(child("deviceErrorLabel").text, "Service unavailable")
        compare(child("signInButton").visible, data.signIn && !data.loading)
        compare(child("reloadButton").visible, data.reload)
        compare(child("deviceBusyIndicator").running, data.loading)
        if (!data.loading) {
            // Centred in the list's area, with or without a button under it.
            var label = child("deviceErrorLabel")
            var view = mainWindow.deviceListView
            var labelCentre = label.mapToItem(null, label.width / 2, label.height / 2)
            var viewCentre = view.mapToItem(null, view.width / 2, view.height / 2)
            fuzzyCompare(labelCentre.x, viewCentre.x, 1)
            fuzzyCompare(labelCentre.y, viewCentre.y, 1)
            compare(label.width, view.width - 10)
        }
        if (data.reload) {
            var before = sceneTest.requestsTo("/v2/devices-detailed")
            mouseClick(child("reloadButton"))
            tryVerify(function() { return sceneTest.requestsTo("/v2/devices-detailed") === before + 1 })
            tryVerify(function() { return dashboard.errorMessage === "" }, 5000, "the reloaded list replaces the error")
        }

        dashboard.errorMessage = ""
        verify(mainWindow.deviceListView.visible)
        verify(!child("deviceErrorLabel").visible)
        verify(!child("reloadButton").visible)
    }

    function test_signInButtonShowsTheSignInWindow() {
        openMain("TECHNICIAN")
        dashboard.errorMessage = "Session expired"
        dashboard.isSignInButtonVisible = true
        mouseClick(child("signInButton"))
        compare(showLoginSpy.count, 1)
        var loginWindow = findChild(mainWindow, "loginWindow")
        tryVerify(function() { return loginWindow.visible })
        verify(!mainWindow.visible)
    }

    function test_settingSwitchesWriteTheSettings_data() {
        return [
            { tag: "open at startup", name: "openAtStartSwitch", setting: "isOpenAtStart" },
            { tag: "check at startup", name: "checkUpdatesAtStartSwitch", setting: "isCheckUpdateAtStart" }
        ]
    }

    function test_settingSwitchesWriteTheSettings(data) {
        openMain("TECHNICIAN")
        userSettings[data.setting] = false
        var menu = openSettingsMenu()
        var toggle = child(data.name, menu.contentItem)
        verify(!toggle.checked)
        toggleSwitch(toggle)
        compare(userSettings[data.setting], true)
        verify(menu.opened, "a switch leaves the menu open")
        // A change made elsewhere shows in the switch.
        userSettings[data.setting] = false
        verify(!toggle.checked)
        toggleSwitch(toggle)
        compare(userSettings[data.setting], true)
        userSettings[data.setting] = false
    }

    function test_minimizedSwitchOnlyWhileOpeningAtStartup() {
        openMain("TECHNICIAN")
        userSettings.isOpenAtStart = false
        userSettings.isOpenMinimizedAtStart = false
        var menu = openSettingsMenu()
        var minimized = child("openMinimizedSwitch", menu.contentItem)
        verify(!minimized.visible)
        toggleSwitch(child("openAtStartSwitch", menu.contentItem))
        tryVerify(function() { return minimized.visible && minimized.height === 40 })
        waitForRendering(menu.contentItem)
        toggleSwitch(minimized)
        compare(userSettings.isOpenMinimizedAtStart, true)
        userSettings.isOpenAtStart = false
        userSettings.isOpenMinimizedAtStart = false
    }

    function test_defaultActionChoice_data() {
        return [
            { tag: "ask", item: "defaultAppAsk", value: "" },
            { tag: "rdp", item: "defaultAppRdp", value: "rdp" },
            { tag: "teamviewer", item: "defaultAppTeamViewer", value: "teamviewer" },
            { tag: "splashtop", item: "defaultAppSplashtop", value: "splashtop" },
            { tag: "orvexconnect", item: "defaultAppOrvexConnect", value: "orvexconnect" }
        ]
    }

    function test_defaultActionChoice(data) {
        openMain("TECHNICIAN")
        userSettings.defaultRemoteApp = data.value === "rdp" ? "splashtop" : "rdp"
        var menu = openSettingsMenu()
        var submenu = child("defaultActionsMenu", menu)
        submenu.open()
        tryVerify(function() { return submenu.opened })
        waitForRendering(submenu.contentItem)
        var item = child(data.item, submenu.contentItem)
        verify(!item.checked)
        mouseClick(item)
        compare(userSettings.defaultRemoteApp, data.value)
        verify(item.checked)
        // One choice is checked at a time.
        var checkedCount = 0
        for (var i = 0; i < submenu.count; ++i) {
            var entry = submenu.itemAt(i)
            if (entry && entry.checkable && entry.checked)
                ++checkedCount
        }
        compare(checkedCount, 1)
        userSettings.defaultRemoteApp = ""
    }

    function test_signOutAsksFirst_data() {
        return [
            { tag: "no", button: "signOutNoButton", revocations: 0 },
            { tag: "yes", button: "signOutYesButton", revocations: 2 }
        ]
    }

    function test_signOutAsksFirst(data) {
        openMain("TECHNICIAN")
        var menu = openSettingsMenu()
        mouseClick(child("signOutItem", menu.contentItem))
        var popup = mainWindow.topBar.signOutPopup
        tryVerify(function() { return popup.opened })
        mouseClick(child(data.button, popup.contentItem))
        tryVerify(function() { return !popup.visible })
        if (data.revocations > 0) {
            tryVerify(function() { return sceneTest.requestsTo("/oauth/revoke") === data.revocations })
            tryCompare(showLoginSpy, "count", 1)
            tryVerify(function() { return !mainWindow.visible })
        } else {
            verify(mainWindow.visible)
            compare(sceneTest.requestsTo("/oauth/revoke"), 0)
            compare(dashboard.isSigningOut, false)
        }
    }

    function test_signOutOverlayCoversTheWindow() {
        openMain("TECHNICIAN")
        var overlay = child("signOutOverlay")
        verify(!overlay.visible)
        dashboard.isSigningOut = true
        verify(overlay.visible)
        compare(overlay.width, mainWindow.width)
        verify(child("signOutBusyIndicator").running)
        // Clicks on the organization column do not reach it while signing out.
        mouseClick(orgRow(2))
        compare(dashboard.selectedOrgIndex, 0)
        dashboard.isSigningOut = false
        verify(!overlay.visible)
    }

    function test_settingsMenuEntriesCallTheController() {
        openMain("TECHNICIAN")
        var menu = openSettingsMenu()
        mouseClick(child("openDashboardItem", menu.contentItem))
        tryVerify(function() { return sceneTest.openedUrls.indexOf(dashboard.appEnvUrl()) !== -1 })
        verify(!menu.opened)
    }

    function test_updateCheckEntryFollowsTheBuild_data() {
        return [ { tag: "with installer", offered: true }, { tag: "without installer", offered: false } ]
    }

    function test_updateCheckEntryFollowsTheBuild(data) {
        sceneTest.publishUpdateCheck(data.offered)
        openMain("TECHNICIAN")
        sceneTest.route("GET", "/v2/components", 200, "{}", true)
        userSettings.isCheckUpdateAtStart = false
        var menu = openSettingsMenu()
        // The switch for the check at start-up goes with the entry: where there is no
        // installer neither can be used.
        var atStart = child("checkUpdatesAtStartSwitch", menu.contentItem)
        compare(atStart.enabled, data.offered)
        toggleSwitch(atStart)
        compare(userSettings.isCheckUpdateAtStart, data.offered)
        compare(atStart.checked, data.offered)
        userSettings.isCheckUpdateAtStart = false
        var item = child("checkUpdatesItem", menu.contentItem)
        compare(item.enabled, data.offered)
        mouseClick(item)
        if (data.offered) {
            tryVerify(function() { return mainWindow.updateWindow && mainWindow.updateWindow.visible })
            tryVerify(function() { return sceneTest.requestsTo("/v2/components") === 1 })
            mainWindow.updateWindow.close()
            sceneTest.releaseHeld()
        } else {
            verify(menu.opened, "a disabled entry leaves the menu open")
            compare(mainWindow.updateWindow, null)
            menu.close()
        }
    }

    // Every other case plays a build with an installer.
    function cleanup() {
        sceneTest.publishUpdateCheck(true)
    }

    // The menu takes the focus when it opens; the field's selection must outlive that.
    function test_searchContextMenuCutsAndPastes() {
        openMain("ADMIN")
        var field = mainWindow.searchField
        mouseClick(field)
        keyClick(Qt.Key_W)
        keyClick(Qt.Key_S)
        compare(field.text, "ws")
        field.selectAll()
        var menu = child("searchContextMenu", field)
        mouseClick(field, field.width / 4, field.height / 2, Qt.RightButton)
        tryVerify(function() { return menu.opened })
        compare(field.selectedText, "ws")
        var cut = child("cutItem", menu.contentItem)
        verify(cut.enabled, "a selection can be cut")
        verify(child("copyItem", menu.contentItem).enabled, "a selection can be copied")
        mouseClick(cut)
        tryVerify(function() { return !menu.visible })
        compare(field.text, "")

        mouseClick(field, field.width / 4, field.height / 2, Qt.RightButton)
        tryVerify(function() { return menu.opened })
        var paste = child("pasteItem", menu.contentItem)
        verify(!child("cutItem", menu.contentItem).enabled, "nothing selected, nothing to cut")
        verify(paste.enabled)
        mouseClick(paste)
        tryCompare(field, "text", "ws")
    }

    function test_aboutPopupOpensOnce() {
        openMain("TECHNICIAN")
        dashboard.aboutOrvexDesktop()
        var popup = findChild(mainWindow.contentItem, "aboutPopup")
        verify(popup, "the about popup is created")
        tryVerify(function() { return popup.opened })
        verify(mainWindow.isAboutPresented)
        compare(child("aboutTitle", popup.contentItem).text, "Orvex Desktop Companion")
        compare(child("aboutVersion", popup.contentItem).text, "App Version " + Qt.application.version)
        compare(child("aboutAppIcon", popup.contentItem).status, Image.Ready)
        var link = child("dashboardLink", popup.contentItem)
        compare(link.text, dashboard.appEnvUrl())

        // A second request while it is open makes no second popup.
        dashboard.aboutOrvexDesktop()
        keyClick(Qt.Key_Escape)
        tryVerify(function() { return !mainWindow.isAboutPresented })
        tryVerify(function() { return findChild(mainWindow.contentItem, "aboutPopup") === null },
                  5000, "no popup is left after closing the one")

        // And after closing it opens again; its link opens the web dashboard.
        dashboard.aboutOrvexDesktop()
        popup = findChild(mainWindow.contentItem, "aboutPopup")
        verify(popup)
        tryVerify(function() { return popup.opened })
        mouseClick(child("dashboardLink", popup.contentItem))
        tryVerify(function() { return sceneTest.openedUrls.indexOf(dashboard.appEnvUrl()) !== -1 })
        popup.close()
        tryVerify(function() { return !mainWindow.isAboutPresented })
    }

    function test_aboutOverTheSignInWindow() {
        openMain("TECHNICIAN", false)
        mainWindow.hide()
        var loginWindow = findChild(mainWindow, "loginWindow")
        loginWindow.show()
        dashboard.aboutOrvexDesktop()
        var popup = findChild(loginWindow.contentItem, "aboutPopup")
        verify(popup, "the popup opens over the visible sign-in window")
        tryVerify(function() { return popup.opened })
        verify(!mainWindow.visible)
        popup.close()
        tryVerify(function() { return !mainWindow.isAboutPresented })
        loginWindow.hide()
    }

    function updateWindowChild(name) {
        return child(name, mainWindow.updateWindow.contentItem)
    }

    function test_updateWindowStates_data() {
        return [
            { tag: "checking", drive: function() {}, stateId: 0,
              shown: ["busyIndicator", "messageLabel", "versionLabel"], text: ["messageLabel", "Checking for Updates"] },
            { tag: "up to date", drive: function() { dashboard.checkUpdatesCompleted(false) }, stateId: 1,
              shown: ["statusImage", "statusLabel", "versionLabel"], text: ["statusLabel", "Orvex Desktop is up to date"] },
            { tag: "new version", drive: function() {
                  dashboard.newAppVersion = "9.1.0"
                  dashboard.checkUpdatesCompleted(true)
              }, stateId: 2,
              shown: ["statusLabel", "downloadButton", "versionLabel"], text: ["statusLabel", "New version 9.1.0 is available"] },
            { tag: "downloading", drive: function() {
                  dashboard.downloadingNewAppVersion()
                  dashboard.downloadProgress(40)
              }, stateId: 3,
              shown: ["percentLabel", "messageLabel", "progressBar", "cancelButton"], text: ["percentLabel", "40%"] },
            { tag: "downloaded", drive: function() {
                  dashboard.downloadingNewAppVersion()
                  dashboard.downloadingNewAppVersionCompleted()
              }, stateId: 1,
              shown: ["statusImage", "statusLabel", "versionLabel"], text: ["statusLabel", "New version was successfully downloaded"] }
        ]
    }

    function test_updateWindowStates(data) {
        openMain("TECHNICIAN")
        sceneTest.route("GET", "/v2/components", 200, "{}", true)
        dashboard.checkForUpdates()
        var window = mainWindow.updateWindow
        verify(window, "the update window is created")
        tryVerify(function() { return window.visible })
        compare(window.title, "Checking for Updates")
        data.drive()
        compare(window.stateId, data.stateId)
        var all = ["busyIndicator", "percentLabel", "messageLabel", "statusImage", "statusLabel", "downloadButton",
                   "progressBar", "cancelButton", "versionLabel"]
        for (var i = 0; i < all.length; ++i)
            compare(updateWindowChild(all[i]).visible, data.shown.indexOf(all[i]) !== -1, all[i])
        compare(updateWindowChild(data.text[0]).text, data.text[1])
        if (data.stateId === 1)
            compare(updateWindowChild("statusImage").status, Image.Ready)
        if (data.stateId === 3) {
            var fill = findChild(updateWindowChild("progressBar"), "progressFill")
            fuzzyCompare(fill.width, updateWindowChild("progressBar").width * 0.4, 1)
        }
        // The window is as wide as its content and ends below its footer.
        verify(window.width >= updateWindowChild(data.text[0]).implicitWidth + 80)
        var footer = data.stateId === 3 ? updateWindowChild("cancelButton") : updateWindowChild("versionLabel")
        compare(window.height, Math.ceil(footer.y + footer.height + 30))
        window.close()
        sceneTest.releaseHeld()
    }

    // While the installer is on its way the window shows how much of it has arrived, not
    // a figure from before the last burst of data.
    function test_downloadPercentageFollowsTheBytes_data() {
        return [ { tag: "a third", sent: 3700, percent: 37 }, { tag: "nearly all", sent: 9900, percent: 99 } ]
    }

    // The update window over a signed-in technician, its download under way: the service
    // has sent the first bytes of a 10,000-byte installer and holds the rest.
    function startDownloadUnderWay(sentBytes) {
        openMain("TECHNICIAN")
        sceneTest.routeUnderWay("/dl/setup.exe", 10000, sentBytes)
        sceneTest.route("GET", "/v2/components", 200, JSON.stringify({ ORVEX_DESKTOP_WINDOWS: { resources: {
            version: "99.0", url_64: dashboard.appEnvUrl() + "/dl/setup.exe", sha256: "0".repeat(64) } } }))
        dashboard.checkForUpdates()
        var window = mainWindow.updateWindow
        verify(window, "the update window is created")
        tryCompare(window, "stateId", 2)
        waitForRendering(window.contentItem)
        mouseClick(updateWindowChild("downloadButton"))
        compare(window.stateId, 3)
        tryVerify(function() { return sceneTest.requestsTo("/dl/setup.exe") === 1 })
        return window
    }

    function test_downloadPercentageFollowsTheBytes(data) {
        var window = startDownloadUnderWay(data.sent)
        var label = updateWindowChild("percentLabel")
        tryCompare(label, "text", data.percent + "%")
        verify(label.visible)
        var bar = updateWindowChild("progressBar")
        var fill = findChild(bar, "progressFill")
        tryVerify(function() { return Math.abs(fill.width - bar.width * data.percent / 100) <= 1 },
                  5000, "the bar is " + data.percent + " % full")
        // Still downloading: the rest of the file has not come.
        compare(window.stateId, 3)
        compare(sceneTest.requestsTo("/dl/setup.exe"), 1)
        window.close()
        compare(sceneTest.shownDialogs, [])
    }

    // Signing out (the tray's entry or the idle timer reach past the modal window) takes
    // the update window and its download with it; the next sign-in does not bring it back.
    function test_signOutClosesTheUpdateWindow() {
        var window = startDownloadUnderWay(3700)
        tryCompare(updateWindowChild("percentLabel"), "text", "37%")
        dashboard.signOut()
        verify(!window.visible)
        tryCompare(showLoginSpy, "count", 1)
        tryVerify(function() { return !mainWindow.visible })
        sceneTest.signIn("token-2")
        tryVerify(function() { return sceneTest.requestsTo("/v2/me") === 2 })
        verify(!window.visible)
        compare(sceneTest.requestsTo("/v2/components"), 1)
        compare(sceneTest.requestsTo("/dl/setup.exe"), 1)
        compare(sceneTest.shownDialogs, [])
    }

    function test_everyWayOfClosingEndsTheCheck_data() {
        return [
            { tag: "close", leave: function(window) { window.close() } },
            { tag: "hide", leave: function(window) { window.hide() } },
            { tag: "cancel", leave: function(window) {
                  dashboard.downloadingNewAppVersion()
                  mouseClick(findChild(window.contentItem, "cancelButton"))
              } },
            { tag: "escape", leave: function(window) {
                  window.requestActivate()
                  tryVerify(function() { return window.active })
                  keyClick(Qt.Key_Escape)
              } },
            { tag: "controller", leave: function(window) { dashboard.forceCheckUpdatesSpinnerClose() } }
        ]
    }

    function test_everyWayOfClosingEndsTheCheck(data) {
        openMain("TECHNICIAN")
        sceneTest.route("GET", "/v2/components", 200, "{}", true)
        dashboard.checkForUpdates()
        tryVerify(function() { return sceneTest.requestsTo("/v2/components") === 1 })
        var window = mainWindow.updateWindow
        tryVerify(function() { return window.visible })
        // While the window is open a second check only raises it.
        dashboard.checkForUpdates()
        data.leave(window)
        tryVerify(function() { return !window.visible })
        sceneTest.releaseHeld()
        compare(sceneTest.requestsTo("/v2/components"), 1)

        // Once it has gone, the next check asks the service again in the same, reused window.
        dashboard.checkForUpdates()
        tryVerify(function() { return sceneTest.requestsTo("/v2/components") === 2 })
        compare(mainWindow.updateWindow, window)
        tryVerify(function() { return window.visible })
        compare(window.stateId, 0)
        window.close()
        sceneTest.releaseHeld()
    }
}
