import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Lamps
import Velmora.Components
import Velmora.L10n
import Velmora.LampScreens

// The province or city for the lamp: while nothing is typed "Not set" and the network's suggestion head the
// list; every region is found by its name (Vietnamese names also without their accents). The privacy note
// always closes the list. A tap closes with { id } ("" for "Not set").
Column {
    id: picker
    property LampsScreenModel lamps
    property string query: ""
    // Fixed when the picker opens: the current choice and the suggestion do not follow later changes.
    readonly property var opened: lamps ? lamps.regionPicker("") : ({})
    readonly property string current: opened.current || ""
    readonly property var suggested: opened.suggested || null
    readonly property var rows: lamps ? (lamps.regionPicker(query).rows || []) : []
    readonly property bool typed: query.trim() !== ""
    padding: 20
    spacing: 8
    // The picker takes 86 % of the most height its sheet may have; the list fills what the field leaves.
    readonly property real room: Math.round(Sheets.contentRoom(picker, picker.Window.window) * 0.86)
    // Typing searches at once, without a click into the field first.
    Component.onCompleted: search.forceActiveFocus()

    TextField {
        id: search
        objectName: "regionSearch"
        width: picker.width - 40
        placeholderText: AppLocalizations.of.tr("lampsRegionSearch")
        leftPadding: 36
        onTextChanged: picker.query = text
        background: Rectangle { radius: 14; color: LampsNight.surfaceRaised }
        AppIcon { x: 10; anchors.verticalCenter: parent.verticalCenter; name: "search"; size: 18; color: LampsNight.textSecondary }
    }
    component PickRow: Item {
        id: row
        property string title
        property string subtitle: ""
        property bool checked: false
        signal tapped()
        height: Math.max(46, texts.height + 14)
        Column {
            id: texts
            x: 4; width: parent.width - 36
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text { width: parent.width; elide: Text.ElideRight; textFormat: Text.PlainText; text: row.title; font { family: AppTheme.sansFamily; pixelSize: 15 } color: LampsNight.text }
            Text { visible: row.subtitle !== ""; width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText; text: row.subtitle; font: AppTheme.font(AppTheme.sansFamily, 12.5); color: LampsNight.textSecondary }
        }
        AppIcon { visible: row.checked; anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter; name: "check"; size: 20; color: LampsNight.accent }
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: row.tapped() }
    }
    component Caption: Text {
        topPadding: 10; bottomPadding: 4
        textFormat: Text.PlainText
        font { family: AppTheme.sansFamily; pixelSize: 11; letterSpacing: AppTheme.tracking(1.4, text) }
        color: LampsNight.textMuted
    }
    // Every row is built at once (a country has at most a few dozen regions), so the list is one column.
    Flickable {
        id: scroller
        width: picker.width - 40
        height: Math.max(200, picker.room - 2 * picker.padding - search.height - picker.spacing)
        contentHeight: list.height
        clip: true
        ScrollBar.vertical: ScrollBar {}
        Column {
            id: list
            width: scroller.width
            PickRow {
                objectName: "regionNotSet"
                visible: !picker.typed
                width: list.width
                title: AppLocalizations.of.tr("lampsRegionNone")
                subtitle: AppLocalizations.of.tr("lampsRegionNoneSub")
                checked: picker.current === ""
                onTapped: Sheets.close(picker, { id: "" })
            }
            Caption { visible: !picker.typed && picker.suggested !== null; width: list.width; text: AppLocalizations.of.tr("lampsRegionSuggested").toUpperCase() }
            PickRow {
                objectName: "regionSuggested"
                visible: !picker.typed && picker.suggested !== null
                width: list.width
                title: picker.suggested ? picker.suggested.name : ""
                checked: picker.suggested !== null && picker.suggested.id === picker.current
                onTapped: Sheets.close(picker, { id: picker.suggested.id })
            }
            Caption { visible: !picker.typed; width: list.width; text: AppLocalizations.of.tr("lampsRegionList").toUpperCase() }
            Repeater {
                objectName: "regionList"
                model: picker.rows
                delegate: PickRow {
                    required property var modelData
                    objectName: "regionRow"
                    width: list.width
                    title: modelData.name
                    checked: modelData.id === picker.current
                    onTapped: Sheets.close(picker, { id: modelData.id })
                }
            }
            Text {
                width: list.width
                topPadding: 12
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.5)
                text: AppLocalizations.of.tr("lampsRegionPrivacy")
                font { family: AppTheme.sansFamily; pixelSize: 12 }
                color: LampsNight.textMuted
            }
        }
    }
}
