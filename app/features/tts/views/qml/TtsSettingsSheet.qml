import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.L10n
import Velmora.Components
import Velmora.Reader.Data
import Velmora.Reader.Sheets
import Velmora.Settings.Prefs
import Velmora.Tts
import Velmora.Theme

// The speech settings while listening: the engine, the voice, playback (speed, pitch, what the reader shows),
// character voices, the speech language and the pronunciation rules. Every change is written at once.
Item {
    id: sheet
    objectName: "ttsSettingsSheet"
    Material.accent: sheet.colors.accent
    property var controller: null
    Component.onCompleted: controller = TtsScreens.pendingController
    readonly property var colors: controller ? controller.colors : ({ text: "black", textSecondary: "#666", accent: "#b5793e", divider: "#ddd", surface: "#f4f4f4", bg: "white" })
    readonly property var prefs: ReaderPrefsNotifier.prefs
    readonly property bool device: speech.engine !== "offline"
    width: parent ? parent.width : 640
    implicitHeight: Math.min(header.height + body.contentHeight + 24, Sheets.contentRoom(sheet, Window.window))

    SpeechSettings { id: speech }
    ReaderSettingsSheetModel { id: readerSheetColors }
    Component {
        id: rulesListComponent
        TtsFiltersListSheet { objectName: "ttsFiltersListSheet"; speak: (text) => speech.speakSample(text) }
    }
    function setPref(field, value) {
        const change = {}
        change[field] = value
        ReaderPrefsNotifier.update(change)
    }
    // A row that leads elsewhere closes the sheet first.
    function leaveFor(action) { Sheets.closeDockPanelThen(sheet, action) }

    component GroupLabel: Text {
        textFormat: Text.PlainText
        topPadding: 16
        bottomPadding: 6
        leftPadding: 4
        color: sheet.colors.textSecondary
        font.pixelSize: 12
        font.letterSpacing: AppTheme.tracking(1, text)
    }
    component Group: Rectangle {
        default property alias rows: groupColumn.children
        readonly property Item rowColumn: groupColumn
        width: body.width
        height: groupColumn.implicitHeight
        radius: 12
        color: Qt.rgba(sheet.colors.text.r, sheet.colors.text.g, sheet.colors.text.b, 0.05)
        Column { id: groupColumn; width: parent.width }
        // A hairline over each shown row but the first, so that every two rows are parted by one. Rows come and
        // go with the engine and the switches; a row takes room while it shows.
        Repeater {
            model: groupColumn.children.length
            Rectangle {
                required property int index
                // The group (this line's parent) and its rows; none while the sheet is taken down.
                readonly property var rowsShown: {
                    const column = parent ? parent.rowColumn : null
                    if (!column)
                        return []
                    const out = []
                    for (let i = 0; i < column.children.length; ++i) {
                        const r = column.children[i]
                        out.push(!!r && r.visible && r.height > 0)
                    }
                    return out
                }
                readonly property Item row: parent && parent.rowColumn ? parent.rowColumn.children[index] || null : null
                objectName: "ttsGroupDivider"
                visible: rowsShown[index] === true && rowsShown.slice(0, index).indexOf(true) >= 0
                x: 12
                y: row ? row.y : 0
                width: parent ? parent.width - 24 : 0
                height: 1
                color: sheet.colors.divider
            }
        }
    }
    component SwitchRow: Item {
        id: row
        property string glyph
        property string title
        property string subtitle
        property bool checked
        signal toggled(bool value)
        width: parent ? parent.width : 0
        height: Math.max(52, texts.implicitHeight + 20)
        AppIcon { x: 12; anchors.verticalCenter: parent.verticalCenter; name: row.glyph; size: 20; color: sheet.colors.textSecondary }
        Column {
            id: texts
            x: 44
            width: parent.width - 44 - toggle.width - 16
            anchors.verticalCenter: parent.verticalCenter
            Text { textFormat: Text.PlainText; width: parent.width; text: row.title; color: sheet.colors.text; font.pixelSize: 15; wrapMode: Text.Wrap }
            Text { textFormat: Text.PlainText; width: parent.width; visible: row.subtitle.length > 0; text: row.subtitle; color: sheet.colors.textSecondary; font.pixelSize: 12; wrapMode: Text.Wrap }
        }
        MouseArea { anchors.fill: parent; onClicked: row.toggled(!row.checked) }
        AppSwitch {
            colors: sheet.colors
            id: toggle
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            checked: row.checked
            onToggled: row.toggled(checked)
            Accessible.name: row.title
        }
    }
    component LinkRow: ItemDelegate {
        id: link
        property string glyph
        property string title
        property string subtitle
        // A word before the chevron that says what the tap does (the system voice's "Change").
        property string trailing
        width: parent ? parent.width : 0
        contentItem: Row {
            spacing: 12
            AppIcon { anchors.verticalCenter: parent.verticalCenter; name: link.glyph; size: 20; color: sheet.colors.textSecondary }
            Column {
                // Centred on the row, so a row without a subtitle keeps its title level with its icon.
                anchors.verticalCenter: parent.verticalCenter
                width: link.width - 80 - (trailingText.visible ? trailingText.implicitWidth + 12 : 0)
                Text { textFormat: Text.PlainText; width: parent.width; text: link.title; color: sheet.colors.text; font.pixelSize: 15; wrapMode: Text.Wrap }
                Text { textFormat: Text.PlainText; width: parent.width; visible: link.subtitle.length > 0; text: link.subtitle; color: sheet.colors.textSecondary; font.pixelSize: 12; elide: Text.ElideRight }
            }
            Text {
                id: trailingText
                objectName: "linkRowTrailing"
                anchors.verticalCenter: parent.verticalCenter
                visible: link.trailing.length > 0
                text: link.trailing
                textFormat: Text.PlainText
                color: sheet.colors.accent
                font.pixelSize: 14
            }
            AppIcon { anchors.verticalCenter: parent.verticalCenter; name: "chevron_right"; size: 20; color: sheet.colors.textSecondary }
        }
    }

    // One installed voice: a radio mark, the name (accent and bold when active) and its language and size.
    component VoiceTile: ItemDelegate {
        id: tile
        property string title
        property string subtitle
        property bool selected
        signal chosen()
        height: Math.max(48, tileTexts.implicitHeight + 16)
        onClicked: if (!tile.selected) tile.chosen()
        Accessible.role: Accessible.RadioButton
        Accessible.name: tile.title
        Accessible.checked: tile.selected
        contentItem: Row {
            spacing: 12
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: tile.selected ? "radio_button_checked" : "radio_button_unchecked"
                size: 20
                color: tile.selected ? sheet.colors.accent : sheet.colors.textSecondary
            }
            Column {
                id: tileTexts
                anchors.verticalCenter: parent.verticalCenter
                width: tile.width - 64
                Text { width: parent.width; text: tile.title; textFormat: Text.PlainText; color: tile.selected ? sheet.colors.accent : sheet.colors.text; font.pixelSize: 15; font.bold: tile.selected; elide: Text.ElideRight }
                Text { width: parent.width; visible: tile.subtitle.length > 0; text: tile.subtitle; textFormat: Text.PlainText; color: sheet.colors.textSecondary; font.pixelSize: 12; elide: Text.ElideRight }
            }
        }
    }
    // The way to the voices page, which opens once the sheet has closed.
    component ManageVoicesLink: ItemDelegate {
        id: manage
        property string label
        objectName: "ttsManageVoicesLink"
        width: parent ? parent.width : 0
        height: 44
        onClicked: sheet.leaveFor(() => Navigation.push("/tts-voices"))
        Accessible.role: Accessible.Link
        Accessible.name: manage.label
        contentItem: Row {
            spacing: 8
            AppIcon { anchors.verticalCenter: parent.verticalCenter; name: "download"; size: 18; color: sheet.colors.accent }
            Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: manage.label; color: sheet.colors.accent; font.pixelSize: 14; font.weight: Font.DemiBold }
            AppIcon { anchors.verticalCenter: parent.verticalCenter; name: "chevron_right"; size: 18; color: sheet.colors.accent }
        }
    }

    Item {
        id: header
        width: parent.width
        height: 56
        Text {
            textFormat: Text.PlainText
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            text: AppLocalizations.of.tr("ttsSettingsSheetTitle")
            color: sheet.colors.text
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }
        TtsIconButton {
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            icon: "close"
            color: sheet.colors.text
            label: AppLocalizations.of.tr("commonClose")
            onTapped: Sheets.close(sheet)
        }
    }
    Flickable {
        id: body
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        x: 16
        width: parent.width - 32
        contentHeight: bodyColumn.implicitHeight + 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: bodyColumn
            width: body.width
            // Engine: the system's voices or the offline ones.
            Rectangle {
                objectName: "ttsEngineSelector"
                width: parent.width
                height: 64
                radius: 12
                color: Qt.rgba(sheet.colors.text.r, sheet.colors.text.g, sheet.colors.text.b, 0.05)
                Row {
                    anchors.fill: parent
                    anchors.margins: 4
                    Repeater {
                        model: [{ id: "device", icon: "smartphone", key: "ttsSettingsEngineSystem" },
                                { id: "offline", icon: "auto_awesome", key: "ttsSettingsEnginePremium" }]
                        delegate: Rectangle {
                            id: segment
                            required property var modelData
                            readonly property bool selected: (speech.engine === "offline") === (modelData.id === "offline")
                            objectName: "ttsEngine_" + modelData.id
                            width: parent.width / 2
                            height: parent.height
                            radius: 10
                            color: selected ? sheet.colors.accent : "transparent"
                            Behavior on color { ColorAnimation { duration: 150 } }
                            Column {
                                anchors.centerIn: parent
                                AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: segment.modelData.icon; size: 20; color: segment.selected ? sheet.colors.bg : sheet.colors.text }
                                Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr(segment.modelData.key); color: segment.selected ? sheet.colors.bg : sheet.colors.text; font.pixelSize: 13; font.bold: segment.selected }
                            }
                            MouseArea { anchors.fill: parent; onClicked: if (!segment.selected) speech.switchEngine(segment.modelData.id) }
                            Accessible.role: Accessible.Button
                            Accessible.name: AppLocalizations.of.tr(segment.modelData.key)
                            Accessible.checked: selected
                        }
                    }
                }
            }
            GroupLabel { text: AppLocalizations.of.tr("ttsSettingsVoice").toUpperCase() }
            Group {
                LinkRow {
                    objectName: "ttsSystemVoiceButton"
                    visible: sheet.device
                    glyph: "record_voice_over"
                    title: AppLocalizations.of.tr("ttsSystemVoicesTileTitle")
                    trailing: AppLocalizations.of.tr("ttsSystemVoicesChange")
                    subtitle: TtsPlayback.systemVoiceLine(TtsPlayback.voiceName)
                    onClicked: sheet.leaveFor(() => Navigation.push("/tts-system-voices"))
                }
                // The installed offline voices, one tile each (scrolling inside 220 from five on), then the way to
                // more; without any, a box offering to browse them.
                Column {
                    objectName: "ttsOfflineVoiceList"
                    visible: !sheet.device && speech.offlineVoices.length > 0
                    width: parent.width
                    ListView {
                        id: voiceTiles
                        objectName: "ttsOfflineVoiceTiles"
                        width: parent.width
                        height: speech.offlineVoices.length >= 5 ? 220 : contentHeight
                        interactive: speech.offlineVoices.length >= 5
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        model: speech.offlineVoices
                        delegate: VoiceTile {
                            required property var modelData
                            width: voiceTiles.width
                            objectName: "ttsVoiceTile_" + modelData.id
                            title: modelData.title
                            subtitle: modelData.subtitle
                            selected: modelData.selected
                            onChosen: speech.chooseOfflineVoice(modelData.id)
                        }
                    }
                    ManageVoicesLink { label: AppLocalizations.of.tr("ttsSettingsDownloadMoreVoices") }
                }
                Rectangle {
                    objectName: "ttsEmptyOfflineState"
                    visible: !sheet.device && speech.offlineVoices.length === 0
                    width: parent.width - 24
                    x: 12
                    height: visible ? emptyColumn.implicitHeight + 24 : 0
                    radius: 10
                    color: "transparent"
                    border.color: sheet.colors.divider
                    Column {
                        id: emptyColumn
                        x: 12
                        y: 12
                        width: parent.width - 24
                        spacing: 4
                        Text { textFormat: Text.PlainText; width: parent.width; text: AppLocalizations.of.tr("ttsSettingsNoPremiumVoices"); color: sheet.colors.text; font.pixelSize: 15; font.weight: Font.DemiBold; wrapMode: Text.Wrap }
                        Text { textFormat: Text.PlainText; width: parent.width; text: AppLocalizations.of.tr("ttsSettingsDownloadPrompt"); color: sheet.colors.textSecondary; font.pixelSize: 13; wrapMode: Text.Wrap }
                        ManageVoicesLink { label: AppLocalizations.of.tr("ttsSettingsBrowseVoices") }
                    }
                }
                SwitchRow {
                    visible: speech.qualityShown && !sheet.device
                    glyph: "high_quality"
                    title: AppLocalizations.of.tr("ttsSupertonicHighQualityTitle")
                    subtitle: AppLocalizations.of.tr("ttsSupertonicHighQualitySubtitle")
                    checked: speech.highQuality
                    onToggled: (v) => speech.chooseHighQuality(v)
                }
            }
            GroupLabel { text: AppLocalizations.of.tr("settingsTtsSectionPlayback").toUpperCase() }
            Group {
                Column {
                    objectName: "ttsSpeedRow"
                    width: parent.width
                    padding: 12
                    Item {
                        width: parent.width - 24
                        height: 20
                        AppIcon { id: speedGlyph; objectName: "ttsSpeedGlyph"; anchors.verticalCenter: parent.verticalCenter; name: "speed"; size: 20; color: sheet.colors.textSecondary }
                        Text { textFormat: Text.PlainText; anchors.left: speedGlyph.right; anchors.leftMargin: 12; text: AppLocalizations.of.tr("settingsTtsSectionSpeed"); color: sheet.colors.text; font.pixelSize: 15 }
                        Text { textFormat: Text.PlainText; anchors.right: parent.right; text: TtsPlayback.speedLabel(Math.max(0.5, Math.min(3, TtsPlayback.speed))); color: sheet.colors.accent; font.pixelSize: 14 }
                    }
                    AppSlider {
                        colors: sheet.colors
                        width: parent.width - 24
                        from: 0.5; to: 3
                        value: Math.max(0.5, Math.min(3, TtsPlayback.speed))
                        onMoved: TtsPlayback.setSpeed(value)
                        Accessible.name: AppLocalizations.of.tr("settingsTtsSectionSpeed")
                    }
                }
                Column {
                    objectName: "ttsPitchRow"
                    visible: sheet.device
                    width: parent.width
                    padding: 12
                    Item {
                        width: parent.width - 24
                        height: 20
                        AppIcon { id: pitchGlyph; objectName: "ttsPitchGlyph"; anchors.verticalCenter: parent.verticalCenter; name: "tune"; size: 20; color: sheet.colors.textSecondary }
                        Text { textFormat: Text.PlainText; anchors.left: pitchGlyph.right; anchors.leftMargin: 12; text: AppLocalizations.of.tr("ttsCastPitch"); color: sheet.colors.text; font.pixelSize: 15 }
                        Text { textFormat: Text.PlainText; anchors.right: parent.right; text: TtsPlayback.pitch.toFixed(1) + "×"; color: sheet.colors.accent; font.pixelSize: 14 }
                    }
                    AppSlider {
                        colors: sheet.colors
                        id: pitchSlider
                        objectName: "ttsPitchSlider"
                        width: parent.width - 24
                        from: 0.5; to: 2; stepSize: 0.25; snapMode: Slider.SnapAlways
                        value: Math.max(0.5, Math.min(2, TtsPlayback.pitch))
                        onMoved: TtsPlayback.setPitch(value)
                        Accessible.name: AppLocalizations.of.tr("ttsCastPitch")
                        // While dragged, a bubble over the handle says the pitch it stands at, to two decimals.
                        Rectangle {
                            objectName: "ttsPitchBubble"
                            visible: pitchSlider.pressed
                            width: bubbleText.implicitWidth + 16
                            height: 26
                            radius: 13
                            color: sheet.colors.accent
                            x: pitchSlider.leftPadding + pitchSlider.visualPosition * pitchSlider.availableWidth - width / 2
                            y: -height - 2
                            Text {
                                id: bubbleText
                                objectName: "ttsPitchBubbleText"
                                anchors.centerIn: parent
                                textFormat: Text.PlainText
                                text: pitchSlider.value.toFixed(2) + "×"
                                color: sheet.colors.bg
                                font.pixelSize: 13
                            }
                        }
                    }
                }
                Repeater {
                    model: [{ f: "ttsDimInactiveText", g: "gradient", k: "settingsTtsDimInactiveTitle" },
                            { f: "ttsWordHighlight", g: "format_color_text", k: "settingsTtsWordHighlightTitle" },
                            { f: "ttsReadChapterTitle", g: "title", k: "settingsTtsReadTitleTitle" },
                            { f: "ttsTapToJump", g: "touch_app", k: "settingsTtsTapToJumpTitleDesktop" },
                            { f: "ttsOpenPlayerOnStart", g: "open_in_full", k: "settingsTtsOpenPlayerTitle" }]
                    delegate: SwitchRow {
                        required property var modelData
                        glyph: modelData.g
                        title: AppLocalizations.of.tr(modelData.k)
                        checked: sheet.prefs[modelData.f] === true
                        onToggled: (v) => sheet.setPref(modelData.f, v)
                    }
                }
            }
            GroupLabel { visible: speech.multiVoiceOffered; text: AppLocalizations.of.tr("ttsMultiVoiceTitle").toUpperCase() }
            Group {
                visible: speech.multiVoiceOffered
                SwitchRow {
                    glyph: "theater_comedy"
                    title: AppLocalizations.of.tr("ttsMultiVoiceTitle")
                    subtitle: AppLocalizations.of.tr("ttsMultiVoiceSubtitle")
                    checked: sheet.prefs.ttsMultiVoice === true
                    onToggled: (v) => sheet.setPref("ttsMultiVoice", v)
                }
                SwitchRow {
                    visible: sheet.prefs.ttsMultiVoice === true
                    glyph: "auto_awesome"
                    objectName: "ttsMultiVoiceAiRow"
                    title: AppLocalizations.of.tr("ttsMultiVoiceAiTitle")
                    // What would run: the hosted service, the user's own key, or nothing until a key is added.
                    subtitle: AppLocalizations.of.tr(TtsLinks.aiDetection === "hosted" ? "ttsMultiVoiceAiOndrelSubtitle"
                                                     : TtsLinks.aiDetection === "ownKey" ? "ttsMultiVoiceAiSubtitle"
                                                     : "ttsMultiVoiceAiNoKey")
                    checked: sheet.prefs.ttsMultiVoiceAi === true
                    onToggled: (v) => sheet.setPref("ttsMultiVoiceAi", v)
                }
                SwitchRow {
                    visible: sheet.prefs.ttsMultiVoice === true && speech.cinematicOffered
                    glyph: "movie"
                    title: AppLocalizations.of.tr("ttsCinematicTitle")
                    subtitle: AppLocalizations.of.tr("ttsCinematicSubtitle")
                    checked: sheet.prefs.ttsCinematic === true
                    onToggled: (v) => sheet.setPref("ttsCinematic", v)
                }
                LinkRow {
                    objectName: "ttsSingleVoiceHint"
                    visible: sheet.prefs.ttsMultiVoice === true && TtsPlayback.status !== "idle" && TtsPlayback.novelKey.length > 0
                             && TtsLinks.castHasNoVoicesFor(TtsPlayback.novelKey)
                    glyph: "info"
                    title: AppLocalizations.of.tr("ttsMultiVoiceSingleVoiceHint")
                    onClicked: sheet.leaveFor(() => TtsLinks.openCastFor(TtsPlayback.novelKey))
                }
                LinkRow {
                    objectName: "ttsCastRow"
                    visible: sheet.prefs.ttsMultiVoice === true && TtsPlayback.novelKey.length > 0 && TtsLinks.castOffered
                    glyph: "group"
                    title: AppLocalizations.of.tr("ttsCastOpen")
                    onClicked: sheet.leaveFor(() => TtsLinks.openCastFor(TtsPlayback.novelKey))
                }
            }
            GroupLabel { text: AppLocalizations.of.tr("settingsLanguageTitle").toUpperCase() }
            Group {
                SwitchRow {
                    objectName: "ttsAutoLanguageRow"
                    glyph: "translate"
                    title: AppLocalizations.of.tr("ttsSettingsAutoLanguage")
                    readonly property string detected: TtsPlayback.autoLanguage ? TtsPlayback.languageNameOf(TtsPlayback.language) : ""
                    subtitle: detected.length > 0 ? AppLocalizations.of.tr("ttsSettingsAutoLanguageDetected", detected) : ""
                    checked: TtsPlayback.autoLanguage
                    onToggled: (v) => TtsPlayback.setAutoLanguage(v)
                }
                // The Supertonic voices speak a fixed set of languages, chosen here while detection is off.
                Item {
                    objectName: "ttsSupertonicLanguage"
                    visible: !sheet.device && speech.qualityShown && !TtsPlayback.autoLanguage
                    width: parent.width
                    height: visible ? 56 : 0
                    AppIcon { x: 12; anchors.verticalCenter: parent.verticalCenter; name: "language"; size: 20; color: sheet.colors.textSecondary }
                    ComboBox {
                        x: 44
                        width: parent.width - 56
                        anchors.verticalCenter: parent.verticalCenter
                        model: TtsPlayback.supertonicLanguages()
                        textRole: "name"
                        valueRole: "code"
                        currentIndex: indexOfValue(TtsPlayback.supertonicLanguageOf(TtsPlayback.language))
                        onActivated: TtsPlayback.setLanguage(currentValue)
                    }
                }
            }
            Item { width: 1; height: 12 }
            Group {
                LinkRow {
                    objectName: "ttsManageRules"
                    glyph: "record_voice_over"
                    title: AppLocalizations.of.tr("ttsSettingsManageRules")
                    subtitle: speech.sheetFiltersSummary
                    // The rule list opens over this sheet, in the reader's sheet colours; closing it comes back here.
                    onClicked: Sheets.showAdaptiveSheet(sheet, rulesListComponent, {
                        backgroundColor: readerSheetColors.colors.bg, isScrollControlled: true
                    })
                }
            }
        }
    }
}
