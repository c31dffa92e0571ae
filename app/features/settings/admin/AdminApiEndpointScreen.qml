import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.Settings.Admin

// "/settings/admin/api-endpoint": an administrator overrides the API base address; the server switcher is
// reached only from the settings screen's version label.
// Anyone else sees "Admin only.".
FloatingSubpageScaffold {
    id: page
    property var args
    path: "/settings/admin/api-endpoint"
    title: "API endpoint"

    AdminApiEndpoint {
        id: admin
        onMessage: (text, ms) => toast.show(text, ms)
        onFieldCleared: field.text = ""
    }

    Item {
        anchors.fill: parent

        Text {
            textFormat: Text.PlainText
            objectName: "adminOnly"
            anchors.centerIn: parent
            visible: !admin.isAdmin
            text: "Admin only."
            color: AppColors.textSecondary
            font.family: AppTheme.sansFamily
            font.pixelSize: 15
        }

        Flickable {
            anchors.fill: parent
            visible: admin.isAdmin
            contentHeight: column.height + 32
            Column {
                id: column
                x: 20
                y: 16
                width: parent.width - 40
                spacing: 14
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: "Override the API base URL used by the app. Leave empty to use the build default. Takes effect immediately for new requests."
                    color: AppColors.textSecondary
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 13
                }
                Repeater {
                    model: [{ label: "Default", value: admin.defaultUrl }, { label: "Active", value: admin.activeUrl }]
                    delegate: Row {
                        required property var modelData
                        spacing: 12
                        Text {
                            textFormat: Text.PlainText
                            width: 80
                            text: modelData.label.toUpperCase()
                            color: AppColors.textMuted
                            font.family: AppTheme.monoFamily
                            font.pixelSize: 11
                        }
                        TextEdit {
                            textFormat: TextEdit.PlainText
                            readOnly: true
                            selectByMouse: true
                            width: column.width - 92
                            wrapMode: TextEdit.WrapAnywhere
                            text: modelData.value === "" ? "—" : modelData.value
                            color: AppColors.text
                            font.family: AppTheme.monoFamily
                            font.pixelSize: 12
                        }
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    text: "Override URL"
                    color: AppColors.text
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 13
                    font.weight: Font.Medium
                }
                TextField {
                    id: field
                    objectName: "overrideField"
                    background: FilledFieldBackground {}
                    topPadding: 12
                    bottomPadding: 12
                    leftPadding: 12
                    rightPadding: 12
                    width: parent.width
                    text: admin.overrideUrl
                    placeholderText: admin.exampleUrl
                    font.family: AppTheme.monoFamily
                    inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                }
                Row {
                    width: parent.width
                    spacing: 12
                    FilledButton {
                        objectName: "resetButton"
                        width: (parent.width - 12) / 2
                        text: "Reset"
                        outlined: true
                        enabled: !admin.saving
                        onClicked: admin.reset()
                    }
                    FilledButton {
                        objectName: "saveButton"
                        width: (parent.width - 12) / 2
                        text: "Save"
                        busy: admin.saving
                        enabled: !admin.saving
                        onClicked: admin.save(field.text)
                    }
                }
            }
        }

        PageToast { id: toast }
    }
}
