import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.BookServers

// "/books/servers": the linked book servers; one opens its catalogue, its menu renames it, asks for a new
// sign-in or removes it. While none is linked, the page invites to add one or to serve Calibre.
FloatingSubpageScaffold {
    id: page
    property var args
    path: "/books/servers"
    title: AppLocalizations.of.tr("libraryServersTitle")

    LibraryServersModel { id: servers; objectName: "serversModel" }
    readonly property bool empty: servers.servers.length === 0

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48 + page.contentPadding
        clip: true
        ColumnLayout {
            id: column
            x: 24
            y: 16
            width: parent.width - 48
            spacing: 14

            RemoteTitle {
                visible: page.empty
                Layout.fillWidth: true
                plain: AppLocalizations.of.tr("libraryServerAddTitle")
                italic: AppLocalizations.of.tr("libraryServerAddTitleItalic")
                size: 30
            }
            Text {
                textFormat: Text.PlainText
                visible: page.empty
                Layout.fillWidth: true
                text: AppLocalizations.of.tr("libraryServersEmpty")
                wrapMode: Text.WordWrap
                font: AppTheme.font(AppTheme.sansFamily, 14.5)
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.45)
                color: AppColors.textSecondary
            }

            Repeater {
                model: servers.servers
                delegate: Rectangle {
                    id: card
                    objectName: "serverCard"
                    required property var modelData
                    Layout.fillWidth: true
                    implicitHeight: 72
                    radius: 16
                    color: AppColors.surface
                    TapHandler { onTapped: Navigation.push("/books/servers/" + encodeURIComponent(card.modelData.id)) }
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 14
                        anchors.rightMargin: 6
                        spacing: 14
                        Rectangle {
                            width: 40
                            height: 40
                            radius: 10
                            color: Qt.alpha(AppColors.accent, 0.16)
                            AppIcon { anchors.centerIn: parent; name: "dns"; size: 22; color: AppColors.accentText }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 3
                            Text {
                                textFormat: Text.PlainText
                                Layout.fillWidth: true
                                text: card.modelData.name
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font: AppTheme.font(AppTheme.serifFamily, 18)
                                color: AppColors.text
                            }
                            Text {
                                textFormat: Text.PlainText
                                Layout.fillWidth: true
                                text: card.modelData.kind + " · " + card.modelData.label
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font: AppTheme.font(AppTheme.monoFamily, 11, 400, AppTheme.tracking(0.4, text))
                                color: AppColors.textSecondary
                            }
                        }
                        HeaderIconButton {
                            objectName: "serverMenuButton"
                            icon: "more_horiz"
                            tooltip: card.modelData.name
                            onTapped: menu.popup()
                        }
                    }
                    Menu {
                        id: menu
                        MenuItem {
                            text: AppLocalizations.of.tr("libraryServerRename")
                            onTriggered: page.openRename(card.modelData)
                        }
                        MenuItem {
                            text: AppLocalizations.of.tr("libraryServerSignInAgain")
                            onTriggered: Navigation.push("/books/servers/add?edit=" + encodeURIComponent(card.modelData.id))
                        }
                        MenuItem {
                            id: removeItem
                            contentItem: Text {
                                textFormat: Text.PlainText
                                text: AppLocalizations.of.tr("libraryServerRemove")
                                color: "#C97B6B"
                                // The menu's own face and size, as the two items above it have.
                                font: removeItem.font
                                verticalAlignment: Text.AlignVCenter
                            }
                            onTriggered: page.openRemove(card.modelData)
                        }
                    }
                }
            }

            Button {
                id: addServerButton
                objectName: "addServerButton"
                Layout.alignment: Qt.AlignLeft
                flat: false
                highlighted: false
                icon.source: ""
                text: AppLocalizations.of.tr("libraryServerAdd")
                font: AppTheme.font(AppTheme.sansFamily, 14, 500)
                Component.onCompleted: font.capitalization = Font.MixedCase
                background: Rectangle {
                    implicitHeight: 42
                    radius: 12
                    color: "transparent"
                    border.width: 1
                    border.color: AppColors.border
                }
                contentItem: Row {
                    leftPadding: 8
                    rightPadding: 8
                    spacing: 8
                    AppIcon {
                        objectName: "addServerIcon"
                        anchors.verticalCenter: parent.verticalCenter
                        name: "add"
                        size: 18
                        color: AppColors.text
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: addServerButton.text
                        font: addServerButton.font
                        color: AppColors.text
                    }
                }
                onClicked: Navigation.push("/books/servers/add")
            }
            Button {
                objectName: "calibreLink"
                visible: page.empty
                flat: true
                Layout.alignment: Qt.AlignLeft
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: AppLocalizations.of.tr("libraryServerCalibreCta")
                    font: AppTheme.font(AppTheme.sansFamily, 14, 500)
                    color: AppColors.accentText
                }
                background: Item {}
                onClicked: Navigation.push("/books/servers/calibre")
            }
        }
    }

    property var editing: null
    function openRename(server) {
        editing = server
        renameField.text = server.name
        renameDialog.open()
        renameField.forceActiveFocus()
    }
    function openRemove(server) {
        editing = server
        removeDialog.open()
    }

    Dialog {
        id: renameDialog
        objectName: "renameDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(360, (parent ? parent.width : 360) - 48)
        modal: true
        title: AppLocalizations.of.tr("libraryServerRename")
        TextField {
            id: renameField
            objectName: "renameField"
            background: FilledFieldBackground {}
            topPadding: 12
            bottomPadding: 12
            leftPadding: 12
            rightPadding: 12
            width: parent.width
            onAccepted: renameDialog.accept()
        }
        footer: DialogButtonBox {
            Button { text: AppLocalizations.of.tr("commonCancel"); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole; flat: true; font.capitalization: Font.MixedCase }
            Button { text: AppLocalizations.of.tr("commonSave"); DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole; flat: true; font.capitalization: Font.MixedCase }
        }
        onAccepted: if (page.editing) servers.rename(page.editing.id, renameField.text)
    }

    AppDialog {
        id: removeDialog
        objectName: "removeDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        // Sized by the overlay it is shown on, with the body as its content item (as the program's other
        // confirmations are): a body sized to its parent's width in a dialog tied to the page's width made a binding
        // loop of the dialog's height while the window was resized.
        width: Math.min(360, (parent ? parent.width : 360) - 48)
        modal: true
        title: AppLocalizations.of.tr("libraryServerRemove")
        contentItem: Label {
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            text: AppLocalizations.of.tr("libraryServerRemoveBody")
        }
        footer: DialogButtonBox {
            Button { text: AppLocalizations.of.tr("commonCancel"); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole; flat: true; font.capitalization: Font.MixedCase }
            Button {
                text: AppLocalizations.of.tr("commonRemove")
                font.capitalization: Font.MixedCase
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                flat: true
                Material.foreground: "#C97B6B"
            }
        }
        onAccepted: if (page.editing) servers.remove(page.editing.id)
    }
}
