import QtQuick
import Qt5Compat.GraphicalEffects
import QtQuick.Controls
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.L10n
import Velmora.Reader.Screen

// The menu of one bar button, 8 px above it: move it a slot left or right, change it to an action not on the
// bar yet, remove it, or edit the whole bar in the sheet. Tapping outside dismisses it.
Popup {
    id: menu
    objectName: "readerActionMenu"
    property ReaderActionRowModel model
    property var colors
    property color accent
    property string action
    property rect anchorRect
    // The answers follow the row's lists: each binding reads the list it depends on, so it runs again when the
    // list changes (the model's questions alone would be asked once).
    readonly property var candidates: action.length > 0 && model.stored && model.available ? model.candidates(action) : []
    readonly property bool canMoveLeft: action.length > 0 && model.rendered && model.canMoveLeft(action)
    readonly property bool canMoveRight: action.length > 0 && model.rendered && model.canMoveRight(action)
    readonly property bool isDisplay: action === "display"
    readonly property var placement: ReaderBars.actionMenuPlacement(parent ? parent.width : 0, parent ? parent.height : 0,
                                                                    0, 0, anchorRect)
    readonly property color muted: colors ? colors.textSecondary : "gray"
    signal editAll()
    // Set before the menu closes for edit-all, whose sheet the edit waits for.
    property bool editAllChosen: false

    function openFor(a, rect) {
        editAllChosen = false
        action = a
        anchorRect = rect
        open()
    }

    parent: Overlay.overlay
    modal: true
    focus: true
    dim: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: placement.width
    x: placement.left
    y: (parent ? parent.height : 0) - placement.bottom - height
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.26) }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 160; easing.type: Easing.OutCubic }
        NumberAnimation {
            property: "scale"; from: UiSwitches.animationsDisabled ? 1 : 0.94; to: 1; duration: 160
            easing.type: Easing.OutCubic
        }
    }
    transformOrigin: Popup.Bottom

    background: Rectangle {
        objectName: "actionMenuPanel"
        radius: 16
        color: menu.colors ? menu.colors.bg : "white"
        // Raised over the page: the shadow of a panel at elevation 8.
        layer.enabled: true
        layer.effect: DropShadow {
            transparentBorder: true
            verticalOffset: 4
            radius: 16
            samples: 33
            color: Qt.rgba(0, 0, 0, 0.24)
        }
    }

    // The chosen step runs after the menu has closed, as a result would.
    function choose(step) {
        close()
        step()
    }

    contentItem: Column {
        padding: 12
        spacing: 8
        readonly property real inner: menu.width - 24

        Row {
            width: parent.inner
            height: 40
            spacing: 8
            OutlinedGlyph {
                anchors.verticalCenter: parent.verticalCenter
                name: ReaderBars.icon(menu.action)
                filled: ReaderBars.iconFilled(menu.action)
                size: 20
                color: menu.colors ? menu.colors.text : "black"
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 20 - 2 * 40 - 3 * 8
                text: menu.action.length > 0 ? AppLocalizations.of.tr(ReaderBars.labelKey(menu.action)) : ""
                color: menu.colors ? menu.colors.text : "black"
                font.pixelSize: 15
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            ReaderBarButton {
                objectName: "menuMoveLeft"
                anchors.verticalCenter: parent.verticalCenter
                boxSize: 40; round: true
                icon: "chevron_left"
                label: AppLocalizations.of.tr("readerActionMenuMoveLeft")
                enabled: menu.canMoveLeft
                color: menu.colors ? menu.colors.text : "black"
                onTapped: menu.choose(() => menu.model.moveBy(menu.action, -1))
            }
            ReaderBarButton {
                objectName: "menuMoveRight"
                anchors.verticalCenter: parent.verticalCenter
                boxSize: 40; round: true
                icon: "chevron_right"
                label: AppLocalizations.of.tr("readerActionMenuMoveRight")
                enabled: menu.canMoveRight
                color: menu.colors ? menu.colors.text : "black"
                onTapped: menu.choose(() => menu.model.moveBy(menu.action, 1))
            }
        }

        Text {
            textFormat: Text.PlainText
            objectName: "menuCaption"
            visible: !menu.isDisplay
            width: parent.inner
            text: AppLocalizations.of.tr(menu.candidates.length === 0 ? "readerActionMenuAllOn" : "readerActionMenuChangeTo")
            color: menu.muted
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
        Flow {
            visible: !menu.isDisplay && menu.candidates.length > 0
            width: parent.inner
            spacing: 4
            Repeater {
                model: menu.isDisplay ? [] : menu.candidates
                delegate: Rectangle {
                    id: tile
                    required property string modelData
                    objectName: "menuCandidate-" + modelData
                    width: 72
                    height: 58
                    radius: 10
                    color: tileTap.pressed ? Qt.rgba(menu.accent.r, menu.accent.g, menu.accent.b, 0.14)
                                           : menu.colors.surface
                    Accessible.role: Accessible.Button
                    Accessible.name: tileLabel.text
                    Column {
                        anchors.centerIn: parent
                        width: parent.width - 8
                        spacing: 4
                        OutlinedGlyph {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: ReaderBars.icon(tile.modelData)
                            filled: ReaderBars.iconFilled(tile.modelData)
                            size: 20
                            color: menu.colors.text
                        }
                        Text {
                            textFormat: Text.PlainText
                            id: tileLabel
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: AppLocalizations.of.tr(ReaderBars.labelKey(tile.modelData))
                            color: menu.colors.text
                            font.pointSize: 10.5 * 0.75 // 10.5 logical pixels at 96 dpi
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    TapHandler {
                        id: tileTap
                        onTapped: menu.choose(() => menu.model.changeTo(menu.action, tile.modelData))
                    }
                }
            }
        }
        Rectangle {
            width: parent.inner
            height: 1
            color: Qt.rgba(menu.colors.text.r, menu.colors.text.g, menu.colors.text.b, 0.1)
        }
        Item {
            width: parent.inner
            height: 36
            TextAction {
                objectName: "menuRemove"
                visible: !menu.isDisplay
                anchors.left: parent.left
                icon: "remove_circle_outline"
                text: AppLocalizations.of.tr("readerActionMenuRemove")
                tint: menu.colors.text
                onTapped: menu.choose(() => menu.model.remove(menu.action))
            }
            TextAction {
                objectName: "menuEditAll"
                anchors.right: parent.right
                text: AppLocalizations.of.tr("readerActionMenuEditAll")
                tint: menu.accent
                onTapped: {
                    menu.editAllChosen = true
                    menu.choose(() => menu.editAll())
                }
            }
        }
    }

    component TextAction: Rectangle {
        id: action
        property string icon
        property string text
        property color tint
        signal tapped()
        anchors.verticalCenter: parent.verticalCenter
        width: actionRow.implicitWidth + 16
        height: 34
        radius: 8
        color: actionTap.pressed ? Qt.rgba(action.tint.r, action.tint.g, action.tint.b, 0.1) : "transparent"
        Accessible.role: Accessible.Button
        Accessible.name: text
        Row {
            id: actionRow
            anchors.centerIn: parent
            spacing: 6
            AppIcon {
                visible: action.icon.length > 0
                anchors.verticalCenter: parent.verticalCenter
                name: action.icon
                size: 18
                color: action.tint
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: action.text
                color: action.tint
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        TapHandler { id: actionTap; onTapped: action.tapped() }
    }
}
