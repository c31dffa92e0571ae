import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.Lamps
import Velmora.Components
import Velmora.L10n
import Velmora.Circles

// Right after landing: the book read today for the nightstand (another title may be chosen) and a line for
// the user's circles, both optional. It sends and stores nothing: "Done" closes it with { book, show, line },
// where `book` is set only when another title was chosen and `show` is null when no book was offered.
Column {
    id: sheet
    property bool offerLine: false
    property var book: null
    property var titles: []
    property bool share: true
    property var chosen: book
    property bool show: share
    readonly property bool lineShown: offerLine && circles.enabled && Circles.signedIn && circles.count > 0
    padding: 20
    spacing: 0

    MyCirclesModel { id: circles }

    Text {
        textFormat: Text.PlainText
        width: sheet.width - 40
        wrapMode: Text.Wrap
        text: AppLocalizations.of.tr("lampsLeaveTitle")
        font { family: AppTheme.serifFamily; pixelSize: 22 }
        color: LampsNight.text
    }
    Item { width: 1; height: 4 }
    Text {
        textFormat: Text.PlainText
        width: sheet.width - 40
        wrapMode: Text.Wrap
        lineHeightMode: Text.FixedHeight
        lineHeight: AppTheme.lineStep(font, 1.45)
        text: AppLocalizations.of.tr("lampsLeaveSub")
        font { family: AppTheme.sansFamily; pixelSize: 13 }
        color: LampsNight.textSecondary
    }
    Item { width: 1; height: sheet.lineShown ? 16 : 0 }
    LampTextArea {
        id: line
        objectName: "leaveLine"
        counterName: "leaveLineCount"
        visible: sheet.lineShown
        width: sheet.width - 40
        minLines: 1
        maxLines: 3
        maxLength: 140
        placeholderText: AppLocalizations.of.tr("circlesLineHint")
        font { family: AppTheme.serifFamily; italic: true; pixelSize: 17 }
        textColor: LampsNight.text
        fieldBackground: Rectangle { radius: 14; color: LampsNight.background; border.color: LampsNight.hairline }
    }
    Item { width: 1; height: sheet.chosen !== null ? 12 : 0 }
    Rectangle {
        objectName: "leaveBook"
        visible: sheet.chosen !== null
        width: sheet.width - 40
        height: bookRow.height + 24
        radius: 14
        color: "transparent"
        border.color: LampsNight.hairline
        Row {
            id: bookRow
            x: 14; y: 12
            width: parent.width - 28
            spacing: 8
            Column {
                width: parent.width - toggle.width - 8
                spacing: 4
                Text { width: parent.width; text: sheet.chosen || ""; textFormat: Text.PlainText; maximumLineCount: 2; wrapMode: Text.Wrap; elide: Text.ElideRight; font { family: AppTheme.serifFamily; italic: true; pixelSize: 16 } color: LampsNight.text }
                Text {
                    textFormat: Text.PlainText
                    objectName: "leaveChange"
                    visible: sheet.titles.length > 1
                    text: AppLocalizations.of.tr("lampsAskChange")
                    font { family: AppTheme.sansFamily; pixelSize: 12 }
                    color: LampsNight.accent
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            const picker = Sheets.showAdaptiveSheet(sheet, bookPicker, { colors: LampsNight, isScrollControlled: true })
                            picker.finished.connect(title => { if (title) sheet.chosen = title })
                        }
                    }
                }
                Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("lampsShareBookSwitch"); font { family: AppTheme.sansFamily; pixelSize: 12 } color: LampsNight.textSecondary }
            }
            AppSwitch {
                id: toggle
                objectName: "leaveShow"
                checked: sheet.show
                colors: LampsNight
                onToggled: sheet.show = checked
            }
        }
    }
    Component {
        id: bookPicker
        LampBookPicker { titles: sheet.titles; current: sheet.chosen || "" }
    }
    Item { width: 1; height: 18 }
    Button {
        objectName: "leaveDone"
        // Its face fills the whole height: the control style would keep 6 above and below it.
        topInset: 0; bottomInset: 0
        width: sheet.width - 40
        height: 50
        text: AppLocalizations.of.tr("lampsLeaveDone")
        font.capitalization: Font.MixedCase
        Material.foreground: "#1A1714"
        background: Rectangle { radius: 25; color: LampsNight.accent }
        onClicked: Sheets.close(sheet, {
            show: sheet.book === null ? null : sheet.show,
            line: sheet.lineShown ? line.text.trim() : "",
            book: sheet.chosen === sheet.book ? null : sheet.chosen
        })
    }
}
