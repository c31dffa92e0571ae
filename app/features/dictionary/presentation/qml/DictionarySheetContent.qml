import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Reader.Sheets
import Velmora.Ai
import Velmora.Dictionary

// The dictionary sheet: the headword with its pronunciations and forms, save, the language and a search for
// another word, then the entry, whose words (definitions, examples, chips, base words) are looked up in place.
// Every followed word goes on a stack; back returns to the look-up below where it was left.
Item {
    id: content
    objectName: "dictionarySheet"
    ReaderSettingsSheetModel { id: palette }
    readonly property var c: palette.colors
    Material.foreground: c.text
    Material.accent: c.accent
    Material.background: c.surface

    width: parent ? parent.width : 420
    height: parent ? parent.height : 600

    DictionarySheetModel { id: dict }
    Component.onCompleted: {
        const a = DictionarySheets.pending
        dict.open(a.word || "", a.novelKey || "", a.chapterIdx === undefined ? -1 : a.chapterIdx, a.contextSentence || "")
    }

    function lookUp(word, lang) {
        if (dict.push(word, lang, false, flick.contentY))
            flick.contentY = 0
    }
    function lookUpBase(word) {
        if (dict.push(word, dict.lang, true, flick.contentY))
            flick.contentY = 0
    }
    function back() {
        const offset = dict.pop()
        if (offset >= 0)
            Qt.callLater(() => { if (flick) flick.contentY = Math.max(0, Math.min(offset, flick.contentHeight - flick.height)) })
    }
    function submit() {
        const pushed = dict.submitSearch(field.text, flick.contentY)
        if (pushed) {
            field.text = ""
            flick.contentY = 0
        }
    }
    // The saved words, over the page the sheet was opened on, once the sheet has made way.
    function openVocabulary() {
        Sheets.close(content, null)
        Navigation.pushOnRoot("/settings/vocabulary")
    }
    function pickLanguage() {
        const popup = AiSheets.showLanguagePicker(content, false, dict.lang)
        popup.finished.connect(code => { if (code) dict.changeLanguage(code) })
    }

    component PillButton: Rectangle {
        id: pill
        property string iconName
        property string tip
        signal activated()
        implicitWidth: 40
        implicitHeight: 40
        radius: 12
        color: content.c.surface
        border.color: content.c.border
        AppIcon { anchors.centerIn: parent; name: pill.iconName; size: 20; color: content.c.textSecondary }
        ToolTip.visible: pillMouse.containsMouse && pill.tip.length > 0
        ToolTip.text: ComponentRules.plainForAutoText(pill.tip)
        ToolTip.delay: 600
        Accessible.role: Accessible.Button
        Accessible.name: pill.tip
        Accessible.onPressAction: pill.activated()
        MouseArea {
            id: pillMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: pill.activated()
        }
    }

    // A word to look up, boxed: synonyms in the accent, antonyms and forms on the surface.
    component WordChip: Rectangle {
        id: chip
        property string word
        property string label: word
        property bool accent: false
        signal activated()
        implicitWidth: chipText.implicitWidth + 20
        implicitHeight: 28
        radius: 8
        color: accent ? Qt.alpha(content.c.accent, 0.10) : content.c.surface
        border.color: accent ? Qt.alpha(content.c.accent, 0.35) : content.c.border
        Label {
            textFormat: Text.PlainText
            id: chipText
            anchors.centerIn: parent
            text: chip.label
            color: chip.accent ? content.c.accent : content.c.text
            font: AppTheme.font(AppTheme.sansFamily, 13)
            Accessible.ignored: true
        }
        Accessible.role: Accessible.Button
        Accessible.name: AppLocalizations.of.tr("readerDictLookUpWord", chip.word)
        Accessible.onPressAction: chip.activated()
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: chip.activated() }
    }

    component WordList: Flow {
        id: list
        property string label
        property var words: []
        property bool accent: false
        width: parent ? parent.width : 0
        spacing: 6
        visible: words.length > 0
        Label {
            textFormat: Text.PlainText
            height: 28
            verticalAlignment: Text.AlignVCenter
            text: list.label + ": "
            color: content.c.textSecondary
            font: AppTheme.font(AppTheme.sansFamily, 13, 600)
        }
        Repeater {
            model: list.words
            WordChip { required property string modelData; word: modelData; accent: list.accent
                       onActivated: content.lookUp(modelData, dict.lang) }
        }
    }

    // A text whose words can be tapped; the base words of a form-of definition are underlined links.
    component Gloss: TextEdit {
        id: gloss
        property string gloss
        property int rangeStart: -1
        property int rangeEnd: -1
        property string prefix
        property string suffix
        property string lookLang: dict.lang
        property bool italic: false
        readOnly: true
        selectByMouse: false
        activeFocusOnPress: false
        textFormat: TextEdit.RichText
        wrapMode: TextEdit.Wrap
        color: content.c.text
        font: AppTheme.font(AppTheme.serifFamily, 16)
        text: dict.glossHtml(gloss.gloss, gloss.rangeStart, gloss.rangeEnd, gloss.prefix, gloss.suffix, "" + content.c.accent)
        Accessible.role: Accessible.StaticText
        Accessible.name: gloss.prefix + gloss.gloss + gloss.suffix
        HoverHandler { cursorShape: dict.tappable || gloss.rangeStart >= 0 ? Qt.PointingHandCursor : Qt.ArrowCursor }
        TapHandler {
            onTapped: (point) => {
                let p = gloss.positionAt(point.position.x, point.position.y)
                // The cursor position after the tapped character when the tap is on its trailing half.
                const r = gloss.positionToRectangle(p)
                if (point.position.x < r.x && p > 0)
                    p -= 1
                const hit = dict.glossHit(gloss.gloss, p, gloss.rangeStart, gloss.rangeEnd, gloss.prefix.length)
                if (!hit.word)
                    return
                if (hit.base)
                    content.lookUpBase(hit.word)
                else
                    content.lookUp(hit.word, gloss.lookLang)
            }
        }
    }

    component BaseWordCard: Rectangle {
        id: card
        property string word
        readonly property var preview: { dict.baseCardsRevision; return dict.baseCard(card.word) }
        readonly property var senses: preview.senses || []
        width: parent ? parent.width : 0
        visible: !!preview.loading || senses.length > 0
        implicitHeight: preview.loading ? 4 : cardColumn.implicitHeight + 24
        radius: 12
        color: preview.loading ? "transparent" : content.c.surface
        border.color: preview.loading ? "transparent" : content.c.border
        AppProgressBar {
            colors: c
            visible: !!card.preview.loading && !AppTheme.eink
            width: parent.width
            indeterminate: true
        }
        Column {
            id: cardColumn
            visible: !card.preview.loading
            x: 12; y: 12
            width: card.width - 24
            spacing: 4
            Label {
                textFormat: Text.PlainText
                text: card.word
                color: content.c.text
                font: AppTheme.font(AppTheme.serifFamily, 18, 600)
            }
            Repeater {
                model: card.senses
                Column {
                    required property var modelData
                    width: cardColumn.width
                    Label {
                        textFormat: Text.PlainText
                        visible: modelData.partOfSpeech.length > 0
                        text: modelData.partOfSpeech
                        color: content.c.textTertiary
                        font: AppTheme.font(AppTheme.sansFamily, 12, 600)
                    }
                    Label {
                        width: parent.width
                        text: modelData.definition
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        color: content.c.textSecondary
                        font: AppTheme.font(AppTheme.serifFamily, 15)
                    }
                }
            }
            Row {
                spacing: 2
                Label {
                    textFormat: Text.PlainText
                    text: AppLocalizations.of.tr("readerDictSeeFullEntry")
                    color: content.c.accent
                    font: AppTheme.font(AppTheme.sansFamily, 13, 600)
                }
                AppIcon { name: "chevron_right"; size: 18; color: content.c.accent }
            }
        }
        Accessible.role: Accessible.Button
        Accessible.name: AppLocalizations.of.tr("readerDictLookUpWord", card.word)
        Accessible.onPressAction: content.lookUpBase(card.word)
        MouseArea {
            anchors.fill: parent
            enabled: !card.preview.loading
            cursorShape: Qt.PointingHandCursor
            onClicked: content.lookUpBase(card.word)
        }
    }

    component SenseTile: Column {
        id: tile
        required property var modelData
        readonly property var sense: modelData
        x: sense.inset
        width: parent ? parent.width - x : 0
        spacing: 6
        RowLayout {
            width: parent.width
            spacing: 8
            Label {
                textFormat: Text.PlainText
                Layout.alignment: Qt.AlignTop
                text: tile.sense.number + "."
                color: content.c.textTertiary
                font: AppTheme.font(AppTheme.serifFamily, 16)
            }
            Column {
                Layout.fillWidth: true
                spacing: 4
                Flow {
                    width: parent.width
                    spacing: 4
                    visible: tile.sense.tags.length > 0
                    Repeater {
                        model: tile.sense.tags
                        Rectangle {
                            required property string modelData
                            implicitWidth: tagText.implicitWidth + 12
                            implicitHeight: 20
                            radius: 6
                            color: Qt.alpha(content.c.accent, 0.08)
                            Label {
                                textFormat: Text.PlainText
                                id: tagText
                                anchors.centerIn: parent
                                text: modelData
                                color: content.c.accent
                                font.family: AppTheme.sansFamily
                                font.pixelSize: 11
                                font.italic: true
                            }
                        }
                    }
                }
                Gloss {
                    width: parent.width
                    gloss: tile.sense.definition
                    rangeStart: tile.sense.rangeStart
                    rangeEnd: tile.sense.rangeEnd
                    lookLang: "en" // definitions are English glosses
                }
            }
        }
        Column {
            x: 22
            width: tile.width - 22
            spacing: 6
            Repeater {
                model: tile.sense.examples
                Gloss {
                    required property string modelData
                    width: parent.width
                    gloss: modelData
                    prefix: "\u201c"
                    suffix: "\u201d"
                    color: content.c.textSecondary
                    font: AppTheme.font(AppTheme.serifFamily, 15)
                }
            }
            Repeater {
                model: tile.sense.quotes
                Row {
                    required property var modelData
                    spacing: 8
                    Rectangle { width: 2; height: quoteColumn.height; color: content.c.border }
                    Column {
                        id: quoteColumn
                        width: tile.width - 22 - 10
                        Label {
                            width: parent.width
                            text: modelData.text
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: content.c.textSecondary
                            font.family: AppTheme.serifFamily
                            font.pixelSize: 15
                            font.italic: true
                        }
                        Label {
                            visible: modelData.reference.length > 0
                            width: parent.width
                            text: "\u2014 " + modelData.reference
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: content.c.textTertiary
                            font: AppTheme.font(AppTheme.sansFamily, 12)
                        }
                    }
                }
            }
            WordList { label: AppLocalizations.of.tr("readerDictSynonyms"); words: tile.sense.synonyms; accent: true }
            WordList { label: AppLocalizations.of.tr("readerDictAntonyms"); words: tile.sense.antonyms }
        }
    }

    component StateNote: ColumnLayout {
        property string iconName
        property string text
        property string detail
        property color textColor: content.c.text
        width: parent ? parent.width : 0
        spacing: 8
        AppIcon { Layout.alignment: Qt.AlignHCenter; Layout.topMargin: 24; name: parent.iconName; size: 36; color: content.c.textTertiary }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: parent.text
            color: parent.textColor
            font: AppTheme.font(AppTheme.sansFamily, 15, 600)
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            visible: text.length > 0
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: parent.detail
            color: content.c.textSecondary
            font: AppTheme.font(AppTheme.sansFamily, 13)
        }
    }

    Flickable {
        id: flick
        objectName: "dictionaryScroll"
        anchors.fill: parent
        anchors.bottomMargin: Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0
        contentWidth: width
        contentHeight: body.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: body
            x: 20
            width: flick.width - 40
            spacing: 14
            // In a dialog the handle takes no room: the header keeps its distance from the top edge itself.
            topPadding: handle.inDialog ? 16 : 0

            SheetHandleBox { id: handle; anchors.horizontalCenter: parent.horizontalCenter; color: content.c.handle; topMargin: 8; bottomMargin: 0 }

            RowLayout {
                width: parent.width
                spacing: 8
                PillButton {
                    Layout.alignment: Qt.AlignTop
                    visible: dict.depth > 1
                    objectName: "dictionaryBack"
                    iconName: "arrow_back"
                    tip: AppLocalizations.of.tr("readerBack")
                    onActivated: content.back()
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    spacing: 4
                    RowLayout {
                        id: headRow
                        Layout.fillWidth: true
                        spacing: 8
                        // The word's own width, measured apart from the label: a width taken from the label's
                        // implicit width followed the label's last layout and kept the previous word's width.
                        TextMetrics { id: headMetrics; font: headword.font; text: headword.text }
                        Label {
                            id: headword
                            objectName: "dictionaryHeadword"
                            // Rounded up: a width cut to the text's own fraction of a pixel wrapped its last letter.
                            // A word wider than the row wraps beside the speak button.
                            Layout.preferredWidth: Math.ceil(headMetrics.advanceWidth) + 1
                            Layout.maximumWidth: Math.max(0, headRow.width - (speakButton.visible ? speakButton.implicitWidth + headRow.spacing : 0))
                            text: dict.word
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: content.c.text
                            font: AppTheme.font(AppTheme.serifFamily, 28, 600)
                        }
                        // Says the word; while it is said the button is filled and another press does nothing.
                        Rectangle {
                            id: speakButton
                            objectName: "dictionarySpeak"
                            visible: dict.canSpeak
                            Layout.alignment: Qt.AlignVCenter
                            implicitWidth: 36
                            implicitHeight: 36
                            radius: 18
                            color: dict.speaking ? Qt.alpha(content.c.accent, 0.12) : "transparent"
                            border.color: dict.speaking ? "transparent" : content.c.border
                            AppIcon {
                                anchors.centerIn: parent
                                name: "volume_up"
                                size: 20
                                color: dict.speaking ? content.c.accent : content.c.textSecondary
                            }
                            ToolTip.visible: speakMouse.containsMouse
                            ToolTip.text: AppLocalizations.of.tr("readerDictListenPronunciation")
                            ToolTip.delay: 600
                            Accessible.role: Accessible.Button
                            Accessible.name: AppLocalizations.of.tr("readerDictListenPronunciation")
                            Accessible.onPressAction: dict.speak()
                            MouseArea {
                                id: speakMouse
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: dict.speak()
                            }
                        }
                        Item { Layout.fillWidth: true }
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 12
                        visible: dict.status === "found" && dict.pronunciations.length > 0
                        Repeater {
                            model: dict.status === "found" ? dict.pronunciations : []
                            Label {
                                required property string modelData
                                text: modelData
                                textFormat: Text.PlainText
                                color: content.c.textSecondary
                                font: AppTheme.font(AppTheme.sansFamily, 14)
                            }
                        }
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 6
                        visible: dict.status === "found" && dict.forms.length > 0
                        Repeater {
                            model: dict.status === "found" ? dict.forms : []
                            WordChip {
                                required property var modelData
                                word: modelData.word
                                label: modelData.label
                                onActivated: content.lookUp(modelData.word, dict.lang)
                            }
                        }
                    }
                }
                PillButton {
                    Layout.alignment: Qt.AlignTop
                    objectName: "dictionaryVocabulary"
                    iconName: "collections_bookmark"
                    tip: AppLocalizations.of.tr("readerDictOpenVocabulary")
                    onActivated: content.openVocabulary()
                }
                // Save (or remove) the current word; only a found entry can be saved.
                VocabSaveButton {
                    id: saveButton
                    objectName: "dictionarySave"
                    Layout.alignment: Qt.AlignTop
                    readonly property bool enabledNow: dict.canSave
                    c: content.c
                    saved: dict.saved
                    active: enabledNow
                    savedFill: 0.12
                    savedBorder: false
                    onToggled: dict.toggleSave()
                }
            }

            // The language, and a search for another word in its place.
            RowLayout {
                width: parent.width
                spacing: 8
                Rectangle {
                    id: langPill
                    objectName: "dictionaryLanguage"
                    visible: !dict.searching
                    Layout.fillWidth: true
                    implicitHeight: 40
                    radius: 12
                    color: content.c.surface
                    border.color: content.c.border
                    Row {
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        Label { textFormat: Text.PlainText; text: TranslationLanguages.flagFor(dict.lang); font.pixelSize: 16; anchors.verticalCenter: parent.verticalCenter }
                        Label {
                            textFormat: Text.PlainText
                            text: TranslationLanguages.labelFor(dict.lang)
                            color: content.c.text
                            font: AppTheme.font(AppTheme.sansFamily, 14, 500)
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        AppIcon { name: "expand_more"; size: 20; color: content.c.accent; anchors.verticalCenter: parent.verticalCenter }
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: TranslationLanguages.labelFor(dict.lang)
                    Accessible.onPressAction: content.pickLanguage()
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: content.pickLanguage() }
                }
                PillButton {
                    visible: !dict.searching
                    objectName: "dictionarySearchButton"
                    iconName: "search"
                    tip: AppLocalizations.of.tr("readerDictSearchHint")
                    onActivated: {
                        dict.searching = true
                        field.forceActiveFocus()
                    }
                }
                Rectangle {
                    visible: dict.searching
                    Layout.fillWidth: true
                    implicitHeight: 40
                    radius: 12
                    color: content.c.surface
                    border.color: field.activeFocus ? content.c.accent : content.c.border
                    AppIcon { id: searchIcon; name: "search"; size: 18; x: 10; color: content.c.textTertiary; anchors.verticalCenter: parent.verticalCenter }
                    TextField {
                        id: field
                        objectName: "dictionarySearchField"
                        anchors { left: searchIcon.right; right: closeSearch.left; verticalCenter: parent.verticalCenter; leftMargin: 4 }
                        background: null
                        color: content.c.text
                        placeholderText: AppLocalizations.of.tr("readerDictSearchHint")
                        placeholderTextColor: content.c.textTertiary
                        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                        EnterKey.type: Qt.EnterKeySearch
                        onAccepted: content.submit()
                    }
                    ToolButton {
                        id: closeSearch
                        width: 36
                        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                        contentItem: AppIcon { name: "close"; size: 18; color: content.c.textSecondary }
                        ToolTip.visible: hovered
                        ToolTip.text: AppLocalizations.of.tr("commonClose")
                        Accessible.name: AppLocalizations.of.tr("commonClose")
                        onClicked: {
                            dict.searching = false
                            field.text = ""
                        }
                    }
                }
            }

            StyledBusyIndicator {
                visible: dict.status === "loading"
                running: visible
                anchors.horizontalCenter: parent.horizontalCenter
            }

            ColumnLayout {
                visible: dict.status === "failed"
                width: parent.width
                spacing: 8
                StateNote {
                    Layout.fillWidth: true
                    iconName: "cloud_off"
                    text: AppLocalizations.of.tr("readerDictLookupFailed")
                    textColor: content.c.danger
                }
                Button {
                    objectName: "dictionaryRetry"
                    Layout.alignment: Qt.AlignHCenter
                    flat: true
                    font.capitalization: Font.MixedCase
                    text: AppLocalizations.of.tr("commonRetry")
                    contentItem: Row {
                        spacing: 6
                        AppIcon { name: "refresh"; size: 18; color: content.c.accent; anchors.verticalCenter: parent.verticalCenter }
                        Label {
                            textFormat: Text.PlainText
                            text: AppLocalizations.of.tr("commonRetry")
                            color: content.c.accent
                            font: AppTheme.font(AppTheme.sansFamily, 14, 600)
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    onClicked: dict.retry()
                }
            }

            StateNote {
                visible: dict.status === "empty"
                iconName: "search_off"
                text: dict.word.length > 0 ? AppLocalizations.of.tr("readerDictNoDefinition", dict.word)
                                           : AppLocalizations.of.tr("readerDictSelectSingleWord")
                detail: AppLocalizations.of.tr("readerDictTryDifferentWord")
            }

            // The body: a fresh tree for each look-up.
            Repeater {
                model: dict.status === "found" ? dict.entries : []
                Column {
                    id: entryColumn
                    required property var modelData
                    width: body.width
                    spacing: 10
                    Label {
                        visible: entryColumn.modelData.partOfSpeech.length > 0
                        text: entryColumn.modelData.partOfSpeech
                        textFormat: Text.PlainText
                        color: content.c.accent
                        font: AppTheme.font(AppTheme.sansFamily, 13, 700)
                    }
                    Repeater {
                        model: entryColumn.modelData.senses
                        SenseTile {}
                    }
                    Repeater {
                        model: entryColumn.modelData.baseWords
                        BaseWordCard { required property string modelData; word: modelData }
                    }
                    WordList { label: AppLocalizations.of.tr("readerDictSynonyms"); words: entryColumn.modelData.synonyms; accent: true }
                    WordList { label: AppLocalizations.of.tr("readerDictAntonyms"); words: entryColumn.modelData.antonyms }
                }
            }

            Label {
                textFormat: Text.PlainText
                visible: dict.status === "found" && dict.tappable
                width: parent.width
                wrapMode: Text.Wrap
                text: AppLocalizations.of.tr("readerDictTapHint")
                color: content.c.textTertiary
                font: AppTheme.font(AppTheme.sansFamily, 12)
            }
            Label {
                objectName: "dictionarySource"
                visible: dict.status === "found" && text.length > 0
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: dict.sourceLine(dict.sourceLabel.length > 0
                                                ? AppLocalizations.of.tr("readerDictSource", dict.sourceLabel) : "",
                                                dict.licenseName)
                color: content.c.textTertiary
                font: AppTheme.font(AppTheme.sansFamily, 12)
            }
        }
    }
}
