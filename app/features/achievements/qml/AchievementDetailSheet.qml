import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Components
import Velmora.L10n
import Velmora.Theme
import Velmora.Achievements

// One family explained: its badge, group and standing, name and rule, when the tier was earned, what the next
// tier needs with one pill per tier, and a way to share it once earned. Follows the view while open.
Rectangle {
    id: sheet
    objectName: "achievementDetail"
    property AchievementsModel model
    property string familyId
    readonly property var d: model && model.loaded ? model.detail(familyId) : ({})
    readonly property bool ready: d.familyId !== undefined
    signal closeRequested()
    signal shareRequested(string familyId)
    implicitWidth: 420
    // The sheet's own surface follows the theme while it is open.
    color: AppColors.surface
    radius: 20
    // The column ends with its own 20 px below the buttons.
    implicitHeight: ready ? content.implicitHeight : 320

    ColumnLayout {
        id: content
        visible: sheet.ready
        x: 24
        width: parent.width - 48
        spacing: 0
        Item { Layout.preferredHeight: 4 }
        FamilyBadge {
            objectName: "detailBadge"
            Layout.alignment: Qt.AlignHCenter
            familyId: sheet.familyId
            tiers: sheet.d.tiers || 0
            progress: sheet.d.progress || 0
            size: 96
        }
        Item { Layout.preferredHeight: 16 }
        Row {
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            Rectangle { width: 8; height: 8; radius: 4; color: sheet.d.groupDot || "transparent"; anchors.verticalCenter: parent.verticalCenter }
            Text {
                textFormat: Text.PlainText
                objectName: "detailMeta"
                text: sheet.d.meta || ""
                font: AppTheme.font(AppTheme.sansFamily, 11, 600, AppTheme.tracking(1.3, text))
                color: sheet.d.earned && sheet.model && !AppColors.eink ? sheet.model.metalInk(sheet.d.metal, AppColors.dark) : AppColors.textSecondary
            }
        }
        Item { Layout.preferredHeight: 6 }
        Text {
            textFormat: Text.PlainText
            objectName: "detailTitle"
            Layout.fillWidth: true
            text: sheet.d.title || ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font: AppTheme.font(AppTheme.serifFamily, 30)
            color: AppColors.text
            Accessible.role: Accessible.Heading
        }
        Item { Layout.preferredHeight: 6 }
        Text {
            textFormat: Text.PlainText
            objectName: "detailRule"
            Layout.fillWidth: true
            text: sheet.d.rule || ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: AppTheme.lineStep(font, 1.5)
            font: AppTheme.font(AppTheme.sansFamily, 14)
            color: AppColors.textSecondary
        }
        Item { Layout.preferredHeight: 6; visible: date.visible }
        Text {
            textFormat: Text.PlainText
            id: date
            objectName: "detailDate"
            Layout.alignment: Qt.AlignHCenter
            visible: text !== ""
            text: sheet.d.earnedOn || ""
            font: AppTheme.font(AppTheme.monoFamily, 11)
            color: AppColors.textSecondary
        }
        Item { Layout.preferredHeight: 22; visible: next.visible }
        Rectangle {
            id: next
            objectName: "detailNext"
            visible: !!sheet.d.showNext
            Layout.fillWidth: true
            implicitHeight: nextColumn.implicitHeight + 32
            radius: 14
            color: AppColors.surfaceRaised
            ColumnLayout {
                id: nextColumn
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 0
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        textFormat: Text.PlainText
                        objectName: "detailHeadline"
                        Layout.fillWidth: true
                        text: sheet.d.headline || ""
                        wrapMode: Text.Wrap
                        font: AppTheme.font(AppTheme.sansFamily, 14, 500)
                        color: AppColors.text
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "detailFraction"
                        visible: !sheet.d.complete
                        text: sheet.d.fraction || ""
                        font: AppTheme.font(AppTheme.monoFamily, 11)
                        color: AppColors.textSecondary
                    }
                }
                Item { Layout.preferredHeight: 10; visible: !sheet.d.complete }
                Rectangle {
                    objectName: "detailBar"
                    visible: !sheet.d.complete
                    Layout.fillWidth: true
                    height: 3
                    radius: 2
                    color: AppColors.hairline
                    Rectangle {
                        height: parent.height
                        radius: 2
                        width: parent.width * (sheet.d.progress || 0)
                        color: !sheet.model || !sheet.d.barMetal ? "transparent"
                               : AppColors.eink ? AppColors.text : sheet.model.metalColors(sheet.d.barMetal).mid
                    }
                }
                Item { Layout.preferredHeight: 12; visible: pills.visible }
                RowLayout {
                    id: pills
                    visible: (sheet.d.pills || []).length > 0
                    Layout.fillWidth: true
                    spacing: 6
                    Repeater {
                        model: sheet.d.pills || []
                        Rectangle {
                            objectName: "pill" + modelData.tier
                            readonly property color ink: sheet.model ? sheet.model.metalInk(modelData.tier, AppColors.dark) : "gray"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            height: 28
                            radius: 7
                            // In e-ink a reached tier is inverted, black with white text, as the metals print grey.
                            color: !modelData.reached ? "transparent" : AppColors.eink ? AppColors.text : Qt.rgba(ink.r, ink.g, ink.b, 0.12)
                            border.width: modelData.reached ? 0.8 : 0.5
                            border.color: modelData.reached ? ink : AppColors.border
                            Text {
                                textFormat: Text.PlainText
                                anchors.centerIn: parent
                                width: Math.min(implicitWidth, parent.width - 12)
                                fontSizeMode: Text.HorizontalFit
                                minimumPixelSize: 7
                                horizontalAlignment: Text.AlignHCenter
                                text: modelData.label
                                font: AppTheme.font(AppTheme.monoFamily, 11)
                                color: !modelData.reached ? AppColors.textSecondary : AppColors.eink ? AppColors.background : parent.ink
                            }
                        }
                    }
                }
                Item { Layout.preferredHeight: 12 }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: sheet.d.neverTaken || ""
                    font: AppTheme.font(AppTheme.sansFamily, 12)
                    color: AppColors.textSecondary
                }
            }
        }
        Item { Layout.preferredHeight: 22 }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Button {
                objectName: "detailShare"
                visible: !!sheet.d.earned
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: 50
                topInset: 0
                bottomInset: 0
                flat: true
                icon.source: ""
                contentItem: Item {
                    implicitHeight: 24
                    Row {
                    spacing: 8
                    anchors.centerIn: parent
                    AppIcon { name: "ios_share"; size: 18; color: AppColors.text; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        textFormat: Text.PlainText
                        text: AppLocalizations.of.tr("commonShare")
                        font: AppTheme.font(AppTheme.sansFamily, 14, 500)
                        color: AppColors.text
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                }
                background: Rectangle { radius: height / 2; color: "transparent"; border.width: 1; border.color: AppColors.border }
                onClicked: sheet.shareRequested(sheet.familyId)
            }
            Button {
                objectName: "detailDone"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: 50
                topInset: 0
                bottomInset: 0
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: AppLocalizations.of.tr("commonDone")
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font: AppTheme.font(AppTheme.sansFamily, 14, 500)
                    color: AppColors.background
                }
                background: Rectangle { radius: height / 2; color: AppColors.text }
                onClicked: sheet.closeRequested()
            }
        }
        Item { Layout.preferredHeight: 20 }
    }
}
