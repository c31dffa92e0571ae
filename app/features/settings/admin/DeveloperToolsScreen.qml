import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Settings.Admin

// "/settings/dev-tools": one-tap actions for developers and testers. No gate of its own; the API endpoint
// page it leads to keeps its administrator gate.
FloatingSubpageScaffold {
    id: page
    property var args
    path: "/settings/dev-tools"
    title: "Developer tools"

    DeveloperTools {
        id: tools
        onMessage: (text, ms) => toast.show(text, ms)
    }

    readonly property var rows: [
        { icon: "dns", title: "API endpoint", subtitle: "Override the backend base URL", action: () => Navigation.push("/settings/admin/api-endpoint") },
        { icon: "receipt_long", title: "Client recipes", subtitle: "Manifest, cached recipes, last run", action: () => Navigation.push("/settings/dev/recipes") },
        { icon: "replay", title: "Replay onboarding", subtitle: "Resets onboarding state and opens the flow", action: () => tools.replayOnboarding() },
        { icon: "bug_report", title: "Force crash", subtitle: "Triggers a fatal exception", action: () => tools.forceCrash() },
        { icon: "privacy_tip", title: "Reset ad consent", subtitle: "Clears the UMP decision; form shows again next launch", action: () => tools.resetAdConsent() },
        { icon: "policy", title: "Show ad consent form", subtitle: "Opens the UMP privacy options form", action: () => tools.showAdConsentForm() },
        { icon: "star_rate", title: "Show rate prompt", subtitle: "Bypasses milestone & cooldown checks", action: () => tools.showRatePrompt() },
        { icon: "restart_alt", title: "Reset inline rate card", subtitle: "Clears rated/dismissed state so the card shows again", action: () => tools.resetInlineRateCard() },
        { icon: "new_releases", title: "Show What's New (all versions)", subtitle: "Force-shows the sheet with every bundled release", action: () => tools.showAllWhatsNew() },
        { icon: "alarm_on", title: "Arm What's New auto-show", subtitle: "Auto-shows the changelog on the next cold launch", action: () => tools.armWhatsNew() },
        { icon: "notifications_active", title: "Simulate new chapters", subtitle: "Bumps 3 random library novels and pushes inbox rows", action: () => tools.simulateNewChapters() },
        // Only this row's texts follow the simulated update; the list itself stays as it is, scroll included.
        { icon: "system_update", simulatedUpdateRow: true, action: () => tools.toggleSimulatedUpdate() }
    ]

    Item {
        anchors.fill: parent
        ListView {
            id: list
            objectName: "devToolsList"
            anchors.fill: parent
            clip: true
            model: page.rows
            // Each row is one screen-reader stop that scrolls into view and presses the row.
            delegate: Item {
                id: entry
                required property var modelData
                required property int index
                width: ListView.view.width
                height: tile.height
                AdminNavTile {
                    id: tile
                    objectName: "devRow" + entry.index
                    width: entry.width
                    iconName: entry.modelData.icon
                    title: entry.modelData.simulatedUpdateRow
                        ? (tools.simulatedUpdate ? "Clear simulated update" : "Simulate app update")
                        : entry.modelData.title
                    subtitle: entry.modelData.simulatedUpdateRow
                        ? (tools.simulatedUpdate ? "Tap to remove the simulated update" : "Forces the optional-update banner + popup")
                        : entry.modelData.subtitle
                    onTapped: entry.modelData.action()
                }
                Component.onCompleted: ScreenReaderWalk.screenReaderWalkable([tile])
            }
        }
        PageToast { id: toast }
    }
}
