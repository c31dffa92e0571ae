import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VelmoraComponentsImpl
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Novel.Meta

// The customise sheet of one web novel: title, author, status, tags, description and cover overrides, stored
// in one save. Shown through Sheets.showAdaptiveSheet (see NovelCustomize.show).
Item {
    id: sheet
    objectName: "novelCustomizeSheet"
    property alias novelKey: cm.novelKey
    readonly property alias customize: cm
    // The window decides the layout: wide from 760 px in landscape.
    readonly property var win: Window.window
    readonly property bool wide: win ? (win.width >= 760 && win.width > win.height) : false
    implicitWidth: 560
    // As tall as the sheet may be: the window's share below its caption strip, the same rule the sheet's frame
    // uses, so the footer is never left below the frame's edge.
    implicitHeight: win ? ComponentRules.sheetDialogMaxHeight(win.height - UiSwitches.windowTopInset, true) : 700

    Component.onCompleted: if (cm.novelKey === "") cm.novelKey = NovelCustomize.pendingKey
    NovelCustomizeModel {
        id: cm
        onCloseRequested: Sheets.close(sheet)
        onSnack: text => snack.show(text, 3000)
    }
    MetaSnackBar { id: snack }

    function tr(key) { return AppLocalizations.of.tr(key) }

    component FieldLabel: Text {
        textFormat: Text.PlainText
        color: AppColors.textMuted
        font.pixelSize: 13
        topPadding: 14
        bottomPadding: 6
    }
    component ResetLink: AbstractButton {
        id: link
        property string label
        enabled: !cm.saving
        implicitHeight: 28
        implicitWidth: row.implicitWidth
        contentItem: Row {
            id: row
            spacing: 4
            AppIcon { name: "restore"; size: 14; color: AppColors.textMuted; anchors.verticalCenter: parent.verticalCenter }
            Text { textFormat: Text.PlainText; text: link.label; color: AppColors.textMuted; font.pixelSize: 12; anchors.verticalCenter: parent.verticalCenter }
        }
        opacity: enabled ? 1 : 0.5
    }
    component SheetField: LinedTextArea {
        enabled: !cm.saving
        Layout.fillWidth: true
        textColor: AppColors.text
        placeholderTextColor: AppColors.textMuted
        font.pixelSize: 15
        editor.leftPadding: 12
        editor.rightPadding: 12
        editor.topPadding: 10
        editor.bottomPadding: 10
        editor.background: Rectangle { radius: 10; color: AppColors.surfaceRaised }
    }
    component ActionButton: Button {
        property string iconName
        Layout.fillWidth: true
        flat: false
        enabled: !cm.saving
        contentItem: Row {
            spacing: 8
            AppIcon { name: parent.parent.iconName; size: 18; color: AppColors.text; anchors.verticalCenter: parent.verticalCenter }
            Text {
                textFormat: Text.PlainText
                text: parent.parent.text; color: AppColors.text; font.pixelSize: 14; elide: Text.ElideRight
                width: Math.min(implicitWidth, parent.parent.width - 60)
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        background: Rectangle { radius: 10; color: "transparent"; border.width: 1; border.color: AppColors.border }
    }
    component ChoiceChip: AbstractButton {
        id: chip
        property bool selected
        enabled: !cm.saving
        implicitHeight: 34
        implicitWidth: chipText.implicitWidth + 28
        contentItem: Text {
            textFormat: Text.PlainText
            id: chipText
            text: chip.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 14
            font.weight: chip.selected ? Font.DemiBold : Font.Normal
            color: chip.selected ? AppColors.accentInk : AppColors.text
        }
        background: Rectangle {
            radius: 17
            color: chip.selected ? AppColors.accentDim : AppColors.surfaceRaised
            border.width: chip.selected ? 1 : 0
            border.color: AppColors.accent
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        SheetHandleBox { Layout.alignment: Qt.AlignHCenter }
        // Header
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20; Layout.rightMargin: 8; Layout.topMargin: 12
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    text: sheet.tr("libraryEditNovel")
                    color: AppColors.text
                    font: AppTheme.font(AppTheme.serifFamily, 20, 600, 0)
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: cm.sourceTitle
                    color: AppColors.textMuted
                    font.pixelSize: 13
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            ToolButton {
                objectName: "customizeClose"
                enabled: !cm.saving
                contentItem: AppIcon { name: "close"; size: 20; color: AppColors.textSecondary }
                onClicked: Sheets.close(sheet)
            }
        }
        // Narrow: one scrolling column. Wide: the cover column and the fields column each scroll on their own,
        // so the cover stays in view while the fields scroll.
        Flickable {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            interactive: !sheet.wide
            contentWidth: width
            contentHeight: sheet.wide ? height : body.implicitHeight + 24
            ScrollBar.vertical: ScrollBar { visible: !sheet.wide }
            GridLayout {
                id: body
                x: 20; y: sheet.wide ? 0 : 8
                width: scroller.width - 40
                height: sheet.wide ? scroller.height : implicitHeight
                columns: sheet.wide ? 2 : 1
                columnSpacing: 20
                rowSpacing: 0
                // Cover block and link field
                Flickable {
                    id: coverPane
                    objectName: "customizeCoverPane"
                    Layout.preferredWidth: sheet.wide ? 300 : -1
                    Layout.fillWidth: !sheet.wide
                    Layout.fillHeight: sheet.wide
                    Layout.preferredHeight: sheet.wide ? -1 : coverColumn.implicitHeight
                    Layout.alignment: Qt.AlignTop
                    interactive: sheet.wide
                    clip: sheet.wide
                    contentWidth: width
                    contentHeight: coverColumn.implicitHeight + (sheet.wide ? 16 : 0)
                    boundsBehavior: Flickable.StopAtBounds
                    ColumnLayout {
                        id: coverColumn
                        y: sheet.wide ? 8 : 0
                        width: coverPane.width
                        spacing: 10
                        GridLayout {
                            columns: sheet.wide ? 1 : 2
                            columnSpacing: 14
                            rowSpacing: 10
                            Layout.fillWidth: true
                            Item {
                                Layout.preferredWidth: sheet.wide ? 140 : 92
                                Layout.preferredHeight: sheet.wide ? 210 : 138
                                Layout.alignment: sheet.wide ? Qt.AlignHCenter : Qt.AlignTop
                                Rectangle { anchors.fill: parent; radius: 6; color: AppColors.surfaceRaised }
                                // Loads the picked or fetched picture; its copy cut to the frame's corners shows.
                                Image {
                                    id: previewPicture
                                    objectName: "customizePreviewImage"
                                    anchors.fill: parent
                                    visible: false
                                    source: cm.previewSource
                                    fillMode: cm.previewKind === "picked" ? Image.PreserveAspectFit : Image.PreserveAspectCrop
                                    sourceSize.width: 300
                                    asynchronous: true
                                }
                                RoundedPicture {
                                    anchors.fill: parent
                                    visible: cm.previewKind !== "cover"
                                    imageItem: previewPicture
                                    radius: 6
                                    crop: previewPicture.fillMode === Image.PreserveAspectCrop
                                }
                                NovelCoverImage {
                                    anchors.fill: parent
                                    radius: 6
                                    visible: cm.previewKind === "cover"
                                    coverUrl: cm.coverUrl
                                    cdnCoverUrl: cm.cdnCoverUrl
                                    localPath: cm.customCoverPath
                                    title: cm.title
                                    author: cm.author
                                    cacheWidth: 300
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 8
                                ActionButton {
                                    objectName: "customizeChooseCover"
                                    iconName: "photo_library"
                                    text: sheet.tr("novelCustomizeChooseCover")
                                    onClicked: cm.pickCover()
                                }
                                ActionButton {
                                    objectName: "customizeCoverFromLink"
                                    iconName: "link"
                                    text: sheet.tr("novelCustomizeCoverFromLink")
                                    onClicked: { cm.toggleLinkField(); if (cm.showLinkField) linkField.forceActiveFocus() }
                                }
                                ActionButton {
                                    objectName: "customizeResetCover"
                                    visible: cm.hasCustomCover
                                    iconName: "restore"
                                    text: sheet.tr("novelCustomizeResetCover")
                                    onClicked: cm.resetCover()
                                }
                            }
                        }
                        ColumnLayout {
                            visible: cm.showLinkField
                            Layout.fillWidth: true
                            spacing: 4
                            RowLayout {
                                Layout.fillWidth: true
                                TextField {
                                    id: linkField
                                    objectName: "customizeLinkField"
                                    Layout.fillWidth: true
                                    enabled: !cm.saving && !cm.fetchingLink
                                    placeholderText: sheet.tr("novelCustomizeCoverUrlHint")
                                    text: cm.linkText
                                    onTextEdited: cm.linkText = text
                                    onAccepted: cm.fetchCoverFromUrlLater()
                                    inputMethodHints: Qt.ImhUrlCharactersOnly
                                    leftPadding: 12; rightPadding: 12; topPadding: 10; bottomPadding: 10
                                    color: AppColors.text
                                    background: Rectangle { radius: 10; color: AppColors.surfaceRaised; border.width: cm.linkError ? 1 : 0; border.color: AppColors.error }
                                }
                                StyledBusyIndicator { visible: cm.fetchingLink; running: visible; Layout.preferredWidth: 24; Layout.preferredHeight: 24 }
                                ToolButton {
                                    visible: !cm.fetchingLink
                                    enabled: !cm.saving
                                    ToolTip.visible: hovered
                                    ToolTip.text: cm.linkText.trim() !== "" ? sheet.tr("novelCustomizeCoverUrlLoad") : sheet.tr("addNovelPasteTooltip")
                                    contentItem: AppIcon { name: cm.linkText.trim() !== "" ? "arrow_forward" : "content_paste"; size: 20; color: AppColors.textSecondary }
                                    onClicked: cm.linkText.trim() !== "" ? cm.fetchCoverFromUrlLater() : cm.pasteCoverUrl()
                                }
                            }
                            Text {
                                textFormat: Text.PlainText
                                objectName: "customizeLinkError"
                                visible: cm.linkError !== ""
                                Layout.fillWidth: true
                                text: cm.linkError
                                color: AppColors.error
                                font.pixelSize: 12
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                }
                // Fields
                Flickable {
                    id: fieldsPane
                    objectName: "customizeFieldsPane"
                    Layout.fillWidth: true
                    Layout.fillHeight: sheet.wide
                    Layout.preferredHeight: sheet.wide ? -1 : fieldsColumn.implicitHeight
                    Layout.alignment: Qt.AlignTop
                    interactive: sheet.wide
                    clip: sheet.wide
                    contentWidth: width
                    contentHeight: fieldsColumn.implicitHeight + (sheet.wide ? 24 : 0)
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar { visible: sheet.wide }
                    ColumnLayout {
                        id: fieldsColumn
                        y: sheet.wide ? 8 : 0
                        width: fieldsPane.width - (sheet.wide ? 10 : 0)
                        spacing: 0
                        FieldLabel { text: sheet.tr("novelCustomizeTitleLabel") }
                        SheetField {
                            objectName: "customizeTitle"
                            placeholderText: sheet.tr("novelCustomizeTitleHint")
                            text: cm.title
                            onTextChanged: if (text !== cm.title) cm.title = text
                            submitsOnReturn: true
                            onSubmitted: cm.saveLater()
                        }
                        ResetLink { visible: cm.titleDiffers; label: sheet.tr("novelCustomizeResetTitle"); onClicked: cm.resetTitle() }

                        FieldLabel { text: sheet.tr("novelCustomizeAuthorLabel") }
                        SheetField {
                            objectName: "customizeAuthor"
                            placeholderText: sheet.tr("novelCustomizeAuthorHint")
                            text: cm.author
                            onTextChanged: if (text !== cm.author) cm.author = text
                        }
                        ResetLink { visible: cm.authorDiffers; label: sheet.tr("novelCustomizeResetAuthor"); onClicked: cm.resetAuthor() }

                        FieldLabel { text: sheet.tr("libraryStatStatus") }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 8
                            Repeater {
                                model: [["ongoing", "libraryStatusOngoing"], ["completed", "libraryStatusComplete"], ["hiatus", "libraryStatusHiatus"]]
                                ChoiceChip {
                                    objectName: "customizeStatus_" + modelData[0]
                                    text: sheet.tr(modelData[1])
                                    selected: cm.status === modelData[0]
                                    onClicked: cm.status = modelData[0]
                                }
                            }
                        }
                        Text {
                            textFormat: Text.PlainText
                            visible: cm.status === "completed"
                            Layout.fillWidth: true
                            topPadding: 6
                            text: sheet.tr("novelCustomizeStatusFinishedNote")
                            color: AppColors.textMuted
                            font.pixelSize: 12
                            wrapMode: Text.Wrap
                        }
                        ResetLink { visible: cm.statusDiffers; label: sheet.tr("novelCustomizeResetStatus"); onClicked: cm.resetStatus() }

                        FieldLabel { text: sheet.tr("novelCustomizeTagsLabel") }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 6
                            visible: cm.tags.length > 0
                            Repeater {
                                model: cm.tags
                                Rectangle {
                                    radius: 14
                                    height: 28
                                    width: tagText.implicitWidth + 38
                                    color: AppColors.surfaceRaised
                                    Text { textFormat: Text.PlainText; id: tagText; x: 12; anchors.verticalCenter: parent.verticalCenter; text: modelData; color: AppColors.text; font.pixelSize: 13 }
                                    AppIcon {
                                        anchors.right: parent.right; anchors.rightMargin: 8; anchors.verticalCenter: parent.verticalCenter
                                        name: "close"; size: 14; color: AppColors.textMuted
                                        MouseArea { anchors.fill: parent; anchors.margins: -6; enabled: !cm.saving; onClicked: cm.removeTag(modelData) }
                                    }
                                }
                            }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            Layout.topMargin: 6
                            SheetField {
                                id: tagInput
                                objectName: "customizeTagInput"
                                placeholderText: sheet.tr("novelCustomizeTagsHint")
                                submitsOnReturn: true
                                onSubmitted: if (cm.addTag(text)) text = ""
                            }
                            ToolButton {
                                enabled: !cm.saving
                                contentItem: AppIcon { name: "add"; size: 20; color: AppColors.textSecondary }
                                onClicked: if (cm.addTag(tagInput.text)) tagInput.text = ""
                            }
                        }
                        ResetLink { visible: cm.tagsDiffer; label: sheet.tr("novelCustomizeResetTags"); onClicked: cm.resetTags() }

                        FieldLabel { text: sheet.tr("novelCustomizeSynopsisLabel") }
                        SheetField {
                            objectName: "customizeSynopsis"
                            placeholderText: sheet.tr("novelCustomizeSynopsisHint")
                            text: cm.synopsis
                            minLines: 3
                            maxLines: 8
                            onTextChanged: if (text !== cm.synopsis) cm.synopsis = text
                        }
                        ResetLink { visible: cm.synopsisDiffers; label: sheet.tr("novelCustomizeResetSynopsis"); onClicked: cm.resetSynopsis() }
                    }
                }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: AppColors.hairline }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            Layout.rightMargin: 20
            Item { Layout.fillWidth: true }
            Button {
                objectName: "customizeCancel"
                flat: true
                enabled: !cm.saving
                text: sheet.tr("commonCancel")
                contentItem: Text { textFormat: Text.PlainText; text: parent.text; color: AppColors.textSecondary; font.pixelSize: 14; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                onClicked: Sheets.close(sheet)
            }
            Button {
                objectName: "customizeSave"
                enabled: !cm.saving && cm.loaded
                text: sheet.tr("commonSave")
                leftPadding: 20; rightPadding: 20
                contentItem: Text { textFormat: Text.PlainText; text: parent.text; color: AppColors.onAccent; font.pixelSize: 14; font.weight: Font.DemiBold; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                background: Rectangle { radius: 10; color: AppColors.accent; opacity: parent.enabled ? 1 : 0.5 }
                onClicked: cm.saveLater()
            }
        }
    }
}
