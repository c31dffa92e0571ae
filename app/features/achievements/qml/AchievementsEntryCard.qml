import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material.impl
import Velmora.Components
import Velmora.L10n
import VelmoraComponentsImpl
import Velmora.Theme
import Velmora.Achievements

// The door to the collection on the progress page: the earned count, a "new" pill while unseen unlocks exist,
// the latest badges and a line on the most recent one. Takes no space while achievements are off or loading.
Item {
    id: card
    objectName: "achievementsEntryCard"
    property AchievementsModel model: ownModel
    property real topPadding: 12
    readonly property bool shown: model !== null && model.enabled && model.loaded
    readonly property var c: shown ? model.card : ({})
    readonly property color goldInk: model ? model.metalInk(3, AppColors.dark) : "#835A26"
    // Opens the collection over the window unless the page hosting the card handles it.
    signal openRequested()
    onOpenRequested: AchievementCelebrations.openCollection()
    visible: shown
    implicitHeight: shown ? frame.implicitHeight + topPadding : 0
    implicitWidth: 360

    AchievementsModel { id: ownModel }

    Rectangle {
        id: frame
        y: card.topPadding
        width: parent.width
        implicitHeight: inner.implicitHeight + 28
        radius: 16
        color: AppColors.surface
        border.width: 1
        border.color: Qt.rgba(card.goldInk.r, card.goldInk.g, card.goldInk.b, 0.28)
        Behavior on color { enabled: !UiSwitches.animationsDisabled; ColorAnimation { duration: 200 } }
        Accessible.role: Accessible.Button
        Accessible.name: AppLocalizations.of.tr("achTitle")
        Accessible.onPressAction: card.openRequested()
        ColumnLayout {
            id: inner
            x: 16
            y: 14
            width: parent.width - 28
            spacing: 12
            Item {
                Layout.fillWidth: true
                implicitHeight: Math.max(top.implicitHeight, 20)
                Row {
                    id: top
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: AppLocalizations.of.tr("achTitle")
                        font: AppTheme.font(AppTheme.sansFamily, 15, 500)
                        color: AppColors.text
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "cardCount"
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.c.count || ""
                        font: AppTheme.font(AppTheme.monoFamily, 12)
                        color: AppColors.textSecondary
                    }
                    Rectangle {
                        objectName: "cardNew"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !!card.c.anyNew
                        width: newText.implicitWidth + 14
                        height: newText.implicitHeight + 4
                        radius: 10
                        color: Qt.rgba(card.goldInk.r, card.goldInk.g, card.goldInk.b, 0.16)
                        Text {
                            textFormat: Text.PlainText
                            id: newText
                            anchors.centerIn: parent
                            text: AppLocalizations.of.tr("achNew")
                            font: AppTheme.font(AppTheme.sansFamily, 11, 600)
                            color: card.goldInk
                        }
                    }
                }
                AppIcon {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron_right"
                    size: 20
                    color: AppColors.textSecondary
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 0
                Repeater {
                    model: card.c.badges || []
                    Row {
                        FamilyBadge { familyId: modelData.familyId; tiers: modelData.tiers; size: 42 }
                        Item { width: 8; height: 1 }
                    }
                }
                FamilyBadge {
                    visible: (card.c.badges || []).length === 0 && card.c.first !== undefined
                    familyId: card.c.first ? card.c.first.familyId : ""
                    progress: card.c.first ? card.c.first.progress : 0
                    size: 40
                    opacity: 0.9
                }
                Item { width: 6; height: 1 }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        textFormat: Text.PlainText
                        objectName: "cardLine"
                        Layout.fillWidth: true
                        text: card.c.latest || card.c.empty || ""
                        wrapMode: card.c.latest ? Text.NoWrap : Text.Wrap
                        elide: Text.ElideRight
                        lineHeightMode: Text.FixedHeight
                        lineHeight: AppTheme.lineStep(font, card.c.latest ? 1.0 : 1.4)
                        font: AppTheme.font(AppTheme.sansFamily, 13)
                        color: card.c.latest ? AppColors.text : AppColors.textSecondary
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "cardDate"
                        visible: !!card.c.latestDate
                        text: card.c.latestDate || ""
                        font: AppTheme.font(AppTheme.monoFamily, 11)
                        color: AppColors.textSecondary
                    }
                }
            }
        }
        // The press's ink ripple, kept inside the card's rounded corners.
        Ripple {
            objectName: "cardRipple"
            anchors.fill: parent
            clip: true
            clipRadius: 16
            anchor: tap
            pressed: tap.pressed
            active: tap.pressed
            color: Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.1)
        }
        MouseArea {
            id: tap
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: card.openRequested()
        }
    }
}
