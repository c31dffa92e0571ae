import QtQuick
import Velmora.Theme

// A section label of the settings hub: always in capitals, 6 below.
SettingsSectionLabel {
    upperCase: true
    bottomPadding: 6
}
