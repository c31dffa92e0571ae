import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.Components
import Velmora.L10n

// One import of the "in progress" block: badge, name, stage or outcome, bar, and the actions that fit.
Rectangle {
    id: card
    property var info: ({})
    property string name
    signal cancelRequested()
    signal primaryRequested(string action)
    signal dismissRequested()

    readonly property color toneColor: info.tone === "failed" ? "#C97B6B"
                                     : info.tone === "added" ? "#7FB77E"
                                     : info.tone === "muted" ? AppColors.textMuted : AppColors.accent
    width: parent ? parent.width : 360
    implicitHeight: row.implicitHeight + 24
    radius: 14
    color: AppColors.surfaceRaised
    border.width: 1
    border.color: AppColors.hairline

    Row {
        id: row
        x: 12
        y: 12
        width: card.width - 24
        spacing: 12
        ImportSpinner {
            id: spinner
            active: card.info.spinning === true
            tint: card.toneColor
            anchors.verticalCenter: parent.verticalCenter
        }
        Column {
            width: row.width - spinner.width - actions.width - 24
            spacing: 4
            anchors.verticalCenter: parent.verticalCenter
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: card.name
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 14
                font.weight: Font.Medium
                color: AppColors.text
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: card.info.label || ""
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.family: AppTheme.monoFamily
                font.pixelSize: 11
                font.letterSpacing: AppTheme.tracking(0.6, text)
                color: card.info.tone === "failed" ? "#C97B6B" : AppColors.textMuted
            }
            Item {
                visible: card.info.showBar === true
                width: parent.width
                height: 6
                Rectangle {
                    id: track
                    y: 2
                    width: parent.width
                    height: 2
                    color: AppColors.border
                    clip: true
                    Rectangle {
                        visible: card.info.determinate === true
                        height: 2
                        width: track.width * Math.max(0, Math.min(1, card.info.progress || 0))
                        color: AppColors.accent
                    }
                    Rectangle {
                        id: shimmer
                        visible: card.info.determinate !== true
                        width: 50
                        height: 2
                        property real t: 0
                        x: t * 250 - 50
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: "transparent" }
                            GradientStop { position: 0.5; color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.9) }
                            GradientStop { position: 1; color: "transparent" }
                        }
                        NumberAnimation on t {
                            running: shimmer.visible
                            Motion.answering: true
                            Motion.governed: true
                            from: 0
                            to: 1
                            duration: 1600
                            loops: Animation.Infinite
                        }
                    }
                }
            }
        }
        Row {
            id: actions
            spacing: 4
            anchors.verticalCenter: parent.verticalCenter
            // Small outlined text buttons in the accent's text colour.
            OutlinedButton {
                objectName: "importCardAction"
                visible: card.info.canCancel === true
                anchors.verticalCenter: parent.verticalCenter
                topInset: 0
                bottomInset: 0
                topPadding: 5
                bottomPadding: 5
                leftPadding: 12
                rightPadding: 12
                font.pixelSize: 12
                background.implicitWidth: 0
                background.implicitHeight: 28
                Material.foreground: AppColors.accentText
                text: AppLocalizations.of.tr("commonCancel")
                onClicked: card.cancelRequested()
            }
            OutlinedButton {
                objectName: "importCardAction"
                visible: (card.info.primaryAction || "") !== ""
                anchors.verticalCenter: parent.verticalCenter
                topInset: 0
                bottomInset: 0
                topPadding: 5
                bottomPadding: 5
                leftPadding: 12
                rightPadding: 12
                font.pixelSize: 12
                background.implicitWidth: 0
                background.implicitHeight: 28
                Material.foreground: AppColors.accentText
                text: card.info.primaryLabel || ""
                onClicked: card.primaryRequested(card.info.primaryAction)
            }
            ToolButton {
                visible: card.info.canDismiss === true
                icon.name: ""
                contentItem: AppIcon { name: "close"; size: 18; color: AppColors.textMuted }
                onClicked: card.dismissRequested()
            }
        }
    }
}
