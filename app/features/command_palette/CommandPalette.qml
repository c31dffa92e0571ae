import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.CommandPalette
import Qt5Compat.GraphicalEffects

// Search everything: one field over a keyboard-driven list of library entries, chapters and commands.
Popup {
    // Not `palette`: inside the rows that name is the items' own colour palette.
    id: commandPalette
    modal: true
    focus: true
    readonly property real hostWidth: parent ? parent.width : 0
    readonly property real hostHeight: parent ? parent.height : 0
    x: Math.max(24, (hostWidth - width) / 2)
    y: hostHeight * 0.13
    width: Math.min(680, hostWidth - 48)
    height: Math.min(hostHeight * 0.7, column.implicitHeight)
    padding: 0
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.55) }
    // The panel stands out over the dimmed window on a strong shadow, as the shared dialogs do.
    background: Item {
        RectangularGlow {
            objectName: "paletteShadow"
            visible: !AppColors.eink
            y: 16
            width: parent.width
            height: parent.height
            glowRadius: 20
            cornerRadius: 14 + glowRadius
            color: Qt.rgba(0, 0, 0, 115 / 255)
        }
        Rectangle { anchors.fill: parent; radius: 14; color: AppColors.surfaceRaised; border.color: AppColors.hairline }
    }

    property CommandPaletteModel model: null
    Component { id: modelComponent; CommandPaletteModel {} }

    onAboutToShow: {
        if (!CommandPaletteLauncher.markOpen()) { close(); return }
        model = modelComponent.createObject(commandPalette)
        model.load()
        field.text = ""
        field.forceActiveFocus()
    }
    onClosed: {
        CommandPaletteLauncher.markClosed()
        if (model) { model.destroy(); model = null }
    }
    // The row's action runs on a later turn, over the screen beneath, once the palette has closed.
    function activate(index) {
        if (model)
            model.activate(index)
        close()
    }

    component KeyCap: Rectangle {
        property string text
        width: capText.implicitWidth + 10
        height: 20
        radius: 5
        color: "transparent"
        border.color: AppColors.border
        Text { textFormat: Text.PlainText; id: capText; anchors.centerIn: parent; text: parent.text; font.family: AppTheme.monoFamily; font.pixelSize: 11; color: AppColors.textSecondary }
    }

    Column {
        id: column
        width: commandPalette.width
        Item {
            width: parent.width
            height: 56
            AppIcon { name: "search"; size: 20; color: AppColors.accent; x: 18; anchors.verticalCenter: parent.verticalCenter }
            TextField {
                id: field
                x: 48
                width: parent.width - 48 - 60
                anchors.verticalCenter: parent.verticalCenter
                background: null
                placeholderText: AppLocalizations.of.tr("paletteHint")
                font.family: AppTheme.sansFamily
                font.pixelSize: 16
                onTextChanged: if (commandPalette.model) commandPalette.model.query = text
                Keys.onPressed: (event) => {
                    if (!commandPalette.model) return
                    if (event.key === Qt.Key_Down) { commandPalette.model.moveSelection(1); list.positionViewAtIndex(commandPalette.model.selectedIndex, ListView.Contain); event.accepted = true }
                    else if (event.key === Qt.Key_Up) { commandPalette.model.moveSelection(-1); list.positionViewAtIndex(commandPalette.model.selectedIndex, ListView.Contain); event.accepted = true }
                    else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) { commandPalette.activate(commandPalette.model.selectedIndex); event.accepted = true }
                    else if (event.key === Qt.Key_Escape) { commandPalette.close(); event.accepted = true }
                }
            }
            KeyCap { text: "esc"; anchors.right: parent.right; anchors.rightMargin: 16; anchors.verticalCenter: parent.verticalCenter }
        }
        Rectangle { width: parent.width; height: 1; color: AppColors.hairline }
        ListView {
            id: list
            width: parent.width
            height: Math.min(contentHeight, commandPalette.hostHeight * 0.7 - 56 - 44 - 2)
            clip: true
            model: commandPalette.model ? commandPalette.model.rows : []
            delegate: Column {
                id: rowItem
                required property var modelData
                required property int index
                width: list.width
                Item {
                    visible: rowItem.modelData.header
                    width: parent.width
                    height: visible ? 30 : 0
                    Text {
                        textFormat: Text.PlainText
                        x: 18
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 6
                        text: AppLocalizations.of.tr(rowItem.modelData.groupKey).toUpperCase()
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        font.letterSpacing: AppTheme.tracking(0.8, text)
                        color: AppColors.textSecondary
                    }
                }
                Rectangle {
                    id: rowBox
                    readonly property bool selected: commandPalette.model ? commandPalette.model.selectedIndex === rowItem.index : false
                    x: 8
                    width: parent.width - 16
                    height: 44
                    radius: 9
                    color: selected ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.14) : "transparent"
                    Accessible.role: Accessible.Button
                    Accessible.selectable: true
                    Accessible.selected: rowBox.selected
                    Accessible.name: rowItem.modelData.subtitle ? rowItem.modelData.title + ", " + rowItem.modelData.subtitle : rowItem.modelData.title
                    Rectangle {
                        id: tile
                        x: 10; width: 28; height: 28; radius: 7
                        anchors.verticalCenter: parent.verticalCenter
                        color: AppColors.surface
                        AppIcon { anchors.centerIn: parent; name: rowItem.modelData.icon; size: 15; color: parent.parent.selected ? AppColors.accent : AppColors.textSecondary }
                    }
                    Row {
                        id: texts
                        anchors.left: tile.right
                        anchors.leftMargin: 12
                        anchors.right: cap.visible ? cap.left : parent.right
                        anchors.rightMargin: cap.visible ? 8 : 10
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        // A long title or author is cut with an ellipsis; the title keeps the room it needs first.
                        Text {
                            id: titleText
                            objectName: "paletteRowTitle"
                            width: Math.min(implicitWidth, texts.width)
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            textFormat: Text.PlainText
                            text: rowItem.modelData.title
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 14
                            color: AppColors.text
                        }
                        Text {
                            objectName: "paletteRowSubtitle"
                            width: Math.max(0, texts.width - titleText.width - texts.spacing)
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            textFormat: Text.PlainText
                            visible: rowItem.modelData.subtitle !== "" && width > 0
                            text: rowItem.modelData.subtitle
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 13
                            color: AppColors.textSecondary
                        }
                    }
                    KeyCap { id: cap; visible: rowItem.modelData.keyCap !== ""; text: rowItem.modelData.keyCap; anchors.right: parent.right; anchors.rightMargin: 10; anchors.verticalCenter: parent.verticalCenter }
                    HoverHandler { onHoveredChanged: if (hovered && commandPalette.model) commandPalette.model.selectedIndex = rowItem.index; cursorShape: Qt.PointingHandCursor }
                    // Takes the press for itself: the row closes the palette on release, and the release must not fall
                    // through to the page beneath.
                    TapHandler { gesturePolicy: TapHandler.ReleaseWithinBounds; onTapped: commandPalette.activate(rowItem.index) }
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            visible: list.count === 0
            width: parent.width
            height: 60
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: AppLocalizations.of.tr("paletteNoResults")
            font.family: AppTheme.sansFamily
            color: AppColors.textSecondary
        }
        Rectangle { width: parent.width; height: 1; color: AppColors.hairline }
        Row {
            x: 16
            height: 44
            spacing: 6
            KeyCap { text: "↑"; anchors.verticalCenter: parent.verticalCenter }
            KeyCap { text: "↓"; anchors.verticalCenter: parent.verticalCenter }
            Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("paletteFooterMove"); color: AppColors.textSecondary; font.pixelSize: 12; anchors.verticalCenter: parent.verticalCenter }
            Item { width: 10; height: 1 }
            KeyCap { text: "Enter"; anchors.verticalCenter: parent.verticalCenter }
            Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("paletteFooterOpen"); color: AppColors.textSecondary; font.pixelSize: 12; anchors.verticalCenter: parent.verticalCenter }
        }
    }
    Text {
        textFormat: Text.PlainText
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 14
        text: AppLocalizations.of.tr("paletteFooterCommands")
        color: AppColors.textMuted
        font.pixelSize: 12
    }
}
