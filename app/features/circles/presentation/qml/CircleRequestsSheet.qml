import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Lamps
import Velmora.Components
import Velmora.L10n
import Velmora.Circles

// The readers asking to join a circle; welcome or decline each with one tap. Decisions show at once and come
// back when the service refuses them; the circle screen reloads when the sheet closes.
Flickable {
    id: sheet
    property string circleId
    contentHeight: column.height
    clip: true
    implicitHeight: column.height

    CircleRequestsModel { id: requests; circleId: sheet.circleId }

    Column {
        id: column
        width: sheet.width
        padding: 20
        spacing: 0
        Text {
            textFormat: Text.PlainText
            text: AppLocalizations.of.tr("circlesRequestsTitle")
            font { family: AppTheme.serifFamily; pixelSize: 22 }
            color: AppColors.text
        }
        Text {
            textFormat: Text.PlainText
            objectName: "requestsCount"
            visible: requests.countLine !== ""
            text: requests.countLine
            font: AppTheme.font(AppTheme.sansFamily, 12.5)
            color: AppColors.accent
        }
        Item { width: 1; height: 8 }
        AccentSpinner { objectName: "requestsLoading"; visible: !requests.loaded; running: !requests.failed; width: 22; height: 22; strokeWidth: 2; anchors.horizontalCenter: parent.horizontalCenter }
        Text {
            textFormat: Text.PlainText
            objectName: "requestsEmpty"
            visible: requests.loaded && requests.requests.length === 0
            width: column.width - 40
            horizontalAlignment: Text.AlignHCenter
            topPadding: 16
            bottomPadding: 16
            text: AppLocalizations.of.tr("circlesRequestsEmpty")
            color: AppColors.textSecondary
        }
        Repeater {
            model: requests.requests
            delegate: Item {
                required property var modelData
                width: column.width - 40
                height: info.height + 24
                Column {
                    id: info
                    y: 12
                    anchors { left: parent.left; right: buttons.left; rightMargin: 8 }
                    spacing: 3
                    Text {
                        text: modelData.nickname
                        textFormat: Text.PlainText
                        font { family: AppTheme.sansFamily; pixelSize: 15; weight: Font.Medium }
                        color: AppColors.text
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: modelData.meta
                        font { family: AppTheme.sansFamily; pixelSize: 12 }
                        color: modelData.welcomed ? AppColors.accent : AppColors.textSecondary
                    }
                    Text {
                        width: parent.width
                        visible: modelData.note !== ""
                        text: "“" + modelData.note + "”"
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Qt.font({ family: AppTheme.serifFamily, italic: true, pointSize: AppTheme.font(AppTheme.serifFamily, 15.5).pointSize })
                        color: AppColors.text
                    }
                }
                Row {
                    id: buttons
                    anchors { right: parent.right; top: parent.top; topMargin: 12 }
                    spacing: 6
                    visible: !modelData.decided
                    DecideButton {
                        objectName: "decline_" + modelData.userId
                        glyph: "close"
                        tip: AppLocalizations.of.tr("circlesDecline")
                        onClicked: requests.decide(modelData.userId, false)
                    }
                    DecideButton {
                        objectName: "welcome_" + modelData.userId
                        glyph: "check"
                        filled: true
                        tip: AppLocalizations.of.tr("circlesWelcome")
                        onClicked: requests.decide(modelData.userId, true)
                    }
                }
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; antialiasing: true; color: AppColors.hairline }
            }
        }
        Text {
            textFormat: Text.PlainText
            width: column.width - 40
            topPadding: 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: AppLocalizations.of.tr("circlesRequestsNote")
            font { family: AppTheme.sansFamily; pixelSize: 12 }
            color: AppColors.textMuted
        }
    }

    // Decline: an outlined close mark; welcome: a check mark filled in the accent.
    component DecideButton: AbstractButton {
        id: decide
        property string glyph
        property string tip
        property bool filled: false
        implicitWidth: 40
        implicitHeight: 40
        Accessible.role: Accessible.Button
        Accessible.name: tip
        ToolTip.visible: hovered
        ToolTip.text: ComponentRules.plainForAutoText(tip)
        background: Rectangle {
            radius: height / 2
            color: decide.filled ? AppColors.accent : "transparent"
            border.width: decide.filled ? 0 : 1
            border.color: AppColors.border
        }
        contentItem: Item {
            AppIcon {
                anchors.centerIn: parent
                name: decide.glyph
                size: 18
                color: decide.filled ? "#1A1714" : AppColors.textSecondary
            }
        }
    }
}
