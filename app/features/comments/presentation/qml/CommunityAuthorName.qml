import QtQuick
import Velmora.Theme
import Velmora.Components
import Velmora.Cosmetics
import Velmora.Comments

// A community author's nickname on one line with an ellipsis, drawn as glyph runs (never rich text), with the
// author's name effect when they wear one; semi-bold in the theme's text colour unless told otherwise.
AuthorName {
    id: name
    property real pixelSize: 14
    // Inside a NameEffectsSuppressed (the chapter comments sheet) the name is plain; asked again when the name
    // reaches a window, by then in its final place (a delegate is parented late).
    suppressed: Window.window !== null && NameEffectsScope.suppressed(name)
    // A worn effect moves on the shared name-effect clock while the name is shown and can move there (never
    // at rest, nor at a level where its effect stands still).
    // A name scrolled out of sight stops reporting its paints and so gives its full slot to one on screen.
    CosmeticsSlot { id: clock; objectName: "nameClockSlot"; names: true; tracksPaint: true; wanted: name.visible && name.wantsClock }
    onPainted: if (clock.holding && name.inView()) clock.markPainted()
    level: clock.level
    fullSlot: clock.fullSlot
    activeSeconds: clock.activeSeconds
    cycleIndex: clock.cycleIndex
    font.family: AppTheme.sansFamily
    font.pixelSize: pixelSize
    font.weight: Font.DemiBold
    color: AppColors.text
    dark: AppTheme.dark
    // Animations switched off, or a screen reader walking the page: every effect at its rest frame.
    reduceMotion: UiSwitches.animationsDisabled || UiSwitches.screenReader
    // The compact bylines (reply tiles, a channel post tile's) leave the nameplate's plate out.
    showPlate: true
    height: implicitHeight
    // The name is painted, not laid out as text: a screen reader reads it from here.
    Accessible.role: Accessible.StaticText
    Accessible.name: nickname
}
