import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Ai
import Velmora.Reader.Sheets
import Velmora.Story.Summary

// The AI summary of the chapter on screen: a stored one at once, else written once the sheet shows (only when
// the chapter has text); it can be made again and copied.
Rectangle {
    id: root
    objectName: "aiSummarySheet"
    readonly property var args: StorySummarySheets.pending
    ReaderSettingsSheetModel { id: palette }
    readonly property var c: palette.colors
    readonly property alias model: s
    color: c.bg
    radius: 20
    width: parent ? parent.width : 520
    implicitHeight: column.implicitHeight + 24
    Material.foreground: c.text
    Material.accent: c.accent
    function tr(key, ...a) { return AppLocalizations.of.tr(key, ...a) }

    AiSummary { id: s }
    Component.onCompleted: {
        s.start(args.novelKey, args.chapterIdx, args.chapterTitle, args.chapterText)
        Qt.callLater(() => { if (s) s.generate(false) })
    }

    component SheetButton: Rectangle {
        id: b
        property string icon: ""
        property string label: ""
        signal tapped()
        implicitHeight: 36
        implicitWidth: row.implicitWidth + 24
        radius: 18
        color: "transparent"
        border.color: root.c.border
        Accessible.role: Accessible.Button
        Accessible.name: label
        RowLayout {
            id: row
            anchors.centerIn: parent
            spacing: 6
            AppIcon { name: b.icon; size: 16; color: root.c.accent }
            Text { textFormat: Text.PlainText; text: b.label; color: root.c.text; font.family: AppTheme.sansFamily; font.pixelSize: 13 }
        }
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: b.tapped() }
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 20
        anchors.topMargin: 20
        spacing: 14
        RowLayout {
            spacing: 8
            AppIcon { name: "auto_awesome"; size: 20; color: root.c.accent }
            Text {
                textFormat: Text.PlainText
                text: root.tr("aiSummaryTitle")
                color: root.c.text
                font.family: AppTheme.serifFamily
                font.pixelSize: 22
                font.weight: Font.Medium
            }
        }
        StyledBusyIndicator {
            objectName: "aiSummaryLoading"
            Layout.alignment: Qt.AlignHCenter
            visible: s.loading
            running: visible
        }
        ColumnLayout {
            objectName: "aiSummaryError"
            Layout.fillWidth: true
            visible: !s.loading && s.errorText !== ""
            spacing: 10
            Text {
                Layout.fillWidth: true
                text: s.errorText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: root.c.textSecondary
                font.family: AppTheme.sansFamily
                font.pixelSize: 14
            }
            RowLayout {
                spacing: 8
                SheetButton { objectName: "aiSummaryRetry"; icon: "refresh"; label: root.tr("aiRegenerate"); onTapped: s.generate(true) }
                SheetButton { icon: "tune"; label: root.tr("aiSettingsTitle"); onTapped: AiSheets.openAiSettings(root, true) }
            }
        }
        TextEdit {
            objectName: "aiSummaryText"
            Layout.fillWidth: true
            visible: !s.loading && s.errorText === "" && s.hasSummary
            readOnly: true
            selectByMouse: true
            text: s.summary
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            color: root.c.text
            selectionColor: Qt.rgba(root.c.accent.r, root.c.accent.g, root.c.accent.b, 0.3)
            font.family: AppTheme.serifFamily
            font.pixelSize: 17
        }
        RowLayout {
            objectName: "aiSummaryActions"
            visible: s.hasSummary && !s.loading
            spacing: 8
            SheetButton { objectName: "aiSummaryRegenerate"; icon: "refresh"; label: root.tr("aiRegenerate"); onTapped: s.generate(true) }
            SheetButton {
                objectName: "aiSummaryCopy"
                icon: "content_copy"
                label: root.tr("readerSelectionCopy")
                onTapped: {
                    s.copy()
                    AppNotices.showText(root.tr("aiCopied"))
                }
            }
        }
    }
}
