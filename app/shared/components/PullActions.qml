import QtQuick
import VelmoraComponentsImpl
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Velmora.L10n
import Velmora.Theme

// Pull down at the top of a list: a short pull refreshes, a longer one opens search. The list is the
// `flickable` given; its overscroll past the top is measured (the list itself does not move past its bounds).
// An inner PullActions without search borrows the search of the nearest PullActions around it (or of
// `parentPull` when one is given).
Item {
    id: root
    property Flickable flickable: null
    property bool refreshEnabled: false
    property bool searchEnabled: false
    // Read when a pull starts: whether this pull may offer search.
    property bool searchAllowed: true
    property Item parentPull: null
    // The nearest PullActions this one lies in, found again whenever the view is placed somewhere else.
    property PullActionsController enclosingController: null
    function findEnclosingController() {
        for (let p = root.parent; p; p = p.parent) {
            if (p.pullActionsController !== undefined && p.pullActionsController !== controller)
                return p.pullActionsController
        }
        return null
    }
    readonly property PullActionsController pullActionsController: controller
    onParentChanged: enclosingController = findEnclosingController()
    Component.onCompleted: enclosingController = findEnclosingController()
    property real indicatorTop: 0
    // What a pull refreshes: its refresh() runs on release, and its refreshed(error) signal (the error text may be
    // left out) takes the indicator away.
    property QtObject refreshes: null
    default property alias content: holder.data
    readonly property alias controller: controller
    signal search()

    PullActionsController {
        id: controller
        hasRefresh: root.refreshEnabled
        hasSearch: root.searchEnabled
        searchAllowed: root.searchAllowed
        parentController: root.parentPull ? root.parentPull.controller : root.enclosingController
        onRefreshRequested: {
            if (root.refreshes)
                root.refreshes.refresh()
            else
                controller.finishRefresh()
        }
        onSearchRequested: root.search()
    }
    Connections {
        target: root.refreshes
        function onRefreshed(error) { controller.finishRefresh(error || "") }
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    Connections {
        target: root.flickable
        property real lastY: 0
        property real lastOvershoot: 0
        function offTop() { return root.flickable.contentY > root.flickable.originY + 0.5 }
        function onDraggingChanged() {
            const f = root.flickable
            if (f.dragging) {
                lastY = f.contentY
                lastOvershoot = f.verticalOvershoot
                controller.scrollStart(true, f.contentY <= f.originY + 0.5,
                                       f.verticalLayoutDirection === ListView.BottomToTop)
            } else {
                controller.scrollEnd()
            }
        }
        function onContentYChanged() {
            const f = root.flickable
            const delta = f.contentY - lastY
            lastY = f.contentY
            if (delta !== 0)
                controller.scrollUpdate(delta, f.dragging, offTop())
        }
        function onVerticalOvershootChanged() {
            const f = root.flickable
            const delta = f.verticalOvershoot - lastOvershoot
            lastOvershoot = f.verticalOvershoot
            if (delta !== 0 && f.dragging)
                controller.overscroll(delta, true, offTop())
        }
    }
    onFlickableChanged: if (flickable) {
        flickable.boundsBehavior = Flickable.DragOverBounds
        flickable.boundsMovement = Flickable.StopAtBounds
    }

    // The floating indicator.
    Item {
        id: indicator
        y: root.indicatorTop
        width: root.width
        enabled: false
        Accessible.ignored: true
        readonly property bool shown: controller.refreshing || controller.distance > 0
        readonly property bool searchStage: controller.stage === PullActionsController.Search
        readonly property string label: controller.refreshing || controller.stage === PullActionsController.Pulling ? ""
                                        : searchStage ? AppLocalizations.of.tr("pullReleaseToSearch")
                                        : controller.searchArmed ? AppLocalizations.of.tr("pullReleaseToRefreshOrSearch")
                                        : AppLocalizations.of.tr("pullReleaseToRefresh")
        RectangularGlow {
            visible: pill.visible && !AppColors.eink
            x: pill.x
            y: pill.y + 2
            width: pill.width
            height: pill.height
            opacity: pill.opacity
            glowRadius: 5
            cornerRadius: pill.radius + glowRadius
            color: Qt.rgba(0, 0, 0, 0.08)
        }
        Rectangle {
            id: pill
            visible: indicator.shown
            anchors.horizontalCenter: parent.horizontalCenter
            y: controller.refreshing ? 12 : Math.max(0, Math.min(64, controller.distance * 0.45))
            opacity: controller.refreshing ? 1 : controller.progress
            height: 36
            width: Math.max(36, pillRow.implicitWidth + (indicator.label.length > 0 ? 28 : 16))
            radius: 18
            color: indicator.searchStage ? AppColors.accent : AppColors.surface
            border.width: 0.5
            border.color: indicator.searchStage ? AppColors.accent : AppColors.hairline
            Row {
                id: pillRow
                anchors.centerIn: parent
                spacing: 8
                AccentSpinner {
                    objectName: "pullRefreshSpinner"
                    visible: controller.refreshing
                    width: 18
                    height: 18
                    strokeWidth: 2
                    anchors.verticalCenter: parent.verticalCenter
                }
                Item {
                    visible: !controller.refreshing && controller.stage === PullActionsController.Pulling
                    width: 20
                    height: 20
                    anchors.verticalCenter: parent.verticalCenter
                    ProgressRing {
                        anchors.fill: parent
                        value: controller.progress
                    }
                    AppIcon {
                        anchors.centerIn: parent
                        name: root.refreshEnabled ? "arrow_downward" : "search"
                        size: 12
                        color: AppColors.textSecondary
                    }
                }
                AppIcon {
                    visible: !controller.refreshing && controller.stage !== PullActionsController.Pulling
                    anchors.verticalCenter: parent.verticalCenter
                    name: indicator.searchStage ? "search" : "refresh"
                    size: 18
                    color: indicator.searchStage ? Qt.rgba(0, 0, 0, 0.9) : AppColors.accent
                }
                Text {
                    textFormat: Text.PlainText
                    visible: indicator.label.length > 0
                    anchors.verticalCenter: parent.verticalCenter
                    text: indicator.label
                    font: AppTheme.font(AppTheme.sansFamily, 13, 500)
                    color: indicator.searchStage ? Qt.rgba(0, 0, 0, 0.9) : AppColors.text
                }
            }
        }
    }
}
