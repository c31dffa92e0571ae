import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Tts

// "/tts-system-voices": the computer's voices by language, a search, language chips, a sample of any voice
// and the choice of the voice speech uses (or the system default). Choosing does not close the page.
Rectangle {
    id: screen
    objectName: "systemVoicePickerScreen"
    property var args
    property real chromeInset: 0
    readonly property alias model: picker
    color: AppColors.background
    Material.accent: AppColors.accent

    SystemVoicePickerModel {
        id: picker
        objectName: "systemVoicePickerModel"
        playback: TtsPlayback
        Component.onCompleted: load()
    }
    function goBack() {
        if (StackView.view && StackView.index > 0)
            StackView.view.pop()
        else
            Navigation.back()
    }
    function tint(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    MaxWidthContent {
        id: frame
        anchors.fill: parent
        maxWidth: 760

        Item {
            id: appBar
            width: parent.width
            height: 52
            StripBackButton { id: stripBack; action: screen.goBack }
            HeaderIconButton {
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                visible: !stripBack.shows
                icon: "arrow_back"
                tooltip: AppLocalizations.of.tr("commonBack")
                onTapped: screen.goBack()
            }
            Text {
                textFormat: Text.PlainText
                anchors.left: parent.left
                anchors.leftMargin: 56
                anchors.verticalCenter: parent.verticalCenter
                text: AppLocalizations.of.tr("settingsTtsEngineSystemTitle")
                color: AppColors.text
                font.family: AppTheme.sansFamily
                font.pixelSize: 18
                font.weight: Font.DemiBold
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; antialiasing: true; color: AppColors.hairline }
        }

        StyledBusyIndicator {
            anchors.centerIn: parent
            visible: picker.status === "loading"
            running: visible
        }
        Text {
            textFormat: Text.PlainText
            objectName: "systemVoicesEmpty"
            visible: picker.status === "empty"
            anchors.centerIn: parent
            width: parent.width - 80
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: AppLocalizations.of.tr("ttsSettingsNoSystemVoices")
            color: AppColors.textSecondary
        }

        Column {
            id: filters
            visible: picker.status === "ready"
            anchors.top: appBar.bottom
            width: parent.width
            topPadding: 12
            spacing: 8
            Rectangle {
                x: 16
                width: parent.width - 32
                height: 44
                radius: 22
                color: AppColors.surface
                AppIcon { id: glass; x: 14; anchors.verticalCenter: parent.verticalCenter; name: "search"; size: 20; color: AppColors.textSecondary }
                TextField {
                    id: search
                    objectName: "systemVoicesSearch"
                    anchors.left: glass.right
                    anchors.leftMargin: 8
                    anchors.right: clear.left
                    anchors.verticalCenter: parent.verticalCenter
                    background: null
                    placeholderText: AppLocalizations.of.tr("ttsSystemVoicesSearchHint")
                    color: AppColors.text
                    placeholderTextColor: AppColors.textMuted
                    inputMethodHints: Qt.ImhNoPredictiveText
                    onTextEdited: picker.query = text
                }
                HeaderIconButton {
                    id: clear
                    anchors.right: parent.right
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    visible: search.text.length > 0
                    icon: "close"
                    tooltip: AppLocalizations.of.tr("commonClose")
                    onTapped: { search.text = ""; picker.query = "" }
                }
            }
            ListView {
                objectName: "systemVoicesChips"
                width: parent.width
                height: 40
                orientation: ListView.Horizontal
                spacing: 8
                leftMargin: 16
                rightMargin: 16
                clip: true
                model: picker.chips
                delegate: Rectangle {
                    id: chip
                    required property var modelData
                    readonly property bool selected: picker.languageFilter === modelData.language
                    height: 34
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    width: chipRow.implicitWidth + 28
                    objectName: "systemVoiceChip_" + (modelData.language || "all")
                    radius: 20
                    color: selected ? screen.tint(AppColors.accent, 0.14) : AppColors.surfaceRaised
                    border.width: selected ? 1 : 0.5
                    border.color: selected ? AppColors.accent : AppColors.hairline
                    // The whole box follows the choice: fill, border colour and border width.
                    Behavior on color { ColorAnimation { duration: 120 } }
                    Behavior on border.color { ColorAnimation { duration: 120 } }
                    Behavior on border.width { NumberAnimation { duration: 120 } }
                    Row {
                        id: chipRow
                        anchors.centerIn: parent
                        spacing: 6
                        Text {
                            textFormat: Text.PlainText
                            text: chip.modelData.label
                            color: chip.selected ? AppColors.accentInk : AppColors.text
                            font.pixelSize: 13
                            font.weight: chip.selected ? Font.DemiBold : Font.Normal
                        }
                        Text {
                            textFormat: Text.PlainText
                            visible: chip.modelData.count >= 0
                            text: chip.modelData.count
                            color: chip.selected ? screen.tint(AppColors.accent, 0.8) : AppColors.textSecondary
                            font.family: AppTheme.monoFamily
                            font.pixelSize: 12
                        }
                    }
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: picker.languageFilter = chip.modelData.language }
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.label
                    Accessible.checked: selected
                }
            }
            Rectangle { width: parent.width; height: 0.5; antialiasing: true; color: AppColors.hairline }
        }

        Text {
            textFormat: Text.PlainText
            objectName: "systemVoicesNoResults"
            visible: picker.status === "ready" && picker.rowCount === 0
            anchors.top: filters.bottom
            anchors.topMargin: 40
            x: 40
            width: parent.width - 80
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: AppLocalizations.of.tr("ttsSystemVoicesNoResults", picker.query)
            color: AppColors.textSecondary
        }

        ListView {
            id: list
            objectName: "systemVoicesList"
            visible: picker.status === "ready" && picker.rowCount > 0
            anchors.top: filters.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            clip: true
            model: picker.rowModel
            footer: Item {
                width: list.width
                height: hint.height
                Text {
                    id: hint
                    objectName: "systemVoicesInstallHint"
                    textFormat: Text.PlainText
                    x: 16
                    width: list.width - 32
                    topPadding: 16
                    bottomPadding: 32
                    wrapMode: Text.Wrap
                    text: AppLocalizations.of.tr("ttsSystemVoicesInstallHint")
                    color: AppColors.textSecondary
                    font.pixelSize: 12
                }
                Component.onCompleted: ScreenReaderWalk.screenReaderWalkable([hint])
            }
            // Walked by a screen reader, each row is a stop that scrolls into view: a language header and the
            // default row read as one (the default row's stop chooses the default); a voice row keeps its choice
            // and its sample button as stops of their own.
            delegate: Item {
                id: walkEntry
                required property var row
                width: list.width
                height: rowLoader.height
                Loader {
                    id: rowLoader
                    width: walkEntry.width
                    sourceComponent: walkEntry.row.kind === "header" ? headerRow : walkEntry.row.kind === "default" ? defaultRow : voiceRow
                    onLoaded: {
                        item.row = walkEntry.row
                        ScreenReaderWalk.screenReaderWalkable([item], ["VoiceRow"])
                    }
                }
            }
        }
    }

    Component { id: headerRow; HeaderRow {} }
    Component { id: defaultRow; DefaultRow {} }
    Component { id: voiceRow; VoiceRow {} }

    component HeaderRow: Rectangle {
        property var row
        objectName: "systemVoiceHeader"
        height: 32
        color: AppColors.surface
        Accessible.name: row ? ((row.flag || "") + " " + row.name + " " + row.count).trim() : ""
        Text {
            textFormat: Text.PlainText
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            text: ((row ? row.flag : "") + " " + (row ? row.name : "")).trim()
            color: AppColors.textSecondary
            font.family: AppTheme.monoFamily
            font.pixelSize: 11
            font.weight: Font.DemiBold
            font.letterSpacing: AppTheme.tracking(1.2, text)
        }
        Text {
            textFormat: Text.PlainText
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: row ? row.count : ""
            color: AppColors.textSecondary
            font.pixelSize: 11
        }
    }
    component DefaultRow: ItemDelegate {
        property var row
        objectName: "systemVoiceDefault"
        height: 52
        contentItem: Row {
            spacing: 12
            RadioButton { checked: row && row.selected; anchors.verticalCenter: parent.verticalCenter; focusPolicy: Qt.NoFocus; enabled: false }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: AppLocalizations.of.tr("settingsLanguageSystemDefault")
                color: row && row.selected ? AppColors.accentInk : AppColors.text
                font.weight: row && row.selected ? Font.DemiBold : Font.Normal
                font.pixelSize: 15
            }
        }
        onClicked: picker.chooseDefault()
    }
    component VoiceRow: ItemDelegate {
        id: voice
        property var row
        objectName: row ? "systemVoice_" + row.key : ""
        height: 60
        // Not drawn (the row draws its own content): the name a screen reader gives the choice's stop.
        text: row ? row.name : ""
        Accessible.name: text
        contentItem: Item {
            RadioButton { id: radio; checked: voice.row && voice.row.selected; anchors.verticalCenter: parent.verticalCenter; focusPolicy: Qt.NoFocus; enabled: false }
            Column {
                anchors.left: radio.right
                anchors.leftMargin: 8
                anchors.right: play.left
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    width: parent.width
                    text: voice.row ? voice.row.name : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: voice.row && voice.row.selected ? AppColors.accentInk : AppColors.text
                    font.weight: voice.row && voice.row.selected ? Font.DemiBold : Font.Normal
                    font.pixelSize: 15
                }
                Row {
                    spacing: 6
                    Text { text: voice.row ? voice.row.locale : ""; textFormat: Text.PlainText; font.family: AppTheme.monoFamily; font.pixelSize: 11; color: AppColors.textSecondary }
                    Repeater {
                        model: voice.row ? voice.row.badges : []
                        delegate: Rectangle {
                            required property string modelData
                            height: 16
                            width: badge.implicitWidth + 8
                            radius: 4
                            color: "transparent"
                            border.width: 0.5
                            border.color: AppColors.hairline
                            Text { textFormat: Text.PlainText; id: badge; anchors.centerIn: parent; text: modelData; font.pixelSize: 10; color: AppColors.textSecondary }
                        }
                    }
                }
            }
            HeaderIconButton {
                id: play
                objectName: "systemVoicePreview"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                icon: voice.row && voice.row.previewing ? "stop" : "play_arrow"
                // The sample that plays is marked in the accent, so it is told apart from the others.
                color: voice.row && voice.row.previewing ? AppColors.accent : AppColors.textSecondary
                tooltip: AppLocalizations.of.tr("readerTtsPreview")
                onTapped: picker.preview(voice.row.key)
            }
        }
        onClicked: picker.choose(row.key)
    }
}
