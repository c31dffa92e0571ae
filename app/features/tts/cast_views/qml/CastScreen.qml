import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Cast

// A novel's cast: who speaks in which voice, one voice for everyone, the voice genders, and each character's
// actions. Changes are heard from the next line.
FloatingSubpageScaffold {
    id: screen
    objectName: "castScreen"
    property var args
    readonly property alias model: cast
    title: AppLocalizations.of.tr("ttsCastOpen")
    Material.accent: AppColors.accent

    CastScreenModel {
        id: cast
        objectName: "castScreenModel"
        novelKey: screen.args && screen.args.novelKey ? screen.args.novelKey : ""
        onPictureFailed: message => AppNotices.showText(message)
    }

    component Divider: Rectangle {
        property real indent: 0
        x: indent
        width: ListView.view ? ListView.view.width - indent : 0
        height: 1
        color: AppColors.hairline
    }

    component PlayButton: HeaderIconButton {
        property var row
        visible: row && row.canPlay
        icon: row && row.previewing ? "stop" : "play_arrow"
        tooltip: row && row.previewing ? AppLocalizations.of.tr("ttsCastStopPreview") : AppLocalizations.of.tr("readerActionListen")
        onTapped: cast.play(row.characterId)
    }

    component CastTile: ItemDelegate {
        id: tile
        property var row
        objectName: "castRow_" + (row ? row.characterId : "")
        width: ListView.view ? ListView.view.width : 0
        height: Math.max(64, body.implicitHeight + 20)
        onClicked: CastSheets.characterActions(screen, cast, row.characterId)
        contentItem: Item {
            CastAvatar {
                id: face
                anchors.verticalCenter: parent.verticalCenter
                radius: 20
                name: tile.row.name
                initial: tile.row.initial
                unnamed: tile.row.unnamed
                portraitUrl: tile.row.portraitUrl
            }
            Column {
                id: body
                anchors.left: face.right
                anchors.leftMargin: 14
                anchors.right: play.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Row {
                    spacing: 6
                    width: parent.width
                    Text {
                        width: Math.min(implicitWidth, parent.width - (pin.visible ? 22 : 0))
                        text: tile.row.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        color: AppColors.text
                    }
                    AppIcon {
                        id: pin
                        visible: tile.row.locked
                        anchors.verticalCenter: parent.verticalCenter
                        name: "push_pin"
                        size: 14
                        color: AppColors.textMuted
                        ToolTip.visible: pinHover.hovered
                        ToolTip.text: AppLocalizations.of.tr("ttsCastChosenByYou")
                        Accessible.name: AppLocalizations.of.tr("ttsCastChosenByYou")
                        HoverHandler { id: pinHover }
                    }
                }
                Text {
                    width: parent.width
                    text: tile.row.subtitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    color: AppColors.textSecondary
                }
            }
            PlayButton {
                id: play
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                row: tile.row
            }
        }
    }

    component LinkTile: ItemDelegate {
        id: link
        property string iconName
        property bool active: false
        property string titleText
        property string subtitleText
        property Item trailing: null
        width: ListView.view ? ListView.view.width : 0
        height: Math.max(60, texts.implicitHeight + 20)
        contentItem: Item {
            AppIcon {
                id: lead
                anchors.verticalCenter: parent.verticalCenter
                x: 8
                name: link.iconName
                size: 24
                color: link.active ? AppColors.accent : AppColors.textSecondary
            }
            Column {
                id: texts
                anchors.left: parent.left
                anchors.leftMargin: 54
                anchors.right: parent.right
                anchors.rightMargin: 48
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text { textFormat: Text.PlainText; width: parent.width; text: link.titleText; font.pixelSize: 15; color: AppColors.text; elide: Text.ElideRight }
                Text {
                    width: parent.width
                    text: link.subtitleText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    color: AppColors.textSecondary
                }
            }
        }
    }

    // A preview, a new voice or a hidden character hands over new rows; the list keeps the reader's place.
    PlaceKeepingListView {
        id: list
        objectName: "castList"
        anchors.fill: parent
        anchors.bottomMargin: screen.contentPadding
        visible: !cast.loading && cast.errorText === ""
        clip: true
        ScrollBar.vertical: ScrollBar {}
        header: Column {
            width: list.width
            Text {
                textFormat: Text.PlainText
                width: parent.width - 32
                x: 16
                topPadding: 12
                bottomPadding: 12
                text: AppLocalizations.of.tr("ttsCastIntro")
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: AppColors.textSecondary
            }
            SingleVoiceNotice {
                objectName: "singleVoiceNotice"
                visible: cast.showSingleVoice
                width: parent.width
            }
            Divider { visible: cast.showSingleVoice; width: parent.width }
            LinkTile {
                objectName: "voiceGendersTile"
                visible: cast.showGenders
                width: parent.width
                iconName: "wc"
                titleText: AppLocalizations.of.tr("ttsVoiceGendersTitle")
                subtitleText: cast.gendersSubtitle
                onClicked: CastSheets.voiceGenders(screen, cast.novelKey)
                AppIcon { anchors.right: parent.right; anchors.rightMargin: 16; anchors.verticalCenter: parent.verticalCenter; name: "chevron_right"; size: 20; color: AppColors.textMuted }
            }
            Divider { visible: cast.showGenders; width: parent.width }
            LinkTile {
                objectName: "everyoneTile"
                visible: cast.showEveryone
                width: parent.width
                iconName: "groups"
                active: cast.everyoneActive
                titleText: AppLocalizations.of.tr("ttsCastEveryoneTitle")
                subtitleText: cast.everyoneSubtitle
                onClicked: CastSheets.characterVoice(screen, cast.novelKey, "*everyone")
                AppIcon {
                    visible: !cast.everyoneActive
                    anchors.right: parent.right; anchors.rightMargin: 16; anchors.verticalCenter: parent.verticalCenter
                    name: "chevron_right"; size: 20; color: AppColors.textMuted
                }
                HeaderIconButton {
                    objectName: "everyoneStop"
                    visible: cast.everyoneActive
                    anchors.right: parent.right; anchors.rightMargin: 4; anchors.verticalCenter: parent.verticalCenter
                    icon: "close"
                    tooltip: AppLocalizations.of.tr("ttsCastEveryoneStop")
                    onTapped: cast.clearEveryone()
                }
            }
            Divider { visible: cast.showEveryone; width: parent.width }
            CastTile {
                visible: cast.unnamedRow.characterId !== undefined
                width: parent.width
                row: cast.unnamedRow.characterId !== undefined ? cast.unnamedRow
                                                              : ({ characterId: "", name: "", initial: "", subtitle: "", unnamed: true,
                                                                   locked: false, hidden: false, canPlay: false, portraitUrl: "", previewing: false })
            }
            Divider { visible: cast.unnamedRow.characterId !== undefined; width: parent.width; indent: 70 }
            Column {
                objectName: "emptyCast"
                visible: cast.rows.length === 0
                width: parent.width
                topPadding: 32
                spacing: 10
                AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "theater_comedy"; size: 48; color: AppColors.textMuted }
                Text {
                    textFormat: Text.PlainText
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: AppLocalizations.of.tr("ttsCastEmptyTitle")
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                    color: AppColors.text
                }
                Text {
                    textFormat: Text.PlainText
                    x: 32
                    width: parent.width - 64
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: AppLocalizations.of.tr("ttsCastEmptyBody")
                    font.pixelSize: 14
                    color: AppColors.textSecondary
                }
                // An outlined button with the sparkle icon.
                Button {
                    id: emptyAi
                    font.capitalization: Font.MixedCase
                    objectName: "castEmptyAi"
                    visible: cast.showAiButton
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: AppLocalizations.of.tr("ttsCastEmptyAi")
                    leftPadding: 16; rightPadding: 16
                    background: Rectangle {
                        implicitHeight: 40
                        radius: 20
                        color: emptyAi.down ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.12) : "transparent"
                        border.width: 1
                        border.color: AppColors.accent
                    }
                    contentItem: Row {
                        spacing: 8
                        AppIcon { anchors.verticalCenter: parent.verticalCenter; name: "auto_awesome"; size: 18; color: AppColors.accent }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            // A long label wraps inside the screen rather than running past it.
                            width: Math.min(implicitWidth, emptyAi.parent.width - 100)
                            wrapMode: Text.Wrap
                            text: emptyAi.text
                            font.pixelSize: 14; font.weight: Font.Medium
                            color: AppColors.accent
                        }
                    }
                    onClicked: cast.enableAi()
                }
            }
        }
        model: cast.rows
        delegate: Column {
            required property var modelData
            required property int index
            width: list.width
            Divider { visible: index > 0; width: parent.width; indent: 70 }
            CastTile { width: parent.width; row: modelData }
        }
    }
    StyledBusyIndicator {
        anchors.centerIn: parent
        running: cast.loading
        visible: cast.loading
    }
    Text {
        anchors.centerIn: parent
        visible: cast.errorText !== ""
        text: cast.errorText
        textFormat: Text.PlainText
        color: AppColors.error
    }
}
