import QtQuick
import VelmoraComponentsImpl
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n

// A back (or close) button at the top of the side strip for pages shown there; nothing elsewhere.
Item {
    id: root
    property bool close: false
    property string backTooltip: AppLocalizations.of.tr("commonBack")
    property string closeTooltip: AppLocalizations.of.tr("commonClose")
    // Called on tap instead of going back one page.
    property var action: null
    readonly property var stack: StackView.view
    // True when the page is shown inside the side strip and can go back.
    readonly property bool shows: ComponentRules.sideStrip(root) !== null && StackView.view !== null
                                  && StackView.index > 0
    width: 0
    height: 0
    DockActionSlot {
        GlassIconButton {
            icon: root.close ? "close" : "arrow_back_ios_new"
            tooltip: root.close ? root.closeTooltip : root.backTooltip
            onTapped: {
                if (root.action)
                    root.action()
                else if (root.stack)
                    root.stack.pop()
            }
        }
    }
}
