import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Auth

// The card that shows the post-sign-in sync at the top of the window, above every screen: who signed in, the
// status, one line per step, the counter and a progress bar. It slides in when placed and leaves by a tap or
// 2.6 s after the sync finished.
Item {
    id: root
    objectName: "postSignInBanner"
    // With the application's animations off (its switch follows the platform's request for reduced motion), the
    // card only fades.
    readonly property bool reducedMotion: UiSwitches.animationsDisabled
    property real topInset: 12
    readonly property bool shown: PostSignInBanner.placed
    visible: shown || card.opacity > 0

    property real showProgress: 0
    Behavior on showProgress { id: motion; NumberAnimation { id: showAnimation; duration: 320; easing.type: Easing.OutCubic } }

    onShownChanged: {
        if (shown) {
            showAnimation.duration = 320
            showAnimation.easing.type = Easing.OutCubic
            showProgress = 1
        }
    }
    Component.onCompleted: if (shown) showProgress = 1

    Connections {
        target: PostSignInBanner
        function onLeaveRequested() {
            showAnimation.duration = 240
            showAnimation.easing.type = Easing.InCubic
            root.showProgress = 0
            leaveTimer.restart()
        }
    }
    Timer {
        id: leaveTimer
        interval: 250
        onTriggered: PostSignInBanner.left()
    }

    Rectangle {
        id: card
        objectName: "postSignInCard"
        width: Math.min(420, root.width - 24)
        height: content.implicitHeight + 28
        x: (root.width - width) / 2
        // Below the window's caption strip, which stands where a phone's status bar would.
        y: UiSwitches.windowTopInset + root.topInset - (root.reducedMotion ? 0 : (1 - root.showProgress) * height * 0.4)
        opacity: PostSignInBanner.present ? root.showProgress : 0
        radius: 18
        color: AppColors.surfaceRaised
        border.width: 1
        border.color: AppColors.hairline
        Accessible.role: Accessible.AlertMessage
        Accessible.name: PostSignInBanner.accountLine + ". " + PostSignInBanner.statusLine

        TapHandler { onTapped: PostSignInBanner.requestLeave() }

        Column {
            id: content
            x: 16
            y: 14
            width: parent.width - 32
            spacing: 10

            Row {
                width: parent.width
                spacing: 12
                Item {
                    width: 28
                    height: 28
                    anchors.verticalCenter: parent.verticalCenter
                    AppIcon {
                        anchors.centerIn: parent
                        name: "check_circle"
                        size: 26
                        color: AppColors.accent
                        opacity: PostSignInBanner.finished ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: 220 } }
                    }
                    AppIcon {
                        anchors.centerIn: parent
                        name: "cloud_sync"
                        size: 26
                        color: AppColors.accent
                        opacity: PostSignInBanner.finished ? 0 : 1
                        Behavior on opacity { NumberAnimation { duration: 220 } }
                    }
                }
                Column {
                    width: parent.width - 28 - counter.width - 24
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        textFormat: Text.PlainText
                        objectName: "bannerAccountLine"
                        width: parent.width
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        text: PostSignInBanner.accountLine
                        color: AppColors.text
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                    }
                    // A new status line fades in over the one it replaces.
                    Item {
                        id: statusLine
                        // Set by hand, not bound: the change is seen here before it is shown.
                        property string shownText
                        Component.onCompleted: shownText = PostSignInBanner.statusLine
                        width: parent.width
                        height: Math.max(statusText.implicitHeight, statusLeaving.opacity > 0 ? statusLeaving.implicitHeight : 0)
                        Connections {
                            target: PostSignInBanner
                            function onStateChanged() {
                                if (PostSignInBanner.statusLine === statusLine.shownText)
                                    return
                                statusLeaving.text = statusLine.shownText
                                statusLine.shownText = PostSignInBanner.statusLine
                                statusFade.restart()
                            }
                        }
                        Text {
                            id: statusLeaving
                            objectName: "bannerStatusLineLeaving"
                            textFormat: Text.PlainText
                            width: parent.width
                            wrapMode: Text.Wrap
                            opacity: 0
                            color: AppColors.textSecondary
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 12
                        }
                        Text {
                            id: statusText
                            objectName: "bannerStatusLine"
                            textFormat: Text.PlainText
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: statusLine.shownText
                            color: AppColors.textSecondary
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 12
                        }
                        ParallelAnimation {
                            id: statusFade
                            objectName: "bannerStatusFade"
                            NumberAnimation { target: statusText; property: "opacity"; from: 0; to: 1; duration: 220 }
                            NumberAnimation { target: statusLeaving; property: "opacity"; from: 1; to: 0; duration: 220 }
                        }
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    id: counter
                    objectName: "bannerCounter"
                    anchors.verticalCenter: parent.verticalCenter
                    text: PostSignInBanner.counter
                    color: AppColors.textSecondary
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 12
                }
            }

            // One row per step, kept while the sync runs (the count does not change), so a step's new mark
            // fades in over its old one.
            Repeater {
                model: PostSignInBanner.steps.length
                delegate: Row {
                    required property int index
                    readonly property var modelData: PostSignInBanner.steps[index] || ({})
                    objectName: "bannerStep" + index
                    width: content.width
                    spacing: 10
                    Item {
                        width: 18
                        height: 18
                        anchors.verticalCenter: parent.verticalCenter
                        Rectangle {
                            anchors.centerIn: parent
                            width: 6
                            height: 6
                            radius: 3
                            color: AppColors.textMuted
                            opacity: modelData.status === "pending" ? 0.6 : 0
                            Behavior on opacity { NumberAnimation { duration: 180 } }
                        }
                        StyledBusyIndicator {
                            anchors.centerIn: parent
                            width: 22
                            height: 22
                            running: modelData.status === "running"
                            opacity: running ? 1 : 0
                            Behavior on opacity { NumberAnimation { duration: 180 } }
                        }
                        AppIcon {
                            objectName: "bannerStepDone"
                            anchors.centerIn: parent
                            name: "check"
                            size: 18
                            color: AppColors.accent
                            opacity: modelData.status === "done" ? 1 : 0
                            Behavior on opacity { NumberAnimation { duration: 180 } }
                        }
                        AppIcon {
                            anchors.centerIn: parent
                            name: "schedule"
                            size: 17
                            color: AppColors.textMuted
                            opacity: modelData.status === "failed" ? 1 : 0
                            Behavior on opacity { NumberAnimation { duration: 180 } }
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        // The mark (18) and the two gaps of the row (10 each) come first.
                        width: parent.width - 38 - later.width
                        anchors.verticalCenter: parent.verticalCenter
                        elide: Text.ElideRight
                        text: modelData.label
                        color: modelData.status === "pending" ? AppColors.textMuted : AppColors.text
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 13
                        font.weight: modelData.status === "running" ? Font.Medium : Font.Normal
                    }
                    Text {
                        textFormat: Text.PlainText
                        id: later
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.later
                        color: AppColors.textMuted
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 12
                    }
                }
            }

            Rectangle {
                objectName: "bannerProgressTrack"
                width: parent.width
                height: 3
                radius: 1.5
                color: AppColors.hairline
                Rectangle {
                    objectName: "bannerProgressBar"
                    height: parent.height
                    radius: parent.radius
                    color: AppColors.accent
                    width: parent.width * PostSignInBanner.progress
                    Behavior on width { NumberAnimation { duration: 420; easing.type: Easing.OutCubic } }
                }
            }
        }
    }
}
