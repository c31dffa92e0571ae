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
    // Three quarters of the window high whatever it holds; the sections scroll inside it.
    dragSizes: ({ initial: 0.75, min: 0.5, max: 0.95 })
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
                ToolButton {
                    objectName: "pickerClose"
                    contentItem: AppIcon { name: "close"; size: 22; color: AppColors.text; horizontalAlignment: Text.AlignHCenter }
                    ToolTip.visible: hovered
                    ToolTip.text: body.tr("commonClose")
                    Accessible.name: body.tr("commonClose")
                    onClicked: sheet.done(null)
                }
            }
            SourceSearchField {
                objectName: "pickerSearch"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                text: sheet.model.search
                onEdited: text => sheet.model.search = text
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: AppColors.hairline }

            Flickable {
                objectName: "pickerScroller"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                contentWidth: width
                contentHeight: pickerContent.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                ColumnLayout {
                    id: pickerContent
                    width: parent.width
                    spacing: 12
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
                            // A tile's shape: the icon square and two bars.
                            Rectangle {
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                height: 64
                                radius: 12
                                color: Qt.rgba(AppColors.surfaceRaised.r, AppColors.surfaceRaised.g, AppColors.surfaceRaised.b, 0.45)
                                Rectangle { id: skeletonIcon; x: 12; anchors.verticalCenter: parent.verticalCenter; width: 40; height: 40; radius: 8; color: AppColors.surfaceRaised }
                                Column {
                                    anchors { left: skeletonIcon.right; leftMargin: 10; right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                                    spacing: 8
                                    Rectangle { width: parent.width; height: 12; radius: 4; color: AppColors.surfaceRaised }
                                    Rectangle { width: 70; height: 10; radius: 4; color: AppColors.surfaceRaised }
                                }
                            }
                        }
                    }
                    ColumnLayout {
                        visible: sheet.model.state === "error"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: 24
                        spacing: 10
                        AppIcon { Layout.alignment: Qt.AlignHCenter; name: "error_outline"; size: 40; color: AppColors.error }
                        Label { textFormat: Text.PlainText; Layout.alignment: Qt.AlignHCenter; text: body.tr("discoverSourcesLoadFailed"); color: AppColors.textSecondary }
                        // A tonal retry: the fill is the raised surface, the label keeps the text colour.
                        Button {
                            Layout.alignment: Qt.AlignHCenter
                            text: body.tr("commonRetry")
                            background: Rectangle { implicitHeight: 40; implicitWidth: 96; radius: 8; color: AppColors.surfaceRaised; opacity: parent.down ? 0.8 : 1 }
                            contentItem: Label { textFormat: Text.PlainText; text: parent.text; color: AppColors.text; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                            onClicked: sheet.model.retry()
                        }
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
                                AppIcon {
                                    visible: modelData.highlighted
                                    name: modelData.titleKey === "discoverSectionFavorites" ? "bookmark" : "star"
                                    size: 18
                                    color: AppColors.accent
                                }
                                Label {
                                    textFormat: Text.PlainText
                                    text: modelData.titleKey ? body.tr(modelData.titleKey) : modelData.title
                                    font.pixelSize: 14
                                    font.weight: Font.DemiBold
                                    color: AppColors.text
                                }
                                Label {
                                    textFormat: Text.PlainText
                                    text: modelData.count
                                    leftPadding: 6; rightPadding: 6
                                    font.pixelSize: 11
                                    color: modelData.highlighted ? AppColors.accentInk : AppColors.textMuted
                                    font.weight: Font.DemiBold
                                    background: Rectangle {
                                        radius: 6
                                        color: modelData.highlighted ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.12)
                                                                     : AppColors.surfaceRaised
                                    }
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
                                                    // The site's icon; without one, or when it fails, the globe of a custom
                                                    // source or the name's first letter.
                                                    Rectangle {
                                                        width: 40; height: 40; radius: 8
                                                        color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.12)
                                                        clip: true
                                                        Image {
                                                            id: favicon
                                                            objectName: "pickerSourceIcon"
                                                            anchors.fill: parent
                                                            anchors.margins: 4
                                                            visible: status === Image.Ready
                                                            source: tile && tile.favicon ? tile.favicon : ""
                                                            fillMode: Image.PreserveAspectFit
                                                            asynchronous: true
                                                            cache: true
                                                        }
                                                        AppIcon {
                                                            anchors.centerIn: parent
                                                            visible: favicon.status !== Image.Ready && tile !== null && tile.custom
                                                            name: "public"
                                                            size: 22
                                                            color: AppColors.accent
                                                        }
                                                        Label {
                                                            textFormat: Text.PlainText
                                                            anchors.centerIn: parent
                                                            visible: favicon.status !== Image.Ready && tile !== null && !tile.custom
                                                            text: tile === null ? "" : (tile.name.length ? tile.name[0].toUpperCase() : "?")
                                                            color: AppColors.accentInk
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
                                                        objectName: "pickerFavoriteToggle"
                                                        implicitWidth: 36
                                                        contentItem: AppIcon {
                                                            name: tile && tile.favorite ? "star" : "star_border"
                                                            size: 20
                                                            color: tile && tile.favorite ? AppColors.accent : AppColors.textMuted
                                                            horizontalAlignment: Text.AlignHCenter
                                                        }
                                                        onClicked: sheet.model.toggleFavorite(tile.host)
                                                    }
                                                }
                                                Label {
                                                    objectName: "pickerCustomBadge"
                                                    visible: tile !== null && tile.custom
                                                    textFormat: Text.PlainText
                                                    x: 6; y: 4
                                                    text: body.tr("discoverBadgeCustom")
                                                    font.pixelSize: 9
                                                    font.weight: Font.DemiBold
                                                    color: AppColors.accentInk
                                                    leftPadding: 4; rightPadding: 4; topPadding: 1; bottomPadding: 1
                                                    background: Rectangle { radius: 4; color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.12) }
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
    }
}
