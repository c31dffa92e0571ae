import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Components
import Velmora.L10n
import Velmora.Theme
import Velmora.Marks

// One stored highlight, shown again from the chapter's stored text: its note (saved as typed), and open, share,
// change colour, copy and delete. The highlight is the one the sheet was opened with, as edited in it since.
Item {
    id: sheet
    objectName: "highlightDetailSheet"
    property var item: ({})
    property var onOpen: null
    property string savedNote
    readonly property color danger: "#C97B6B"
    readonly property color colour: MarksNav.highlightColor(item.color || "", AppColors.accent)
    implicitHeight: column.implicitHeight

    function tr(key, a) { return a === undefined ? AppLocalizations.of.tr(key) : AppLocalizations.of.tr(key, a) }

    Component.onCompleted: {
        const a = MarksSheets.pending
        item = a.item
        onOpen = a.onOpen || null
        savedNote = item.note || ""
        field.text = savedNote
    }

    HighlightPassage {
        id: passage
        ownerKey: sheet.item.novelKey || ""
        chapterIdx: sheet.item.chapterIdx !== undefined ? sheet.item.chapterIdx : -1
        startOffset: sheet.item.startOffset || 0
        endOffset: sheet.item.endOffset || 0
    }
    HighlightEdits {
        id: edits
        // The sheet's highlight follows the edits made in it, so that a later share carries the saved note
        // and the colour choice starts from the colour now stored (and can go back to the first one).
        onNoteSaved: note => {
            sheet.savedNote = note
            sheet.item = Object.assign({}, sheet.item, { note: note })
            AppNotices.showText(sheet.tr("readerNoteSaved"), 1000)
        }
        onColorChanged: key => sheet.item = Object.assign({}, sheet.item, { color: key })
        onRemoved: Sheets.close(sheet)
        onCopied: ok => {
            AppNotices.hideCurrent()
            AppNotices.showText(sheet.tr(ok ? "readerSelectionCopied" : "readerNothingToCopy"), ok ? 1000 : 4000)
        }
        onShareReady: data => MarksSheets.showHighlightShare(sheet, data)
        onNothingToShare: { AppNotices.hideCurrent(); AppNotices.showText(sheet.tr("readerNothingToShare")) }
    }

    // The sheet gives this view its height (60 % of the window): the header and the action row stay, the
    // passage and the note scroll between them.
    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: 0
        // No drag handle in a dialog: the header keeps the side margins' room above it as well.
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 20
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: 12
            spacing: 12
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    // Grows with the column, so the colour dot stays at the row's end without a chapter title.
                    Layout.fillWidth: true
                    text: sheet.tr("readerChapterLabelShort", (sheet.item.chapterIdx || 0) + 1)
                    color: MarksNav.accentInk(AppColors.accentText, AppColors.dark)
                    font: AppTheme.font(AppTheme.monoFamily, 11, 600, AppTheme.tracking(0.6, text))
                    textFormat: Text.PlainText
                }
                Text {
                    Layout.fillWidth: true
                    visible: !!sheet.item.chapterTitle
                    text: sheet.item.chapterTitle || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: AppColors.text
                    font: AppTheme.font(AppTheme.serifFamily, 17)
                }
                Text {
                    textFormat: Text.PlainText
                    text: sheet.item.createdAt ? MarksNav.highlightTime(sheet.item.createdAt) : ""
                    color: AppColors.textMuted
                    font: AppTheme.font(AppTheme.sansFamily, 12)
                }
            }
            Rectangle {
                Layout.alignment: Qt.AlignTop
                width: 18; height: 18; radius: 9
                color: sheet.colour
                border.color: AppColors.hairline
                border.width: 0.8
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: AppColors.hairline }

        Flickable {
            id: body
            objectName: "detailBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: bodyColumn.implicitHeight + 40
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: body.contentHeight > body.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
        ColumnLayout {
            id: bodyColumn
            x: 20
            y: 20
            width: body.width - 40
            spacing: 10
            StyledBusyIndicator {
                visible: passage.loading
                running: visible
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
            }
            Text {
                visible: !passage.loading && passage.error !== ""
                Layout.fillWidth: true
                text: sheet.tr("readerExcerptLoadFailed", passage.error)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: sheet.danger
                font: AppTheme.font(AppTheme.sansFamily, 13)
            }
            Text {
                textFormat: Text.PlainText
                objectName: "detailNotCached"
                visible: !passage.loading && passage.error === "" && passage.passage === ""
                Layout.fillWidth: true
                text: sheet.tr("readerExcerptNotCached")
                wrapMode: Text.Wrap
                color: AppColors.textMuted
                font: {
                    const face = AppTheme.font(AppTheme.sansFamily, 13)
                    face.italic = true
                    return face
                }
            }
            Rectangle {
                visible: !passage.loading && passage.passage !== ""
                Layout.fillWidth: true
                implicitHeight: quote.implicitHeight + 24
                color: Qt.rgba(sheet.colour.r, sheet.colour.g, sheet.colour.b, 0.18)
                radius: 4
                Rectangle { width: 3; height: parent.height; color: sheet.colour }
                TextEdit {
                    id: quote
                    objectName: "detailPassage"
                    x: 15; y: 12
                    width: parent.width - 27
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    text: passage.passage
                    color: AppColors.text
                    selectionColor: AppColors.accentDim
                    font: AppTheme.font(AppTheme.serifFamily, 16)
                }
            }
            Text {
                textFormat: Text.PlainText
                Layout.topMargin: 6
                text: sheet.tr("readerNoteLabel")
                color: AppColors.textMuted
                font: AppTheme.font(AppTheme.monoFamily, 10, 600, AppTheme.tracking(0.8, text))
            }
            ScrollView {
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(Math.max(field.implicitHeight, 44), 4 * 22 + 24)
                TextArea {
                    id: field
                    objectName: "detailNoteField"
                    background: FilledFieldBackground {}
                    topPadding: 12
                    bottomPadding: 12
                    leftPadding: 12
                    rightPadding: 12
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    placeholderText: sheet.tr("readerAddNoteHint")
                    color: AppColors.text
                    font: AppTheme.font(AppTheme.sansFamily, 14)
                }
            }
            AccentButton {
                objectName: "detailSaveNote"
                text: sheet.tr("readerSaveNote")
                Layout.alignment: Qt.AlignRight
                visible: field.text !== sheet.savedNote
                enabled: !edits.busy
                fill: AppColors.accentDim
                ink: MarksNav.accentInk(AppColors.accentText, AppColors.dark)
                onClicked: edits.updateNote(sheet.item.id, field.text)
            }
        }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: AppColors.hairline }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            Layout.leftMargin: 20
            spacing: 4
            Button {
                objectName: "detailOpen"
                Layout.fillWidth: true
                // Drawn here: the style's raised button draws nothing where shader effects do not render.
                background: Rectangle { implicitHeight: 40; radius: 8; color: AppColors.accent; opacity: parent.down ? 0.85 : 1 }
                contentItem: RowLayout {
                    spacing: 8
                    Item { Layout.fillWidth: true }
                    AppIcon { name: "menu_book"; size: 18; color: AppColors.onAccent }
                    Text { textFormat: Text.PlainText; text: sheet.tr("readerOpen"); color: AppColors.onAccent; font: AppTheme.font(AppTheme.sansFamily, 14, 600) }
                    Item { Layout.fillWidth: true }
                }
                onClicked: {
                    const open = sheet.onOpen
                    const it = sheet.item
                    Sheets.close(sheet)
                    if (open)
                        open(it.chapterIdx, it.unanchored ? null : it.startOffset)
                }
            }
            Repeater {
                model: [["share", "commonShare", "share"], ["palette", "readerChangeColour", "colour"],
                        ["content_copy", "rulePackCopyText", "copy"], ["delete", "commonDelete", "delete"]]
                ToolButton {
                    required property var modelData
                    objectName: "detail-" + modelData[2]
                    contentItem: AppIcon {
                        name: modelData[0]; size: 20
                        color: modelData[2] === "delete" ? sheet.danger : AppColors.textSecondary
                    }
                    readonly property string tip: sheet.tr(modelData[1])
                    ToolTip.visible: hovered
                    ToolTip.text: ComponentRules.plainForAutoText(tip)
                    Accessible.name: tip
                    onClicked: sheet.act(modelData[2])
                }
            }
        }
    }

    function act(what) {
        if (what === "share") {
            edits.prepareShare(item)
        } else if (what === "copy") {
            edits.copyPassage(item)
        } else if (what === "colour") {
            MarksSheets.pickHighlightColour(sheet, edits.palette(), item.color, function (key) {
                if (key && key !== sheet.item.color)
                    edits.updateColor(sheet.item.id, key)
            })
        } else if (what === "delete") {
            MarksSheets.confirmDeleteHighlight(sheet, function (ok) {
                if (ok)
                    edits.remove(sheet.item.id)
            })
        }
    }
}
