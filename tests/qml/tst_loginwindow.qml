import QtQuick 2.0
import QtQuick.Window 2.2
import QtTest 1.2

TestCase {
    id: testCase
    name: "LoginWindow"
    when: windowShown

    property var loginWindow: null

    SignalSpy {
        id: signInCompletedSpy
        signalName: "signInCompleted"
    }

    SignalSpy {
        id: addSelectedSpy
        signalName: "addCustomEnvSelected"
    }

    function openScene(qaMode, customEnvs, environment, isProd) {
        sceneTest.reset(qaMode, customEnvs, environment, isProd)
        signInCompletedSpy.target = loginObject
        signInCompletedSpy.clear()
        addSelectedSpy.target = loginObject
        addSelectedSpy.clear()
        var component = Qt.createComponent("qrc:/LoginWindow.qml")
        compare(component.status, Component.Ready, component.errorString())
        loginWindow = createTemporaryObject(component, testCase)
        verify(loginWindow)
        loginWindow.show()
        loginWindow.requestActivate()
        tryVerify(function() { return loginWindow.active }, 5000, "the sign-in window gets the focus")
        // Its controls come once the window is on the screen.
        tryVerify(function() { return loginWindow.isContentReady }, 5000, "the sign-in window's controls are made")
        return loginWindow
    }

    function child(name) {
        var item = findChild(loginWindow.contentItem, name)
        verify(item, name)
        return item
    }

    function openCombo() {
        var combo = child("envComboBox")
        mouseClick(combo)
        tryVerify(function() { return combo.popup.opened }, 5000, "the environment list opens")
        return combo
    }

    function pickRow(combo, row) {
        var list = combo.popup.contentItem
        list.positionViewAtIndex(row, ListView.Contain)
        var delegate = list.itemAtIndex(row)
        verify(delegate, "row " + row + " is shown")
        mouseClick(delegate)
        tryVerify(function() { return !combo.popup.visible }, 5000, "the environment list closes")
    }

    function clickQaTarget(times) {
        var target = child("qaTarget")
        for (var i = 0; i < times; ++i)
            mouseClick(target)
    }

    function test_layout() {
        openScene(false, [], sceneTest.builtinHost(0), true)
        compare(loginWindow.title, "Authorization")
        compare(loginWindow.width, loginObject.windowWidth)
        compare(loginWindow.height, loginObject.windowHeight)
        compare(loginWindow.minimumWidth, loginWindow.maximumWidth)
        compare(loginWindow.minimumHeight, loginWindow.maximumHeight)
        compare(String(loginWindow.color), "#30404f")

        var panel = child("panel")
        var logo = child("logo")
        var combo = child("envComboBox")
        var button = child("signInButton")
        compare(panel.width, loginWindow.width * 0.8)
        compare(panel.height, 35 + logo.height + 35 + 45 + 30 + 45 + 60)
        compare(panel.x, (loginWindow.width - panel.width) / 2)
        verify(logo.height > 0, "the logo is loaded")
        compare(logo.y, 35)
        compare(combo.y, logo.y + logo.height + 35)
        compare(button.y, combo.y + 45 + 30)
        compare(button.text, "Sign In")

        var target = child("qaTarget")
        fuzzyCompare(target.x, logo.x + logo.width * 0.117, 0.01)
        compare(target.y, logo.y)
        fuzzyCompare(target.width, logo.height * 0.43, 0.01)
        compare(target.height, target.width)

        compare(combo.count, 5)
        compare(combo.currentIndex, 0)
        compare(combo.displayText, "Talvoria US")
        verify(!child("errorLabel").visible)
        verify(!child("busyIndicator").running)
    }

    function test_openedOnTheSessionEnvironment() {
        openScene(false, [], sceneTest.builtinHost(2), true)
        compare(child("envComboBox").currentIndex, 2)
        compare(child("envComboBox").displayText, "Talvoria Canada")
    }

    function test_showingAgainClearsBusyStateAndError() {
        openScene(false, [], sceneTest.builtinHost(0), true)
        mouseClick(child("signInButton"))
        sceneTest.emitAuthError("Error occurred during authorization")
        loginObject.setIsLoading(true)
        verify(child("errorLabel").visible)
        loginWindow.hide()
        loginWindow.show()
        compare(loginObject.isLoading, false)
        compare(loginObject.errorMessage, "")
        verify(!child("errorLabel").visible)
        verify(!child("busyIndicator").running)
    }

    function test_signInButtonShowsBusyStateUntilTheToken() {
        openScene(false, [], sceneTest.builtinHost(0), true)
        mouseClick(child("signInButton"))
        compare(loginObject.isLoading, true)
        verify(child("busyIndicator").running)

        sceneTest.emitTokenReceived(false)
        compare(loginObject.isLoading, false)
        verify(!child("busyIndicator").running)
        compare(signInCompletedSpy.count, 1)

        sceneTest.emitTokenReceived(true)
        compare(signInCompletedSpy.count, 2)
    }

    function test_authErrorShowsItsText() {
        openScene(false, [], sceneTest.builtinHost(0), true)
        mouseClick(child("signInButton"))
        sceneTest.emitAuthError("Error occurred during authorization")
        var label = child("errorLabel")
        verify(label.visible)
        compare(label.text, "Error occurred during authorization")
        verify(!child("busyIndicator").running)

        // A new attempt drops the old text at once.
        mouseClick(child("signInButton"))
        verify(!label.visible)
    }

    function test_chooseEnvironmentFromTheList() {
        openScene(false, [], sceneTest.builtinHost(0), true)
        var combo = openCombo()
        pickRow(combo, 3)
        compare(combo.currentIndex, 3)
        compare(combo.displayText, "Talvoria Europe")
        compare(loginObject.selectedEnvIndex, 3)
        compare(sceneTest.sessionEnvironment(), sceneTest.builtinHost(3))
        compare(sceneTest.sessionIsProd(), true)
        compare(sceneTest.storedValue("Session", "selectedEnv"), sceneTest.builtinHost(3))
    }

    function test_chooseEnvironmentWithTheKeys() {
        openScene(false, [], sceneTest.builtinHost(0), true)
        var combo = child("envComboBox")
        combo.forceActiveFocus()
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Down)
        compare(combo.currentIndex, 2)
        compare(sceneTest.sessionEnvironment(), sceneTest.builtinHost(2))
        keyClick(Qt.Key_Up)
        compare(sceneTest.sessionEnvironment(), sceneTest.builtinHost(1))
        compare(loginObject.selectedEnvIndex, 1)
    }

    function test_qaModeSwitchKeepsTheSelection() {
        openScene(false, ["qa.talvoria.com"], sceneTest.builtinHost(0), true)
        var combo = openCombo()
        pickRow(combo, 3)

        clickQaTarget(5)
        compare(loginObject.isQAMode, true)
        compare(combo.count, 7)
        compare(combo.currentIndex, 3)
        compare(combo.displayText, "Talvoria Europe")
        compare(loginObject.selectedEnvIndex, 3)
        compare(sceneTest.sessionEnvironment(), sceneTest.builtinHost(3))

        clickQaTarget(5)
        compare(loginObject.isQAMode, false)
        compare(combo.count, 5)
        compare(combo.currentIndex, 3)
        compare(sceneTest.sessionEnvironment(), sceneTest.builtinHost(3))
    }

    function test_quickClicksThatPairIntoDoubleClicksAllCount() {
        openScene(false, [], sceneTest.builtinHost(0), true)
        var target = child("qaTarget")
        mouseClick(target)
        mouseDoubleClickSequence(target)
        compare(loginObject.isQAMode, false)
        mouseDoubleClickSequence(target)
        compare(loginObject.isQAMode, true)
        compare(child("envComboBox").count, 6)
    }

    function test_addRowOpensTheDialogAndCancelRestoresTheSelection() {
        openScene(true, ["qa.talvoria.com"], "qa.talvoria.com", false)
        var combo = child("envComboBox")
        compare(combo.currentIndex, 5)
        compare(combo.count, 7)

        pickRow(openCombo(), 6)
        compare(addSelectedSpy.count, 1)
        var dialog = loginWindow.addCustomEnvDialog
        verify(dialog, "the add dialog exists")
        tryVerify(function() { return dialog.visible })
        compare(sceneTest.sessionEnvironment(), "qa.talvoria.com")

        dialog.hide()
        compare(combo.currentIndex, 5)
        compare(combo.displayText, "qa.talvoria.com")
        compare(loginObject.selectedEnvIndex, 5)
        compare(sceneTest.sessionEnvironment(), "qa.talvoria.com")
        compare(sceneTest.storedValue("Session", "selectedEnv"), undefined)
    }

    function test_addedEnvironmentIsShownSelected() {
        openScene(true, [], sceneTest.builtinHost(1), true)
        var combo = child("envComboBox")
        compare(combo.currentIndex, 1)

        pickRow(openCombo(), 5)
        var dialog = loginWindow.addCustomEnvDialog
        tryVerify(function() { return dialog && dialog.visible })
        var field = findChild(dialog.contentItem, "envField")
        field.text = "https://qa2.talvoria.com"
        mouseClick(findChild(dialog.contentItem, "addButton"))

        tryVerify(function() { return !dialog.visible })
        compare(combo.count, 7)
        compare(combo.currentIndex, 5)
        compare(combo.displayText, "qa2.talvoria.com")
        compare(loginObject.selectedEnvIndex, 5)
        compare(sceneTest.sessionEnvironment(), "qa2.talvoria.com")
        compare(sceneTest.sessionIsProd(), false)
    }
}
