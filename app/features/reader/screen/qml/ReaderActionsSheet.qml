import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Velmora.Components
import Velmora.L10n
import Velmora.Theme
import Velmora.Reader.Screen

// Every action this reader offers, each switched on or off for the bottom bar; the shown ones reorder by their
// grips, and the default set is one tap away. It follows the settings, so the bar behind changes with it.
Item {
    id: sheet
    objectName: "readerActionsSheet"
    // The actions this reader offers (keys).
    property var available: []
    readonly property real rowHeight: 52
    width: parent ? parent.width : 420
    implicitHeight: column.implicitHeight

    ReaderActionsSheetModel {
        id: rows
        available: sheet.available
    }

    Rectangle {
        anchors.fill: parent
        color: AppColors.surface
        radius: 18
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: column
            width: parent.width
            padding: 20
            topPadding: 12
            spacing: 0
            readonly property real inner: width - 40

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 36; height: 4; radius: 2
                color: AppColors.border
                visible: !ComponentRules.isDialog(sheet)
            }
            Item { width: 1; height: 14 }
            Text {
                textFormat: Text.PlainText
                width: column.inner
                text: AppLocalizations.of.tr("readerToolbarActionsTitle")
                color: AppColors.text
                font.family: "Newsreader"
                font.pixelSize: 20
                wrapMode: Text.Wrap
            }
            Text {
                textFormat: Text.PlainText
                width: column.inner
                topPadding: 4
                bottomPadding: 12
                text: AppLocalizations.of.tr("readerToolbarActionsSubtitle")
                color: AppColors.textSecondary
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }

            // The shown rows; a row moves only from its grip.
            Item {
                id: shownList
                objectName: "shownRows"
                width: column.inner
                height: rows.shown.length * sheet.rowHeight
                property int dragFrom: -1
                property real dragY: 0
                readonly property int dragTarget: dragFrom < 0 ? -1
                    : Math.max(0, Math.min(rows.shown.length - 1, Math.round(dragY / sheet.rowHeight)))
                Repeater {
                    model: rows.shown
                    delegate: ActionRow {
                        id: shownRow
                        required property string modelData
                        required property int index
                        action: modelData
                        on: true
                        pinned: modelData === "display"
                        reorderable: true
                        readonly property bool dragged: shownList.dragFrom === index
                        // Rows between the dragged one and its target make room for it.
                        readonly property int slot: {
                            const f = shownList.dragFrom, t = shownList.dragTarget
                            if (f < 0 || dragged)
                                return index
                            if (f < t && index > f && index <= t)
                                return index - 1
                            if (t < f && index >= t && index < f)
                                return index + 1
                            return index
                        }
                        y: dragged ? shownList.dragY : slot * sheet.rowHeight
                        z: dragged ? 2 : 0
                        lift: dragged ? 1 : 0
                        Behavior on y { enabled: !shownRow.dragged; NumberAnimation { duration: 140 } }
                        onGripMoved: dy => {
                            shownList.dragFrom = index
                            shownList.dragY = Math.max(0, Math.min(shownList.height - sheet.rowHeight, index * sheet.rowHeight + dy))
                        }
                        onGripCanceled: shownList.dragFrom = -1
                        onGripReleased: {
                            const from = shownList.dragFrom, to = shownList.dragTarget
                            shownList.dragFrom = -1
                            if (from >= 0 && to >= 0 && to !== from)
                                rows.reorder(from, to > from ? to + 1 : to)
                        }
                        onToggled: on => rows.toggle(action, on)
                    }
                }
            }

            Item { width: 1; height: 6; visible: rows.hidden.length > 0 }
            Repeater {
                model: rows.hidden
                delegate: ActionRow {
                    required property string modelData
                    action: modelData
                    on: false
                    switchEnabled: rows.shownCount < rows.limit
                    onToggled: on => rows.toggle(action, on)
                }
            }

            Text {
                textFormat: Text.PlainText
                width: column.inner
                topPadding: 14
                text: AppLocalizations.of.tr("readerToolbarActionsLimit", rows.limit)
                color: AppColors.textSecondary
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
            Button {
                objectName: "resetReaderActions"
                flat: true
                leftPadding: 0
                text: AppLocalizations.of.tr("readerToolbarActionsReset")
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: parent.text
                    color: AppColors.accentInk
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
                background: null
                onClicked: rows.reset()
            }
        }
    }

    // One action: grip (shown rows), icon, label, and its switch or the pinned note.
    component ActionRow: Item {
        id: actionRow
        property string action
        property bool on
        property bool pinned: false
        property bool reorderable: false
        property bool switchEnabled: true
        // 0 at rest .. 1 while dragged, eased in and out: the row rises onto a shadowed card with an outline.
        property real lift: 0
        Behavior on lift { NumberAnimation { duration: 200; easing.type: Easing.InOutCubic } }
        signal toggled(bool on)
        signal gripMoved(real dy)
        signal gripReleased()
        signal gripCanceled()
        objectName: "actionRow-" + action
        width: column.inner
        height: sheet.rowHeight
        readonly property color ink: on || pinned ? AppColors.text
            : Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, switchEnabled ? 0.7 : 0.35)
        readonly property string label: AppLocalizations.of.tr(ReaderBars.labelKey(action))
        Accessible.role: Accessible.CheckBox
        Accessible.name: pinned ? label + ", " + AppLocalizations.of.tr("readerToolbarActionsPinned") : label
        Accessible.checkable: !pinned
        Accessible.checked: on

        RectangularGlow {
            objectName: "actionRowShadow"
            visible: actionRow.lift > 0
            width: parent.width
            height: parent.height
            y: 1.5 * actionRow.lift
            glowRadius: 3 * actionRow.lift
            cornerRadius: 10 + glowRadius
            color: Qt.rgba(0, 0, 0, 0.25)
        }
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: AppColors.surface
            border.width: 1
            border.color: Qt.rgba(AppColors.border.r, AppColors.border.g, AppColors.border.b, actionRow.lift)
            visible: actionRow.lift > 0
        }
        Row {
            anchors.fill: parent
            spacing: 10
            Item {
                width: 26
                height: parent.height
                AppIcon {
                    visible: actionRow.reorderable
                    anchors.centerIn: parent
                    name: "drag_indicator"
                    size: 20
                    color: AppColors.textSecondary
                }
                ReorderHandle {
                    objectName: "actionGrip-" + actionRow.action
                    anchors.fill: parent
                    enabled: actionRow.reorderable
                    onOffsetChanged: if (dragging) actionRow.gripMoved(offset)
                    onDropped: actionRow.gripReleased()
                    onCanceled: actionRow.gripCanceled()
                }
            }
            OutlinedGlyph {
                anchors.verticalCenter: parent.verticalCenter
                name: ReaderBars.icon(actionRow.action)
                filled: ReaderBars.iconFilled(actionRow.action)
                size: 20
                color: actionRow.ink
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 26 - 20 - 3 * 10 - end.width
                text: actionRow.label
                color: actionRow.ink
                font.pixelSize: 15
                elide: Text.ElideRight
            }
            Item {
                id: end
                width: actionRow.pinned ? pinnedNote.implicitWidth : toggle.implicitWidth
                height: parent.height
                Text {
                    textFormat: Text.PlainText
                    id: pinnedNote
                    visible: actionRow.pinned
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.right: parent.right
                    text: AppLocalizations.of.tr("readerToolbarActionsPinned")
                    color: AppColors.textSecondary
                    font.pixelSize: 12
                }
                AppSwitch {
                    id: toggle
                    objectName: "switch-" + actionRow.action
                    visible: !actionRow.pinned
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.right: parent.right
                    checked: actionRow.on
                    enabled: actionRow.switchEnabled
                    Accessible.ignored: true
                    onToggled: {
                        const want = checked
                        checked = Qt.binding(() => actionRow.on)
                        actionRow.toggled(want)
                    }
                }
            }
        }
    }
}
