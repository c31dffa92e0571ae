import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Stats

// "/tab/stats" and "/settings/stats": reading statistics of a timeframe, for every title or one.
FloatingSubpageScaffold {
    id: page
    property var args
    path: canGoBack ? "/settings/stats" : "/tab/stats"
    title: AppLocalizations.of.tr("settingsStatsTitle")
    scrollUnder: false
    desktopMaxWidth: 1160

    // Off screen (under the reader, or another tab chosen) the figures keep up without redrawing the page.
    StatsScreenModel { id: stats; objectName: "statsModel"; shown: page.visible }

    CrossDeviceModel { id: devices; objectName: "crossDevices" }
    Component.onCompleted: devices.refresh()
    CrossDeviceSheet { id: devicesSheet; devices: devices }
    Connections {
        target: devices
        function onMessage(text) { AppNotices.showText(text) }
    }

    actions: [
        // The account's devices and the "this device only" scope, for members only.
        HeaderIconButton {
            id: devicesButton
            objectName: "devicesMenuButton"
            visible: devices.member
            icon: "devices"
            tooltip: AppLocalizations.of.tr("crossDeviceMenuDevices")
            onTapped: devicesMenu.popup(devicesButton, 0, devicesButton.height)
            Menu {
                id: devicesMenu
                objectName: "devicesMenu"
                MenuItem {
                    height: 48
                    text: AppLocalizations.of.tr("crossDeviceMenuDevices")
                    onTriggered: devicesSheet.open()
                }
                MenuItem {
                    objectName: "thisDeviceOnlyItem"
                    height: 48
                    checkable: true
                    checked: devices.thisDeviceOnly
                    text: AppLocalizations.of.tr("crossDeviceMenuThisDeviceOnly")
                    onTriggered: devices.thisDeviceOnly = !devices.thisDeviceOnly
                }
            }
        },
        HeaderIconButton {
            objectName: "shareStats"
            icon: "share"
            tooltip: AppLocalizations.of.tr("commonShare")
            enabled: !stats.loading && stats.error === ""
            opacity: enabled ? 1 : 0.4
            onTapped: shareScreen.openFor(stats.fromDay, stats.toDay, stats.windowLabel, stats.handle, stats.chosenNovelTitle !== "" ? stats.novelKey : "")
        }
    ]
    StatsShareScreen { id: shareScreen }
    YearRecapScreen { id: recapScreen }

    StatsGoalSheet { id: goalSheet; objectName: "goalSheet"; model: stats }
    StatsRangeSheet {
        id: rangeSheet
        objectName: "rangeSheet"
        onPicked: (start, end) => stats.setCustomRange(start, end)
    }
    StatsNovelSheet {
        id: novelSheet
        model: stats
        onPicked: (key) => stats.novelKey = key
    }

    Item {
        anchors.fill: parent

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            // The timeframe chips.
            Flickable {
                Layout.fillWidth: true
                Layout.preferredHeight: 52
                contentWidth: chips.width + 40
                flickableDirection: Flickable.HorizontalFlick
                clip: true
                Row {
                    id: chips
                    x: 20
                    y: 10
                    spacing: 8
                    Repeater {
                        model: ["settingsStatsWeek", "settingsStatsMonth", "settingsStatsYear", "settingsStatsAll", "settingsStatsCustom"]
                        delegate: StatsChip {
                            required property string modelData
                            required property int index
                            objectName: "timeframeChip" + index
                            text: AppLocalizations.of.tr(modelData)
                            selected: stats.timeframe === index
                            onClicked: {
                                if (index === 4)
                                    rangeSheet.openWith(stats.customStart, stats.customEnd, stats.today)
                                else
                                    stats.timeframe = index
                            }
                        }
                    }
                }
            }

            // The title filter, only with titles that have statistics.
            RowLayout {
                visible: stats.novelOptions.length > 0
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.bottomMargin: 10
                spacing: 6
                Rectangle {
                    objectName: "novelFilter"
                    readonly property bool chosen: stats.chosenNovelTitle !== ""
                    Layout.maximumWidth: 360
                    Layout.preferredWidth: filterRow.implicitWidth + 24
                    Layout.preferredHeight: 34
                    radius: 17
                    color: AppColors.surface
                    border.width: 1
                    border.color: chosen ? AppColors.accent : AppColors.hairline
                    RowLayout {
                        id: filterRow
                        anchors.fill: parent
                        anchors.leftMargin: 12
                        anchors.rightMargin: 12
                        spacing: 6
                        AppIcon { name: "menu_book"; size: 16; color: parent.parent.chosen ? AppColors.accent : AppColors.textSecondary }
                        Text {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: parent.parent.chosen ? stats.chosenNovelTitle : AppLocalizations.of.tr("settingsStatsAllNovels")
                            elide: Text.ElideRight
                            font: AppTheme.font(AppTheme.sansFamily, 13, 500)
                            color: AppColors.text
                        }
                        AppIcon { name: "arrow_drop_down"; size: 18; color: AppColors.textSecondary }
                    }
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: novelSheet.open() }
                }
                HeaderIconButton {
                    visible: stats.chosenNovelTitle !== ""
                    icon: "close"
                    onTapped: stats.novelKey = ""
                }
                Item { Layout.fillWidth: true }
            }

            Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: AppColors.hairline }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                AccentSpinner {
                    objectName: "statsLoading"
                    anchors.centerIn: parent
                    visible: stats.loading
                    width: 28
                    height: 28
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    width: parent.width - 40
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    visible: stats.error !== ""
                    text: stats.error
                    color: AppColors.textSecondary
                }
                StatsBody {
                    objectName: "statsBody"
                    anchors.fill: parent
                    endPadding: page.contentPadding
                    visible: !stats.loading && stats.error === ""
                    model: stats
                    goalSheet: goalSheet
                    devices: devices
                    onReviewDevices: devicesSheet.open()
                    onOpenRecap: year => recapScreen.openFor(year)
                }
            }
        }
    }
}
