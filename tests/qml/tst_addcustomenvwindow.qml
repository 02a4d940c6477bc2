import QtQuick 2.0
import QtQuick.Window 2.2
import QtTest 1.2

TestCase {
    id: testCase
    name: "AddCustomEnvWindow"
    when: windowShown

    property var dialog: null

    function openDialog(customEnvs) {
        sceneTest.reset(true, customEnvs, sceneTest.builtinHost(0), true)
        var component = Qt.createComponent("qrc:/AddCustomEnvWindow.qml")
        compare(component.status, Component.Ready, component.errorString())
        dialog = createTemporaryObject(component, testCase)
        verify(dialog)
        dialog.show()
        dialog.requestActivate()
        tryVerify(function() { return dialog.active }, 5000, "the dialog gets the focus")
        return dialog
    }

    function child(name) {
        var item = findChild(dialog.contentItem, name)
        verify(item, name)
        return item
    }

    function enter(text) {
        var field = child("envField")
        field.selectAll()
        field.remove(0, field.length)
        field.insert(0, text)
        return field
    }

    function test_layoutAndFocus() {
        openDialog([])
        compare(dialog.title, "Add custom environment")
        compare(dialog.width, 300)
        compare(dialog.height, 140)
        compare(dialog.minimumWidth, 300)
        compare(dialog.maximumWidth, 500)
        compare(dialog.minimumHeight, 140)
        compare(dialog.maximumHeight, 200)
        compare(dialog.modality, Qt.WindowModal)
        verify(dialog.flags & Qt.Dialog)

        var field = child("envField")
        compare(field.text, loginObject.allowedDomainSuffixes[0])
        verify(field.activeFocus, "the field has the focus")
        compare(field.cursorPosition, 0)
        verify(!child("errorLabel").visible)

        var cancel = child("cancelButton")
        var add = child("addButton")
        compare(cancel.text, "Cancel")
        compare(add.text, "Add")
        compare(cancel.height, 30)
        fuzzyCompare(cancel.width, cancel.parent.width * 0.35, 0.01)
        fuzzyCompare(cancel.x, cancel.parent.width * 0.1, 0.01)
        fuzzyCompare(add.x, cancel.x + cancel.width + cancel.parent.width * 0.1, 0.01)
    }

    function test_theDefaultTextIsAccepted() {
        openDialog([])
        mouseClick(child("addButton"))
        verify(!dialog.visible)
        compare(sceneTest.storedValue("Session", "customEnv"), [loginObject.allowedDomainSuffixes[0]])
        compare(sceneTest.sessionEnvironment(), loginObject.allowedDomainSuffixes[0])
    }

    function test_addButtonStoresAndCloses() {
        openDialog([])
        enter("https://qa.talvoria.com")
        mouseClick(child("addButton"))
        verify(!dialog.visible)
        compare(sceneTest.storedValue("Session", "customEnv"), ["qa.talvoria.com"])
        compare(sceneTest.sessionEnvironment(), "qa.talvoria.com")
        compare(loginObject.selectedEnvIndex, 5)
    }

    function test_keypadEnterAdds() {
        openDialog([])
        enter("qa.talvoria.net")
        keyClick(Qt.Key_Enter, Qt.KeypadModifier)
        verify(!dialog.visible)
        compare(sceneTest.storedValue("Session", "customEnv"), ["qa.talvoria.net"])
    }

    function test_refusalKeepsTheDialogOpen_data() {
        return [
            { tag: "no allowed suffix", entry: "qa.example.com", message: "Please enter correct domain path" },
            { tag: "path ending in a suffix", entry: "evil.example/x.talvoria.com",
              message: "Please enter correct domain path" },
            { tag: "duplicate in other case", entry: "QA.talvoria.com",
              message: "Environment with this path already exists" }
        ]
    }

    function test_refusalKeepsTheDialogOpen(data) {
        openDialog(["qa.talvoria.com"])
        enter(data.entry)
        mouseClick(child("addButton"))
        verify(dialog.visible)
        var label = child("errorLabel")
        verify(label.visible)
        compare(label.text, data.message)
        verify(dialog.height > 140, "the dialog makes room for the text")
        compare(sceneTest.storedValue("Session", "customEnv"), ["qa.talvoria.com"])

        // Hiding forgets the refusal, so the next showing starts clean.
        child("cancelButton").clicked()
        verify(!dialog.visible)
        compare(loginObject.customEnvError, "")
    }

    function test_emptyFieldJustCloses() {
        openDialog([])
        enter("")
        mouseClick(child("addButton"))
        verify(!dialog.visible)
        compare(sceneTest.storedValue("Session", "customEnv"), undefined)
    }

    function test_closingWithoutAdding_data() {
        return [
            { tag: "cancel button", how: "cancel" },
            { tag: "escape in the field", how: "escapeField" },
            { tag: "escape on the add button", how: "escapeAdd" }
        ]
    }

    function test_closingWithoutAdding(data) {
        openDialog([])
        enter("qa.talvoria.com")
        if (data.how === "cancel") {
            mouseClick(child("cancelButton"))
        } else {
            if (data.how === "escapeAdd")
                child("addButton").forceActiveFocus()
            keyClick(Qt.Key_Escape)
        }
        verify(!dialog.visible)
        compare(sceneTest.storedValue("Session", "customEnv"), undefined)
        compare(sceneTest.sessionEnvironment(), sceneTest.builtinHost(0))
    }
}
