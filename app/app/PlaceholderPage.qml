import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.App

// A plain page that names its location and parameters: what a route shows until its screen arrives.
Item {
    id: page
    property var entry: ({})
    property real chromeInset: 0

    readonly property var params: entry.params || ({})
    readonly property var query: entry.query || ({})

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48 + page.chromeInset
        boundsBehavior: Flickable.StopAtBounds
        onContentYChanged: {
            const delta = contentY - lastY
            lastY = contentY
            RootShell.scrolled(delta, contentY)
        }
        property real lastY: 0

        Column {
            id: column
            x: 24
            y: 32
            width: flick.width - 48
            spacing: 10

            Row {
                spacing: 8
                visible: Router.canPop() && page.entry.kind !== "shell"
                HeaderIconButton {
                    icon: "arrow_back"
                    onTapped: Router.pop()
                }
            }
            Label {
                textFormat: Text.PlainText
                text: page.entry.screen || (page.entry.kind === "notFound" ? "Page not found"
                                            : page.entry.kind === "redirectLoop" ? "Too many redirects" : "")
                font.family: AppTheme.serifFamily
                font.pixelSize: 26
                color: AppColors.text
                width: parent.width
                wrapMode: Text.Wrap
            }
            Label {
                textFormat: Text.PlainText
                text: page.entry.location || ""
                font.family: AppTheme.monoFamily
                font.pixelSize: 13
                color: AppColors.textSecondary
                width: parent.width
                wrapMode: Text.WrapAnywhere
            }
            Repeater {
                model: Object.keys(page.params).map(k => ":" + k + " = " + page.params[k])
                        .concat(Object.keys(page.query).map(k => "?" + k + " = " + page.query[k]))
                Label {
                    textFormat: Text.PlainText
                    required property string modelData
                    text: modelData
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 12
                    color: AppColors.textMuted
                    width: column.width
                    wrapMode: Text.WrapAnywhere
                }
            }
        }
    }
}
