import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Books

// How one book is shown: a custom title, author, tags and description, and a cover from a picture file, from a
// picture address, or back to the book's own. A working copy lives in the controller until Save.
Popup {
    id: sheet
    property string bookKey
    property string fallbackTitle
    property BookCustomizeController controller: null
    readonly property var c: controller
    readonly property bool wide: c ? c.isWide(parent ? parent.width : 0, parent ? parent.height : 0) : false
    readonly property bool busy: c ? c.saving : false
    readonly property bool editable: c ? c.loaded && !c.saving : false
    readonly property color warning: "#C97B6B"

    // A fresh working copy for the book each time the sheet opens.
    function openFor(key, title) {
        bookKey = key
        fallbackTitle = title
        controller = builder.createObject(sheet, { bookKey: key, fallbackTitle: title })
        controller.load()
        open()
    }
    Component { id: builder; BookCustomizeController {} }
    onClosed: {
        if (controller)
            controller.destroy()
        controller = null
    }
    Connections {
        target: sheet.c
        function onCloseRequested() { sheet.close() }
    }

    modal: true
    dim: true
    parent: Overlay.overlay
    closePolicy: busy ? Popup.NoAutoClose : Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // The centred sheet dialog every sheet is here: 95 % of the window high when wide (within the dialog's most,
    // 88 %), else 70 %, nothing to drag; wide, it takes room for the cover beside the fields.
    readonly property real roomHeight: parent ? Math.max(0, parent.height - UiSwitches.windowTopInset) : 0
    width: ComponentRules.sheetDialogMaxWidth(parent ? parent.width : 420, wide ? 860 : -1)
    height: Math.min(ComponentRules.sheetDialogMaxHeight(roomHeight, true), Math.round(roomHeight * (wide ? 0.95 : 0.70)))
    x: ((parent ? parent.width : width) - width) / 2
    y: UiSwitches.windowTopInset + (roomHeight - height) / 2
    padding: 0
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 138 / 255) }
    background: Rectangle {
        color: AppColors.surfaceRaised
        radius: 16
    }

    component FieldLabel: Text {
        textFormat: Text.PlainText
        font.family: AppTheme.monoFamily
        font.pixelSize: 11
        font.letterSpacing: AppTheme.tracking(1.2, text)
        color: AppColors.textMuted
    }
    component ResetLink: Text {
        textFormat: Text.PlainText
        signal tapped()
        font.pixelSize: 12
        color: AppColors.accentInk
        TapHandler { enabled: sheet.editable; onTapped: parent.tapped() }
    }
    component ActionButton: Rectangle {
        id: action
        property string icon
        property string label
        signal tapped()
        implicitWidth: actionRow.implicitWidth + 24
        implicitHeight: 38
        radius: 12
        opacity: sheet.editable ? 1 : 0.5
        color: "transparent"
        border.width: 0.5
        border.color: AppColors.border
        Row {
            id: actionRow
            anchors.verticalCenter: parent.verticalCenter
            x: 12
            spacing: 8
            AppIcon { name: action.icon; size: 18; color: AppColors.accent; anchors.verticalCenter: parent.verticalCenter }
            Text { textFormat: Text.PlainText; text: action.label; font.pixelSize: 13; color: AppColors.text; anchors.verticalCenter: parent.verticalCenter }
        }
        TapHandler { enabled: sheet.editable; onTapped: action.tapped() }
        Accessible.role: Accessible.Button
        Accessible.name: label
    }
    component SheetTextField: TextArea {
        textFormat: TextEdit.PlainText
        enabled: sheet.editable
        wrapMode: TextEdit.Wrap
        color: AppColors.text
        placeholderTextColor: AppColors.textMuted
        font.pixelSize: 14
        background: Rectangle { radius: 12; color: AppColors.background; border.width: 0.5; border.color: AppColors.hairline }
    }

    // The cover with its actions (beside each other when narrow, stacked in the left column when wide).
    component CoverBlock: GridLayout {
        columns: sheet.wide ? 1 : 2
        columnSpacing: 14
        rowSpacing: 12
        Rectangle {
            objectName: "customizeCoverPreview"
            Layout.preferredWidth: sheet.wide ? 140 : 92
            Layout.preferredHeight: sheet.wide ? 210 : 138
            Layout.alignment: Qt.AlignTop
            radius: 8
            clip: true
            color: AppColors.surface
            // Loads the chosen picture; its copy cut to the frame's corners shows.
            Image {
                id: previewPicture
                anchors.fill: parent
                visible: false
                source: sheet.c ? sheet.c.previewImage : ""
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
            }
            RoundedPicture {
                anchors.fill: parent
                visible: sheet.c && sheet.c.previewImage !== ""
                imageItem: previewPicture
                radius: parent.radius
            }
            NovelCoverImage {
                anchors.fill: parent
                radius: parent.radius
                visible: !sheet.c || sheet.c.previewImage === ""
                coverUrl: sheet.c ? sheet.c.coverUrl : ""
                localPath: sheet.c ? sheet.c.coverPath : ""
                title: sheet.c ? (sheet.c.titleText.trim() || sheet.c.originalTitle) : ""
                author: sheet.c ? sheet.c.authorText.trim() : ""
                cacheWidth: 300
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 8
            ActionButton {
                icon: "photo"
                label: AppLocalizations.of.tr("novelCustomizeChooseCover")
                onTapped: sheet.c.pickFromGallery()
            }
            ActionButton {
                icon: "link"
                label: AppLocalizations.of.tr("novelCustomizeCoverFromLink")
                onTapped: sheet.c.toggleLink()
            }
            ActionButton {
                objectName: "customizeResetCover"
                visible: sheet.c ? sheet.c.showResetCover : false
                icon: "restore"
                label: AppLocalizations.of.tr("novelCustomizeResetCover")
                onTapped: sheet.c.resetCover()
            }
            TextField {
                id: linkField
                objectName: "customizeLinkField"
                visible: sheet.c ? sheet.c.linkOpen : false
                onVisibleChanged: if (visible) forceActiveFocus()
                Layout.fillWidth: true
                enabled: sheet.c ? !sheet.c.saving && !sheet.c.fetching : false
                placeholderText: AppLocalizations.of.tr("novelCustomizeCoverUrlHint")
                inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoPredictiveText
                text: sheet.c ? sheet.c.urlText : ""
                onTextEdited: sheet.c.urlText = text
                onAccepted: sheet.c.fetchFromUrl()
                rightPadding: 40
                color: AppColors.text
                placeholderTextColor: AppColors.textMuted
                background: Rectangle { radius: 12; color: AppColors.background; border.width: 0.5; border.color: AppColors.hairline }
                Item {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36
                    height: 36
                    StyledBusyIndicator { anchors.centerIn: parent; width: 20; height: 20; running: sheet.c && sheet.c.fetching; visible: running }
                    ToolButton {
                        anchors.fill: parent
                        visible: sheet.c && !sheet.c.fetching
                        readonly property bool load: sheet.c ? sheet.c.urlText.trim() !== "" : false
                        ToolTip.text: load ? AppLocalizations.of.tr("novelCustomizeCoverUrlLoad") : AppLocalizations.of.tr("addNovelPasteTooltip")
                        ToolTip.visible: hovered
                        contentItem: AppIcon { name: parent.load ? "arrow_forward" : "content_paste"; size: 18; color: AppColors.textSecondary }
                        onClicked: load ? sheet.c.fetchFromUrl() : sheet.c.pasteUrl()
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "customizeAddressError"
                visible: sheet.c ? sheet.c.linkOpen && sheet.c.addressError !== "" : false
                Layout.fillWidth: true
                text: sheet.c ? sheet.c.addressError : ""
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: sheet.warning
            }
        }
    }

    component Fields: ColumnLayout {
        spacing: 8
        FieldLabel { text: AppLocalizations.of.tr("novelCustomizeTitleLabel").toUpperCase() }
        SheetTextField {
            Layout.fillWidth: true
            placeholderText: AppLocalizations.of.tr("novelCustomizeTitleHint")
            text: sheet.c ? sheet.c.titleText : ""
            onTextChanged: if (sheet.c && text !== sheet.c.titleText) sheet.c.titleText = text
        }
        ResetLink {
            visible: sheet.c ? sheet.c.showResetTitle : false
            text: AppLocalizations.of.tr("novelCustomizeResetTitle")
            onTapped: sheet.c.resetTitle()
        }
        FieldLabel { Layout.topMargin: 6; text: AppLocalizations.of.tr("novelCustomizeAuthorLabel").toUpperCase() }
        SheetTextField {
            Layout.fillWidth: true
            placeholderText: AppLocalizations.of.tr("novelCustomizeAuthorHint")
            text: sheet.c ? sheet.c.authorText : ""
            onTextChanged: if (sheet.c && text !== sheet.c.authorText) sheet.c.authorText = text
        }
        ResetLink {
            visible: sheet.c ? sheet.c.showResetAuthor : false
            text: AppLocalizations.of.tr("novelCustomizeResetAuthor")
            onTapped: sheet.c.resetAuthor()
        }
        FieldLabel { Layout.topMargin: 6; text: AppLocalizations.of.tr("novelCustomizeTagsLabel").toUpperCase() }
        Flow {
            Layout.fillWidth: true
            spacing: 6
            visible: sheet.c ? sheet.c.tags.length > 0 : false
            Repeater {
                model: sheet.c ? sheet.c.tags : []
                delegate: Rectangle {
                    required property string modelData
                    height: 30
                    width: tagRow.implicitWidth + 20
                    radius: 15
                    color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.12)
                    Row {
                        id: tagRow
                        anchors.centerIn: parent
                        spacing: 6
                        Text { textFormat: Text.PlainText; text: modelData; font.pixelSize: 12; color: AppColors.text; anchors.verticalCenter: parent.verticalCenter }
                        AppIcon {
                            name: "close"; size: 14; color: AppColors.textSecondary
                            anchors.verticalCenter: parent.verticalCenter
                            TapHandler { enabled: sheet.editable; onTapped: sheet.c.removeTag(modelData) }
                        }
                    }
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            TextField {
                Layout.fillWidth: true
                enabled: sheet.editable
                placeholderText: AppLocalizations.of.tr("novelCustomizeTagsHint")
                text: sheet.c ? sheet.c.newTag : ""
                onTextEdited: sheet.c.newTag = text
                onAccepted: sheet.c.addTag()
                color: AppColors.text
                placeholderTextColor: AppColors.textMuted
                background: Rectangle { radius: 12; color: AppColors.background; border.width: 0.5; border.color: AppColors.hairline }
            }
            ToolButton {
                enabled: sheet.editable
                contentItem: AppIcon { name: "add"; size: 20; color: AppColors.accent }
                onClicked: sheet.c.addTag()
            }
        }
        FieldLabel { Layout.topMargin: 6; text: AppLocalizations.of.tr("novelCustomizeSynopsisLabel").toUpperCase() }
        // Three to eight lines; a longer description scrolls inside the field.
        LinedTextArea {
            objectName: "customizeSynopsis"
            Layout.fillWidth: true
            minLines: 3
            maxLines: 8
            enabled: sheet.editable
            textColor: AppColors.text
            placeholderTextColor: AppColors.textMuted
            font.pixelSize: 14
            editor.background: Rectangle { radius: 12; color: AppColors.background; border.width: 0.5; border.color: AppColors.hairline }
            placeholderText: AppLocalizations.of.tr("novelCustomizeSynopsisHint")
            text: sheet.c ? sheet.c.synopsisText : ""
            onTextChanged: if (sheet.c && text !== sheet.c.synopsisText) sheet.c.synopsisText = text
        }
    }

    // Made for each opening: the scroll places and the notice with its countdown start afresh.
    contentItem: ShowingContent {
        shownIn: sheet
        sourceComponent: ColumnLayout {
            spacing: 0
            Connections {
                target: sheet.c
                function onNotice(message) { noticeText.text = message; noticeTimer.restart() }
            }
            // Header (a dialog has no handle above it): the title, the book's own title under it, close.
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 12
                Layout.topMargin: 16
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        textFormat: Text.PlainText
                        text: AppLocalizations.of.tr("libraryEditNovel")
                        font.family: AppTheme.serifFamily
                        font.pixelSize: 22
                        color: AppColors.text
                    }
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: sheet.c ? sheet.c.originalTitle : sheet.fallbackTitle
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 13
                        color: AppColors.textSecondary
                    }
                }
                ToolButton {
                    enabled: !sheet.busy
                    contentItem: AppIcon { name: "close"; size: 20; color: AppColors.textSecondary }
                    onClicked: sheet.close()
                }
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.topMargin: 12
                // Wide: the cover in a 300 px column, the fields scrolling beside it.
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 20
                    anchors.rightMargin: 20
                    visible: sheet.wide
                    spacing: 20
                    Loader {
                        Layout.preferredWidth: 300
                        Layout.alignment: Qt.AlignTop
                        active: sheet.wide
                        sourceComponent: CoverBlock {}
                    }
                    Flickable {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true
                        contentHeight: wideFields.implicitHeight + 20
                        Loader { id: wideFields; width: parent.width; active: sheet.wide; sourceComponent: Fields {} }
                    }
                }
                // Narrow: everything in one column, the cover first.
                Flickable {
                    objectName: "customizeScroll"
                    anchors.fill: parent
                    anchors.leftMargin: 20
                    anchors.rightMargin: 20
                    visible: !sheet.wide
                    clip: true
                    contentHeight: narrowColumn.implicitHeight + 20
                    ColumnLayout {
                        id: narrowColumn
                        width: parent.width
                        spacing: 18
                        Loader { Layout.fillWidth: true; active: !sheet.wide; sourceComponent: CoverBlock {} }
                        Loader { Layout.fillWidth: true; active: !sheet.wide; sourceComponent: Fields {} }
                    }
                }
            }
            Rectangle { Layout.fillWidth: true; height: 0.5; antialiasing: true; color: AppColors.hairline }
            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 14
                spacing: 10
                Text {
                    textFormat: Text.PlainText
                    id: noticeText
                    objectName: "customizeNotice"
                    Layout.fillWidth: true
                    visible: noticeTimer.running
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: sheet.warning
                }
                Timer { id: noticeTimer; interval: 4000 }
                Item { Layout.fillWidth: true; visible: !noticeTimer.running }
                Button {
                    font.capitalization: Font.MixedCase
                    flat: true
                    enabled: !sheet.busy
                    text: AppLocalizations.of.tr("commonCancel")
                    onClicked: sheet.close()
                }
                AccentButton {
                    font.capitalization: Font.MixedCase
                    objectName: "customizeSave"
                    highlighted: true
                    enabled: sheet.editable
                    text: AppLocalizations.of.tr("commonSave")
                    onClicked: sheet.c.save()
                }
            }
        }
    }
}
