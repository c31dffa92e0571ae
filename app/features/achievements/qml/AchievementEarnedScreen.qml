import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VelmoraComponentsImpl
import Velmora.Components
import Velmora.L10n
import Velmora.Theme
import Velmora.Achievements

// The celebration of a pass's new badges: the highest one large with its name, tier, amount and rule, the others
// in a line below, and share, continue and (for several) the whole collection.
Popup {
    id: screen
    objectName: "achievementEarnedScreen"
    property AchievementsModel model
    property var entries: []
    readonly property var d: model && entries.length > 0 ? model.earnedPage(entries) : ({})
    readonly property bool eink: AppColors.eink
    readonly property color primary: eink ? "black" : "#F5F2EC"
    readonly property color secondary: eink ? Qt.rgba(0, 0, 0, 0.87) : "#B8F5F2EC"
    readonly property color accent: d.accent || "#D6A96F"
    property real arrival: 0
    signal shareRequested(string familyId)
    signal allRequested()

    function clamp01(v) { return Math.max(0, Math.min(1, v)) }
    function outBack(t) { const c1 = 1.70158, c3 = c1 + 1; return 1 + c3 * Math.pow(t - 1, 3) + c1 * Math.pow(t - 1, 2) }
    // The standard ease-out curve, the cubic (0, 0, 0.58, 1): its parameter for x found by halving, then its y.
    function easeOut(x) {
        if (x <= 0)
            return 0
        if (x >= 1)
            return 1
        let lo = 0, hi = 1, u = x
        for (let i = 0; i < 30; ++i) {
            u = (lo + hi) / 2
            if (3 * (1 - u) * u * u * 0.58 + u * u * u < x)
                lo = u
            else
                hi = u
        }
        return 3 * (1 - u) * u * u + u * u * u
    }
    readonly property real badgeScale: 0.55 + 0.45 * outBack(clamp01(arrival / 0.7))
    readonly property real badgeOpacity: clamp01(arrival / 0.35)
    readonly property real restOpacity: easeOut(clamp01((arrival - 0.25) / 0.75))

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
    onOpened: {
        entrance.stop()
        if (UiSwitches.animationsDisabled || eink)
            arrival = 1
        else {
            arrival = 0
            entrance.start()
        }
    }
    NumberAnimation { id: entrance; target: screen; property: "arrival"; from: 0; to: 1; duration: 900 }

    background: Rectangle {
        color: screen.eink ? "white" : "#0B0A0C"
        RadialGradientGlow {
            objectName: "earnedGlow"
            visible: !screen.eink
            anchors.fill: parent
            first: screen.d.glow || "#46659A"
            metal: screen.accent
        }
    }

    contentItem: Item {
        ToolButton {
            objectName: "earnedClose"
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 8
            contentItem: AppIcon { name: "close"; size: 22; color: screen.secondary }
            Accessible.name: AppLocalizations.of.tr("commonClose")
            ToolTip.text: AppLocalizations.of.tr("commonClose")
            ToolTip.visible: hovered
            onClicked: screen.close()
        }
        ColumnLayout {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.topMargin: 56
            anchors.bottomMargin: 24
            width: Math.min(parent.width - 48, 520)
            spacing: 16
            Flickable {
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentHeight: Math.max(height, hero.implicitHeight)
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ColumnLayout {
                    id: hero
                    width: parent.width
                    y: Math.max(0, (parent.height - implicitHeight) / 2)
                    spacing: 0
                    Item {
                        id: square
                        readonly property real badge: screen.model ? screen.model.earnedBadgeFor(screen.width, screen.height) : 100
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredWidth: badge * 2.1
                        Layout.preferredHeight: badge * 2.1
                        Repeater {
                            model: [[0.98, 0.06], [0.84, 0.10], [0.70, 0.16]]
                            Rectangle {
                                visible: !screen.eink
                                readonly property real r: square.width / 2 * modelData[0]
                                x: square.width / 2 - r
                                y: square.height / 2 - r
                                width: r * 2
                                height: r * 2
                                radius: r
                                color: "transparent"
                                border.width: 1
                                border.color: screen.accent
                                opacity: modelData[1] * screen.restOpacity
                            }
                        }
                        FamilyBadge {
                            objectName: "earnedHero"
                            anchors.centerIn: parent
                            familyId: screen.d.familyId || ""
                            tiers: screen.d.tiers || 0
                            size: square.badge
                            scale: screen.badgeScale
                            opacity: screen.badgeOpacity
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        opacity: screen.restOpacity
                        Text {
                            textFormat: Text.PlainText
                            objectName: "earnedEyebrow"
                            Layout.alignment: Qt.AlignHCenter
                            text: screen.d.eyebrow || ""
                            font: AppTheme.font(AppTheme.monoFamily, 11, 500, AppTheme.tracking(2.2, text))
                            color: screen.eink ? "black" : screen.accent
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "earnedName"
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: screen.d.name || ""
                            font: AppTheme.font(AppTheme.serifFamily, 36)
                            color: screen.primary
                            Accessible.role: Accessible.Heading
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "earnedTierLine"
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: screen.d.tierLine || ""
                            font.family: AppTheme.serifFamily
                            font.pixelSize: 17
                            font.italic: true
                            color: screen.secondary
                        }
                        Text {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: screen.d.rule || ""
                            font: AppTheme.font(AppTheme.sansFamily, 14)
                            color: screen.secondary
                        }
                        Rectangle {
                            objectName: "earnedAlso"
                            visible: (screen.d.also || "") !== ""
                            Layout.alignment: Qt.AlignHCenter
                            Layout.topMargin: 8
                            Layout.maximumWidth: hero.width
                            implicitWidth: alsoRow.implicitWidth + 24
                            implicitHeight: Math.max(44, alsoRow.implicitHeight + 16)
                            radius: 28
                            color: screen.eink ? "transparent" : Qt.rgba(1, 1, 1, 0.05)
                            border.width: 1
                            border.color: screen.eink ? "black" : Qt.rgba(1, 1, 1, 0.08)
                            RowLayout {
                                id: alsoRow
                                anchors.centerIn: parent
                                width: Math.min(implicitWidth, parent.Layout.maximumWidth - 24)
                                spacing: 6
                                Repeater {
                                    model: screen.d.alsoBadges || []
                                    FamilyBadge { familyId: modelData.familyId; tiers: modelData.tiers; size: 26; animate: false }
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    Layout.fillWidth: true
                                    Layout.maximumWidth: 360
                                    text: screen.d.also || ""
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                    font: AppTheme.font(AppTheme.sansFamily, 13)
                                    color: screen.secondary
                                }
                            }
                        }
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Button {
                    objectName: "earnedShare"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.preferredHeight: 50
                    topInset: 0
                    bottomInset: 0
                    contentItem: Text {
                        textFormat: Text.PlainText
                        text: AppLocalizations.of.tr("commonShare")
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font: AppTheme.font(AppTheme.sansFamily, 15, 500)
                        color: screen.primary
                    }
                    background: Rectangle {
                        radius: height / 2
                        color: "transparent"
                        border.width: 1
                        border.color: Qt.rgba(screen.primary.r, screen.primary.g, screen.primary.b, 0.28)
                    }
                    onClicked: screen.shareRequested(screen.d.familyId)
                }
                Button {
                    objectName: "earnedContinue"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.preferredHeight: 50
                    topInset: 0
                    bottomInset: 0
                    contentItem: Text {
                        textFormat: Text.PlainText
                        text: AppLocalizations.of.tr("achContinue")
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font: AppTheme.font(AppTheme.sansFamily, 15, 600)
                        color: screen.eink ? "white" : "#141416"
                    }
                    background: Rectangle { radius: height / 2; color: screen.eink ? "black" : screen.accent }
                    onClicked: screen.close()
                }
            }
            Button {
                objectName: "earnedSeeAll"
                visible: (screen.d.count || 0) > 1
                flat: true
                Layout.alignment: Qt.AlignHCenter
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: AppLocalizations.of.tr("achSeeAll")
                    font: AppTheme.font(AppTheme.sansFamily, 14, 500)
                    color: screen.secondary
                }
                background: Item {}
                onClicked: screen.allRequested()
            }
        }
    }
}
