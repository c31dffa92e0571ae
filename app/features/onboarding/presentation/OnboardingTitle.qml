import QtQuick
import Velmora.Theme
import Velmora.L10n
import Velmora.Onboarding

// A slide's serif headline: the first line upright, the rest in italics (one upright run in Japanese, Korean,
// Chinese and Thai).
Text {
    id: root
    property string title
    property real size: 38
    property bool centred: true
    text: OnboardingRules.titleMarkup(title, AppLocalizations.of.localeName)
    textFormat: Text.StyledText
    color: AppColors.text
    font.family: AppTheme.serifFamily
    font.weight: Font.Normal
    font.pixelSize: size
    font.letterSpacing: AppTheme.tracking(OnboardingRules.titleLetterSpacing(size), text)
    lineHeightMode: Text.FixedHeight
    lineHeight: AppTheme.lineStep(font, 1.12)
    wrapMode: Text.WordWrap
    horizontalAlignment: centred ? Text.AlignHCenter : Text.AlignLeft
    Accessible.role: Accessible.Heading
    Accessible.name: title
}
