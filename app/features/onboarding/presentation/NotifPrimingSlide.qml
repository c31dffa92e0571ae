import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Qt5Compat.GraphicalEffects as Effects
import VelmoraComponentsImpl
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Onboarding

// Page 4: what notifications would bring: three sample notifications drop onto a small dark lock screen one
// after another (a tap on it replays them). The buttons are the screen's. With animations disabled or in
// e-ink all three are in place at once.
Item {
    id: root
    objectName: "notifSlide"
    // Set by the screen while this slide is the page shown; the scenes start the first time it is.
    property bool live: false
    readonly property var layout: StageScenes.primingLayout(width, height)
    readonly property alias clock: clock
    readonly property var frame: StageScenes.priming(clock.scene)

    StageTourState {
        id: clock
        seconds: [3.2]
    }
    // A demo time of day in the locale's short form, never with seconds (some locales' short form has them).
    function clockText(hour, minute) {
        const format = Qt.locale().timeFormat(Locale.ShortFormat).replace(/[:.]ss/, "")
        return Qt.formatTime(new Date(2000, 0, 1, hour, minute), format)
    }
    function startWhenShown() {
        if (live && width > 0 && height > 0 && !clock.started)
            clock.start(UiSwitches.animationsDisabled || AppColors.eink)
    }
    // Coming back into view (from the page beside it, which keeps it built) drops the notifications in again,
    // as a slide built afresh would; still, they stay in place.
    onLiveChanged: {
        if (live && clock.started)
            clock.tapRow(0)
        else
            startWhenShown()
    }
    onWidthChanged: startWhenShown()
    Component.onCompleted: startWhenShown()

    component LockScreen: Item {
        id: lock
        height: root.layout.lockHeight
        Accessible.ignored: true
        Rectangle {
            id: face
            anchors.fill: parent
            radius: 12
            color: "#FF0F0F12"
            // Cut to the rounded face by a mask, or clipped to its box where the renderer runs no shaders. Not
            // multisampled: a clipped item inside a multisampled layer stops later frames updating outside it.
            readonly property bool masked: face.GraphicsInfo.api !== GraphicsInfo.Software
            clip: !masked
            layer.enabled: masked
            layer.effect: Effects.OpacityMask {
                maskSource: Rectangle { width: face.width; height: face.height; radius: 12 }
            }
            Shape { // the glow from the top left
                anchors.fill: parent
                ShapePath {
                    strokeWidth: -1
                    fillGradient: RadialGradient {
                        centerX: 0.3 * face.width; centerY: -0.05 * face.height
                        focalX: centerX; focalY: centerY
                        centerRadius: 1.5 * Math.min(face.width, face.height)
                        GradientStop { position: 0.0; color: "#FF2A231B" }
                        GradientStop { position: 0.55; color: "#FF141417" }
                        GradientStop { position: 1.0; color: "#FF0F0F12" }
                    }
                    startX: 0; startY: 0
                    PathLine { x: face.width; y: 0 }
                    PathLine { x: face.width; y: face.height }
                    PathLine { x: 0; y: face.height }
                    PathLine { x: 0; y: 0 }
                }
            }
            Rectangle {
                id: strip
                width: parent.width
                height: 22
                color: "#14FFFFFF"
                Text {
                    textFormat: Text.PlainText
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.clockText(21, 41)
                    color: "#CCEDEAE3"
                    font.family: AppTheme.sansFamily
                    font.pointSize: AppTheme.font(AppTheme.sansFamily, 10.5).pointSize // 10.5 logical pixels
                    font.weight: Font.Medium
                }
            }
            Item {
                anchors.top: strip.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                clip: true
                Column {
                    x: 40
                    y: 12
                    width: parent.width - 52
                    spacing: 8
                    Repeater {
                        model: [
                            { title: "Ozma of Oz", body: AppLocalizations.of.tr("notifNewChapterBody1", 3), hour: 21, minute: 38,
                              cover: "19" },
                            { title: AppLocalizations.of.tr("notifDownloadCompleteTitle6"),
                              body: AppLocalizations.of.tr("notifDownloadCompleteBody1", "Reynard the Fox", 21), hour: 21, minute: 12,
                              cover: "22" },
                            { title: AppLocalizations.of.tr("notifReadingReminderTitle5"),
                              body: AppLocalizations.of.tr("notifReadingReminderBodyTitled1", "Ozma of Oz"), hour: 21, minute: 0,
                              cover: "" }
                        ]
                        delegate: Item {
                            id: drop
                            required property var modelData
                            required property int index
                            readonly property var motion: root.frame.drops[index]
                            width: parent.width
                            height: card.height
                            opacity: motion.opacity
                            scale: motion.scale
                            transform: Translate { y: drop.motion.y }
                            Effects.RectangularGlow { // shadow: 10 down, blurred 30 (the glow reaches as far as the blur)
                                objectName: "notifCardShadow"
                                y: 10
                                width: parent.width
                                height: card.height
                                glowRadius: 30
                                spread: 0
                                cornerRadius: 18 + glowRadius
                                color: "#59000000"
                            }
                            Rectangle {
                                id: card
                                width: parent.width
                                height: Math.max(34, texts.height, drop.modelData.cover ? 44 : 0) + 20
                                radius: 18
                                color: "#D1302E32"
                                Rectangle {
                                    id: icon
                                    x: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 34
                                    height: 34
                                    radius: 9
                                    color: "#FF1A1714"
                                    border.width: 0.5
                                    border.color: "#66D4A574"
                                    Text {
                                        textFormat: Text.PlainText
                                        anchors.centerIn: parent
                                        text: "V"
                                        color: "#FFD4A574"
                                        font.family: AppTheme.serifFamily
                                        font.italic: true
                                        font.weight: Font.Medium
                                        font.pixelSize: 21
                                        lineHeightMode: Text.FixedHeight
                                        lineHeight: AppTheme.lineStep(font, 1)
                                    }
                                }
                                Column {
                                    id: texts
                                    x: icon.x + icon.width + 11
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: card.width - x - 12 - (drop.modelData.cover ? 40 : 0)
                                    spacing: 1
                                    Row {
                                        width: parent.width
                                        spacing: 8
                                        Text {
                                            textFormat: Text.PlainText
                                            width: Math.min(implicitWidth, parent.width - time.width - 8)
                                            text: drop.modelData.title
                                            color: "#FFEDEAE3"
                                            font.family: AppTheme.sansFamily
                                            font.pointSize: AppTheme.font(AppTheme.sansFamily, 12.5).pointSize // 12.5 logical pixels
                                            font.bold: true
                                            elide: Text.ElideRight
                                        }
                                        Text {
                                            textFormat: Text.PlainText
                                            id: time
                                            text: root.clockText(drop.modelData.hour, drop.modelData.minute)
                                            color: "#80EDEAE3"
                                            font.family: AppTheme.sansFamily
                                            font.pixelSize: 11
                                        }
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        width: parent.width
                                        text: drop.modelData.body
                                        color: "#CCEDEAE3"
                                        font.family: AppTheme.sansFamily
                                        font.pointSize: AppTheme.font(AppTheme.sansFamily, 12.5).pointSize // 12.5 logical pixels
                                        maximumLineCount: 2
                                        wrapMode: Text.WordWrap
                                        elide: Text.ElideRight
                                    }
                                }
                                StageCover {
                                    visible: drop.modelData.cover.length > 0
                                    x: card.width - 12 - 30
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 30
                                    height: 44
                                    radius: 2.5
                                    coverId: drop.modelData.cover || "19"
                                }
                            }
                        }
                    }
                }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: "transparent"
            border.width: 0.8
            border.color: "#FF24242A"
        }
        MouseArea {
            anchors.fill: parent
            onClicked: clock.tapRow(0)
        }
    }
    component Words: Column {
        spacing: 10
        OnboardingTitle {
            width: parent.width
            centred: false
            title: AppLocalizations.of.tr("onboardingNotifTitle")
            size: root.layout.titleSize
        }
        SlideBody {
            width: parent.width
            size: 14.5
            text: AppLocalizations.of.tr("onboardingNotifSubtitle")
        }
    }

    Loader {
        anchors.fill: parent
        active: root.layout.wide
        sourceComponent: OnboardingSplit {
            startFlex: 6
            endFlex: 5
            start: Component { LockScreen {} }
            end: Component { Words {} }
        }
    }
    Loader {
        anchors.fill: parent
        active: !root.layout.wide
        sourceComponent: Flickable {
            id: column
            contentWidth: width
            contentHeight: stack.height + 20
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Column {
                id: stack
                x: 24
                width: column.width - 48
                topPadding: 0.015 * root.height
                spacing: 0
                LockScreen { width: parent.width }
                Item { width: 1; height: root.layout.gapAfterLock }
                Words { width: parent.width }
            }
        }
    }
}
