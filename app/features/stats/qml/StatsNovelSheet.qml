import QtQuick
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components

// Limits the page to one title, or to all of them.
AdaptiveSheet {
    id: sheet
    objectName: "novelSheet"
    property var model
    signal picked(string key)
    isScrollControlled: true
    hasBackgroundColor: true
    backgroundColor: AppColors.surface

    sheetContent: Component {
        Column {
            width: parent ? parent.width : 0
            topPadding: 12
            bottomPadding: 12
            SheetHandleBox { anchors.horizontalCenter: parent.horizontalCenter }
            Repeater {
                model: [{ key: "", title: AppLocalizations.of.tr("settingsStatsAllNovels"), coverUrl: "", coverPath: "", all: true }]
                    .concat(sheet.model ? sheet.model.novelOptions : [])
                delegate: Item {
                    id: tile
                    objectName: "novelTile_" + (modelData.all ? "all" : modelData.key)
                    required property var modelData
                    readonly property bool chosen: sheet.model && sheet.model.novelKey === modelData.key
                    width: parent.width
                    height: 58
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 20
                        anchors.rightMargin: 20
                        spacing: 12
                        Rectangle {
                            Layout.preferredWidth: 30
                            Layout.preferredHeight: 42
                            radius: 4
                            clip: true
                            color: AppColors.surfaceRaised
                            // A chart for "All novels", a book where there is no cover or it failed; a cover
                            // still on its way leaves the plain raised box.
                            AppIcon {
                                objectName: "novelTileMark"
                                anchors.centerIn: parent
                                visible: img.status === Image.Null || img.status === Image.Error
                                name: tile.modelData.all ? "insights" : "menu_book"
                                size: 16
                                color: AppColors.textMuted
                            }
                            Image {
                                id: img
                                anchors.fill: parent
                                fillMode: Image.PreserveAspectCrop
                                sourceSize.width: 90
                                asynchronous: true
                                source: tile.modelData.coverPath ? "file://" + tile.modelData.coverPath : (tile.modelData.coverUrl || "")
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            text: tile.modelData.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: AppTheme.font(AppTheme.sansFamily, 14, tile.chosen ? 600 : 400)
                            color: tile.chosen ? AppColors.accentInk : AppColors.text
                        }
                        AppIcon { visible: tile.chosen; name: "check"; size: 18; color: AppColors.accent }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            sheet.picked(tile.modelData.key)
                            sheet.close()
                        }
                    }
                }
            }
        }
    }
}
