import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.App
import Velmora.L10n

// A plain page that names its location and parameters: what a route shows until its screen arrives.
// A location nothing answers ("Page not found") always offers a way out: back when there is a page to go
// back to, else the library.
Item {
    id: page
    property var entry: ({})
    property real chromeInset: 0
    property bool canGoBack: false
    readonly property bool lost: entry.kind === "notFound" || entry.kind === "redirectLoop"

    readonly property var params: entry.params || ({})
    readonly property var query: entry.query || ({})

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48 + page.chromeInset
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            x: 24
            y: 32
            width: flick.width - 48
            spacing: 10

            Row {
                spacing: 8
                visible: page.canGoBack && page.entry.kind !== "shell"
                HeaderIconButton {
                    objectName: "placeholderBack"
                    icon: "arrow_back"
                    tooltip: AppLocalizations.of.tr("navGoBack")
                    onTapped: Router.pop()
                }
            }
            Label {
                textFormat: Text.PlainText
                text: page.entry.screen || (page.entry.kind === "notFound" ? AppLocalizations.of.tr("navPageNotFound")
                                            : page.entry.kind === "redirectLoop" ? AppLocalizations.of.tr("navTooManyRedirects") : "")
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
            AccentButton {
                objectName: "placeholderWayOut"
                visible: page.lost
                text: page.canGoBack ? AppLocalizations.of.tr("navGoBack") : AppLocalizations.of.tr("navGoHome")
                onClicked: page.canGoBack ? Router.pop() : Router.go("/")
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
