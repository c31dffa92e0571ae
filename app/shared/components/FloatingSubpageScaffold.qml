import QtQuick
import VelmoraComponentsImpl
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n

// The frame of most secondary screens: a 52-high header (back button, serif title, actions) with a hairline
// under it, over a body centred at `desktopMaxWidth`. A settings page on a wide window belongs to the desktop
// settings navigation, which frames it; it shows no back button.
Rectangle {
    id: root
    property string title
    property list<Item> actions
    // The palette of the frame (a palette with AppColors' names; a screen with a look of its own passes it).
    property var colors: AppColors
    property color backgroundColor: colors.background
    property real desktopMaxWidth: 760
    // Accepted from callers; the desktop layout does not use it.
    property bool scrollUnder: true
    // The router's path of this page ("" when unknown).
    property string path: ""
    // Whether the route can go back; defaults to the enclosing StackView's answer.
    property bool canGoBack: StackView.view !== null && StackView.index > 0
    property string backTooltip: AppLocalizations.of.tr("commonBack")
    // How much of the page's bottom the shell's floating dock covers (set by the page host); a scrolling body
    // ends its content `contentPadding` higher so its last rows can be scrolled clear of the dock.
    property real chromeInset: 0
    readonly property real contentPadding: chromeInset
    default property alias body: bodyHolder.data
    readonly property bool inSettingsNav: Navigation.desktopSettingsNavApplies(path, Window.width)
    signal backRequested()

    color: backgroundColor

    function goBack() {
        if (StackView.view)
            StackView.view.pop()
        else
            Navigation.back()
        backRequested()
    }

    // On wide windows a settings page shows the settings pane at its left (the desktop layer's view, loaded by
    // address so this module needs no import of it).
    readonly property real navWidth: inSettingsNav ? 248 : 0
    Loader {
        active: root.inSettingsNav
        width: root.navWidth
        height: parent.height
        source: "qrc:/qt/qml/Velmora/Desktop/qml/DesktopSettingsNav.qml"
        onLoaded: item.path = Qt.binding(() => root.path)
    }

    Item {
        id: header
        x: root.navWidth
        width: parent.width - root.navWidth
        height: 52
        Row {
            id: leading
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            HeaderIconButton {
                objectName: "scaffoldBack"
                visible: root.canGoBack && !root.inSettingsNav
                icon: "arrow_back"
                colors: root.colors
                tooltip: root.backTooltip
                anchors.verticalCenter: parent.verticalCenter
                onTapped: root.goBack()
            }
            Item {
                visible: !(root.canGoBack && !root.inSettingsNav)
                width: 16
                height: 1
            }
            Item { width: 4; height: 1 }
        }
        Text {
            anchors.left: leading.right
            anchors.right: actionRow.left
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            // Titles can be names readers chose (a circle's): never read as markup.
            textFormat: Text.PlainText
            font: AppTheme.font(AppTheme.serifFamily, 22, 500)
            color: root.colors.text
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Row {
            id: actionRow
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            children: root.actions
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: root.colors.hairline
        }
    }

    MaxWidthContent {
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        x: root.navWidth
        width: parent.width - root.navWidth
        maxWidth: root.desktopMaxWidth
        Item {
            id: bodyHolder
            anchors.fill: parent
        }
    }
}
