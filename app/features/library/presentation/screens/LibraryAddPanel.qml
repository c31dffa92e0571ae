import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material.impl
import Qt5Compat.GraphicalEffects
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.L10n
import Velmora.Library

// The add panel: a field for any link, the two doors (web novel, book or file) and the free catalogues. Behind
// a door it shows that flow's panel body in place, with a way back to the doors.
Popup {
    id: panel
    property string door: ""
    property string initialUrl: ""
    modal: true
    // Centred below the window's caption strip, as the adaptive sheet's dialog stands.
    parent: Overlay.overlay
    x: ((parent ? parent.width : width) - width) / 2
    y: UiSwitches.windowTopInset + ((parent ? parent.height - UiSwitches.windowTopInset : height) - height) / 2
    // Shown as every sheet is (the adaptive sheet's dialog): 560 wide at most and never within 24 of the
    // window's sides, corners at 16 with a soft shadow, over the sheets' dimmed barrier.
    readonly property real cornerRadius: 16
    width: ComponentRules.sheetDialogMaxWidth(parent ? parent.width : 0, -1)
    height: Math.min(face.implicitHeight + 30, parent ? parent.height * 0.88 : 640)
    // Through a door and back the panel glides to the new face's height; the first showing takes it at once.
    Behavior on height {
        enabled: panel.opened && !UiSwitches.animationsDisabled
        NumberAnimation { duration: 240; easing.type: Easing.OutCubic }
    }
    // The face the loader shows: kept through the fade back to the doors, so the flow fades out rather than
    // vanishing.
    property string shownDoor: ""
    padding: 12
    topPadding: 18
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 138 / 255) }
    background: Item {
        RectangularGlow {
            y: 16
            width: parent.width
            height: parent.height
            glowRadius: 20
            cornerRadius: panel.cornerRadius + glowRadius
            color: Qt.rgba(0, 0, 0, 115 / 255)
        }
        Rectangle { anchors.fill: parent; radius: panel.cornerRadius; color: AppColors.surface }
    }
    // The doors come back as new: a link typed or pasted before (handed to a door or not) is not kept for the
    // next opening or the way back.
    onClosed: { door = ""; initialUrl = ""; shownDoor = ""; linkField.clear() }
    onDoorChanged: {
        if (door !== "")
            shownDoor = door
        else {
            // The way back forgets the link the novel door was opened with: it is not handed to the next door.
            initialUrl = ""
            linkField.clear()
        }
    }

    function submitLink(text) {
        // A web-novel page opens its door here; anything else went to its own flow, which the panel makes way for.
        const link = LibraryAddPanelDoors.submitLink(text)
        if (link.door === "novel") {
            initialUrl = link.url
            door = "novel"
        } else if (link.handled && link.close !== false) {
            panel.close()
        }
    }

    component DoorTile: Rectangle {
        id: tileRoot
        property string icon
        property string title
        property string hint
        signal tapped()
        radius: 20
        color: AppColors.surfaceRaised
        border.width: 0.5
        border.color: AppColors.hairline
        implicitHeight: tileColumn.implicitHeight + 28
        Column {
            id: tileColumn
            x: 14; y: 14
            width: parent.width - 28
            spacing: 0
            Rectangle {
                objectName: "libraryAddDoorCircle"
                width: 40; height: 40; radius: 20
                color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.14)
                AppIcon { anchors.centerIn: parent; name: tileRoot.icon; size: 20; color: AppColors.accent }
            }
            Item { width: 1; height: 12 }
            Text { objectName: "libraryAddDoorTitle"; textFormat: Text.PlainText; width: parent.width; text: title; wrapMode: Text.Wrap; font.family: AppTheme.serifFamily; font.pixelSize: 19; lineHeightMode: Text.FixedHeight; lineHeight: AppTheme.lineStep(font, 1.15); color: AppColors.text }
            Item { width: 1; height: 4 }
            Text { textFormat: Text.PlainText; width: parent.width; text: hint; wrapMode: Text.Wrap; font.pixelSize: 12; lineHeightMode: Text.FixedHeight; lineHeight: AppTheme.lineStep(font, 1.35); color: AppColors.textMuted }
        }
        // A tap answers with an ink ripple inside the tile's rounded card.
        Ripple {
            anchors.fill: parent
            clip: true
            clipRadius: 20
            anchor: tilePress
            pressed: tilePress.pressed
            active: tilePress.pressed
            color: Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.1)
        }
        MouseArea { id: tilePress; anchors.fill: parent; onClicked: tileRoot.tapped() }
        Accessible.role: Accessible.Button
        Accessible.name: title
        Accessible.description: hint
    }

    contentItem: Item {
        id: face
        // Behind a door the flow's own height when it gives one (the novel flow's follows its view), else a
        // fixed page for it to scroll in.
        implicitHeight: panel.door === "" ? doors.implicitHeight
                        : doorBody.item && doorBody.item.implicitHeight > 0 ? doorBody.item.implicitHeight : 420
        Column {
            id: doors
            objectName: "libraryAddDoorsFace"
            // The faces cross-fade as a door opens or closes.
            opacity: panel.door === "" ? 1 : 0
            visible: opacity > 0
            Behavior on opacity {
                enabled: !UiSwitches.animationsDisabled
                NumberAnimation { duration: 160 }
            }
            width: parent.width
            // The header, link row, doors, free-to-read label and chips stand 14, 12, 16, 10 and 4 apart.
            spacing: 0
            Text {
                textFormat: Text.PlainText
                text: AppLocalizations.of.tr("libraryTitle")
                font.family: AppTheme.monoFamily; font.pixelSize: 10; font.letterSpacing: AppTheme.tracking(1.4, text)
                color: AppColors.textMuted
            }
            Text {
                textFormat: Text.PlainText
                text: AppLocalizations.of.tr("libraryAddWhatTitle")
                topPadding: 12
                font.family: AppTheme.serifFamily; font.pixelSize: 24
                color: AppColors.text
            }
            Item { width: 1; height: 14 }
            Rectangle {
                objectName: "libraryAddLinkRow"
                width: parent.width
                height: 48
                radius: 14
                color: AppColors.background
                border.width: 0.5
                border.color: AppColors.hairline
                AppIcon { x: 14; anchors.verticalCenter: parent.verticalCenter; name: "link"; size: 18; color: AppColors.textMuted }
                TextField {
                    id: linkField
                    objectName: "libraryAddLink"
                    x: 42
                    width: parent.width - 42 - 10 - pasteButton.width - 6
                    height: parent.height
                    verticalAlignment: TextInput.AlignVCenter
                    color: AppColors.text
                    placeholderTextColor: AppColors.textMuted
                    font.pixelSize: 14
                    placeholderText: AppLocalizations.of.tr("libraryAddPasteHint")
                    inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoPredictiveText
                    background: Item {}
                    onAccepted: panel.submitLink(text)
                }
                // Paste: the clipboard's plain text, trimmed, goes into the field and is submitted at once.
                AbstractButton {
                    id: pasteButton
                    objectName: "libraryAddPaste"
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    height: 36
                    width: pasteLabel.implicitWidth + 24
                    background: Rectangle { radius: 10; color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.14) }
                    contentItem: Text {
                        id: pasteLabel
                        textFormat: Text.PlainText
                        text: AppLocalizations.of.tr("discoverPaste")
                        horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                        font: AppTheme.font(AppTheme.sansFamily, 12.5, Font.DemiBold)
                        color: AppColors.accentText
                    }
                    Accessible.name: pasteLabel.text
                    // An empty clipboard leaves the field as it is.
                    onClicked: {
                        const link = LibraryAddPanelDoors.clipboardText()
                        if (link.length === 0)
                            return
                        linkField.text = link
                        panel.submitLink(link)
                    }
                }
            }
            Item { width: 1; height: 12 }
            Row {
                objectName: "libraryAddDoors"
                width: parent.width
                spacing: 10
                // Both tiles as high as the taller one.
                DoorTile {
                    id: novelTile
                    objectName: "libraryAddDoorNovel"
                    width: (parent.width - 10) / 2
                    height: Math.max(implicitHeight, bookTile.implicitHeight)
                    icon: "travel_explore"
                    title: AppLocalizations.of.tr("libraryAddDoorNovel")
                    hint: AppLocalizations.of.tr("libraryAddDoorNovelHint")
                    onTapped: panel.door = "novel"
                }
                DoorTile {
                    id: bookTile
                    objectName: "libraryAddDoorBook"
                    width: (parent.width - 10) / 2
                    height: Math.max(implicitHeight, novelTile.implicitHeight)
                    icon: "menu_book"
                    title: AppLocalizations.of.tr("libraryAddDoorBook")
                    hint: AppLocalizations.of.tr("libraryAddDoorBookHint")
                    onTapped: panel.door = "book"
                }
            }
            Item { width: 1; height: 16 }
            DockPanelDivider {
                objectName: "libraryAddFreeLabel"
                width: parent.width
                label: AppLocalizations.of.tr("libraryAddFreeToRead")
            }
            Item { width: 1; height: 10 }
            Flow {
                objectName: "libraryAddFreeChips"
                x: 4
                width: parent.width - 8
                spacing: 8
                Repeater {
                    model: [["account_balance", "libraryAddClassics", "/catalog"],
                            ["headphones", "libraryAddAudiobooks", "/catalog/audiobooks"],
                            ["auto_awesome_mosaic", "libraryAddComics", "/catalog/peppercarrot"]]
                    Rectangle {
                        objectName: "libraryAddFree_" + modelData[1]
                        height: 36
                        radius: 18
                        width: chipRow.implicitWidth + 24
                        color: "transparent"
                        border.width: 0.5
                        border.color: AppColors.hairline
                        Row {
                            id: chipRow
                            anchors.centerIn: parent
                            spacing: 6
                            AppIcon { name: modelData[0]; size: 16; color: AppColors.textSecondary; anchors.verticalCenter: parent.verticalCenter }
                            Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr(modelData[1]); font: AppTheme.font(AppTheme.sansFamily, 12.5); color: AppColors.text; anchors.verticalCenter: parent.verticalCenter }
                        }
                        // A press ripples inside the chip's stadium, as an outlined button's does.
                        Ripple {
                            anchors.fill: parent
                            clip: true
                            clipRadius: 18
                            anchor: chipPress
                            pressed: chipPress.pressed
                            active: chipPress.pressed
                            color: Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.1)
                        }
                        // Each opens its free catalogue in place of the panel.
                        MouseArea {
                            id: chipPress
                            anchors.fill: parent
                            onClicked: {
                                const route = modelData[2]
                                panel.close()
                                Navigation.push(route)
                            }
                        }
                        Accessible.role: Accessible.Button
                        Accessible.name: AppLocalizations.of.tr(modelData[1])
                    }
                }
            }
            Item { width: 1; height: 4 }
        }
        // behind a door: that flow's body, or nothing until its area registers one
        Loader {
            id: doorBody
            anchors.fill: parent
            opacity: panel.door !== "" ? 1 : 0
            visible: opacity > 0
            Behavior on opacity {
                enabled: !UiSwitches.animationsDisabled
                NumberAnimation { duration: 160 }
            }
            onOpacityChanged: if (opacity === 0 && panel.door === "") panel.shownDoor = ""
            active: panel.shownDoor !== ""
            source: panel.shownDoor === "novel" ? LibraryAddPanelDoors.novelBody : panel.shownDoor === "book" ? LibraryAddPanelDoors.bookBody : ""
            onLoaded: {
                // Only the web-novel door is opened with a link; the book door starts on its own menu.
                if (panel.shownDoor === "novel" && item.hasOwnProperty("initialUrl"))
                    item.initialUrl = panel.initialUrl
                if (item.back)
                    item.back.connect(() => panel.door = "")
                // A flow that has done its work (a book imported, a novel or the browser opened) closes the
                // panel: it would otherwise stay above the page the flow went to.
                if (item.finished)
                    item.finished.connect(() => panel.close())
            }
        }
        HeaderIconButton {
            // A flow that draws its own way back gets no second one.
            visible: panel.door !== "" && !(doorBody.item && doorBody.item.ownsBackButton === true)
            icon: "arrow_back"
            onTapped: panel.door = ""
        }
    }
}
