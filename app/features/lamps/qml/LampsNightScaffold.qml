import QtQuick
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.Components
import Velmora.Lamps

// The frame of the lamps and circles screens: the secondary-screen frame in the night look, whatever theme the
// rest of the application uses (the application's own look in e-ink mode or when it is dark already). The
// screen's controls follow it through Material; its own views read LampsNight, and hand it as `colors` to the
// shared views and sheets that paint their own colours.
FloatingSubpageScaffold {
    colors: LampsNight
    Material.theme: LampsNight.materialTheme
    Material.accent: LampsNight.accent
    Material.primary: LampsNight.accent
    Material.background: LampsNight.background
    Material.foreground: LampsNight.text
}
