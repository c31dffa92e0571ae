import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Components
import Velmora.L10n
import Velmora.Theme
import Velmora.Achievements

// Once, after past reading was recorded: how many badges it earned, the latest ones, and the way to them all.
Popup {
    id: screen
    objectName: "achievementsIntroScreen"
    property AchievementsModel model
    readonly property var intro: model && model.loaded ? model.intro : ({ title: "", badges: [] })
    signal allRequested()

    parent: Overlay.overlay
    x: 0
    // Below the window's caption strip, which stays above every page.
    y: UiSwitches.windowTopInset
    width: parent ? parent.width : 0
    height: parent ? parent.height - y : 0
    // It fills the window: the views under it hold their motion.
    Motion.cover: true
    modal: true
    // A page, not a dialog: nothing dims the caption strip above it.
    dim: false
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    background: Rectangle { color: AppColors.background }

    contentItem: Item {
        ColumnLayout {
            id: column
            anchors.centerIn: parent
            width: Math.min(parent.width - 56, 520 - 56)
            height: Math.min(parent.height - 48, 800)
            spacing: 0
            Item { Layout.fillHeight: true; Layout.maximumHeight: 48 }
            Text {
                textFormat: Text.PlainText
                text: AppLocalizations.of.tr("achIntroEyebrow").toUpperCase()
                font: AppTheme.font(AppTheme.monoFamily, 11, 500, AppTheme.tracking(2, text))
                color: screen.model ? screen.model.metalInk(3, AppColors.dark) : "#835A26"
            }
            Item { Layout.preferredHeight: 12 }
            Text {
                textFormat: Text.PlainText
                objectName: "introTitle"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: screen.intro.title || AppLocalizations.of.tr("achIntroTitle", 0)
                font: AppTheme.font(AppTheme.serifFamily, 34)
                color: AppColors.text
                Accessible.role: Accessible.Heading
            }
            Item { Layout.preferredHeight: 12 }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: AppLocalizations.of.tr("achIntroBody")
                font: AppTheme.font(AppTheme.sansFamily, 15)
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.4)
                color: AppColors.textSecondary
            }
            Item { Layout.preferredHeight: 24 }
            Flow {
                objectName: "introBadges"
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 10
                Accessible.ignored: true
                readonly property real side: screen.model ? screen.model.introBadgeFor(screen.width) : 56
                Repeater {
                    model: screen.intro.badges || []
                    Item {
                        width: parent.side
                        height: parent.side * 1.14 + 6
                        FamilyBadge { familyId: modelData.familyId; tiers: modelData.tiers; size: parent.width }
                    }
                }
            }
            Button {
                objectName: "introSeeAll"
                Layout.fillWidth: true
                Layout.preferredHeight: 52
                topInset: 0
                bottomInset: 0
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: AppLocalizations.of.tr("achSeeAll")
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font: AppTheme.font(AppTheme.sansFamily, 15, 600)
                    color: "#141416"
                }
                background: Rectangle { radius: height / 2; color: "#D6A96F" }
                onClicked: screen.allRequested()
            }
            Item { Layout.preferredHeight: 8 }
            Button {
                objectName: "introLater"
                flat: true
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: AppLocalizations.of.tr("achLater")
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font: AppTheme.font(AppTheme.sansFamily, 14, 500)
                    color: AppColors.textSecondary
                }
                background: Item {}
                onClicked: screen.close()
            }
        }
    }
}
