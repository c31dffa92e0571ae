import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components

// A date range of our own over the month grid: the first tap picks the start, the second the end; from
// 1 January 2015 to today. Dismissing it changes nothing.
AdaptiveSheet {
    id: sheet
    signal picked(date start, date end)
    property date start
    property date end
    property bool hasStart: false
    property bool hasEnd: false
    property int shownYear: 2026
    property int shownMonth: 0
    readonly property date firstDay: new Date(2015, 0, 1)
    // Today on the application's clock.
    property date today: new Date()
    isScrollControlled: true
    hasBackgroundColor: true
    backgroundColor: AppColors.surface

    function openWith(from, to, todayDate) {
        if (todayDate instanceof Date && !isNaN(todayDate.getTime()))
            today = todayDate
        const now = today
        const valid = from instanceof Date && !isNaN(from.getTime())
        start = valid ? from : new Date(now.getTime() - 518400000)
        end = valid && to instanceof Date && !isNaN(to.getTime()) ? to : now
        hasStart = true
        hasEnd = true
        shownYear = end.getFullYear()
        shownMonth = end.getMonth()
        open()
    }
    function dayValue(d) { return d.getFullYear() * 10000 + d.getMonth() * 100 + d.getDate() }
    function tap(d) {
        if (dayValue(d) < dayValue(firstDay) || dayValue(d) > dayValue(today))
            return
        if (!hasStart || hasEnd) {
            start = d; hasStart = true; hasEnd = false
        } else if (dayValue(d) < dayValue(start)) {
            start = d
        } else {
            end = d; hasEnd = true
        }
    }

    sheetContent: Component {
        Column {
            width: parent ? parent.width : 0
            padding: 20
            spacing: 12
            SheetHandleBox { anchors.horizontalCenter: parent.horizontalCenter }
            RowLayout {
                width: parent.width - 40
                HeaderIconButton {
                    icon: "chevron_left"
                    enabled: sheet.shownYear * 12 + sheet.shownMonth > 2015 * 12
                    onTapped: { if (sheet.shownMonth === 0) { sheet.shownMonth = 11; sheet.shownYear-- } else sheet.shownMonth-- }
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: grid.monthTitle
                    font: AppTheme.font(AppTheme.serifFamily, 17, 500)
                    color: AppColors.text
                }
                HeaderIconButton {
                    icon: "chevron_right"
                    enabled: sheet.shownYear * 12 + sheet.shownMonth < sheet.today.getFullYear() * 12 + sheet.today.getMonth()
                    onTapped: { if (sheet.shownMonth === 11) { sheet.shownMonth = 0; sheet.shownYear++ } else sheet.shownMonth++ }
                }
            }
            DayOfWeekRow {
                width: parent.width - 40
                locale: grid.locale
                delegate: Text {
                    textFormat: Text.PlainText
                    required property string shortName
                    horizontalAlignment: Text.AlignHCenter
                    text: shortName
                    font: AppTheme.font(AppTheme.monoFamily, 11, 400)
                    color: AppColors.textMuted
                }
            }
            MonthGrid {
                id: grid
                objectName: "rangeGrid"
                width: parent.width - 40
                height: 6 * 40
                month: sheet.shownMonth
                year: sheet.shownYear
                locale: Qt.locale(AppLocalizations.localeName)
                readonly property string monthTitle: locale.standaloneMonthName(month) + " " + year
                delegate: Rectangle {
                    required property var model
                    readonly property int value: sheet.dayValue(model.date)
                    readonly property bool inRange: sheet.hasStart && (sheet.hasEnd
                        ? value >= sheet.dayValue(sheet.start) && value <= sheet.dayValue(sheet.end)
                        : value === sheet.dayValue(sheet.start))
                    readonly property bool selectable: value >= sheet.dayValue(sheet.firstDay) && value <= sheet.dayValue(sheet.today)
                    implicitWidth: 36
                    implicitHeight: 36
                    radius: 18
                    color: inRange ? AppColors.accent : "transparent"
                    opacity: model.month === grid.month ? 1 : 0.35
                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: parent.model.day
                        font: AppTheme.font(AppTheme.sansFamily, 13, parent.inRange ? 600 : 400)
                        color: parent.inRange ? AppColors.onAccent : (parent.selectable ? AppColors.text : AppColors.textMuted)
                    }
                }
                onClicked: (date) => sheet.tap(date)
            }
            RowLayout {
                width: parent.width - 40
                Item { Layout.fillWidth: true }
                // The labels as the catalogue writes them, not in the control style's capitals.
                Button {
                    objectName: "rangeCancel"
                    flat: true
                    font.capitalization: Font.MixedCase
                    text: AppLocalizations.of.tr("commonCancel")
                    onClicked: sheet.close()
                }
                Button {
                    objectName: "rangeConfirm"
                    enabled: sheet.hasStart && sheet.hasEnd
                    font.capitalization: Font.MixedCase
                    text: AppLocalizations.of.tr("commonOk")
                    onClicked: {
                        sheet.picked(sheet.start, sheet.end)
                        sheet.close()
                    }
                }
            }
        }
    }
}
