import QtQuick
import QtQuick.Controls.Material.impl
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Onboarding

// The first-novel quest: invites adding a first novel until its reward has been paid, then takes no room.
// Its tap opens the add-novel sheet with the ways to browse for a novel.
Item {
    id: root
    objectName: "firstNovelQuestBanner"
    readonly property bool shown: !OnboardingNotifier.loading && !OnboardingNotifier.firstNovelRewardClaimed
    property bool impressionLogged: false

    visible: shown
    implicitHeight: shown ? card.height + 8 : 0
    implicitWidth: 360

    function logImpression() {
        if (shown && !impressionLogged) {
            impressionLogged = true
            FtueController.bannerShown()
        }
    }
    onShownChanged: logImpression()
    Component.onCompleted: logImpression()

    Item {
        id: card
        x: 20
        y: 4
        width: root.width - 40
        height: row.implicitHeight + 16 + 16

        Canvas {
            id: fill
            anchors.fill: parent
            readonly property color accent: AppColors.accent
            onAccentChanged: requestPaint()
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                const r = 14, w = width, h = height
                ctx.beginPath()
                ctx.moveTo(r, 0.5)
                ctx.arcTo(w - 0.5, 0.5, w - 0.5, h - 0.5, r)
                ctx.arcTo(w - 0.5, h - 0.5, 0.5, h - 0.5, r)
                ctx.arcTo(0.5, h - 0.5, 0.5, 0.5, r)
                ctx.arcTo(0.5, 0.5, w - 0.5, 0.5, r)
                ctx.closePath()
                const g = ctx.createLinearGradient(0, 0, w, h)
                g.addColorStop(0, Qt.rgba(accent.r, accent.g, accent.b, 0.18))
                g.addColorStop(1, Qt.rgba(accent.r, accent.g, accent.b, 0.06))
                ctx.fillStyle = g
                ctx.fill()
                ctx.lineWidth = 1
                ctx.strokeStyle = Qt.rgba(accent.r, accent.g, accent.b, 0.55)
                ctx.stroke()
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: AppColors.text
            opacity: tap.pressed ? 0.06 : hover.hovered ? 0.03 : 0
            Behavior on opacity { NumberAnimation { duration: 200 } }
        }
        // The press's ink ripple, kept inside the card's rounded corners.
        Ripple {
            objectName: "bannerRipple"
            anchors.fill: parent
            clip: true
            clipRadius: 14
            anchor: card
            pressed: tap.pressed
            active: tap.pressed
            color: Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.1)
        }

        Row {
            id: row
            x: 18
            y: 16
            width: parent.width - 18 - 14
            spacing: 0
            Rectangle {
                width: 38; height: 38; radius: 19
                anchors.verticalCenter: parent.verticalCenter
                color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.20)
                border.width: 1
                border.color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.60)
                AppIcon { anchors.centerIn: parent; name: "auto_stories"; size: 19; color: AppColors.accent }
            }
            Item { width: 14; height: 1 }
            Column {
                id: texts
                width: row.width - 38 - 14 - 8 - 18
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: AppLocalizations.of.tr("onboardingQuestBannerTitle")
                    font.family: AppTheme.serifFamily
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                    font.letterSpacing: AppTheme.tracking(-0.3, text)
                    lineHeightMode: Text.FixedHeight
                    lineHeight: AppTheme.lineStep(font, 1.15)
                    color: AppColors.text
                    elide: Text.ElideRight
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: AppLocalizations.of.tr("onboardingQuestBannerSubtitle")
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 12
                    lineHeightMode: Text.FixedHeight
                    lineHeight: AppTheme.lineStep(font, 1.35)
                    color: AppColors.textSecondary
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
            Item { width: 8; height: 1 }
            AppIcon { anchors.verticalCenter: parent.verticalCenter; name: "arrow_forward"; size: 18; color: AppColors.accent }
        }

        HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
        TapHandler {
            id: tap
            onTapped: FtueController.bannerTapped()
        }
        Accessible.role: Accessible.Button
        Accessible.name: AppLocalizations.of.tr("onboardingQuestBannerTitle")
        Accessible.onPressAction: FtueController.bannerTapped()
    }
}
