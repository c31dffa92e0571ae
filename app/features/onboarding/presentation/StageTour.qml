import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects as Effects
import VelmoraComponentsImpl
import Velmora.Theme
import Velmora.Onboarding

// A heading, rows that each name one capability, and a rounded stage on which the active row's scene plays.
// The clock (StageTourState) plays the scenes one after another, once; a tap on a row plays that row and ends
// the automatic advance. Scenes are drawn in a space 288 units high, scaled to the stage. The tour starts
// when it is first live (on screen) and has a size; with animations disabled or in e-ink everything shows at
// once with the first scene's final frame.
Item {
    id: root
    property string title
    // [{ icon, title (optional), body, seconds }]
    property var items: []
    // One scene per row: a Component whose item has a `t` (0..1).
    property var scenes: []
    // Set by the screen while this slide is the page shown; the scenes start the first time it is.
    property bool live: false
    readonly property alias clock: clock
    readonly property var layout: StageScenes.tourLayout(width, height)

    StageTourState {
        id: clock
        seconds: root.items.map(item => item.seconds)
    }
    function startWhenShown() {
        if (live && width > 0 && height > 0 && !clock.started)
            clock.start(UiSwitches.animationsDisabled || AppColors.eink)
    }
    onLiveChanged: startWhenShown()
    onWidthChanged: startWhenShown()
    onHeightChanged: startWhenShown()
    Component.onCompleted: startWhenShown()

    component Stage: Item {
        id: stage
        readonly property real inValue: StageScenes.stageIn(clock.enter)
        opacity: inValue
        Accessible.ignored: true
        Item {
            id: box
            width: stage.width
            height: stage.height
            y: 10 * (1 - stage.inValue)
            Rectangle {
                id: frame
                objectName: "stageFrame"
                // The scene is cut to the frame's rounded corners by a mask; where the renderer runs no shaders
                // (the software renderer) a plain clip to the frame's box stands in. The layer is not
                // multisampled: the mask's own edge is smooth, and in a multisampled layer a clipped item of a
                // scene (the custom source's site card) left the layer's later frames drawn only inside that clip,
                // so the previous scene showed through above it.
                readonly property bool masked: frame.GraphicsInfo.api !== GraphicsInfo.Software
                anchors.fill: parent
                radius: 22
                color: AppColors.surface
                clip: !masked
                layer.enabled: masked
                layer.effect: Effects.OpacityMask {
                    maskSource: Rectangle { width: frame.width; height: frame.height; radius: 22 }
                }
                Item {
                    objectName: "stageDesign"
                    width: box.height > 0 ? box.width * 288 / box.height : 0
                    height: 288
                    scale: box.height / 288
                    transformOrigin: Item.TopLeft
                    Loader {
                        id: scene
                        anchors.fill: parent
                        sourceComponent: root.scenes[clock.active] ?? null
                        onLoaded: item.t = Qt.binding(() => clock.scene)
                    }
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: 22
                color: "transparent"
                border.width: 0.8
                border.color: AppColors.hairline
            }
        }
    }
    component Heading: OnboardingTitle {
        readonly property real inValue: StageScenes.titleIn(clock.enter)
        centred: false
        title: root.title
        opacity: inValue
        transform: Translate { y: 16 * (1 - StageScenes.titleIn(clock.enter)) }
    }
    component Rows: Column {
        Repeater {
            model: root.items
            delegate: TourRow {
                required property var modelData
                required property int index
                readonly property real inValue: StageScenes.rowIn(clock.enter, index)
                width: parent.width
                icon: modelData.icon
                title: modelData.title ?? ""
                body: modelData.body
                active: clock.active === index
                still: clock.still
                opacity: inValue
                transform: Translate { y: 10 * (1 - StageScenes.rowIn(clock.enter, index)) }
                onTapped: clock.tapRow(index)
            }
        }
    }

    // Narrow: the stage above the heading, the rows scrolling beneath with their last 22 pixels fading out.
    Loader {
        anchors.fill: parent
        active: !root.layout.wide
        sourceComponent: Item {
            Stage {
                id: narrowStage
                x: 24
                y: root.layout.topGap
                width: parent.width - 48
                height: root.layout.stageHeight
            }
            Heading {
                id: narrowHeading
                x: 24
                y: narrowStage.y + narrowStage.height + root.layout.gapAfterStage
                width: parent.width - 48
                size: root.layout.headingSize
            }
            Flickable {
                id: list
                x: 24
                y: narrowHeading.y + narrowHeading.height + 8
                width: parent.width - 48
                height: Math.max(0, parent.height - y)
                contentWidth: width
                contentHeight: narrowRows.height + 24
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                Rows {
                    id: narrowRows
                    y: 2
                    width: list.width
                }
            }
            Rectangle {
                x: list.x
                y: list.y + list.height - 22
                width: list.width
                height: 22
                visible: list.contentHeight > list.height
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.rgba(AppColors.background.r, AppColors.background.g, AppColors.background.b, 0) }
                    GradientStop { position: 1; color: AppColors.background }
                }
            }
        }
    }
    // Wide: the stage on the left, the heading and the rows on the right.
    Loader {
        anchors.fill: parent
        active: root.layout.wide
        sourceComponent: OnboardingSplit {
            startFlex: 6
            endFlex: 5
            start: Component {
                Stage {
                    height: StageScenes.wideStageHeight(root.height, width)
                }
            }
            end: Component {
                Column {
                    spacing: 12
                    Heading {
                        width: parent.width
                        size: 31
                    }
                    Rows {
                        width: parent.width
                    }
                }
            }
        }
    }
}
