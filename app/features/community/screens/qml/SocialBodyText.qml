import QtQuick
import QtQuick.Controls.Material
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Community.Screens

// Text another reader wrote: always plain text. Its http(s) addresses can be clicked; each opens in the
// system's browser only after a dialog that names the address's host. Selectable when `selectable`, else cut
// after `maxLines`.
Item {
    id: root
    property string text
    property font font: AppTheme.font(AppTheme.sansFamily, 14)
    property color color: AppColors.text
    property bool selectable: false
    property int maxLines: 0
    readonly property var links: SocialText.webLinks(text)
    implicitWidth: selectable ? edit.implicitWidth : label.implicitWidth
    implicitHeight: selectable ? edit.implicitHeight : label.implicitHeight

    function linkAtPoint(item, x, y) {
        if (root.links.length === 0)
            return ""
        // The cut view is styled text whose links point at their own address; the selectable one is plain.
        if (item === label)
            return label.linkAt(x, y)
        return SocialText.webLinkAt(root.text, item.positionAt(x, y))
    }
    function ask(url) {
        confirm.url = url
        confirm.open()
    }

    Text {
        id: label
        objectName: "bodyLabel"
        visible: !root.selectable
        width: root.width
        // Another reader's text, escaped, with its addresses drawn as links.
        text: root.links.length > 0 ? SocialText.linkedMarkup(root.text) : root.text
        textFormat: root.links.length > 0 ? Text.StyledText : Text.PlainText
        linkColor: AppColors.accentText
        font: root.font
        color: root.color
        wrapMode: Text.Wrap
        maximumLineCount: root.maxLines > 0 ? root.maxLines : 2147483647
        elide: root.maxLines > 0 ? Text.ElideRight : Text.ElideNone
    }
    TextEdit {
        id: edit
        objectName: "bodyEdit"
        visible: root.selectable
        width: root.width
        text: root.selectable ? root.text : ""
        textFormat: TextEdit.PlainText
        font: root.font
        color: root.color
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        selectionColor: AppColors.accentDim
        selectedTextColor: AppColors.text
        SocialLinkMarks {
            document: edit.textDocument
            color: AppColors.accentText
        }
    }
    // Taps on an address only; every other tap goes on to the item below (a tile opening its post).
    MouseArea {
        anchors.fill: parent
        enabled: root.links.length > 0
        hoverEnabled: enabled
        acceptedButtons: Qt.LeftButton
        readonly property Item target: root.selectable ? edit : label
        cursorShape: containsMouse && root.linkAtPoint(target, mouseX, mouseY) !== "" ? Qt.PointingHandCursor
                                                                                      : (root.selectable ? Qt.IBeamCursor : Qt.ArrowCursor)
        onPressed: mouse => { mouse.accepted = root.linkAtPoint(target, mouse.x, mouse.y) !== "" }
        onClicked: mouse => {
            const url = root.linkAtPoint(target, mouse.x, mouse.y)
            if (url !== "")
                root.ask(url)
        }
    }
    Dialog {
        id: confirm
        objectName: "linkConfirm"
        Material.theme: AppTheme.materialTheme
        Material.foreground: AppColors.text
        Material.background: AppColors.surface
        Material.accent: AppColors.accent
        property string url
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 48 : 380, 420)
        modal: true
        title: AppLocalizations.of.tr("readerLinkExternalTitle")
        background: Rectangle { radius: 14; color: AppColors.surface; border.color: AppColors.hairline }
        contentItem: Text {
            objectName: "linkConfirmBody"
            readonly property string host: SocialText.hostOf(confirm.url)
            // An address without a host is shown itself, not put into the sentence naming where it goes.
            text: host.length > 0 ? AppLocalizations.of.tr("readerLinkExternalBody", host) : confirm.url
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppColors.text
        }
        standardButtons: Dialog.Cancel | Dialog.Open
        onAccepted: SocialText.openWebLink(url)
    }
}
