import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.AppUpdate

// The optional-update sheet: the offer's title and version, its message, "Update now" across the width and
// "Later" / "Skip this version" side by side under it.
Rectangle {
    id: sheet
    width: parent ? parent.width : 460
    implicitHeight: body.implicitHeight + 20
    color: AppColors.surface
    radius: 24

    Connections {
        target: OptionalUpdateSheet
        function onCloseRequested() { Sheets.close(sheet, null) }
    }

    Column {
        id: body
        x: 22
        width: sheet.width - 44
        topPadding: 12
        spacing: 0

        SheetHandleBox { anchors.horizontalCenter: parent.horizontalCenter }

        Row {
            spacing: 12
            bottomPadding: 14
            Rectangle {
                width: 44
                height: 44
                radius: 12
                color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.12)
                AppIcon { anchors.centerIn: parent; name: "system_update"; size: 22; color: AppColors.accent }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: body.width - 56
                Label {
                    textFormat: Text.PlainText
                    objectName: "optionalUpdateTitle"
                    width: parent.width
                    text: OptionalUpdateSheet.title
                    wrapMode: Text.WordWrap
                    font.family: AppTheme.serifFamily
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                    color: AppColors.text
                }
                Label {
                    textFormat: Text.PlainText
                    visible: OptionalUpdateSheet.versionLabel.length > 0
                    text: OptionalUpdateSheet.versionLabel
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 11
                    font.letterSpacing: AppTheme.tracking(0.6, text)
                    color: AppColors.textSecondary
                }
            }
        }

        Label {
            textFormat: Text.PlainText
            width: body.width
            bottomPadding: 20
            text: OptionalUpdateSheet.message
            wrapMode: Text.WordWrap
            font.pixelSize: 14
            lineHeightMode: Text.FixedHeight
            lineHeight: AppTheme.lineStep(font, 1.3)
            color: AppColors.textSecondary
        }

        AbstractButton {
            id: updateButton
            objectName: "optionalUpdateNow"
            width: body.width
            height: 46
            onClicked: OptionalUpdateSheet.update()
            contentItem: Label {
                textFormat: Text.PlainText
                text: OptionalUpdateSheet.ctaUpdate
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: AppColors.onAccent
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle { radius: 12; color: updateButton.down ? AppColors.accentDim : AppColors.accent }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }

        Item { width: 1; height: 8 }

        Row {
            spacing: 8
            Repeater {
                model: [
                    { text: OptionalUpdateSheet.ctaLater, name: "optionalUpdateLater" },
                    { text: OptionalUpdateSheet.ctaSkipVersion, name: "optionalUpdateSkip" }
                ]
                AbstractButton {
                    id: secondary
                    required property var modelData
                    required property int index
                    objectName: modelData.name
                    width: (body.width - 8) / 2
                    height: 42
                    onClicked: index === 0 ? OptionalUpdateSheet.later() : OptionalUpdateSheet.skip()
                    contentItem: Label {
                        textFormat: Text.PlainText
                        text: secondary.modelData.text
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        color: AppColors.text
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        radius: 12
                        color: secondary.down ? AppColors.surfaceRaised : "transparent"
                        border.color: AppColors.hairline
                    }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
            }
        }
    }
}
