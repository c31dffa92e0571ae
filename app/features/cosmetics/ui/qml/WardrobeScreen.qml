import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Cosmetics
import Velmora.Cosmetics.Ui
import Velmora.Cultivation
import Velmora.Community

// "/wardrobe": frames and animated avatars tried on the reader's own avatar in the header card, and worn from
// the action bar at the bottom.
FloatingSubpageScaffold {
    id: screen
    objectName: "wardrobeScreen"
    property var args: ({})
    title: AppLocalizations.of.tr("wardrobeTitle")
    path: "/wardrobe"
    desktopMaxWidth: 760
    scrollUnder: false

    WardrobeModel {
        id: wardrobe
        onWearFailed: message => { AppNotices.hideCurrent(); AppNotices.showText(message) }
        onSignInRequested: Navigation.push("/account")
    }
    Component.onDestruction: wardrobe.close()
    // The header's name moves on the name-effect clock.
    CosmeticsSlot { id: nameClock; names: true; wanted: screen.visible && nameClock.level !== "" }
    readonly property bool allFeatured: nameClock.level === "full"

    StyledBusyIndicator {
        objectName: "wardrobeSpinner"
        anchors.centerIn: parent
        visible: wardrobe.state === "loading"
        running: visible
    }
    Column {
        objectName: "wardrobeError"
        anchors.centerIn: parent
        visible: wardrobe.state === "error"
        spacing: 12
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: AppLocalizations.of.tr("wardrobeLoadFailed")
            color: AppColors.textSecondary
            font.family: AppTheme.sansFamily
            font.pixelSize: 14
        }
        // the outlined Retry of the community's error views, reading as the catalogue writes it
        SocialRetryButton {
            objectName: "wardrobeRetry"
            topInset: 0; bottomInset: 0 // the face 12 below the line, not the style's insets further
            height: 36 // the style's face height; without the insets the item is the face
            anchors.horizontalCenter: parent.horizontalCenter
            onClicked: wardrobe.reload()
        }
    }

    // Each tile is a stop of keyboard and screen-reader walking, scrolled into view when reached; the tile
    // inside takes the focus, so it is what is announced.
    Component {
        id: tileDelegate
        ScreenReaderAutoScroll {
            id: stop
            readonly property var d: parent ? parent.tileData : ({})
            anchors.fill: parent
            implicitWidth: tileView.implicitWidth
            implicitHeight: tileView.implicitHeight
            WardrobeTile {
                id: tileView
                width: stop.width
                height: stop.height
                focus: true
                cosmeticId: stop.d.id || ""
                caption: stop.d.caption || ""
                name: stop.d.name || ""
                wearing: !!stop.d.wearing
                selected: !!stop.d.selected
                avatarTab: wardrobe.avatarTab
                userEmoji: wardrobe.userEmoji
                featured: screen.allFeatured || selected
                onTapped: wardrobe.tryOn(cosmeticId)
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        visible: wardrobe.state === "data"
        spacing: 0

        // The header card: the preview of both trials on the reader's avatar and name.
        Rectangle {
            objectName: "wardrobeHeader"
            Layout.fillWidth: true
            Layout.maximumWidth: 760
            Layout.alignment: Qt.AlignHCenter
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            implicitHeight: headerRow.implicitHeight + 36
            radius: 20
            color: "transparent"
            border.color: AppColors.hairline
            // A faint wash of the accent spreading from the upper-left corner into the surface.
            RadialWash {
                objectName: "wardrobeHeaderWash"
                z: -1
                anchors.fill: parent
                radius: 20
                centreX: 0
                centreY: 0
                reachPx: Math.max(width, height)
                stops: [[0, Qt.tint(AppColors.surface, Qt.alpha(AppColors.accent, 0.12))], [0.7, AppColors.surface]]
            }
            RowLayout {
                id: headerRow
                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 18 }
                spacing: 16
                AuthorAvatar {
                    objectName: "wardrobePreviewAvatar"
                    rank: ProgressModel.rank
                    size: 84
                    emoji: wardrobe.userEmoji
                    frameId: wardrobe.previewFrame
                    avatarId: wardrobe.previewAvatar
                    featured: true
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    AuthorName {
                        Layout.fillWidth: true
                        implicitHeight: 26
                        nickname: wardrobe.nickname
                        effectId: MyCosmetics.nameEffect
                        userId: wardrobe.userId
                        alwaysFull: true
                        showPlate: true
                        still: false
                        dark: AppColors.dark
                        color: AppColors.text
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 17
                        font.weight: Font.DemiBold
                        level: nameClock.level
                        fullSlot: true
                        activeSeconds: nameClock.activeSeconds
                        cycleIndex: nameClock.cycleIndex
                        reduceMotion: UiSwitches.animationsDisabled || UiSwitches.screenReader
                        // Painted, so read from here.
                        Accessible.role: Accessible.StaticText
                        Accessible.name: nickname
                    }
                    // The status line: a new text cross-fades with the one it replaces (180 ms, both drawn at
                    // once, each in its own colour); with animations off it is there at once.
                    Item {
                        id: statusBox
                        Layout.fillWidth: true
                        implicitHeight: Math.max(statusLine.implicitHeight,
                                                 statusLeaving.opacity > 0 ? statusLeaving.implicitHeight : 0)
                        property string shownText: ""
                        property color shownColor: "transparent"
                        function settle() {
                            if (statusLine.text === shownText)
                                return
                            if (UiSwitches.animationsDisabled || shownText === "") {
                                statusFade.stop()
                                statusLeaving.opacity = 0
                                statusLine.opacity = 1
                            } else {
                                statusLeaving.text = shownText
                                statusLeaving.color = shownColor
                                statusFade.restart()
                            }
                            shownText = statusLine.text
                            // The colour follows the same change; read once it has.
                            Qt.callLater(() => statusBox.shownColor = statusLine.color)
                        }
                        Component.onCompleted: {
                            shownText = statusLine.text
                            shownColor = statusLine.color
                        }
                        Text {
                            id: statusLeaving
                            objectName: "wardrobeStatusLeaving"
                            textFormat: Text.PlainText
                            width: parent.width
                            opacity: 0
                            visible: opacity > 0
                            wrapMode: Text.WordWrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            lineHeightMode: Text.FixedHeight
                            lineHeight: AppTheme.lineStep(font, 1.35)
                            font: AppTheme.font(AppTheme.sansFamily, 12.5)
                            Accessible.ignored: true
                        }
                        Text {
                            id: statusLine
                            textFormat: Text.PlainText
                            objectName: "wardrobeStatus"
                            width: parent.width
                            text: wardrobe.status
                            onTextChanged: statusBox.settle()
                            wrapMode: Text.WordWrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            lineHeightMode: Text.FixedHeight
                            lineHeight: AppTheme.lineStep(font, 1.35)
                            font: AppTheme.font(AppTheme.sansFamily, 12.5)
                            color: wardrobe.trying ? AppColors.accentText : AppColors.textSecondary
                        }
                        ParallelAnimation {
                            id: statusFade
                            NumberAnimation { target: statusLine; property: "opacity"; from: 0; to: 1; duration: 180 }
                            NumberAnimation { target: statusLeaving; property: "opacity"; from: 1; to: 0; duration: 180 }
                        }
                    }
                }
            }
        }

        // The tab switch.
        Rectangle {
            Layout.fillWidth: true
            Layout.maximumWidth: 760
            Layout.alignment: Qt.AlignHCenter
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            implicitHeight: tabs.implicitHeight + 6
            radius: 12
            color: AppColors.surface
            RowLayout {
                id: tabs
                anchors { fill: parent; margins: 3 }
                spacing: 3
                Repeater {
                    model: [{ label: "wardrobeTabFrames", avatars: false }, { label: "wardrobeTabAvatars", avatars: true }]
                    delegate: Rectangle {
                        id: tab
                        required property var modelData
                        readonly property bool selected: wardrobe.avatarTab === modelData.avatars
                        function choose() { wardrobe.avatarTab = modelData.avatars }
                        objectName: modelData.avatars ? "wardrobeTabAvatars" : "wardrobeTabFrames"
                        activeFocusOnTab: true
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        implicitHeight: tabLabel.implicitHeight + 20
                        radius: 9
                        color: selected ? AppColors.surfaceRaised : "transparent"
                        Behavior on color { ColorAnimation { duration: UiSwitches.animationsDisabled ? 0 : 160 } }
                        Accessible.role: Accessible.Button
                        Accessible.name: tabLabel.text
                        Accessible.selected: selected
                        Accessible.focusable: true
                        Accessible.onPressAction: tab.choose()
                        Keys.onSpacePressed: tab.choose()
                        Keys.onReturnPressed: tab.choose()
                        Keys.onEnterPressed: tab.choose()
                        // The same focus ring as the tiles', inside the tab.
                        Rectangle {
                            visible: tab.activeFocus
                            anchors.fill: parent
                            anchors.margins: 2
                            radius: tab.radius - 2
                            color: "transparent"
                            border.width: 2
                            border.color: Qt.alpha(AppColors.text, 0.75)
                        }
                        Text {
                            textFormat: Text.PlainText
                            id: tabLabel
                            objectName: "wardrobeTabLabel"
                            anchors.centerIn: parent
                            text: AppLocalizations.of.tr(parent.modelData.label)
                            font: AppTheme.font(AppTheme.sansFamily, 13.5, Font.Medium)
                            color: parent.selected ? AppColors.text : AppColors.textSecondary
                        }
                        MouseArea { anchors.fill: parent; onClicked: tab.choose() }
                    }
                }
            }
        }

        Flickable {
            id: list
            objectName: "wardrobeList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: sections.implicitHeight + (bar.visible ? 8 : 0)
            ScrollBar.vertical: ScrollBar {}
            Column {
                id: sections
                readonly property real inner: Math.min(760, list.width) - 32
                x: (list.width - inner) / 2
                width: inner
                Item {
                    width: parent.width
                    implicitHeight: yoursTitle.implicitHeight + 32
                    height: implicitHeight
                    Text {
                        textFormat: Text.PlainText
                        id: yoursTitle
                        objectName: "wardrobeYoursTitle"
                        x: 4
                        y: 22
                        text: AppLocalizations.of.tr("wardrobeSectionYours")
                        font: AppTheme.font(AppTheme.sansFamily, 13.5, Font.DemiBold)
                        color: AppColors.text
                    }
                }
                WardrobeGrid {
                    objectName: "wardrobeYours"
                    width: parent.width
                    tiles: wardrobe.yours
                    columns: wardrobe.columnsFor(width, wardrobe.maxColumns)
                    cellWidth: wardrobe.cellWidthFor(width, wardrobe.maxColumns)
                    aspect: wardrobe.aspect
                    delegate: tileDelegate
                }
                Repeater {
                    model: wardrobe.sets
                    delegate: Column {
                        required property var modelData
                        width: sections.width
                        Item {
                            width: parent.width
                            height: setTitle.implicitHeight + setCaption.implicitHeight + 36
                            Text {
                                textFormat: Text.PlainText
                                id: setTitle
                                x: 4
                                y: 24
                                text: modelData.title
                                font.family: AppTheme.serifFamily
                                font.pixelSize: 20
                                color: AppColors.text
                            }
                            Text {
                                textFormat: Text.PlainText
                                id: setCaption
                                objectName: "wardrobeSetCaption"
                                x: 4
                                anchors.top: setTitle.bottom
                                anchors.topMargin: 2
                                text: modelData.caption
                                font: AppTheme.font(AppTheme.sansFamily, 11.5)
                                color: AppColors.textMuted
                            }
                        }
                        WardrobeGrid {
                            width: parent.width
                            tiles: modelData.tiles
                            columns: wardrobe.columnsFor(width, wardrobe.maxColumns)
                            cellWidth: wardrobe.cellWidthFor(width, wardrobe.maxColumns)
                            aspect: wardrobe.aspect
                            delegate: tileDelegate
                        }
                    }
                }
                Item { width: 1; height: 24 }
                Text {
                    textFormat: Text.PlainText
                    objectName: "wardrobeCredit"
                    x: 8
                    width: parent.width - 16
                    text: AppLocalizations.of.tr("wardrobeCredit")
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    lineHeightMode: Text.FixedHeight
                    lineHeight: AppTheme.lineStep(font, 1.5)
                    font: AppTheme.font(AppTheme.sansFamily, 10.5)
                    color: AppColors.textMuted
                }
                Item { width: 1; height: 24 }
            }
        }

        // The action bar while something is tried on the tab shown.
        Rectangle {
            id: bar
            objectName: "wardrobeActionBar"
            Layout.fillWidth: true
            // It slides away as it slides in, so it stays drawn until it has no height left.
            visible: implicitHeight > 0
            clip: true
            implicitHeight: wardrobe.actionShown ? barRow.implicitHeight + 24 : 0
            Behavior on implicitHeight {
                enabled: !UiSwitches.animationsDisabled
                NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
            }
            color: AppColors.surface
            Rectangle { width: parent.width; height: 1; color: AppColors.hairline }
            // Notices and the soundscape's pill stand above the bar, not over its buttons.
            FloatingClearanceArea { active: wardrobe.actionShown }
            RowLayout {
                id: barRow
                width: Math.min(760, parent.width) - 28
                x: (parent.width - width) / 2 + 2
                y: parent.height - height - 12
                spacing: 0
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 3
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: wardrobe.actionTitle
                        elide: Text.ElideRight
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        color: AppColors.text
                    }
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        objectName: "wardrobeActionSubtitle"
                        text: wardrobe.actionSubtitle
                        elide: Text.ElideRight
                        font: AppTheme.font(AppTheme.sansFamily, 12.5)
                        color: AppColors.textSecondary
                    }
                }
                ToolButton {
                    objectName: "wardrobeStopTrying"
                    enabled: !wardrobe.busy
                    contentItem: AppIcon { name: "close"; size: 20; color: AppColors.textSecondary }
                    ToolTip.visible: hovered
                    ToolTip.text: AppLocalizations.of.tr("wardrobeStopTrying")
                    onClicked: wardrobe.stopTrying()
                }
                Item { implicitWidth: 4; implicitHeight: 1 }
                AccentButton {
                    objectName: "wardrobeAction"
                    enabled: wardrobe.actionEnabled
                    text: wardrobe.actionLabel
                    topPadding: 10
                    bottomPadding: 10
                    // While the request runs, a 14-pixel ring stands before the label.
                    busy: wardrobe.busy
                    busySize: 14
                    onClicked: wardrobe.act()
                }
            }
        }
    }
}
