import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n

// Several book links on one page: the user ticks the ones to import. Answers the ticked links in the page's
// order, or null when dismissed.
AdaptiveSheet {
    id: picker
    objectName: "browserBookPicker"
    property var urls: []
    property var names: []
    property var ticked: []
    readonly property int tickedCount: ticked.filter(t => t).length
    isScrollControlled: true

    function choose(links, displayNames) {
        urls = links
        names = displayNames
        ticked = links.map(() => false)
        result = null
        open()
    }
    function toggle(index) {
        const next = ticked.slice()
        next[index] = !next[index]
        ticked = next
    }
    function toggleAll() {
        const all = tickedCount === urls.length
        ticked = urls.map(() => !all)
    }
    function importTicked() {
        done(urls.filter((u, i) => ticked[i]))
    }

    sheetContent: Component {
        Column {
            padding: 20
            spacing: 8
            readonly property real inner: width - 40
            Item {
                width: parent.inner
                height: Math.max(titleText.implicitHeight, allButton.implicitHeight)
                Text {
                    textFormat: Text.PlainText
                    id: titleText
                    anchors.left: parent.left
                    anchors.right: allButton.left
                    anchors.verticalCenter: parent.verticalCenter
                    wrapMode: Text.Wrap
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                    color: AppColors.text
                    text: AppLocalizations.of.tr("discoverSelectEpubsTitle")
                }
                Button {
                    id: allButton
                    font.capitalization: Font.MixedCase
                    objectName: "pickerSelectAll"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    flat: true
                    text: AppLocalizations.of.tr("rulePackSelectAll")
                    onClicked: picker.toggleAll()
                }
            }
            Repeater {
                model: picker.urls
                delegate: ItemDelegate {
                    objectName: "pickerRow" + index
                    width: parent ? parent.width - 40 : 0
                    leftPadding: 4
                    rightPadding: 4
                    onClicked: picker.toggle(index)
                    contentItem: Row {
                        spacing: 8
                        CheckBox {
                            anchors.verticalCenter: parent.verticalCenter
                            checked: picker.ticked[index] === true
                            onToggled: picker.toggle(index)
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 56
                            Text {
                                textFormat: Text.PlainText
                                width: parent.width
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                font.pixelSize: 15
                                color: AppColors.text
                                text: picker.names[index] || ""
                            }
                            Text {
                                textFormat: Text.PlainText
                                width: parent.width
                                elide: Text.ElideMiddle
                                font.pixelSize: 12
                                color: AppColors.textSecondary
                                text: modelData
                            }
                        }
                    }
                }
            }
            AccentButton {
                font.capitalization: Font.MixedCase
                objectName: "pickerImport"
                width: parent.inner
                highlighted: true
                enabled: picker.tickedCount > 0
                text: AppLocalizations.of.tr("discoverImportCount", picker.tickedCount)
                onClicked: picker.importTicked()
            }
        }
    }
}
