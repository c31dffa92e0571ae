import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.AddNovel

// Picks a site to browse: favourites, top picks, language groups and custom sources, searchable. Finishes
// with the chosen address, or with nothing when closed.
AdaptiveSheet {
    id: sheet
    property SourcePickerModel model: SourcePickerModel {}
    isScrollControlled: true
    onAboutToShow: { sheet.result = null; model.search = "" }
    sheetContent: Component {
        ColumnLayout {
            id: body
            spacing: 12
            function tr(key, arg) { return arg === undefined ? AppLocalizations.of.tr(key) : AppLocalizations.of.tr(key, arg) }
            Item { Layout.preferredHeight: 8 }
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 12
                Label {
                    textFormat: Text.PlainText
                    text: body.tr("addNovelPickSource")
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    color: AppColors.text
                    Layout.fillWidth: true
                }
                ToolButton { text: "✕"; onClicked: sheet.done(null) }
            }
            TextField {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                placeholderText: body.tr("discoverSearchSourcesHint")
                text: sheet.model.search
                onTextChanged: sheet.model.search = text
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: AppColors.hairline }

            // Loading: skeleton tiles.
            GridLayout {
                visible: sheet.model.state === "loading"
                columns: 2
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                columnSpacing: 10
                rowSpacing: 10
                Repeater {
                    model: 6
                    Rectangle { Layout.fillWidth: true; height: 64; radius: 12; color: AppColors.surfaceRaised }
                }
            }
            ColumnLayout {
                visible: sheet.model.state === "error"
                Layout.alignment: Qt.AlignHCenter
                Label { textFormat: Text.PlainText; text: body.tr("discoverSourcesLoadFailed"); color: AppColors.textSecondary }
                Button { text: body.tr("commonRetry"); Layout.alignment: Qt.AlignHCenter; onClicked: sheet.model.retry() }
            }
            Label {
                textFormat: Text.PlainText
                visible: sheet.model.state === "data" && sheet.model.sections.length === 0
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 24
                color: AppColors.textMuted
                text: sheet.model.search.trim().length === 0 ? body.tr("addNovelNoSources")
                                                             : body.tr("discoverNoSourcesMatch", sheet.model.search.trim())
            }
            Repeater {
                model: sheet.model.state === "data" ? sheet.model.sections : []
                ColumnLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    spacing: 10
                    RowLayout {
                        spacing: 8
                        Label {
                            textFormat: Text.PlainText
                            visible: modelData.highlighted
                            text: "★"
                            color: AppColors.accent
                        }
                        Label {
                            textFormat: Text.PlainText
                            text: modelData.titleKey ? body.tr(modelData.titleKey) : modelData.title
                            font.weight: Font.DemiBold
                            color: AppColors.text
                        }
                        Label {
                            textFormat: Text.PlainText
                            text: modelData.count
                            leftPadding: 6; rightPadding: 6
                            color: modelData.highlighted ? AppColors.accent : AppColors.textMuted
                            font.weight: Font.DemiBold
                            background: Rectangle { radius: 6; color: AppColors.surfaceRaised }
                        }
                    }
                    Repeater {
                        model: modelData.rows
                        RowLayout {
                            required property var modelData
                            Layout.fillWidth: true
                            spacing: 10
                            Repeater {
                                model: 2
                                Item {
                                    required property int index
                                    readonly property var tile: index < parent.modelData.length ? parent.modelData[index] : null
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    implicitHeight: 64
                                    Rectangle {
                                        visible: tile !== null
                                        anchors.fill: parent
                                        radius: 12
                                        color: Qt.rgba(AppColors.surfaceRaised.r, AppColors.surfaceRaised.g, AppColors.surfaceRaised.b, 0.45)
                                        MouseArea { anchors.fill: parent; onClicked: sheet.done(tile.address) }
                                        RowLayout {
                                            anchors.fill: parent
                                            anchors.margins: 12
                                            spacing: 10
                                            Rectangle {
                                                width: 40; height: 40; radius: 8
                                                color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.12)
                                                Label {
                                                    textFormat: Text.PlainText
                                                    anchors.centerIn: parent
                                                    text: tile === null ? "" : (tile.custom ? "◎" : (tile.name.length ? tile.name[0].toUpperCase() : "?"))
                                                    color: AppColors.accent
                                                    font.bold: true
                                                }
                                            }
                                            ColumnLayout {
                                                Layout.fillWidth: true
                                                spacing: 2
                                                Label { textFormat: Text.PlainText; text: tile ? tile.name : ""; elide: Text.ElideRight; font.weight: Font.DemiBold; color: AppColors.text; Layout.fillWidth: true }
                                                Label { textFormat: Text.PlainText; text: tile ? tile.host : ""; elide: Text.ElideRight; color: AppColors.textMuted; Layout.fillWidth: true }
                                            }
                                            ToolButton {
                                                text: tile && tile.favorite ? "★" : "☆"
                                                onClicked: sheet.model.toggleFavorite(tile.host)
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
            Item { Layout.preferredHeight: 24 }
        }
    }
}
