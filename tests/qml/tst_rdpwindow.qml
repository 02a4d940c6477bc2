import QtQuick 2.15
import QtQuick.Window 2.2
import QtTest 1.2

// The Remote Desktop dialog as the main window opens it, over the real launcher and the
// local service.
TestCase {
    id: testCase
    name: "RDPWindow"
    when: windowShown

    property var mainWindow: null

    // The controller decides the layout after the profile and after the organizations.
    SignalSpy {
        id: showLoginSpy
        signalName: "showLogin"
    }

    SignalSpy {
        id: layoutSpy
        signalName: "isSmallModeChanged"
    }

    readonly property string scriptingOptions: JSON.stringify({
        credentials: { roles: ["SR_MAC_SCRIPT", "SR_RDP_ACCESS"], credentials: [{ id: 7, name: "Admin" }] }
    })

    function openMain(userType) {
        sceneTest.resetMain()
        sceneTest.route("GET", "/v2/me", 200, JSON.stringify({ id: 7, userType: userType }))
        sceneTest.route("GET", "/v2/organizations", 200, "[]")
        sceneTest.route("GET", "/v2/devices-detailed", 200, JSON.stringify([
            { id: 99, nodeClass: "WINDOWS_SERVER", displayName: "Other", managementOptions: ["rdp"] }]))
        for (var node = 42; node <= 43; ++node)
            sceneTest.route("GET", "/v2/device/" + node + "/scripting/options", 200, scriptingOptions)
        var component = Qt.createComponent("qrc:/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        mainWindow = createTemporaryObject(component, testCase)
        verify(mainWindow)
        layoutSpy.target = dashboard
        layoutSpy.clear()
        sceneTest.signIn("token-1")
        tryVerify(function() { return layoutSpy.count >= 2 })
        compare(dashboard.isEndUser, userType !== "TECHNICIAN")
        mainWindow.show()
        tryVerify(function() { return mainWindow.active }, 5000, "the main window gets the focus")
        // A size set after showing reaches the window's overlay too, where the menus are
        // placed; the offscreen platform leaves it empty for the first size.
        mainWindow.width = 640
        mainWindow.height = 480
        tryVerify(function() { return mainWindow.overlay.width === 640 && mainWindow.overlay.height === 480 })
    }

    // Opens the dialog as a device row's Remote Desktop action does.
    function openDialog(nodeId) {
        dashboard.openRemoteDesktop(nodeId)
        var dialog = mainWindow.rdpDialog
        verify(dialog, "the dialog is created")
        tryVerify(function() { return dialog.visible })
        return dialog
    }

    function child(dialog, name) {
        var item = findChild(dialog.contentItem, name)
        verify(item, name)
        return item
    }

    function lastRequestTo(path) {
        for (var i = sceneTest.requestCount - 1; i >= 0; --i) {
            var request = sceneTest.request(i)
            if (request.path === path)
                return request
        }
        return null
    }

    function test_technicianChoosesCredentialGatewayAndOptions() {
        openMain("TECHNICIAN")
        sceneTest.route("POST", "/v2/device/42/session/RDP_FILE", 200, JSON.stringify({ url: "" }), true)
        var dialog = openDialog(42)
        compare(dialog.title, "Remote Desktop")
        compare(dialog.height, 340)
        compare(dialog.minimumHeight, dialog.maximumHeight)
        compare(dialog.width, 600)
        compare(dialog.modality, Qt.WindowModal)

        // The device's credential choices, with the RDP access role preselected.
        tryVerify(function() { return sceneTest.requestsTo("/v2/device/42/scripting/options") === 1 })
        var credentials = child(dialog, "credentialCombo")
        verify(credentials.visible)
        tryCompare(credentials, "count", 4)
        var texts = []
        for (var i = 0; i < credentials.count; ++i)
            texts.push(credentials.textAt(i))
        compare(texts, ["None", "Preferred Mac Credential", "Default RDP access credential", "Admin"])
        compare(credentials.currentIndex, 2)
        verify(!child(dialog, "adminCheckBox").checked)
        verify(child(dialog, "autoConfigCheckBox").checked)

        var gateways = child(dialog, "gatewayCombo")
        compare(gateways.count, 6)
        compare(gateways.displayText, "Auto")
        gateways.currentIndex = 5
        compare(gateways.displayText, "Sydney, Australia")
        credentials.currentIndex = 3
        mouseClick(child(dialog, "adminCheckBox"))
        mouseClick(child(dialog, "autoConfigCheckBox"))
        mouseClick(child(dialog, "connectButton"))

        tryVerify(function() { return lastRequestTo("/v2/device/42/session/RDP_FILE") !== null })
        var body = JSON.parse(lastRequestTo("/v2/device/42/session/RDP_FILE").body)
        compare(body.rdp.gatewayRegion, "ap-southeast-2")
        compare(body.rdp.credentialId, 7)
        compare(body.rdp.autoProvision, false)
        compare(body.rdp.connectionSettings.administrative_session, true)

        // While the request runs the choices are locked, but the dialog can still be closed.
        tryCompare(rdpWindowObject, "isRDPRequesting", true)
        verify(child(dialog, "busyOverlay").visible)
        verify(child(dialog, "busyIndicator").running)
        var locked = ["credentialCombo", "gatewayCombo", "adminCheckBox", "autoConfigCheckBox", "connectButton"]
        for (var j = 0; j < locked.length; ++j)
            verify(!child(dialog, locked[j]).enabled, locked[j])
        var close = child(dialog, "closeButton")
        verify(close.enabled)
        mouseClick(close)
        tryVerify(function() { return mainWindow.rdpDialog === null })
        sceneTest.releaseHeld()
        tryCompare(rdpWindowObject, "isRDPRequesting", false)
    }

    // Closing the dialog gives its request up: the answer that comes later downloads and
    // opens nothing, and the next dialog's Connect goes through.
    function test_closingTheDialogDropsItsRunningRequest() {
        openMain("TECHNICIAN")
        var service = sceneTest.sessionEnvironment()
        sceneTest.route("POST", "/v2/device/42/session/RDP_FILE", 200,
                        JSON.stringify({ url: service + "/files/42.rdp" }), true)
        sceneTest.route("GET", "/files/42.rdp", 200, "full address:s:10.0.0.4")
        sceneTest.route("POST", "/v2/device/43/session/RDP_FILE", 200,
                        JSON.stringify({ url: service + "/files/43.rdp" }))
        sceneTest.route("GET", "/files/43.rdp", 200, "full address:s:10.0.0.5")
        var dialog = openDialog(42)
        tryVerify(function() { return sceneTest.requestsTo("/v2/device/42/scripting/options") === 1 })
        mouseClick(child(dialog, "connectButton"))
        tryVerify(function() { return sceneTest.requestsTo("/v2/device/42/session/RDP_FILE") === 1 })
        tryCompare(rdpWindowObject, "isRDPRequesting", true)
        mouseClick(child(dialog, "closeButton"))
        tryVerify(function() { return mainWindow.rdpDialog === null })
        compare(rdpWindowObject.isRDPRequesting, false)
        verify(sceneTest.releaseHeld())

        // By the time the next dialog's file is open, the first answer has long come back.
        var next = openDialog(43)
        tryVerify(function() { return sceneTest.requestsTo("/v2/device/43/scripting/options") === 1 })
        mouseClick(child(next, "connectButton"))
        tryVerify(function() { return sceneTest.openedUrls.length > 0 }, 5000, "the next file is opened")
        compare(sceneTest.openedUrls.length, 1)
        verify(sceneTest.openedUrls[0].endsWith("/rdp/43.rdp"), sceneTest.openedUrls[0])
        compare(sceneTest.requestsTo("/files/42.rdp"), 0)
        compare(sceneTest.shownDialogs, [])
        next.close()
        tryVerify(function() { return mainWindow.rdpDialog === null })
    }

    function test_endUserConnectsWithoutCredentialOrAdministrativeSession() {
        openMain("ADMIN")
        sceneTest.route("POST", "/v2/device/42/session/RDP_FILE", 200, JSON.stringify({ url: "" }), true)
        // What a technician's dialog left behind must not leak into the end user's request.
        rdpWindowObject.selectedCredential = 2
        var dialog = openDialog(42)
        compare(dialog.height, 210)
        verify(!child(dialog, "credentialCombo").visible)
        verify(!child(dialog, "adminCheckBox").visible)
        verify(!child(dialog, "credentialLabel").visible)
        compare(child(dialog, "gatewayCombo").y, 30)
        var paths = []
        for (var i = 0; i < sceneTest.requestCount; ++i)
            paths.push(sceneTest.request(i).path)
        compare(sceneTest.requestsTo("/v2/device/42/scripting/options"), 0, paths.join(" "))
        mouseClick(child(dialog, "connectButton"))
        tryVerify(function() { return lastRequestTo("/v2/device/42/session/RDP_FILE") !== null })
        var body = JSON.parse(lastRequestTo("/v2/device/42/session/RDP_FILE").body)
        verify(!("credentialId" in body.rdp), "no credential is sent")
        compare(body.rdp.connectionSettings.administrative_session, false)
        compare(body.rdp.gatewayRegion, "auto")
        compare(body.rdp.autoProvision, true)
        dialog.close()
        sceneTest.releaseHeld()
        tryCompare(rdpWindowObject, "isRDPRequesting", false)
    }

    function test_dialogConnectsToTheRequestedDevice() {
        openMain("TECHNICIAN")
        // The device list's current row is another device, or none at all: the dialog
        // still serves the device it was opened for.
        tryCompare(mainWindow.deviceListView, "count", 1)
        mainWindow.deviceListView.currentIndex = 0
        var dialog = openDialog(42)
        tryVerify(function() { return sceneTest.requestsTo("/v2/device/42/scripting/options") === 1 })
        compare(sceneTest.requestsTo("/v2/device/99/scripting/options"), 0)
        compare(dialog.nodeId, 42)
        dialog.close()
    }

    function test_aNewRequestReplacesTheOpenDialog() {
        openMain("TECHNICIAN")
        var first = openDialog(42)
        var second = openDialog(43)
        verify(first !== second)
        tryVerify(function() {
            return sceneTest.requestsTo("/v2/device/42/scripting/options") === 1
                && sceneTest.requestsTo("/v2/device/43/scripting/options") === 1
        })
        tryVerify(function() { return !first.visible }, 5000, "the first dialog goes")
        compare(mainWindow.rdpDialog, second)
        second.close()
        tryVerify(function() { return mainWindow.rdpDialog === null })
    }

    function test_expiredSessionClosesTheDialogAndShowsTheSignIn() {
        openMain("TECHNICIAN")
        sceneTest.route("POST", "/v2/device/42/session/RDP_FILE", 401,
                        JSON.stringify({ error: "not_authenticated" }))
        var dialog = openDialog(42)
        tryVerify(function() { return sceneTest.requestsTo("/v2/device/42/scripting/options") === 1 })
        // Nothing to refresh with: the session ends.
        sceneTest.dropRefreshToken()
        showLoginSpy.target = dashboard
        showLoginSpy.clear()
        mouseClick(child(dialog, "connectButton"))
        var loginWindow = findChild(mainWindow, "loginWindow")
        tryVerify(function() { return loginWindow.visible }, 5000, "the sign-in window shows")
        tryVerify(function() { return mainWindow.rdpDialog === null }, 5000, "the dialog does not stay over it")
        verify(!mainWindow.visible)
        // Once, not once more for the dialog that was open.
        compare(showLoginSpy.count, 1)
        loginWindow.hide()
    }
}
