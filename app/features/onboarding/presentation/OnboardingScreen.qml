import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects as Effects
import VelmoraComponentsImpl
import Velmora.Components
import Velmora.Theme
import Velmora.L10n
import Velmora.Onboarding

// The first run: five slides (welcome, theme, adding novels, features, notifications) with back, skip and
// next, in a top bar or, inside the desktop side strip, on the strip. Skipping or passing the notification
// step completes onboarding, which seeds the welcome novel and goes to the library.
Rectangle {
    id: root
    objectName: "onboardingScreen"
    property var args: ({})
    color: AppColors.background

    readonly property int pageCount: 5
    readonly property SideStripScope strip: ComponentRules.sideStrip(root)
    readonly property bool stripped: strip !== null
    readonly property real stripWidth: stripped ? strip.stripWidth : 0
    // The page shown, rounded while a swipe is under way so the controls switch half way.
    readonly property int page: pager.width > 0
                                ? Math.max(0, Math.min(pageCount - 1, Math.round((pager.contentX - pager.originX) / pager.width))) : 0
    readonly property bool lastPage: page === pageCount - 1
    // E-ink and disabled animations show every change at once.
    readonly property bool still: AppColors.eink || UiSwitches.animationsDisabled
    readonly property string nextLabel: AppLocalizations.of.tr(page === 0 ? "onboardingLetsGo" : "onboardingNext")

    function next() {
        if (pager.currentIndex < pageCount - 1)
            pager.currentIndex = root.page + 1
    }
    function back() {
        if (root.page > 0)
            pager.currentIndex = root.page - 1
    }

    OnboardingFlow {
        id: flow
    }

    Keys.onRightPressed: next()
    Keys.onLeftPressed: back()
    focus: true

    // Top bar: back, the page dots and skip; inside the strip only the dots.
    Item {
        id: topBar
        objectName: "onboardingTopBar"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.topMargin: root.stripped ? 10 : 4
        anchors.rightMargin: root.stripped ? root.stripWidth : 8
        anchors.leftMargin: root.stripped ? 0 : 8
        height: 40

        Item {
            id: backSlot
            width: 40
            height: 40
            visible: !root.stripped
            AppIcon {
                objectName: "onboardingBack"
                anchors.centerIn: parent
                visible: root.page > 0
                name: "arrow_back_ios_new"
                size: 18
                color: AppColors.textSecondary
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -11
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.back()
                }
            }
        }
        Row {
            id: dots
            anchors.centerIn: parent
            spacing: 5
            Repeater {
                model: root.pageCount
                delegate: Rectangle {
                    required property int index
                    height: 6
                    width: index === root.page ? 18 : 6
                    radius: 16
                    color: index === root.page ? AppColors.accent : AppColors.hairline
                    Behavior on width { NumberAnimation { duration: root.still ? 0 : 200; easing.type: Easing.OutCubic } }
                }
            }
        }
        Item {
            // As wide as the word needs in every language ("Überspringen"), never less than 60.
            width: Math.max(60, skipLabel.implicitWidth + 24)
            height: 40
            anchors.right: parent.right
            visible: !root.stripped
            Text {
                textFormat: Text.PlainText
                id: skipLabel
                objectName: "onboardingSkip"
                anchors.centerIn: parent
                visible: !root.lastPage
                text: AppLocalizations.of.tr("onboardingSkip")
                color: AppColors.textMuted
                font.family: AppTheme.sansFamily
                font.pixelSize: 13
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -10
                    cursorShape: Qt.PointingHandCursor
                    onClicked: flow.skip()
                }
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.onPressAction: flow.skip()
            }
        }
    }

    ListView {
        id: pager
        objectName: "onboardingPager"
        anchors.top: topBar.bottom
        anchors.bottom: bottomArea.top
        anchors.left: parent.left
        anchors.right: parent.right
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        highlightMoveDuration: root.still ? 0 : 300
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        model: root.pageCount
        delegate: Item {
            required property int index
            width: pager.width
            height: pager.height
            Loader {
                anchors.fill: parent
                anchors.rightMargin: root.stripped && parent.index > 0 ? root.stripWidth : 0
                // The page shown and its neighbours only: before the pager has a width, every page is a delegate
                // in view, and all five slides were built to be let go at the first layout.
                active: Math.abs(parent.index - root.page) <= 1
                // A neighbour is built but out of sight: it takes no key focus, so Tab and Space never reach
                // (and change) a choice the user cannot see.
                enabled: parent.index === root.page
                sourceComponent: [welcome, theme, addAnything, features, notif][parent.index]
                // Slides with an entrance or scenes start them when they first become the page shown.
                onLoaded: {
                    if (item.live !== undefined)
                        item.live = Qt.binding(() => parent.index === root.page)
                    // The full-width welcome page keeps its content clear of the strip itself.
                    if (item.endInset !== undefined)
                        item.endInset = Qt.binding(() => root.stripped ? root.stripWidth : 0)
                }
            }
        }
    }
    Component { id: welcome; WelcomeSlide {} }
    Component { id: theme; ChooseThemeSlide {} }
    Component { id: addAnything; AddAnythingSlide {} }
    Component { id: features; FeaturesSlide {} }
    Component { id: notif; NotifPrimingSlide {} }

    // The call to action below the slides: one button, or the notification choice on the last page.
    Item {
        id: bottomArea
        objectName: "onboardingBottom"
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.horizontalCenterOffset: root.stripped ? -root.stripWidth / 2 : 0
        width: Math.min(420, root.width - root.stripWidth)
        height: root.stripped && !root.lastPage ? 12 : content.height

        CtaColumn {
            id: content
            objectName: "onboardingCta"
            forPage: root.page
            last: root.lastPage
            busy: flow.busy
            onNextTapped: root.next()
            onDeclineTapped: flow.declineNotifications()
            onEnableTapped: flow.enableNotifications()
            visible: !root.stripped || root.lastPage
            opacity: 1
            // Each page brings its call to action in: it fades in while rising from 15 % of its height below;
            // the one it replaces fades out while sinking by as much, over the same 220 ms.
            transform: Translate { id: ctaRise }
            property int shownPage: 0
            function bringIn() {
                if (root.still)
                    ctaIn.complete()
                else
                    ctaIn.restart()
            }
            onVisibleChanged: bringIn()
            Connections {
                target: root
                function onPageChanged() {
                    const before = content.shownPage
                    content.shownPage = root.page
                    leavingCta.forPage = before
                    if (!root.still && (!root.stripped || before === root.pageCount - 1))
                        ctaOut.restart()
                    else
                        ctaOut.complete()
                    content.bringIn()
                }
            }
            ParallelAnimation {
                id: ctaIn
                NumberAnimation { target: content; property: "opacity"; from: 0; to: 1; duration: 220; easing.type: Easing.OutCubic }
                NumberAnimation { target: ctaRise; property: "y"; from: 0.15 * content.height; to: 0; duration: 220; easing.type: Easing.OutCubic }
            }
        }
        // The call to action of the page just left, fading out beneath the incoming one; it takes no taps.
        CtaColumn {
            id: leavingCta
            objectName: "onboardingCtaLeaving"
            z: -1
            leaving: true
            last: forPage === root.pageCount - 1
            busy: flow.busy
            anchors.bottom: parent.bottom
            visible: ctaOut.running
            enabled: false
            transform: Translate { id: ctaSink }
            SequentialAnimation {
                id: ctaOut
                ParallelAnimation {
                    NumberAnimation { target: leavingCta; property: "opacity"; from: 1; to: 0; duration: 220; easing.type: Easing.InCubic }
                    NumberAnimation { target: ctaSink; property: "y"; from: 0; to: 0.15 * leavingCta.height; duration: 220; easing.type: Easing.InCubic }
                }
            }
        }
    }

    // One page's call to action: the single button, or the notification choice on the last page.
    component CtaColumn: Column {
        id: cta
        property int forPage: 0
        property bool last: false
        property bool busy: false
        property bool leaving: false
        signal nextTapped()
        signal declineTapped()
        signal enableTapped()
        width: parent ? parent.width : 0
        topPadding: 12
        bottomPadding: last ? 8 : 20
        leftPadding: 28
        rightPadding: 28
        spacing: 8
        CtaButton {
            objectName: cta.leaving ? "" : "onboardingNext"
            visible: !cta.last
            width: parent.width - 56
            label: AppLocalizations.of.tr(cta.forPage === 0 ? "onboardingLetsGo" : "onboardingNext")
            onTapped: if (!cta.leaving) cta.nextTapped()
        }
        CtaButton {
            objectName: cta.leaving ? "" : "onboardingNotNow"
            visible: cta.last
            width: parent.width - 56
            filled: false
            enabled: !cta.busy
            label: AppLocalizations.of.tr("ttsFirstUseNotNow")
            onTapped: if (!cta.leaving) cta.declineTapped()
        }
        CtaButton {
            objectName: cta.leaving ? "" : "onboardingEnable"
            visible: cta.last
            width: parent.width - 56
            enabled: !cta.busy
            label: AppLocalizations.of.tr("onboardingEnableNotifications")
            onTapped: if (!cta.leaving) cta.enableTapped()
        }
    }

    // On the desktop strip: back, the skip pill and a round next button.
    Column {
        id: stripControls
        objectName: "onboardingStripControls"
        visible: root.stripped
        anchors.right: parent.right
        y: root.stripped ? root.strip.stripTop : 0
        width: root.stripWidth
        height: parent.height - y - 12
        spacing: 8
        GlassIconButton {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.page > 0
            icon: "arrow_back_ios_new"
            tooltip: AppLocalizations.of.tr("commonBack")
            onTapped: root.back()
        }
        GlassSurface {
            objectName: "onboardingStripSkip"
            visible: !root.lastPage
            anchors.horizontalCenter: parent.horizontalCenter
            width: root.stripWidth - 16
            height: 44
            radius: 22
            fillOpacity: 0.74
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                width: parent.width - 12
                horizontalAlignment: Text.AlignHCenter
                text: AppLocalizations.of.tr("onboardingSkip")
                color: AppColors.textSecondary
                font.family: AppTheme.sansFamily
                font.pointSize: AppTheme.font(AppTheme.sansFamily, 11.5).pointSize // 11.5 logical pixels
                font.weight: Font.Medium
                fontSizeMode: Text.HorizontalFit
                minimumPointSize: 6 // 8 logical pixels
                elide: Text.ElideRight
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: flow.skip()
            }
            Accessible.role: Accessible.Button
            Accessible.name: AppLocalizations.of.tr("onboardingSkip")
            Accessible.onPressAction: flow.skip()
        }
    }
    Rectangle {
        id: stripNext
        objectName: "onboardingStripNext"
        visible: root.stripped && !root.lastPage
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        x: root.width - root.stripWidth / 2 - width / 2
        width: 56
        height: 56
        radius: 28
        color: AppColors.accent
        // Its drop shadow, under the circle; e-ink draws none.
        Effects.RectangularGlow {
            z: -1
            visible: !AppColors.eink
            y: 8
            width: parent.width
            height: parent.height
            // Blurred 18: the glow reaches as far as the blur.
            glowRadius: 18
            spread: 0
            cornerRadius: parent.radius + glowRadius
            color: Qt.rgba(0, 0, 0, 0.25)
        }
        AppIcon {
            anchors.centerIn: parent
            name: "arrow_forward"
            size: 26
            color: "#FF1A1714"
        }
        MouseArea {
            id: nextArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: root.next()
        }
        ToolTip.visible: nextArea.containsMouse
        ToolTip.text: ComponentRules.plainForAutoText(root.nextLabel)
        Accessible.role: Accessible.Button
        Accessible.name: root.nextLabel
        Accessible.onPressAction: root.next()
    }
}
