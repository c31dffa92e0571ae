import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Stats

// The scrolling body of the statistics page: header, lede, the four figures, the charts, the books and the
// small counts; two columns from 960 wide.
Flickable {
    id: body
    property var model
    property var goalSheet
    property var devices
    signal reviewDevices()
    signal openRecap(int year)

    // The year the recap card offers, loaded once for both layouts' cards.
    YearRecapModel { id: yearRecap; objectName: "yearRecapCardModel"; shown: body.visible }
    Component.onCompleted: {
        yearRecap.offerForToday()
        // Walked by a screen reader, each entry of the one-column order is a stop of its own, read as one; the
        // chart and the book list keep their controls (the metric switch and bars, each book) as stops.
        const entries = []
        for (const list of [layout, leftColumn, narrowPair]) {
            for (let i = 0; i < list.children.length; ++i) {
                const entry = list.children[i]
                if (entry !== entriesGrid && entry !== narrowPair)
                    entries.push(entry)
            }
        }
        ScreenReaderWalk.screenReaderWalkable(entries, ["StatsActivityCard", "StatsBookList"])
    }
    // The devices card keeps 18 free below itself where the column's entries stand 20 apart: its entry is 2 shorter
    // than the card, which reaches into the gap that follows.
    component DevicesEntry: Item {
        property bool shown
        width: parent ? parent.width : 0
        visible: shown && (devicesCard.info.mode || "") !== ""
        height: visible ? devicesCard.height - 2 : 0
        CrossDeviceCard {
            id: devicesCard
            width: parent.width
            devices: body.devices
            onReview: body.reviewDevices()
        }
    }
    readonly property var b: model ? model.body : ({})
    readonly property bool wide: model ? model.twoColumns(width) : false
    readonly property real innerWidth: width - 40
    // Room kept free below the last card (the shell's dock and pill over a tab's page).
    property real endPadding: 0
    contentWidth: width
    contentHeight: layout.implicitHeight + 18 + 32 + endPadding
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    Column {
        id: layout
        x: 20
        y: 18
        width: body.innerWidth
        spacing: 20

        DevicesEntry { shown: !body.wide }
        // The progression's summary card (loaded by address, from the progress views).
        Loader {
            objectName: "progressSummaryNarrow"
            active: !body.wide
            visible: active && item !== null && item.shown
            width: parent.width
            source: "qrc:/qt/qml/Velmora/Cultivation/ProgressSummaryCard.qml"
        }
        YearRecapCard {
            objectName: "yearRecapCardNarrow"
            visible: !body.wide && (info.title || "") !== ""
            width: parent.width
            recap: yearRecap
            onOpenRecap: year => body.openRecap(year)
        }

        // Header row: the window, the streak and the goal.
        RowLayout {
            width: parent.width
            spacing: 10
            Text {
                textFormat: Text.PlainText
                text: b.label || ""
                font.family: AppTheme.monoFamily
                font.pixelSize: 12
                font.weight: 600
                font.letterSpacing: AppTheme.tracking(1.2, text)
                color: AppColors.textSecondary
            }
            Row {
                visible: (b.streak || "") !== ""
                spacing: 4
                AppIcon { name: "local_fire_department"; size: 16; color: AppColors.accent }
                Text { textFormat: Text.PlainText; text: b.streak || ""; font: AppTheme.font(AppTheme.sansFamily, 12, 500); color: AppColors.text }
            }
            Item { Layout.fillWidth: true }
            StatsGoalChip { model: body.model; onOpenSheet: body.goalSheet.open() }
        }

        Text {
            textFormat: Text.PlainText
            objectName: "lede"
            width: parent.width
            text: b.lede || ""
            wrapMode: Text.WordWrap
            font: AppTheme.font(AppTheme.serifFamily, body.wide ? 24 : 20, 400)
            color: AppColors.text
        }

        Grid {
            id: entriesGrid
            columns: body.wide ? 2 : 1
            columnSpacing: 32
            rowSpacing: 20
            width: parent.width
            readonly property real leftWidth: body.wide ? (width - 32) * 3 / 5 : width
            readonly property real rightWidth: body.wide ? (width - 32) * 2 / 5 : width

            Column {
                id: leftColumn
                width: parent.leftWidth
                spacing: 20
                StatsSummaryGrid { width: parent.width; cells: b.cells || [] }
                StatsActivityCard {
                    width: parent.width
                    visible: !!b.hasDays && !b.long
                    model: body.model
                }
                StatsHeatmapCard {
                    width: parent.width
                    visible: !!b.hasDays && !!b.long
                    info: b.heatmap || ({})
                    bestStreak: b.bestStreak || ""
                    bestStreakCaption: b.bestStreakCaption || ""
                    currentStreak: b.currentStreak || ""
                }
                StatsMonthsCard {
                    width: parent.width
                    visible: !!b.hasDays && !!b.long
                    info: b.months || ({})
                }
                Column {
                    id: narrowPair
                    width: parent.width
                    visible: !body.wide
                    spacing: 20
                    StatsRhythmCard { width: parent.width; info: body.model ? body.model.rhythm : ({}) }
                    StatsGenreBars { width: parent.width; genres: b.genres || [] }
                }
                StatsBookList {
                    width: parent.width
                    books: b.books || []
                    onPicked: (key) => body.model.novelKey = key
                }
                StatsMiniStats { width: parent.width; visible: !body.wide; savedWords: b.savedWords || "0"; highlights: b.highlights || "0" }
            }
            Column {
                visible: body.wide
                width: parent.rightWidth
                spacing: 20
                Loader {
                    objectName: "progressSummaryWide"
                    active: body.wide
                    visible: active && item !== null && item.shown
                    width: parent.width
                    source: "qrc:/qt/qml/Velmora/Cultivation/ProgressSummaryCard.qml"
                }
                DevicesEntry { shown: true }
                YearRecapCard {
                    visible: (info.title || "") !== ""
                    width: parent.width
                    recap: yearRecap
                    onOpenRecap: year => body.openRecap(year)
                }
                StatsRhythmCard { width: parent.width; info: body.model ? body.model.rhythm : ({}) }
                StatsGenreBars { width: parent.width; genres: b.genres || [] }
                StatsMiniStats { width: parent.width; savedWords: b.savedWords || "0"; highlights: b.highlights || "0" }
            }
        }

        CrossDeviceStatusLine { devices: body.devices }
    }
}
