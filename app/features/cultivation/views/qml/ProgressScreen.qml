import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Stats
import Velmora.Cultivation

// "/progress": the rank as a large orb, its name and title, the level's bar, today's points and the streak,
// the leaderboard and achievements cards, the path of ranks around the current one, the rank rewards, and the
// title and style choices.
FloatingSubpageScaffold {
    id: screen
    property var args
    path: "/progress"
    readonly property var m: ProgressModel
    readonly property var p: m.page
    readonly property bool ready: m.loaded
    readonly property var pal: m.palette(m.rank)
    readonly property color accent: AppColors.eink ? AppColors.text : (AppTheme.dark ? pal.light : pal.deep)
    title: ready ? (p.title || "") : ""
    actions: [
        HeaderIconButton {
            objectName: "shareButton"
            visible: screen.ready
            icon: "share"
            tooltip: screen.p.shareTooltip || ""
            onTapped: Navigation.push("/progress/share/" + ProgressModel.rank)
        }
    ]

    Component.onCompleted: {
        devices.refresh()
        Qt.callLater(() => ProgressModel.maybeShowRankUp(screen))
    }
    // The offer to combine the account's devices, as on the statistics page.
    CrossDeviceModel { id: devices; objectName: "progressCrossDevices" }
    CrossDeviceSheet { id: devicesSheet; devices: devices }

    Flickable {
        id: flick
        objectName: "progressFlick"
        anchors.fill: parent
        visible: screen.ready
        contentWidth: width
        contentHeight: column.implicitHeight + 8 + 32 + screen.contentPadding
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: 20
            y: 8
            width: flick.width - 40
            // Walked by a screen reader, the name and title, and everything from the points line down, are stops
            // item by item that scroll into view; the rank rewards keep each reward a stop of its own. The orb
            // and the level bar are no stops.
            Component.onCompleted: ScreenReaderWalk.screenReaderWalkable(
                [rankNameRow, levelTitle, pointsRow, metricRow, leaderboardCard, achievementsRow, pathHeader,
                 crossDeviceCard, rankRewards, titleTile, styleTile], ["RankRewardsSection"])

            ThemedRankOrb {
                objectName: "headerOrb"
                readonly property real side: Math.max(180, Math.min(260, flick.width - 120))
                width: side
                height: side
                anchors.horizontalCenter: parent.horizontalCenter
                rank: ProgressModel.rank
                style: ProgressModel.style
                level: ProgressModel.level
                progress: ProgressModel.levelProgress
            }
            Item { width: 1; height: 10 }
            Item {
                id: rankNameRow
                width: parent.width
                height: rankName.height
                // On a dark theme the name glows in the rank's colour.
                TextGlow {
                    objectName: "rankNameGlow"
                    visible: AppTheme.dark && !AppColors.eink
                    source: rankName
                    blur: 26
                    color: ProgressModel.alpha(screen.pal.base, 0.6)
                }
                Text {
                    id: rankName
                    textFormat: Text.PlainText
                    objectName: "rankName"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: screen.p.rankName || ""
                    wrapMode: Text.WordWrap
                    font.family: AppTheme.serifFamily
                    font.pixelSize: 30
                    font.letterSpacing: AppTheme.tracking(-0.6, text)
                    lineHeightMode: Text.FixedHeight
                    lineHeight: AppTheme.lineStep(font, 1.05)
                    color: AppColors.text
                    Accessible.role: Accessible.Heading
                }
            }
            Item { width: 1; height: 6 }
            Text {
                id: levelTitle
                textFormat: Text.PlainText
                objectName: "levelTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: screen.p.levelTitle || ""
                wrapMode: Text.WordWrap
                font.family: AppTheme.serifFamily
                font.pixelSize: 19
                font.italic: true
                color: screen.accent
            }
            Item { width: 1; height: 18 }
            ThemedGlowBar {
                width: parent.width
                rank: ProgressModel.rank
                value: ProgressModel.levelProgress
                barHeight: 6
            }
            Item { width: 1; height: 8 }
            Item {
                id: pointsRow
                width: parent.width
                height: Math.max(pointsText.implicitHeight, toNextText.implicitHeight)
                Text {
                    textFormat: Text.PlainText
                    id: pointsText
                    text: screen.p.points || ""
                    font: AppTheme.font(AppTheme.sansFamily, 12, 400)
                    color: AppColors.textSecondary
                }
                Text {
                    textFormat: Text.PlainText
                    id: toNextText
                    objectName: "toNext"
                    anchors.right: parent.right
                    width: Math.min(implicitWidth, parent.width - pointsText.implicitWidth - 12)
                    horizontalAlignment: Text.AlignRight
                    text: screen.p.toNext || ""
                    font: AppTheme.font(AppTheme.sansFamily, 12, 400)
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 9
                    color: AppColors.textSecondary
                }
            }
            Item { width: 1; height: 20 }
            Row {
                id: metricRow
                width: parent.width
                spacing: 12
                ProgressMetricCard {
                    objectName: "todayCard"
                    width: (parent.width - 12) / 2
                    height: Math.max(implicitHeight, streakCard.implicitHeight)
                    label: screen.p.todayLabel || ""
                    value: screen.p.todayValue || ""
                    caption: screen.p.todayCaption || ""
                    rank: ProgressModel.rank
                }
                ProgressMetricCard {
                    id: streakCard
                    objectName: "streakCard"
                    width: (parent.width - 12) / 2
                    height: Math.max(implicitHeight, parent.children[0].implicitHeight)
                    label: screen.p.streakLabel || ""
                    value: screen.p.streakValue || ""
                    caption: screen.p.streakCaption || ""
                    badge: screen.p.streakBadge || ""
                    rank: 3
                }
            }
            Item { width: 1; height: 12 }
            LeaderboardEntryCard { id: leaderboardCard; width: parent.width }
            // The achievements area's entry card, once that area sets it; with achievements off the card takes no
            // room, and neither does the space above it.
            Item {
                id: achievementsRow
                width: parent.width
                height: achievementsSlot.item && achievementsSlot.item.height > 0 ? achievementsSlot.item.height + 12 : 0
                Loader {
                    id: achievementsSlot
                    objectName: "achievementsCardSlot"
                    y: 12
                    width: parent.width
                    active: ProgressModel.achievementsCard.toString() !== ""
                    source: ProgressModel.achievementsCard
                }
            }
            Item { width: 1; height: 24 }
            Item {
                id: pathHeader
                width: parent.width
                height: allRanksButton.implicitHeight
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: screen.p.pathLabel || ""
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 11
                    font.letterSpacing: AppTheme.tracking(1.4, text)
                    color: AppColors.textSecondary
                }
                ProgressTextButton {
                    id: allRanksButton
                    ink: AppColors.text
                    objectName: "allRanksButton"
                    anchors.right: parent.right
                    flat: true
                    text: screen.p.allRanks || ""
                    onClicked: Navigation.push("/progress/ranks")
                }
            }
            Repeater {
                model: screen.p.path || []
                // A rank of the path, made whenever the path changes, is a stop read as one.
                delegate: Item {
                    id: pathRow
                    required property var modelData
                    width: column.width
                    height: 48
                    readonly property var rowPal: ProgressModel.palette(modelData.rank)
                    Component.onCompleted: ScreenReaderWalk.screenReaderWalkable([pathLine])
                    Item {
                        id: pathLine
                        width: pathRow.width
                        height: pathRow.height
                        ThemedRankOrb {
                            x: 0
                            anchors.verticalCenter: parent.verticalCenter
                            width: 28
                            height: 28
                            rank: modelData.rank
                            style: ProgressModel.style
                        }
                        Text {
                            textFormat: Text.PlainText
                            x: 42
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 42 - trailing.width - 12
                            text: modelData.name
                            elide: Text.ElideRight
                            font.family: AppTheme.serifFamily
                            font.pixelSize: 18
                            color: modelData.completed ? AppColors.textSecondary : AppColors.text
                        }
                        Text {
                            textFormat: Text.PlainText
                            id: trailing
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.trailing
                            font.family: AppTheme.monoFamily
                            font.pixelSize: 12
                            color: modelData.current ? (AppColors.eink ? AppColors.text : AppTheme.dark ? rowPal.light : rowPal.deep)
                                                     : AppColors.textSecondary
                        }
                        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: AppColors.hairline }
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.name + ", " + modelData.trailing
                    }
                }
            }
            Item { width: 1; height: 20 }
            CrossDeviceCard {
                id: crossDeviceCard
                width: parent.width
                devices: devices
                onReview: devicesSheet.open()
            }
            Item { width: 1; height: (devices.card.mode || "") !== "" ? 12 : 0 }
            RankRewardsSection { id: rankRewards; width: parent.width }
            Item { width: 1; height: 12 }
            ProgressTile {
                id: titleTile
                objectName: "titleTile"
                width: parent.width
                title: screen.p.titleTile || ""
                subtitle: screen.p.titleSubtitle || ""
                onTapped: Sheets.showAdaptiveSheet(screen, titlePicker, { backgroundColor: AppColors.surface })
            }
            Item { width: 1; height: 10 }
            ProgressTile {
                id: styleTile
                objectName: "styleTile"
                width: parent.width
                title: screen.p.styleTile || ""
                subtitle: screen.p.styleSubtitle || ""
                onTapped: Navigation.push("/progress/style")
            }
        }
    }

    Component {
        id: titlePicker
        Column {
            id: picker
            width: parent ? parent.width : 400
            topPadding: 12
            bottomPadding: 12
            Repeater {
                model: ProgressModel.titles
                delegate: Item {
                    required property var modelData
                    width: picker.width
                    height: 60
                    ThemedRankOrb {
                        x: 20
                        anchors.verticalCenter: parent.verticalCenter
                        width: 36
                        height: 36
                        rank: modelData.rank
                        style: ProgressModel.style
                    }
                    Column {
                        x: 70
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 120
                        Text { textFormat: Text.PlainText; width: parent.width; text: modelData.title; elide: Text.ElideRight; font.family: AppTheme.serifFamily; font.italic: true; font.pixelSize: 18; color: AppColors.text }
                        Text { textFormat: Text.PlainText; width: parent.width; text: modelData.name; elide: Text.ElideRight; font: AppTheme.font(AppTheme.sansFamily, 12, 400); color: AppColors.textSecondary }
                    }
                    AppIcon {
                        visible: modelData.checked
                        anchors.right: parent.right
                        anchors.rightMargin: 20
                        anchors.verticalCenter: parent.verticalCenter
                        name: "check"
                        size: 20
                        color: AppColors.text
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            ProgressModel.pickTitle(modelData.rank)
                            Sheets.close(picker)
                        }
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.title
                }
            }
        }
    }
}
