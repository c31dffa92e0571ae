import QtQuick
import Velmora.Components

// The column of settings rows: at most 760 wide, centred. Other screens use it for their settings columns.
MaxWidthContent {
    maxWidth: 760
}
