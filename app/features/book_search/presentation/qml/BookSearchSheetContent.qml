import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.BookSearch
import Velmora.Reader.Screen

// The in-book search, a page over the window: the field with Cancel, the progress strip, the recent queries or
// the hits with their chapter and marked snippet, and a footer with what was not searched (and, over the
// reader, the way to download it), the status and the match mode. It closes with the picked hit, with
// { download: true }, or with nothing.
Item {
    id: content
    property string novelKey
    property int chapterCount
    property string initialQuery
    property bool showingTranslation
    property bool canDownload
    // The sheet colours: the reader's over the reader, else the app's made into sheet colours.
    property var readerColors: null
    readonly property var c: readerColors || BookSearchSheets.appSheetColors()
    readonly property var modeKeys: ["searchMatchAnyCase", "searchMatchWholeWord", "searchMatchExact"]
    function close(value) { Sheets.close(content, value) }
    // A web search or Wikipedia in the in-app browser, or the translation sheet, for the field's text; with
    // nothing typed the reader is asked to type first.
    function lookOutside(tab) {
        const target = searchModel.outsideLookup(tab, AppLocalizations.of.localeName)
        if (target.length === 0) {
            // On the page's own bar: the window's lies beneath the page.
            pageNotice.show(AppLocalizations.of.tr("searchInBookTypeFirst"))
            field.forceActiveFocus()
            return
        }
        if (tab === 2) {
            // The translation sheet opens over the page, which is there again when the sheet closes.
            ReaderScreenHooks.runAction("selectionTranslate", { text: target })
            return
        }
        // The browser opens over the page, which steps aside and is there again, as it was, once the browser is
        // closed and the page it was opened from shows again.
        const location = Navigation.inAppBrowserLocation(target)
        if (location.length > 0)
            Sheets.pushAbove(content, location)
    }
    Material.foreground: c.text
    Material.accent: c.accent

    width: parent ? parent.width : 560
    height: parent ? parent.height : 640

    BookSearchScreenModel {
        id: searchModel
        chapterCount: content.chapterCount
        onTextChanged: if (field.text !== searchModel.text) field.text = searchModel.text
    }
    Component.onCompleted: {
        const args = BookSearchSheets.pending
        content.novelKey = args.novelKey || ""
        content.chapterCount = args.chapterCount || 0
        content.initialQuery = args.initialQuery || ""
        content.showingTranslation = !!args.showingTranslation
        content.canDownload = !!args.canDownload
        // Over the reader, its sheet colours as they change (a function giving them).
        const colors = args.colors
        if (colors)
            content.readerColors = Qt.binding(() => Sheets.colorsOf(colors))
        searchModel.novelKey = content.novelKey
        searchModel.start(content.initialQuery)
        field.text = searchModel.text
        if (field.text.length === 0)
            Qt.callLater(() => { if (field) field.forceActiveFocus() })
    }

    component Note: Label {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        padding: 20
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: content.c.textTertiary
        font.family: AppTheme.sansFamily
        font.pixelSize: 14
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 8
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 40
                radius: 10
                color: content.c.surface
                border.color: field.activeFocus ? content.c.accent : content.c.border
                AppIcon { id: icon; name: "search"; size: 18; x: 10; color: content.c.textTertiary; anchors.verticalCenter: parent.verticalCenter }
                TextField {
                    id: field
                    objectName: "bookSearchField"
                    anchors { left: icon.right; right: clear.left; verticalCenter: parent.verticalCenter; leftMargin: 4 }
                    background: null
                    color: content.c.text
                    placeholderText: AppLocalizations.of.tr("searchInBookHint")
                    placeholderTextColor: content.c.textTertiary
                    inputMethodHints: Qt.ImhNoPredictiveText
                    onTextEdited: searchModel.setText(text)
                    onAccepted: searchModel.submit()
                }
                ToolButton {
                    id: clear
                    visible: field.text.length > 0
                    width: visible ? 36 : 0
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    objectName: "bookSearchClear"
                    // The icon font: the platform's icon theme may have no such icon, which left an empty button.
                    contentItem: AppIcon { name: "close"; size: 18; color: content.c.textTertiary }
                    ToolTip.visible: hovered
                    ToolTip.text: AppLocalizations.of.tr("libraryFilterClear")
                    Accessible.name: AppLocalizations.of.tr("libraryFilterClear")
                    onClicked: {
                        field.text = ""
                        searchModel.setText("")
                        searchModel.submit()
                        field.forceActiveFocus()
                    }
                }
            }
            Button {
                flat: true
                font.capitalization: Font.MixedCase
                text: AppLocalizations.of.tr("commonCancel")
                onClicked: content.close(null)
            }
        }

        // This book, and the outside look-ups of the query. The sheet makes way for the page or sheet a look-up
        // opens; the search goes on in the novel's session and shows again when the search is reopened.
        Flickable {
            Layout.fillWidth: true
            implicitHeight: tabRow.height
            contentWidth: tabRow.width
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Row {
                id: tabRow
                leftPadding: 8
                Repeater {
                    model: [{ key: "searchInBookTabBook", tab: -1, outside: false },
                            { key: "searchInBookTabWeb", tab: 0, outside: true },
                            { key: "searchInBookTabWikipedia", tab: 1, outside: true },
                            { key: "readerTranslate", tab: 2, outside: false }]
                    delegate: AbstractButton {
                        id: tabButton
                        required property var modelData
                        readonly property bool selected: modelData.tab < 0
                        objectName: "bookSearchTab" + (modelData.tab + 1)
                        implicitHeight: 44
                        implicitWidth: tabLabel.implicitWidth + 28
                        Accessible.role: Accessible.Button
                        Accessible.name: tabLabel.text
                        Accessible.selected: selected
                        contentItem: Item {
                            Label {
                                id: tabLabel
                                textFormat: Text.PlainText
                                anchors.centerIn: parent
                                text: AppLocalizations.of.tr(tabButton.modelData.key) + (tabButton.modelData.outside ? " ↗" : "")
                                color: tabButton.selected ? AppColors.readableOn(content.c.accent, content.c.bg) : content.c.textSecondary
                                font.family: AppTheme.sansFamily
                                font.pixelSize: 14
                                font.weight: tabButton.selected ? Font.DemiBold : Font.Normal
                            }
                        }
                        background: Rectangle {
                            color: "transparent"
                            Rectangle {
                                visible: tabButton.selected
                                anchors.bottom: parent.bottom
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: tabLabel.implicitWidth + 8
                                height: 2
                                color: content.c.accent
                            }
                        }
                        onClicked: if (!selected) content.lookOutside(modelData.tab)
                    }
                }
            }
        }

        // The hairline under the tabs, and the search's progress over it.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 2
            color: content.c.divider
            Rectangle {
                visible: searchModel.running && searchModel.total > 0
                width: parent.width * searchModel.progress
                height: parent.height
                color: content.c.accent
            }
        }

        // Idle: the recent queries and, over a translation, where the search looks.
        ListView {
            id: recentList
            visible: searchModel.body === "idle"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: searchModel.recent
            onMovementStarted: field.focus = false
            header: ColumnLayout {
                width: recentList.width
                spacing: 0
                RowLayout {
                    visible: searchModel.recent.length > 0
                    Layout.fillWidth: true
                    Label {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        Layout.margins: 12
                        text: AppLocalizations.of.tr("searchInBookRecent")
                        color: content.c.textTertiary
                        font.bold: true
                        font.pixelSize: 12
                        Accessible.role: Accessible.Heading
                    }
                    Button {
                        flat: true
                        font.capitalization: Font.MixedCase
                        text: AppLocalizations.of.tr("libraryFilterClear")
                        onClicked: searchModel.clearRecent()
                    }
                }
            }
            delegate: ItemDelegate {
                id: recentRow
                objectName: "bookSearchRecentRow"
                required property string modelData
                width: recentList.width
                implicitHeight: 48
                contentItem: RowLayout {
                    spacing: 12
                    AppIcon { name: "history"; size: 18; color: content.c.textTertiary }
                    Label { textFormat: Text.PlainText; Layout.fillWidth: true; text: recentRow.modelData; elide: Text.ElideRight; color: content.c.text }
                }
                onClicked: {
                    searchModel.useRecent(recentRow.modelData)
                    field.focus = false
                }
            }
            // Under the recent queries, where the search looks while the reader shows a translation.
            footer: Item {
                width: recentList.width
                height: originalNote.visible ? originalNote.implicitHeight : 0
                Note {
                    id: originalNote
                    objectName: "bookSearchOriginalNote"
                    width: parent.width
                    visible: content.showingTranslation
                    text: AppLocalizations.of.tr("searchInBookOriginalNote")
                }
            }
        }

        Note {
            visible: searchModel.body === "nothingDownloaded"
            Layout.fillHeight: true
            verticalAlignment: Text.AlignTop
            text: AppLocalizations.of.tr("searchInBookNothingDownloaded")
        }
        Note {
            visible: searchModel.body === "noMatches"
            Layout.fillHeight: true
            verticalAlignment: Text.AlignTop
            text: AppLocalizations.of.tr("searchInBookNoMatches", searchModel.query)
        }
        Item { visible: searchModel.body === "searching"; Layout.fillHeight: true; Layout.fillWidth: true }

        ListView {
            id: hits
            objectName: "bookSearchHits"
            visible: searchModel.body === "hits"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: searchModel.rows
            onMovementStarted: field.focus = false
            function esc(s) { return ComponentRules.escaped(s) }
            delegate: ItemDelegate {
                id: hitRow
                required property var modelData
                required property int index
                width: hits.width
                Accessible.name: AppLocalizations.of.tr("searchInBookResultLabel", modelData.chapter, modelData.snippet)
                onClicked: content.close(searchModel.pick(index))
                contentItem: RowLayout {
                    spacing: 12
                    Label {
                        textFormat: Text.PlainText
                        Layout.preferredWidth: 56
                        Layout.alignment: Qt.AlignTop
                        text: AppLocalizations.of.tr("communityChapterShort", hitRow.modelData.chapter)
                        color: content.c.textTertiary
                        font.pixelSize: 12
                        elide: Text.ElideRight
                    }
                    Text {
                        Layout.fillWidth: true
                        textFormat: Text.StyledText
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        color: content.c.text
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 14
                        text: hits.esc(hitRow.modelData.before) + "<font color=\"" + content.c.accent + "\"><b>"
                              + hits.esc(hitRow.modelData.match) + "</b></font>" + hits.esc(hitRow.modelData.after)
                    }
                }
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: content.c.divider }
            }
            footer: Note {
                width: hits.width
                visible: searchModel.capped
                height: visible ? implicitHeight : 0
                text: AppLocalizations.of.tr("searchInBookCapped", searchModel.hitCount)
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: content.c.divider }
        RowLayout {
            visible: searchModel.notDownloaded > 0
            Layout.fillWidth: true
            Layout.leftMargin: 16; Layout.rightMargin: 8; Layout.topMargin: 8
            spacing: 8
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: AppLocalizations.of.tr("searchInBookNotDownloaded", searchModel.notDownloaded)
                color: content.c.textSecondary
                font.pixelSize: 13
            }
            Button {
                objectName: "bookSearchDownload"
                visible: content.canDownload
                flat: true
                font.capitalization: Font.MixedCase
                text: AppLocalizations.of.tr("readerActionDownload")
                Material.foreground: content.c.accent
                onClicked: content.close({ download: true })
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16; Layout.rightMargin: 8; Layout.bottomMargin: 6
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: !searchModel.statusShown ? ""
                      : searchModel.running ? AppLocalizations.of.tr("searchInBookScanning", searchModel.scanned, searchModel.total)
                                      : AppLocalizations.of.tr("searchInBookMatchCount", searchModel.hitCount)
                color: content.c.textSecondary
                font.pixelSize: 13
                Accessible.role: Accessible.StaticText
            }
            Button {
                id: modeButton
                flat: true
                font.capitalization: Font.MixedCase
                implicitHeight: 44
                text: AppLocalizations.of.tr("searchInBookMatching", AppLocalizations.of.tr(content.modeKeys[searchModel.mode]))
                Material.foreground: content.c.accent
                contentItem: Row {
                    spacing: 2
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: modeButton.text
                        font: modeButton.font
                        color: content.c.accent
                    }
                    AppIcon { anchors.verticalCenter: parent.verticalCenter; name: "expand_more"; size: 18; color: content.c.accent }
                }
                onClicked: modeMenu.open()
                Menu {
                    id: modeMenu
                    y: -height
                    Repeater {
                        model: 3
                        MenuItem {
                            id: modeItem
                            required property int index
                            text: AppLocalizations.of.tr(content.modeKeys[index])
                            checkable: true
                            checked: searchModel.mode === index
                            // The current mode carries a check mark; the others keep its room empty.
                            indicator: Item {
                                x: modeItem.mirrored ? modeItem.width - width - modeItem.rightPadding : modeItem.leftPadding
                                y: modeItem.topPadding + (modeItem.availableHeight - height) / 2
                                implicitWidth: 24
                                implicitHeight: 24
                                AppIcon { anchors.centerIn: parent; visible: modeItem.checked; name: "check"; size: 20; color: content.c.accent }
                            }
                            enabled: index !== 1 || searchModel.wholeWordAllowed
                            onTriggered: searchModel.setMode(index)
                        }
                    }
                }
            }
        }
    }

    // The page's own snack bar.
    Rectangle {
        id: pageNotice
        objectName: "bookSearchNotice"
        property string message
        function show(text) {
            message = text
            noticeTimer.restart()
        }
        visible: noticeTimer.running
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 64
        width: Math.min(parent.width - 32, noticeText.implicitWidth + 40)
        height: noticeText.implicitHeight + 24
        radius: 8
        color: content.c.text
        Label {
            id: noticeText
            textFormat: Text.PlainText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, pageNotice.parent.width - 72)
            wrapMode: Text.Wrap
            text: pageNotice.message
            color: content.c.bg
            font.family: AppTheme.sansFamily
            font.pixelSize: 14
        }
        Timer { id: noticeTimer; interval: 3000 }
    }
}
