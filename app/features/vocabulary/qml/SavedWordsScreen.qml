import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Vocabulary

// "/settings/vocabulary" and "/tab/vocabulary": the saved words, newest first, with a search, the mastery
// bands and the flashcard practice.
FloatingSubpageScaffold {
    id: page
    property var args
    path: canGoBack ? "/settings/vocabulary" : "/tab/vocabulary"
    title: AppLocalizations.of.tr("settingsVocabularyTitle")
    scrollUnder: false
    readonly property var bandColors: [Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.38), "#E8915A", "#E3C35A", "#6FBF73"]

    actions: [
        HeaderIconButton {
            objectName: "textSize"
            icon: "format_size"
            tooltip: AppLocalizations.of.tr("settingsVocabTextSize")
            onTapped: textSize.open()
        },
        Item {
            width: 44
            height: 44
            HeaderIconButton {
                objectName: "practice"
                anchors.centerIn: parent
                icon: "style"
                color: AppColors.accent
                tooltip: AppLocalizations.of.tr("settingsSavedWordsPracticeTooltip")
                onTapped: Navigation.push("/vocabulary/review")
            }
            Rectangle {
                visible: words.dueCount > 0
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.topMargin: 4
                width: Math.max(16, badge.implicitWidth + 8)
                height: 16
                radius: 8
                color: AppColors.accent
                Text { textFormat: Text.PlainText; id: badge; anchors.centerIn: parent; text: words.dueCount; font: AppTheme.font(AppTheme.sansFamily, 11, 700); color: "black" }
            }
        },
        // A little air between the practice badge and the header's edge.
        Item { objectName: "actionsEndGap"; width: 4; height: 1 }
    ]

    SavedWordsModel { id: words; objectName: "savedWordsModel" }
    VocabTextSizeSheet { id: textSize; objectName: "textSizeSheet" }

    AppDialog {
        id: confirm
        objectName: "removeDialog"
        property var target: null
        anchors.centerIn: Overlay.overlay
        // A width of its own, and the body takes what is left of it: sized by the wrapped text's own implicit
        // width, which follows its layout, the dialog's implicit width went round in a binding loop each time
        // the word arrived.
        width: Math.min(348, (Overlay.overlay ? Overlay.overlay.width : 348) - 48)
        modal: true
        title: AppLocalizations.of.tr("settingsSavedWordsRemoveDialogTitle")
        Label { width: confirm.availableWidth; text: confirm.target ? confirm.target.removeBody : ""; textFormat: Text.PlainText; wrapMode: Text.WordWrap }
        footer: DialogButtonBox {
            // The labels as the catalogue writes them, not in the control style's capitals.
            Button { objectName: "removeCancel"; font.capitalization: Font.MixedCase; text: AppLocalizations.of.tr("commonCancel"); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button { objectName: "removeConfirm"; font.capitalization: Font.MixedCase; text: AppLocalizations.of.tr("commonRemove"); DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: if (target) words.remove(target.id)
    }

    Item {
        anchors.fill: parent

        StyledBusyIndicator { anchors.centerIn: parent; visible: words.loading; running: visible }
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            visible: words.failed
            text: AppLocalizations.of.tr("settingsSavedWordsLoadFailed")
            font: AppTheme.font(AppTheme.sansFamily, 14 * VocabTextScale.factor, 400)
            color: AppColors.textSecondary
        }
        Column {
            objectName: "emptyState"
            // Centred in what the shell's dock and pill leave of the page.
            anchors.centerIn: parent
            anchors.verticalCenterOffset: -page.contentPadding / 2
            width: parent.width - 80
            visible: !words.loading && !words.failed && words.totalCount === 0
            spacing: 10
            AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "menu_book"; size: 48; color: AppColors.textMuted }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: AppLocalizations.of.tr("settingsSavedWordsEmptyTitle")
                font: AppTheme.font(AppTheme.serifFamily, 20 * VocabTextScale.factor, 500)
                color: AppColors.text
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.6)
                text: AppLocalizations.of.tr("settingsSavedWordsEmptyBody")
                font: AppTheme.font(AppTheme.sansFamily, 13 * VocabTextScale.factor, 400)
                color: AppColors.textMuted
            }
        }

        ColumnLayout {
            anchors.fill: parent
            visible: !words.loading && !words.failed && words.totalCount > 0
            spacing: 8

            TextField {
                objectName: "search"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 12
                id: searchField
                placeholderText: AppLocalizations.of.tr("settingsSavedWordsSearchHint")
                placeholderTextColor: AppColors.textMuted
                color: AppColors.text
                // The body's texts follow the vocabulary text size, what is typed and the hint as well.
                font.pixelSize: 16 * VocabTextScale.factor
                leftPadding: 36
                rightPadding: 12
                topPadding: 10
                bottomPadding: 10
                // A filled box with a hairline, outlined in the accent while typing.
                background: Rectangle {
                    radius: 12
                    color: AppColors.surface
                    border.width: searchField.activeFocus ? 1 : 0.5
                    border.color: searchField.activeFocus ? AppColors.accent : AppColors.hairline
                }
                // A new search is a new list, read from its top.
                onTextChanged: {
                    wordList.startOver()
                    words.query = text
                }
                AppIcon { x: 10; anchors.verticalCenter: parent.verticalCenter; name: "search"; size: 18; color: AppColors.textSecondary }
            }
            Flickable {
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                contentWidth: chipRow.width + 32
                flickableDirection: Flickable.HorizontalFlick
                clip: true
                Row {
                    id: chipRow
                    x: 16
                    y: 4
                    spacing: 8
                    Repeater {
                        // One chip per place, kept while the counts and the selection change (a list model would
                        // make the chips anew on each change, and their fill and outline could not move).
                        model: words.chips.length
                        delegate: Rectangle {
                            required property int index
                            readonly property var modelData: words.chips[index]
                            objectName: "masteryChip_" + modelData.band
                            width: chipText.implicitWidth + (modelData.band >= 0 ? 36 : 24)
                            height: 32
                            radius: 16
                            color: modelData.selected ? AppColors.accentDim : AppColors.surface
                            border.width: modelData.selected ? 1 : 0.5
                            border.color: modelData.selected ? AppColors.accent : AppColors.hairline
                            Behavior on color { ColorAnimation { duration: 200 } }
                            Behavior on border.color { ColorAnimation { duration: 200 } }
                            Behavior on border.width { NumberAnimation { duration: 200 } }
                            Row {
                                anchors.centerIn: parent
                                spacing: 6
                                Rectangle {
                                    visible: modelData.band >= 0
                                    width: 8; height: 8; radius: 4
                                    anchors.verticalCenter: parent.verticalCenter
                                    color: modelData.band >= 0 ? page.bandColors[modelData.band] : "transparent"
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    id: chipText
                                    text: modelData.label + " " + modelData.count
                                    font: AppTheme.font(AppTheme.sansFamily, 13 * VocabTextScale.factor, modelData.selected ? 700 : 500)
                                    color: modelData.selected ? AppColors.accentText : AppColors.textSecondary
                                }
                            }
                            MouseArea { anchors.fill: parent; onClicked: { wordList.startOver(); words.tapChip(modelData.band) } }
                        }
                    }
                }
            }
            PlaceKeepingListView {
                id: wordList
                objectName: "wordList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 10
                topMargin: 4
                // The last card scrolls clear of the shell's dock and pill.
                bottomMargin: 24 + page.contentPadding
                model: words.words
                // The open cards by word id: the list is rebuilt on every change of the saved words, and a card the
                // reader opened stays open through it (closed once it has nothing more to show).
                property var expandedIds: ({})
                // Each card is its own screen-reader stop (its parts read one by one), and reaching it scrolls the
                // list to it.
                delegate: ScreenReaderAutoScroll {
                    id: stop
                    required property var modelData
                    objectName: "savedWordStop"
                    label: modelData.word
                    x: 16
                    width: ListView.view.width - 32
                    height: card.height
                    readonly property alias expanded: card.expanded
                    Rectangle {
                        id: card
                        readonly property var modelData: stop.modelData
                        property bool expanded: modelData.expandable && wordList.expandedIds[modelData.id] === true
                        function toggle() {
                            const open = Object.assign({}, wordList.expandedIds)
                            open[modelData.id] = !expanded
                            wordList.expandedIds = open
                        }
                        width: stop.width
                        height: body.implicitHeight + 28
                        radius: 12
                        color: AppColors.surface
                        border.width: 0.5
                        border.color: AppColors.hairline
                        Column {
                            id: body
                            x: 14
                            y: 14
                            width: parent.width - 28
                            spacing: 6
                            Item {
                                width: parent.width
                                height: head.implicitHeight
                                Column {
                                    id: head
                                    width: parent.width - 70
                                    spacing: 6
                                    Row {
                                        spacing: 8
                                        Text { text: card.modelData.word; textFormat: Text.PlainText; font: AppTheme.font(AppTheme.serifFamily, 19 * VocabTextScale.factor, 600); color: AppColors.text }
                                        Text { textFormat: Text.PlainText; anchors.baseline: parent.children[0].baseline; text: card.modelData.flag; font.pixelSize: 15 * VocabTextScale.factor }
                                    }
                                    VocabMasteryPill { band: card.modelData.band; label: card.modelData.bandLabel; bandColor: page.bandColors[card.modelData.band] }
                                    Text {
                                        visible: text !== ""
                                        width: parent.width
                                        text: card.modelData.meta
                                        textFormat: Text.PlainText
                                        font.family: AppTheme.sansFamily
                                        font.pixelSize: 13 * VocabTextScale.factor
                                        font.italic: true
                                        color: AppColors.accentText
                                    }
                                    Text {
                                        visible: text !== ""
                                        width: parent.width
                                        text: card.modelData.definition
                                        textFormat: Text.PlainText
                                        wrapMode: Text.WordWrap
                                        maximumLineCount: card.expanded ? 1000 : 4
                                        elide: Text.ElideRight
                                        lineHeightMode: Text.FixedHeight
                                        lineHeight: AppTheme.lineStep(font, 1.4)
                                        font: AppTheme.font(AppTheme.serifFamily, 15 * VocabTextScale.factor, 400)
                                        color: AppColors.textSecondary
                                    }
                                }
                                MouseArea { anchors.fill: head; enabled: card.modelData.expandable; onClicked: card.toggle() }
                                Row {
                                    anchors.right: parent.right
                                    HeaderIconButton {
                                        objectName: "removeWord"
                                        icon: "delete_outline"
                                        onTapped: { confirm.target = card.modelData; confirm.open() }
                                    }
                                    HeaderIconButton {
                                        visible: card.modelData.expandable
                                        icon: card.expanded ? "expand_less" : "expand_more"
                                        onTapped: card.toggle()
                                    }
                                }
                            }
                            Column {
                                visible: card.expanded
                                width: parent.width
                                spacing: 6
                                Rectangle { width: parent.width; height: 1; color: AppColors.hairline }
                                Repeater {
                                    model: card.expanded ? card.modelData.lines : []
                                    delegate: Text {
                                        required property var modelData
                                        readonly property bool tagged: (modelData.tags || "") !== ""
                                        objectName: "entryLine_" + modelData.kind
                                        width: body.width - (modelData.kind === "example" ? 14 : 0)
                                        x: modelData.kind === "example" ? 14 : 0
                                        // A sense's tags lead its paragraph in their own small accent italics; the
                                        // dictionary's words are escaped, so only this markup is read.
                                        text: tagged ? "<span style=\"font-family:'" + AppTheme.sansFamily + "'; font-style:italic; font-weight:600; font-size:"
                                                       + Math.round(12 * VocabTextScale.factor) + "px; color:" + AppColors.accentInk + ";\">"
                                                       + ComponentRules.escaped(modelData.tags) + "</span>&nbsp;&nbsp;" + ComponentRules.escaped(modelData.text)
                                                     : modelData.text
                                        textFormat: tagged ? Text.RichText : Text.PlainText
                                        lineHeightMode: Text.FixedHeight
                                        lineHeight: AppTheme.lineStep(font, modelData.kind === "sense" ? 1.4 : modelData.kind === "example" ? 1.45 : 1)
                                        wrapMode: Text.WordWrap
                                        font.family: modelData.kind === "pos" ? AppTheme.sansFamily : AppTheme.serifFamily
                                        font.pixelSize: (modelData.kind === "pos" ? 12 : 15) * VocabTextScale.factor
                                        font.italic: modelData.kind !== "sense"
                                        font.bold: modelData.kind === "pos"
                                        color: modelData.kind === "pos" ? AppColors.accentInk : modelData.kind === "example" ? AppColors.textSecondary : AppColors.text
                                    }
                                }
                                Rectangle {
                                    visible: card.modelData.context !== ""
                                    width: parent.width
                                    height: ctx.implicitHeight + 16
                                    radius: 8
                                    color: AppColors.surfaceRaised
                                    Text {
                                        id: ctx
                                        objectName: "wordContext"
                                        x: 8; y: 8
                                        width: parent.width - 16
                                        text: card.modelData.context
                                        textFormat: Text.PlainText
                                        wrapMode: Text.WordWrap
                                        lineHeightMode: Text.FixedHeight
                                        lineHeight: AppTheme.lineStep(font, 1.45)
                                        font.family: AppTheme.serifFamily
                                        font.pixelSize: 15 * VocabTextScale.factor
                                        font.italic: true
                                        color: AppColors.text
                                    }
                                }
                                RowLayout {
                                    visible: card.modelData.showProgress
                                    width: parent.width
                                    Text {
                                        textFormat: Text.PlainText
                                        Layout.fillWidth: true
                                        text: card.modelData.progress
                                        wrapMode: Text.WordWrap
                                        lineHeightMode: Text.FixedHeight
                                        lineHeight: AppTheme.lineStep(font, 1.5)
                                        font: AppTheme.font(AppTheme.sansFamily, 12.5 * VocabTextScale.factor, 400)
                                        color: AppColors.textSecondary
                                    }
                                    Button {
                                        id: resetButton
                                        objectName: "resetProgress"
                                        flat: true
                                        font.capitalization: Font.MixedCase
                                        text: AppLocalizations.of.tr("settingsVocabResetProgress")
                                        onClicked: words.resetProgress(card.modelData.id)
                                        contentItem: Row {
                                            spacing: 6
                                            AppIcon { name: "refresh"; size: 16 * VocabTextScale.factor; color: AppColors.accentText; anchors.verticalCenter: parent.verticalCenter }
                                            Text {
                                                textFormat: Text.PlainText
                                                anchors.verticalCenter: parent.verticalCenter
                                                text: resetButton.text
                                                font: AppTheme.font(AppTheme.sansFamily, 13 * VocabTextScale.factor, 500)
                                                color: AppColors.accentText
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
