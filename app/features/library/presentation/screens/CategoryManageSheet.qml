import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Library

// The category manage sheet: create, rename, recolour, hide, delete (confirmed) and reorder categories; each
// change is written at once.
Popup {
    id: popup
    property CategoryManagerModel manager: null
    property string selectedColor: "#D4A574"
    property string confirmUuid: ""
    property string confirmName: ""
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent ? parent.width - 32 : 440, 460)
    height: Math.min(body.implicitHeight + 32, parent ? parent.height - 64 : 640)
    padding: 16
    background: Rectangle { radius: 18; color: AppColors.surface; border.width: 0.5; border.color: AppColors.hairline }

    contentItem: Flickable {
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: body
            width: parent.width
            spacing: 12
            Rectangle { width: 36; height: 4; radius: 2; color: AppColors.hairline; anchors.horizontalCenter: parent.horizontalCenter }
            Text {
                textFormat: Text.PlainText
                text: AppLocalizations.of.tr("libraryCategoriesTitle")
                font.family: AppTheme.serifFamily; font.pixelSize: 22
                color: AppColors.text
            }
            Row {
                width: parent.width
                spacing: 8
                TextField {
                    id: newName
                    objectName: "categoryNewName"
                    width: parent.width - 8 - addButton.width
                    placeholderText: AppLocalizations.of.tr("libraryCategoryNewHint")
                    color: AppColors.text
                    placeholderTextColor: AppColors.textMuted
                    onAccepted: addButton.clicked()
                }
                AbstractButton {
                    id: addButton
                    width: 44; height: 40
                    enabled: newName.text.trim().length > 0
                    Accessible.name: AppLocalizations.of.tr("libraryCreateCategory")
                    background: Rectangle { radius: 10; color: addButton.enabled ? AppColors.accent : AppColors.surfaceRaised }
                    contentItem: Item { AppIcon { anchors.centerIn: parent; name: "add"; size: 20; color: addButton.enabled ? "#1A1714" : AppColors.textMuted } }
                    onClicked: {
                        popup.manager.create(newName.text, popup.selectedColor)
                        newName.text = ""
                    }
                }
            }
            Row {
                spacing: 8
                Repeater {
                    model: popup.manager ? popup.manager.palette() : []
                    Rectangle {
                        width: 24; height: 24; radius: 12
                        color: modelData
                        border.width: popup.selectedColor === modelData ? 2 : 0
                        border.color: AppColors.text
                        TapHandler { onTapped: popup.selectedColor = modelData }
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                visible: popup.manager !== null && popup.manager.rows.length === 0
                width: parent.width
                wrapMode: Text.Wrap
                text: AppLocalizations.of.tr("libraryCategoryEmptyManage")
                font.pixelSize: 13
                color: AppColors.textMuted
            }
            Text {
                textFormat: Text.PlainText
                visible: popup.manager !== null && popup.manager.rows.length > 1
                width: parent.width
                wrapMode: Text.Wrap
                text: AppLocalizations.of.tr("libraryCategoryReorderHint")
                font.pixelSize: 12
                color: AppColors.textMuted
            }
            Repeater {
                model: popup.manager ? popup.manager.rows : []
                Rectangle {
                    width: body.width
                    height: 48
                    radius: 10
                    color: AppColors.surfaceRaised
                    Row {
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 10
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            AppIcon { name: "keyboard_arrow_up"; size: 16; color: index > 0 ? AppColors.textSecondary : AppColors.hairline
                                TapHandler { onTapped: popup.manager.move(index, index - 1) } }
                            AppIcon { name: "keyboard_arrow_down"; size: 16; color: AppColors.textSecondary
                                TapHandler { onTapped: popup.manager.move(index, index + 1) } }
                        }
                        Rectangle {
                            width: 14; height: 14; radius: 7
                            anchors.verticalCenter: parent.verticalCenter
                            color: modelData.color
                            TapHandler { onTapped: popup.manager.recolour(modelData.uuid, popup.selectedColor) }
                        }
                        TextInput {
                            anchors.verticalCenter: parent.verticalCenter
                            width: body.width - 10 - 16 - 14 - 30 - 80
                            text: modelData.name
                            font.pixelSize: 14
                            color: modelData.hidden ? AppColors.textMuted : AppColors.text
                            clip: true
                            onEditingFinished: if (text !== modelData.name) popup.manager.rename(modelData.uuid, text)
                        }
                    }
                    Row {
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 14
                        AppIcon {
                            name: modelData.hidden ? "visibility_off" : "visibility"
                            size: 18; color: AppColors.textSecondary
                            TapHandler { onTapped: popup.manager.setHidden(modelData.uuid, !modelData.hidden) }
                            Accessible.role: Accessible.Button
                            Accessible.name: AppLocalizations.of.tr(modelData.hidden ? "libraryCategoryUnhide" : "libraryCategoryHide")
                        }
                        AppIcon {
                            name: "delete_outline"
                            size: 18; color: "#C97B6B"
                            TapHandler { onTapped: { popup.confirmUuid = modelData.uuid; popup.confirmName = modelData.name } }
                        }
                    }
                }
            }
            Rectangle {
                // the delete confirmation
                visible: popup.confirmUuid.length > 0
                width: body.width
                height: confirmColumn.implicitHeight + 24
                radius: 12
                color: AppColors.surfaceRaised
                border.width: 0.5
                border.color: "#C97B6B"
                Column {
                    id: confirmColumn
                    x: 12; y: 12
                    width: parent.width - 24
                    spacing: 8
                    Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("libraryDeleteCategoryTitle"); font.pixelSize: 15; font.weight: Font.DemiBold; color: AppColors.text }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: AppLocalizations.of.tr("libraryDeleteCategoryBody", popup.confirmName)
                        font.pixelSize: 13
                        color: AppColors.textSecondary
                    }
                    Row {
                        anchors.right: parent.right
                        spacing: 8
                        AbstractButton {
                            width: cancelLabel.implicitWidth + 24; height: 34
                            onClicked: popup.confirmUuid = ""
                            background: Item {}
                            contentItem: Text { textFormat: Text.PlainText; id: cancelLabel; text: AppLocalizations.of.tr("commonCancel"); color: AppColors.text; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                        }
                        AbstractButton {
                            width: deleteLabel.implicitWidth + 24; height: 34
                            onClicked: { popup.manager.remove(popup.confirmUuid); popup.confirmUuid = "" }
                            background: Rectangle { radius: 8; color: "#C97B6B" }
                            contentItem: Text { textFormat: Text.PlainText; id: deleteLabel; text: AppLocalizations.of.tr("commonDelete"); color: "#1A1714"; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                        }
                    }
                }
            }
        }
    }
}
