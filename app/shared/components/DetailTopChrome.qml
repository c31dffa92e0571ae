import QtQuick
import VelmoraComponentsImpl
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n

// The floating header of the detail pages: a backdrop that fades in once the page scrolled past 120, the glass
// back button, the title capsule that tucks in past `scroll.titleTuckAt`, and glass action buttons. Inside the
// side strip the back button and the actions move into the strip's dock slot.
Item {
    id: root
    property DetailChromeScroll scroll
    property Component title: null
    property list<Item> actions
    property real topInset: 0
    property string backTooltip: AppLocalizations.of.tr("commonBack")
    // False where the page has nothing to go back to.
    property bool backVisible: true
    // What the chrome floats over (the page's content, never an item holding the chrome): its glass blurs it.
    property Item backdropSource: null
    readonly property SideStripScope strip: ComponentRules.sideStrip(root)
    readonly property bool inStrip: strip !== null
    // The width the actions take at the row's end (none inside the strip).
    readonly property real actionsWidth: inStrip ? 0 : trailing.width
    readonly property var stack: StackView.view
    readonly property bool motion: !UiSwitches.animationsDisabled && !AppColors.eink

    width: parent ? parent.width : 0
    height: topInset + 8 + 44 + 24

    function goBack() {
        if (root.stack)
            root.stack.pop()
        else
            Navigation.back()
    }

    Rectangle {
        anchors.fill: parent
        enabled: false
        opacity: root.scroll && root.scroll.scrolled ? 1 : 0
        Behavior on opacity { enabled: root.motion; NumberAnimation { duration: 140 } }
        gradient: Gradient {
            GradientStop { position: 0.45; color: AppColors.background }
            GradientStop {
                position: 1.0
                color: Qt.rgba(AppColors.background.r, AppColors.background.g, AppColors.background.b, 0)
            }
        }
    }

    Component {
        id: backButton
        GlassIconButton {
            icon: "arrow_back_ios_new"
            tooltip: root.backTooltip
            backdrop: root.backdropSource
            onTapped: root.goBack()
        }
    }

    DockActionSlot {
        Column {
            spacing: 0
            Loader { sourceComponent: root.inStrip && root.backVisible ? backButton : null }
            Item { width: 1; height: root.actions.length > 0 ? 14 : 0 }
            Column {
                id: stripActions
                spacing: 8
            }
        }
    }

    Row {
        id: row
        x: 16
        y: root.topInset + 8
        width: root.width - 16 - 16 - (root.inStrip ? root.strip.stripWidth : 0)
        height: 44
        spacing: 8
        Loader {
            id: leadingBack
            sourceComponent: root.inStrip || !root.backVisible ? null : backButton
        }
        Item {
            id: titleSlot
            width: row.width - (leadingBack.item ? leadingBack.width + 8 : 0) - trailing.width
            height: 44
            Loader {
                id: titleLoader
                height: 44
                width: Math.min(parent.width, item ? item.implicitWidth : 0)
                sourceComponent: root.title
                readonly property bool shown: root.scroll ? root.scroll.titleTucked : false
                opacity: shown ? 1 : 0
                // Faded out it is gone from the scene too, not merely transparent.
                visible: opacity > 0
                y: shown ? 0 : -0.15 * height
                enabled: shown
                Accessible.ignored: !shown
                Behavior on opacity { enabled: root.motion; NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
                Behavior on y { enabled: root.motion; NumberAnimation { duration: 240; easing.type: Easing.OutCubic } }
            }
        }
        Row {
            id: trailing
            spacing: 8
        }
    }

    // The actions are moved, not bound: a binding on `children` does not take items declared in another list,
    // so they never showed.
    // An action on glass that was given nothing to frost frosts the chrome's backdrop, like the back button.
    function placeActions() {
        const target = root.inStrip ? stripActions : trailing
        for (let i = 0; i < root.actions.length; ++i) {
            const action = root.actions[i]
            action.parent = target
            if (action.backdrop === null)
                action.backdrop = Qt.binding(() => root.backdropSource)
        }
    }
    onActionsChanged: placeActions()
    onInStripChanged: placeActions()
    Component.onCompleted: placeActions()
}
