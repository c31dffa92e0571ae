import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.Settings.Admin

// The API server switcher, shown as a dialog over a 55 % black barrier, at most 85 % of the window high.
// Choosing a row leaves it open.
Popup {
    id: sheet
    modal: true
    // Keys reach an open popup only with focus: Escape closes it as it closes every sheet.
    focus: true
    anchors.centerIn: parent
    width: Math.min(520, (parent ? parent.width : 520) - 32)
    height: Math.min(body.implicitHeight + 32, (parent ? parent.height : 800) * 0.85)
    padding: 0
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.55) }
    // Every opening starts with an empty address field; closing keeps only what was stored.
    onAboutToShow: addField.text = ""
    background: Rectangle {
        radius: 16
        color: AppColors.surface
        border.color: AppColors.hairline
    }

    ApiServerSwitcher {
        id: switcher
        onToast: (text) => toast.show(text, 2000)
        onFieldCleared: addField.text = ""
    }

    component SectionLabel: Text {
        textFormat: Text.PlainText
        color: AppColors.textMuted
        font.family: AppTheme.monoFamily
        font.pixelSize: 11
        font.letterSpacing: AppTheme.tracking(1, text)
        topPadding: 10
    }

    component ServerRow: Rectangle {
        id: row
        property string tag
        property string label
        property string detail
        property bool selected
        property bool deletable
        signal chosen()
        signal deleted()
        width: parent ? parent.width : 0
        height: 56
        radius: 10
        color: selected ? Qt.alpha(AppColors.accent, 0.12) : "transparent"
        border.color: selected ? AppColors.accent : AppColors.hairline
        Text {
            textFormat: Text.PlainText
            id: tagText
            x: 12
            width: 44
            anchors.verticalCenter: parent.verticalCenter
            text: row.tag
            color: row.selected ? AppColors.accentInk : AppColors.textMuted
            font.family: AppTheme.monoFamily
            font.pixelSize: 11
        }
        Column {
            anchors.left: tagText.right
            anchors.right: trailing.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: row.label
                elide: Text.ElideMiddle
                color: row.selected ? AppColors.accentInk : AppColors.text
                font.family: AppTheme.monoFamily
                font.pixelSize: 13
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: row.detail
                elide: Text.ElideRight
                color: AppColors.textSecondary
                font.family: AppTheme.sansFamily
                font.pixelSize: 11
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: row.chosen()
        }
        Row {
            id: trailing
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            HeaderIconButton {
                visible: row.deletable
                icon: "close"
                iconSize: 16
                tooltip: "Remove"
                onTapped: row.deleted()
            }
            AppIcon {
                visible: row.selected
                name: "check"
                size: 18
                color: AppColors.accent
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: body.implicitHeight + 32
        clip: true
        Column {
            id: body
            x: 16
            y: 16
            width: sheet.width - 32
            spacing: 8

            Row {
                spacing: 8
                AppIcon { name: "dns"; size: 18; color: AppColors.accent; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    textFormat: Text.PlainText
                    text: "API SERVER"
                    color: AppColors.text
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 13
                    font.letterSpacing: AppTheme.tracking(1, text)
                    anchors.verticalCenter: parent.verticalCenter
                }
            }

            Rectangle {
                objectName: "activeBanner"
                width: parent.width
                height: 58
                radius: 10
                color: AppColors.surfaceRaised
                Column {
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 24
                    Text {
                        textFormat: Text.PlainText
                        text: switcher.pinned ? "ACTIVE · PINNED" : "ACTIVE · AUTOMATIC"
                        color: AppColors.textMuted
                        font.family: AppTheme.monoFamily
                        font.pixelSize: 11
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: switcher.activeLabel
                        elide: Text.ElideMiddle
                        color: AppColors.text
                        font.family: AppTheme.monoFamily
                        font.pixelSize: 14
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onPressAndHold: {
                        if (!switcher.isAdmin)
                            return
                        clipboardHelper.text = switcher.activeAddress
                        clipboardHelper.selectAll()
                        clipboardHelper.copy()
                        toast.show("Copied", 4000)
                    }
                }
                TextEdit { textFormat: TextEdit.PlainText; id: clipboardHelper; visible: false }
            }

            SectionLabel { text: "AUTOMATIC" }
            ServerRow {
                tag: "AUTO"
                label: switcher.autoLabel
                detail: "Re-rolled every launch, fails over on error"
                selected: !switcher.pinned
                onChosen: if (switcher.pinned) switcher.select("")
            }

            SectionLabel { text: "POOL"; visible: switcher.poolRows.length > 0 }
            Repeater {
                model: switcher.poolRows
                delegate: ServerRow {
                    required property var modelData
                    tag: modelData.tag
                    label: modelData.label
                    detail: modelData.detail
                    selected: modelData.selected
                    onChosen: switcher.select(modelData.address)
                }
            }

            SectionLabel { text: "CUSTOM"; visible: switcher.customRows.length > 0 }
            Repeater {
                model: switcher.customRows
                delegate: ServerRow {
                    required property var modelData
                    tag: modelData.tag
                    label: modelData.label
                    detail: modelData.detail
                    selected: modelData.selected
                    deletable: true
                    onChosen: switcher.select(modelData.address)
                    onDeleted: switcher.remove(modelData.address)
                }
            }

            SectionLabel { text: "ADD A SERVER"; visible: switcher.isAdmin }
            Row {
                visible: switcher.isAdmin
                width: parent.width
                spacing: 8
                TextField {
                    id: addField
                    objectName: "serverAddField"
                    background: FilledFieldBackground {}
                    topPadding: 12
                    bottomPadding: 12
                    leftPadding: 12
                    rightPadding: 12
                    width: parent.width - addButton.width - 8
                    enabled: switcher.loaded && !switcher.busy
                    placeholderText: switcher.exampleUrl
                    font.family: AppTheme.monoFamily
                    inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    onAccepted: switcher.add(text)
                }
                FilledButton {
                    id: addButton
                    text: "Add"
                    anchors.verticalCenter: parent.verticalCenter
                    enabled: switcher.loaded && !switcher.busy
                    onClicked: switcher.add(addField.text)
                }
            }

            Text {
                textFormat: Text.PlainText
                width: parent.width
                wrapMode: Text.Wrap
                topPadding: 8
                text: switcher.footer
                color: AppColors.textSecondary
                font.family: AppTheme.sansFamily
                font.pixelSize: 12
            }
        }
    }

    PageToast { id: toast }
}
