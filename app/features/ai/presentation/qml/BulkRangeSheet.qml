import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Reader.Sheets
import Velmora.Ai

// Which downloaded chapters a bulk translation covers: the downloaded range, three quick ranges, a first and a
// last chapter typed (one-based), how many of them still need a translation and how many are skipped. Closes
// with { fromIdx, toIdx } (zero-based, inclusive); it starts nothing itself.
Item {
    id: root
    objectName: "bulkRangeSheet"
    ReaderSettingsSheetModel { id: palette }
    readonly property var c: palette.colors
    // The controls take the reader sheet's colours, whatever the application's theme.
    Material.foreground: c.text
    Material.accent: c.accent
    Material.background: c.surface
    function tr(key, ...args) { return AppLocalizations.of.tr(key, ...args) }

    property int current: 0
    BulkTranslateModel {
        id: bulk
        onPreviewReady: (serial, pending) => {
            if (serial !== root.previewSerial)
                return
            root.pending = pending
            root.alreadyTranslated = BulkRangeRules.downloadedIn(bulk.downloaded, root.askedFrom, root.askedTo) - pending
        }
    }
    Component.onCompleted: {
        current = AiSheets.pending.chapterIdx
        bulk.novelKey = AiSheets.pending.novelKey
    }
    // The fields are filled with the downloaded range once it is known.
    property bool filled: false
    Connections {
        target: bulk
        function onChanged() {
            if (root.filled || !bulk.downloadedLoaded)
                return
            root.filled = true
            if (bulk.downloaded.length > 0)
                root.apply(bulk.downloaded[0], bulk.downloaded[bulk.downloaded.length - 1])
        }
    }

    readonly property int fromIdx: BulkRangeRules.parse(fromField.text)
    readonly property int toIdx: BulkRangeRules.parse(toField.text)
    readonly property bool inverted: fromIdx >= 0 && toIdx >= 0 && toIdx < fromIdx
    property int pending: -1
    property int alreadyTranslated: 0
    property int previewSerial: 0
    function apply(from, to) {
        fromField.text = String(from + 1)
        toField.text = String(to + 1)
    }
    // Every field change asks again; only the answer to the latest ask counts.
    property int askedFrom: -1
    property int askedTo: -1
    function refreshPreview() {
        previewSerial += 1
        const from = BulkRangeRules.parse(fromField.text)
        const to = BulkRangeRules.parse(toField.text)
        if (from < 0 || to < 0 || to < from) {
            pending = -1
            alreadyTranslated = 0
            return
        }
        askedFrom = from
        askedTo = to
        bulk.preview(previewSerial, from, to)
    }

    width: parent ? parent.width : 420
    implicitHeight: column.implicitHeight

    Column {
        id: column
        x: 20
        width: root.width - 40
        topPadding: 10
        bottomPadding: 20
        spacing: 12
        SheetHandleBox {
            anchors.horizontalCenter: parent.horizontalCenter
            handleWidth: 36
            color: root.c.handle
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: root.tr("aiBulkTranslateRangeTitle")
            wrapMode: Text.Wrap
            font.family: AppTheme.sansFamily
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: root.c.text
        }
        Text {
            textFormat: Text.PlainText
            objectName: "nothingDownloaded"
            visible: bulk.downloadedLoaded && bulk.downloaded.length === 0
            width: parent.width
            wrapMode: Text.Wrap
            text: root.tr("aiBulkTranslateNothingDownloaded")
            font.family: AppTheme.sansFamily
            font.pixelSize: 14
            color: root.c.textSecondary
        }
        Column {
            visible: bulk.downloaded.length > 0
            width: parent.width
            spacing: 12
            Text {
                textFormat: Text.PlainText
                objectName: "availableRange"
                width: parent.width
                text: bulk.downloaded.length > 0
                      ? root.tr("aiBulkTranslateRangeAvailable", bulk.downloaded[0] + 1, bulk.downloaded[bulk.downloaded.length - 1] + 1)
                      : ""
                font.family: AppTheme.sansFamily
                font.pixelSize: 13
                color: root.c.textSecondary
            }
            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    model: BulkRangeRules.quickRanges(bulk.downloaded, root.current)
                    delegate: Rectangle {
                        required property var modelData
                        objectName: "range-" + modelData.key
                        width: chipText.implicitWidth + 24
                        height: 32
                        radius: 16
                        color: "transparent"
                        border.color: root.c.border
                        Accessible.role: Accessible.Button
                        Accessible.name: chipText.text
                        Text {
                            textFormat: Text.PlainText
                            id: chipText
                            anchors.centerIn: parent
                            text: parent.modelData.key === "all" ? root.tr("aiBulkTranslateRangeAll")
                                  : parent.modelData.key === "fromHere" ? root.tr("aiBulkTranslateRangeFromHere")
                                  : root.tr("aiBulkTranslateRangeNext", 30)
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 13
                            font.weight: Font.Medium
                            color: root.c.text
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: root.apply(parent.modelData.from, parent.modelData.to)
                        }
                    }
                }
            }
            Row {
                width: parent.width
                spacing: 12
                TextField {
                    id: fromField
                    objectName: "fromField"
                    color: root.c.text
                    leftPadding: 12
                    topPadding: 22
                    bottomPadding: 8
                    background: Rectangle {
                        radius: 10
                        color: root.c.surface
                        border.color: parent.activeFocus ? root.c.accent : root.c.border
                    }
                    width: (parent.width - 12) / 2
                    // The label floats to the top of the outline once the field holds a number or the focus,
                    // so a filled field still says which end of the range it is.
                    Text {
                        readonly property bool floating: fromField.activeFocus || fromField.length > 0
                        textFormat: Text.PlainText
                        x: fromField.leftPadding
                        y: floating ? 5 : (fromField.height - height) / 2
                        text: root.tr("downloadsFromChapterLabel")
                        font.family: AppTheme.sansFamily
                        font.pixelSize: floating ? 11 : 14
                        color: fromField.activeFocus ? root.c.accent : root.c.textSecondary
                    }
                    inputMethodHints: Qt.ImhDigitsOnly
                    validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
                    onTextChanged: root.refreshPreview()
                }
                TextField {
                    id: toField
                    objectName: "toField"
                    color: root.c.text
                    leftPadding: 12
                    topPadding: 22
                    bottomPadding: 8
                    background: Rectangle {
                        radius: 10
                        color: root.c.surface
                        border.color: parent.activeFocus ? root.c.accent : root.c.border
                    }
                    width: (parent.width - 12) / 2
                    // The label floats to the top of the outline once the field holds a number or the focus,
                    // so a filled field still says which end of the range it is.
                    Text {
                        readonly property bool floating: toField.activeFocus || toField.length > 0
                        textFormat: Text.PlainText
                        x: toField.leftPadding
                        y: floating ? 5 : (toField.height - height) / 2
                        text: root.tr("downloadsToChapterLabel")
                        font.family: AppTheme.sansFamily
                        font.pixelSize: floating ? 11 : 14
                        color: toField.activeFocus ? root.c.accent : root.c.textSecondary
                    }
                    inputMethodHints: Qt.ImhDigitsOnly
                    validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
                    onTextChanged: root.refreshPreview()
                }
            }
            Column {
                objectName: "rangeSummary"
                width: parent.width
                spacing: 4
                Text {
                    textFormat: Text.PlainText
                    visible: root.inverted
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: root.tr("downloadsToMustBeAfterFrom")
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 13
                    color: root.c.danger
                }
                Text {
                    textFormat: Text.PlainText
                    visible: !root.inverted && root.pending === 0
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: root.tr("aiBulkTranslateRangeNone")
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 13
                    color: root.c.textSecondary
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "skipping"
                    visible: !root.inverted && root.pending >= 0 && root.alreadyTranslated > 0
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: root.tr("aiBulkTranslateRangeSkipping", root.alreadyTranslated)
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 13
                    color: root.c.textSecondary
                }
            }
            SheetAccentButton {
                objectName: "startBulk"
                width: parent.width
                colors: root.c
                ink: bulk.onAccent(root.c.accent)
                enabled: root.pending > 0 && !root.inverted
                text: root.tr("aiBulkTranslateRangeCta", Math.max(0, root.pending))
                onClicked: Sheets.close(root, { fromIdx: root.fromIdx, toIdx: root.toIdx })
            }
        }
    }
}
