import QtQuick
import QtQuick.Controls
import Velmora.Components
import Velmora.L10n

// "Go to chapter": the current number, selected; Go or Enter hands the text to the screen, which moves only
// to a chapter that exists.
Dialog {
    id: dialog
    property var colors
    property int count: 0
    signal accepted(string text)
    modal: true
    anchors.centerIn: Overlay.overlay
    title: AppLocalizations.of.tr("shortcutGoToChapter")
    function openAt(current, total) {
        count = total
        field.text = String(current)
        open()
        field.selectAll()
        field.forceActiveFocus()
    }
    function go() {
        const text = field.text
        close()
        accepted(text)
    }
    contentItem: TextField {
        id: field
        background: FilledFieldBackground {}
        topPadding: 12
        bottomPadding: 12
        leftPadding: 12
        rightPadding: 12
        validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
        inputMethodHints: Qt.ImhDigitsOnly
        placeholderText: AppLocalizations.of.tr("readerGoToChapterHint", dialog.count)
        onAccepted: dialog.go()
    }
    footer: DialogButtonBox {
        Button { font.capitalization: Font.MixedCase; text: AppLocalizations.of.tr("commonCancel"); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole; flat: true }
        AccentButton { font.capitalization: Font.MixedCase; text: AppLocalizations.of.tr("addNovelGo"); highlighted: true; onClicked: dialog.go() }
        onRejected: dialog.close()
    }
}
