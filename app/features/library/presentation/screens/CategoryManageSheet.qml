import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Library

// The category manage sheet: create, rename, recolour, hide, delete (confirmed) and reorder categories; each
// change is written at once.
AdaptiveSheet {
    id: popup
    property CategoryManagerModel manager: null
    // The colour offered for a new category each time the sheet opens.
    readonly property string proposedColor: "#D4A574"
    // The adaptive sheet's dialog, scroll-controlled, on the surface colour; the content itself stops at two
    // thirds of the window's height and scrolls inside that.
    isScrollControlled: true
    hasBackgroundColor: true
    backgroundColor: AppColors.surface

    // Creates a category from the field in the colour chosen in `body`: a blank name creates nothing and leaves
    // the field as it is.
    function create(field, body) {
        if (!manager || field.text.trim().length === 0)
            return
        manager.create(field.text, body.selectedColor)
        field.text = ""
        body.selectedColor = proposedColor
        field.focus = false
    }

    sheetContent: Component {
        Item {
            id: sheetBody
            // Chosen in this showing only: the next opening offers the proposed colour again.
            property string selectedColor: popup.proposedColor
            width: parent ? parent.width : 0
            implicitHeight: Math.min(body.implicitHeight + 32, popup.roomHeight * 0.67)
            Flickable {
                anchors.fill: parent
                contentWidth: width
                contentHeight: body.implicitHeight + 32
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                interactive: contentHeight > height
                Column {
                    id: body
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 12
                    SheetHandleBox { anchors.horizontalCenter: parent.horizontalCenter; handleWidth: 36 }
                    Item {
                        width: parent.width
                        height: Math.max(titleText.implicitHeight, revealButton.height)
                        Text {
                            id: titleText
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: AppLocalizations.of.tr("libraryCategoriesTitle")
                            font.family: AppTheme.serifFamily; font.pixelSize: 22
                            color: AppColors.text
                        }
                        AbstractButton {
                            id: revealButton
                            objectName: "categoryShowHidden"
                            visible: popup.manager !== null && popup.manager.anyHidden
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            readonly property bool on: popup.manager !== null && popup.manager.hiddenRevealed
                            width: revealRow.implicitWidth + 16; height: 32
                            Accessible.name: AppLocalizations.of.tr("libraryCategoryShowHidden")
                            onClicked: popup.manager.toggleReveal()
                            background: Item {}
                            contentItem: Row {
                                id: revealRow
                                spacing: 6
                                AppIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: revealButton.on ? "visibility" : "visibility_off"; size: 16
                                    color: revealButton.on ? AppColors.accent : AppColors.textMuted
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: AppLocalizations.of.tr("libraryCategoryShowHidden")
                                    font.pixelSize: 13
                                    color: revealButton.on ? AppColors.accentInk : AppColors.textMuted
                                }
                            }
                        }
                    }
                    Row {
                        width: parent.width
                        spacing: 8
                        TextField {
                            id: newName
                            objectName: "categoryNewName"
                            width: parent.width - 8 - addButton.width
                            placeholderText: AppLocalizations.of.tr("libraryCategoryNewHint")
                            color: AppColors.text
                            placeholderTextColor: AppColors.textMuted
                            background: FilledFieldBackground {}
                            topPadding: 12
                            bottomPadding: 12
                            leftPadding: 12
                            rightPadding: 12
                            onAccepted: popup.create(newName, sheetBody)
                            // The sheet opens ready for a new name: typing goes straight into the field.
                            Component.onCompleted: forceActiveFocus()
                        }
                        AbstractButton {
                            id: addButton
                            objectName: "categoryCreate"
                            width: 44; height: 40
                            Accessible.name: AppLocalizations.of.tr("libraryCreateCategory")
                            background: Rectangle { radius: 10; color: AppColors.accent; opacity: addButton.down ? 0.85 : 1 }
                            contentItem: Item { AppIcon { anchors.centerIn: parent; name: "add"; size: 20; color: "#1A1714" } }
                            onClicked: popup.create(newName, sheetBody)
                        }
                    }
                    PaletteRow {
                        objectName: "categoryNewColour"
                        colours: popup.manager ? popup.manager.palette() : []
                        selected: sheetBody.selectedColor
                        onPicked: hex => sheetBody.selectedColor = hex
                    }
                    // A whole pixel: a half-pixel line at a fractional place is not drawn at all.
                    Rectangle { width: parent.width; height: 1; color: AppColors.hairline }
                    Text {
                        textFormat: Text.PlainText
                        visible: popup.manager !== null && popup.manager.rows.length === 0
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: AppLocalizations.of.tr("libraryCategoryEmptyManage")
                        font.pixelSize: 13
                        color: AppColors.textMuted
                    }
                    Repeater {
                        model: popup.manager ? popup.manager.rows : []
                        Rectangle {
                            id: categoryRow
                            required property var modelData
                            required property int index
                            readonly property bool loose: modelData.uncategorized === true
                            width: body.width
                            height: 48
                            radius: 10
                            color: AppColors.surfaceRaised
                            // Dragged by its handle only: the row follows the pointer, lifted above the others, and
                            // lands in the slot nearest to where it is let go.
                            readonly property real slotHeight: height + body.spacing
                            z: rowDrag.dragging ? 2 : 0
                            transform: Translate { y: rowDrag.offset }
                            // Lifted while dragged: the shared raised card with its shadow, settling back when let go.
                            property real lift: rowDrag.dragging ? 1 : 0
                            Behavior on lift { enabled: !UiSwitches.animationsDisabled; NumberAnimation { duration: 150 } }
                            ReorderLiftProxy {
                                anchors.fill: parent
                                visible: categoryRow.lift > 0
                                lift: categoryRow.lift
                                gap: 0
                            }
                            Row {
                                x: 10
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 10
                                AppIcon {
                                    id: handle
                                    objectName: "categoryDragHandle"
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "drag_indicator"; size: 18
                                    color: rowDrag.dragging ? AppColors.accent : AppColors.textMuted
                                    ToolTip.visible: rowDrag.containsMouse && !rowDrag.dragging
                                    ToolTip.text: AppLocalizations.of.tr("libraryCategoryReorderHandle")
                                    ReorderHandle {
                                        id: rowDrag
                                        anchors.fill: parent
                                        hoverEnabled: true // for the tooltip
                                        anchors.margins: -6
                                        // Lands in the slot nearest to where it is let go.
                                        onDropped: offset => {
                                            const steps = Math.round(offset / categoryRow.slotHeight)
                                            const to = Math.max(0, Math.min(popup.manager.rows.length - 1, categoryRow.index + steps))
                                            if (to !== categoryRow.index)
                                                popup.manager.move(categoryRow.index, to)
                                        }
                                    }
                                    Accessible.role: Accessible.Button
                                    Accessible.name: AppLocalizations.of.tr("libraryCategoryReorderHandle")
                                }
                                AppIcon {
                                    visible: categoryRow.loose
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "inbox"; size: 16; color: AppColors.textSecondary
                                }
                                Rectangle {
                                    objectName: categoryRow.loose ? "" : "categoryColourDot"
                                    visible: !categoryRow.loose
                                    width: 14; height: 14; radius: 7
                                    anchors.verticalCenter: parent.verticalCenter
                                    color: categoryRow.loose ? "transparent" : categoryRow.modelData.color
                                    TapHandler {
                                        onTapped: {
                                            recolourSheet.uuid = categoryRow.modelData.uuid
                                            recolourSheet.current = categoryRow.modelData.colorText
                                            recolourSheet.open()
                                        }
                                    }
                                }
                                Text {
                                    visible: categoryRow.loose
                                    textFormat: Text.PlainText
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: AppLocalizations.of.tr("libraryCategoryUncategorized")
                                    font.pixelSize: 14
                                    color: AppColors.text
                                }
                                // The name (a tap renames it in its dialog).
                                Text {
                                    objectName: "categoryName"
                                    textFormat: Text.PlainText
                                    visible: !categoryRow.loose
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: body.width - 10 - 18 - 14 - 30 - 150
                                    text: categoryRow.loose ? "" : categoryRow.modelData.name
                                    elide: Text.ElideRight
                                    font.pixelSize: 14
                                    color: categoryRow.modelData.hidden ? AppColors.textMuted : AppColors.text
                                    TapHandler { onTapped: renameDialog.openFor(categoryRow.modelData.uuid, categoryRow.modelData.name) }
                                    Accessible.role: Accessible.Button
                                    Accessible.name: text
                                    Accessible.description: AppLocalizations.of.tr("libraryRenameCategoryTitle")
                                }
                                Text {
                                    objectName: categoryRow.loose ? "" : "categoryCount"
                                    textFormat: Text.PlainText
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: categoryRow.modelData.count
                                    font.family: AppTheme.monoFamily; font.pixelSize: 11
                                    color: AppColors.textMuted
                                    // The count renames like the name beside it; the Uncategorized row has no name.
                                    TapHandler {
                                        enabled: !categoryRow.loose
                                        onTapped: renameDialog.openFor(categoryRow.modelData.uuid, categoryRow.modelData.name)
                                    }
                                }
                            }
                            Row {
                                visible: !categoryRow.loose
                                anchors.right: parent.right
                                anchors.rightMargin: 10
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 14
                                // Filled on the default category, outlined on the others.
                                OutlinedGlyph {
                                    objectName: "categoryHomeButton"
                                    name: "home"
                                    filled: categoryRow.modelData.isDefault === true
                                    size: 18
                                    color: categoryRow.modelData.isDefault ? AppColors.accent : AppColors.textMuted
                                    opacity: categoryRow.modelData.isDefault ? 1 : 0.7
                                    TapHandler { onTapped: popup.manager.toggleDefault(categoryRow.modelData.uuid) }
                                    HoverHandler { id: homeHover }
                                    ToolTip.visible: homeHover.hovered
                                    ToolTip.text: AppLocalizations.of.tr(categoryRow.modelData.isDefault ? "libraryCategoryDefaultOn" : "libraryCategoryMakeDefault")
                                    Accessible.role: Accessible.Button
                                    Accessible.name: ToolTip.text
                                }
                                AppIcon {
                                    name: categoryRow.modelData.hidden ? "visibility_off" : "visibility"
                                    size: 18; color: categoryRow.modelData.hidden ? AppColors.accent : AppColors.textMuted
                                    TapHandler { onTapped: popup.manager.setHidden(categoryRow.modelData.uuid, !categoryRow.modelData.hidden) }
                                    HoverHandler { id: eyeHover }
                                    ToolTip.visible: eyeHover.hovered
                                    ToolTip.text: AppLocalizations.of.tr(categoryRow.modelData.hidden ? "libraryCategoryUnhide" : "libraryCategoryHide")
                                    Accessible.role: Accessible.Button
                                    Accessible.name: ToolTip.text
                                }
                                AppIcon {
                                    objectName: categoryRow.loose ? "" : "categoryDelete"
                                    name: "delete_outline"
                                    size: 18; color: "#C97B6B"
                                    TapHandler { onTapped: deleteDialog.openFor(categoryRow.modelData.uuid, categoryRow.modelData.name) }
                                }
                            }
                        }
                    }
                    // Below the list it explains.
                    Text {
                        objectName: "categoryReorderHint"
                        textFormat: Text.PlainText
                        visible: popup.manager !== null && popup.manager.rows.length > 0
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: AppLocalizations.of.tr("libraryCategoryReorderHint")
                        font.pixelSize: 12
                        color: AppColors.textMuted
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: popup.manager !== null && popup.manager.anyHidden
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: AppLocalizations.of.tr("libraryCategoryHiddenNote")
                        font.pixelSize: 12
                        color: AppColors.textMuted
                    }
                }
            }
        }
    }

    // One swatch row: the selected colour is ringed and checked (an exact match of its text).
    component PaletteRow: ListView {
        id: paletteRow
        property string selected
        property var colours: []
        signal picked(string hex)
        width: parent ? parent.width : 0
        height: 36
        // Its own size, for a popup that sizes itself by its content (the recolour sheet).
        implicitWidth: colours.length * 32 + Math.max(0, colours.length - 1) * 12
        implicitHeight: 36
        orientation: ListView.Horizontal
        spacing: 12
        clip: true
        model: colours
        // An explicit component: the inline component type does not take a bare delegate object.
        delegate: Component {
            Rectangle {
                required property string modelData
                readonly property bool chosen: paletteRow.selected === modelData
                y: 2
                width: 32; height: 32; radius: 16
                color: modelData
                border.width: 2.5
                border.color: chosen ? AppColors.accentText : "transparent"
                AppIcon { anchors.centerIn: parent; visible: parent.chosen; name: "check"; size: 16; color: "#1A1714" }
                TapHandler { onTapped: paletteRow.picked(parent.modelData) }
                Accessible.role: Accessible.Button
                Accessible.name: modelData
                Accessible.checked: chosen
            }
        }
    }

    // Renaming one category: the field starts with the name and has the focus; Save (or Enter) stores the
    // trimmed text, an empty one changes nothing, Cancel and dismissing neither.
    Popup {
        id: renameDialog
        objectName: "categoryRenameDialog"
        property string uuid
        function openFor(uuid, name) {
            renameDialog.uuid = uuid
            renameField.text = name
            open()
            renameField.forceActiveFocus()
            renameField.selectAll()
        }
        function submit() {
            const name = renameField.text.trim()
            close()
            if (name.length > 0 && popup.manager)
                popup.manager.rename(uuid, name)
        }
        parent: Overlay.overlay
        modal: true
        anchors.centerIn: parent
        padding: 18
        width: Math.min(popup.width, 360)
        background: Rectangle { radius: 18; color: AppColors.surface; border.width: 0.5; border.color: AppColors.hairline }
        contentItem: Column {
            spacing: 14
            Text {
                textFormat: Text.PlainText
                text: AppLocalizations.of.tr("libraryRenameCategoryTitle")
                font.family: AppTheme.serifFamily; font.pixelSize: 18
                color: AppColors.text
            }
            TextField {
                id: renameField
                objectName: "categoryRenameField"
                width: parent.width
                placeholderText: AppLocalizations.of.tr("libraryCategoryNameHint")
                background: FilledFieldBackground {}
                topPadding: 12
                bottomPadding: 12
                leftPadding: 12
                rightPadding: 12
                onAccepted: renameDialog.submit()
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                AbstractButton {
                    width: renameCancel.implicitWidth + 24; height: 34
                    onClicked: renameDialog.close()
                    background: Item {}
                    contentItem: Text { textFormat: Text.PlainText; id: renameCancel; text: AppLocalizations.of.tr("commonCancel"); color: AppColors.text; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                }
                AbstractButton {
                    objectName: "categoryRenameSave"
                    width: renameSave.implicitWidth + 24; height: 34
                    onClicked: renameDialog.submit()
                    background: Rectangle { radius: 8; color: AppColors.accent }
                    contentItem: Text { textFormat: Text.PlainText; id: renameSave; text: AppLocalizations.of.tr("commonSave"); color: "#1A1714"; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                }
            }
        }
    }

    // Deleting one category asks first; only Delete goes on (the novels stay in the library), Cancel and
    // dismissing change nothing.
    Popup {
        id: deleteDialog
        objectName: "categoryDeleteDialog"
        property string uuid
        property string name
        function openFor(uuid, name) {
            deleteDialog.uuid = uuid
            deleteDialog.name = name
            open()
        }
        parent: Overlay.overlay
        modal: true
        anchors.centerIn: parent
        padding: 18
        width: Math.min(popup.width, 400)
        background: Rectangle { radius: 18; color: AppColors.surface; border.width: 0.5; border.color: AppColors.hairline }
        contentItem: Column {
            spacing: 12
            Text {
                textFormat: Text.PlainText
                text: AppLocalizations.of.tr("libraryDeleteCategoryTitle")
                font.family: AppTheme.serifFamily; font.pixelSize: 18
                color: AppColors.text
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                wrapMode: Text.Wrap
                text: AppLocalizations.of.tr("libraryDeleteCategoryBody", deleteDialog.name)
                font.pixelSize: 13
                color: AppColors.textSecondary
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                AbstractButton {
                    width: deleteCancel.implicitWidth + 24; height: 34
                    onClicked: deleteDialog.close()
                    background: Item {}
                    contentItem: Text { textFormat: Text.PlainText; id: deleteCancel; text: AppLocalizations.of.tr("commonCancel"); color: AppColors.text; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                }
                AbstractButton {
                    objectName: "categoryDeleteConfirm"
                    width: deleteLabel.implicitWidth + 24; height: 34
                    onClicked: {
                        deleteDialog.close()
                        if (popup.manager)
                            popup.manager.remove(deleteDialog.uuid)
                    }
                    background: Rectangle { radius: 8; color: "#C97B6B" }
                    contentItem: Text { textFormat: Text.PlainText; id: deleteLabel; text: AppLocalizations.of.tr("commonDelete"); color: "#1A1714"; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                }
            }
        }
    }

    // A category's new colour: picking a swatch writes it and closes; dismissing changes nothing.
    Popup {
        id: recolourSheet
        objectName: "categoryRecolourSheet"
        property string uuid
        property string current
        parent: Overlay.overlay
        modal: true
        anchors.centerIn: parent
        padding: 16
        width: Math.min(popup.width, 8 * 32 + 7 * 12 + 32)
        background: Rectangle { radius: 18; color: AppColors.surface; border.width: 0.5; border.color: AppColors.hairline }
        contentItem: PaletteRow {
            objectName: "categoryRecolourPalette"
            colours: popup.manager ? popup.manager.palette() : []
            selected: recolourSheet.current
            onPicked: hex => {
                popup.manager.recolour(recolourSheet.uuid, hex)
                recolourSheet.close()
            }
        }
    }
}
