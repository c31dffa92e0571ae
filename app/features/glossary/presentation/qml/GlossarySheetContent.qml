import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Reader.Sheets
import Velmora.Glossary

// A novel's glossary in the language the sheet opened with: the switch for AI translation, search (past six
// terms), kind chips, the terms (tap to edit), the ignored ones with Restore, and Add term. Closing it marks
// every term of the language seen.
Item {
    id: root
    objectName: "glossarySheet"
    ReaderSettingsSheetModel { id: palette }
    readonly property var c: palette.colors
    Material.foreground: c.text
    Material.accent: c.accent
    Material.background: c.surface
    function tr(key, ...args) { return AppLocalizations.of.tr(key, ...args) }

    GlossarySheetModel { id: m }
    Component.onCompleted: m.novelKey = GlossarySheets.pending.novelKey || ""
    Component.onDestruction: m.markAllSeen()

    width: parent ? parent.width : 520
    readonly property real maxHeight: Sheets.contentRoom(root, Window.window, 0.85)
    implicitHeight: Math.min(maxHeight, head.height + list.contentHeight + foot.height + 16)

    function edit(term) {
        const source = term ? term.source : ""
        const popup = GlossarySheets.showGlossaryTermSheet(root, term)
        popup.finished.connect(result => {
            if (result && m)
                m.apply(source, result)
        })
    }

    Column {
        id: head
        x: 20
        width: parent.width - 40
        topPadding: 10
        spacing: 10
        SheetHandleBox { anchors.horizontalCenter: parent.horizontalCenter }
        Text {
            textFormat: Text.PlainText
            text: root.tr("glossaryTitle")
            font.family: AppTheme.serifFamily
            font.pixelSize: 22
            color: root.c.text
        }
        Text {
            textFormat: Text.PlainText
            objectName: "glossaryLanguageLine"
            visible: m.lang !== ""
            width: parent.width
            text: m.lang === "polish" ? root.tr("glossaryPolishLine") : root.tr("glossaryLanguageLine", m.languageLabel)
            font.family: AppTheme.sansFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: root.c.accent
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            wrapMode: Text.WordWrap
            text: root.tr("glossaryExplainer")
            font.family: AppTheme.sansFamily
            font.pixelSize: 12
            color: root.c.textSecondary
        }
        Item {
            width: parent.width
            height: Math.max(onLabel.implicitHeight, onSwitch.implicitHeight)
            Text {
                textFormat: Text.PlainText
                id: onLabel
                anchors.left: parent.left
                anchors.right: onSwitch.left
                anchors.verticalCenter: parent.verticalCenter
                text: root.tr("glossaryEnabled")
                wrapMode: Text.WordWrap
                font.family: AppTheme.sansFamily
                font.pixelSize: 15
                color: root.c.text
            }
            AppSwitch {
                colors: root.c
                id: onSwitch
                objectName: "glossarySwitch"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                checked: m.glossaryOn
                onToggled: m.setGlossaryOn(checked)
            }
        }
        TextField {
            id: searchField
            objectName: "glossarySearch"
            background: FilledFieldBackground { colors: root.c }
            topPadding: 12
            bottomPadding: 12
            leftPadding: 12
            rightPadding: 12
            visible: m.searchShown
            width: parent.width
            placeholderText: root.tr("glossarySearchHint")
            color: root.c.text
            placeholderTextColor: root.c.textTertiary
            inputMethodHints: Qt.ImhNoPredictiveText
            // A new search is a new list, read from its top.
            onTextChanged: {
                list.startOver()
                m.search = text
            }
        }
        Flickable {
            objectName: "glossaryKindChips"
            visible: m.kindChips.length > 0
            width: parent.width
            height: 30
            contentWidth: chipRow.width
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Row {
                id: chipRow
                spacing: 8
                Repeater {
                    model: m.kindChips
                    delegate: Rectangle {
                        id: chip
                        required property var modelData
                        objectName: "glossaryKind_" + (modelData.kind || "all")
                        height: 30
                        width: chipText.implicitWidth + 26
                        radius: 15
                        color: modelData.selected ? Qt.rgba(root.c.accent.r, root.c.accent.g, root.c.accent.b, 0.14)
                                                  : root.c.surface
                        border.color: modelData.selected ? root.c.accent : root.c.border
                        Accessible.role: Accessible.Button
                        Accessible.name: chipText.text
                        Accessible.checkable: true
                        Accessible.checked: modelData.selected
                        Text {
                            textFormat: Text.PlainText
                            id: chipText
                            anchors.centerIn: parent
                            text: root.tr(chip.modelData.key)
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 13
                            font.weight: chip.modelData.selected ? Font.DemiBold : Font.Normal
                            color: chip.modelData.selected ? root.c.accent : root.c.textSecondary
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: {
                                list.startOver()
                                m.selectKind(chip.modelData.kind)
                            }
                        }
                    }
                }
            }
        }
        Item { width: 1; height: 2 }
    }

    // Every edit hands over new rows; the list keeps the reader's place across them.
    PlaceKeepingListView {
        id: list
        objectName: "glossaryList"
        x: 20
        y: head.height
        width: parent.width - 40
        height: root.height - y - foot.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        model: m.rows
        delegate: GlossaryTermRow {
            required property var modelData
            objectName: "glossaryRow_" + modelData.source
            width: list.width
            term: modelData
            c: root.c
            onTapped: root.edit(modelData)
        }
        footer: Column {
            width: list.width
            Item {
                objectName: "glossaryIgnoredHeader"
                visible: m.ignoredRows.length > 0
                width: parent.width
                height: visible ? 46 : 0
                Accessible.role: Accessible.Button
                Accessible.name: ignoredText.text
                Text {
                    textFormat: Text.PlainText
                    id: ignoredText
                    objectName: "glossaryIgnoredCount"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.tr("glossaryIgnoredSection", m.ignoredRows.length)
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: root.c.textSecondary
                }
                AppIcon {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    name: m.ignoredExpanded ? "expand_less" : "expand_more"
                    size: 20
                    color: root.c.textSecondary
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        m.ignoredExpanded = !m.ignoredExpanded
                        if (m.ignoredExpanded)
                            nextFrame.start()
                    }
                }
            }
            Repeater {
                model: m.ignoredExpanded ? m.ignoredRows : []
                delegate: GlossaryTermRow {
                    id: ignoredRow
                    required property var modelData
                    objectName: "glossaryIgnored_" + modelData.source
                    width: list.width
                    term: modelData
                    c: root.c
                    dimmed: true
                    trailing: Component {
                        Button {
                            objectName: "glossaryRestore"
                            flat: true
                            font.capitalization: Font.MixedCase
                            text: root.tr("glossaryRestore")
                            palette.buttonText: root.c.accent
                            onClicked: m.restore(ignoredRow.modelData.source)
                        }
                    }
                }
            }
        }
        // Once the expanded rows are laid out, the list glides to its end.
        Timer {
            id: nextFrame
            interval: 16
            onTriggered: {
                list.forceLayout()
                scrollToEnd.to = Math.max(list.originY, list.originY + list.contentHeight - list.height)
                scrollToEnd.restart()
            }
        }
        NumberAnimation {
            id: scrollToEnd
            target: list
            property: "contentY"
            duration: 260
            easing.type: Easing.OutCubic
        }
    }
    // The empty or no-match message, then Add term.
    Column {
        id: foot
        anchors.bottom: parent.bottom
        x: 20
        width: parent.width - 40
        bottomPadding: 12
        spacing: 8
        Text {
            objectName: "glossaryEmpty"
            visible: m.loaded && (m.termCount === 0 || (m.rows.length === 0 && m.ignoredRows.length === 0))
            width: parent.width
            topPadding: 16
            bottomPadding: 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: m.termCount === 0 ? root.tr("glossaryEmpty") : root.tr("glossaryNoMatch", m.search)
            font.family: AppTheme.sansFamily
            font.pixelSize: 13
            color: root.c.textSecondary
        }
        Button {
            id: addTerm
            objectName: "glossaryAddTerm"
            width: parent.width
            flat: true
            font.capitalization: Font.MixedCase
            text: root.tr("glossaryAddTerm")
            contentItem: Item {
                implicitHeight: 24
                implicitWidth: addRow.implicitWidth
                Row {
                    id: addRow
                    anchors.centerIn: parent
                    spacing: 6
                    AppIcon {
                        objectName: "glossaryAddTermIcon"
                        name: "add"
                        size: 18
                        color: root.c.accent
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: addTerm.text
                        font: addTerm.font
                        color: root.c.accent
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
            onClicked: root.edit(null)
        }
    }
}
