import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme

// The application's dialog: on the surface colour with a corner radius of 18, the title in the serif face (20,
// weight 500, tracking −0.3) in the text colour, and the content's text in Inter 13. The control style's dialog is
// a box of the page colour with 2-pixel corners under a bold 16 title in the system face.
Dialog {
    id: dialog
    font: AppTheme.font(AppTheme.sansFamily, 13)
    // The style's button row lays a fill of the page colour under the buttons, over this dialog's own surface.
    function dropFooterFill() {
        if (dialog.footer && dialog.footer.background)
            dialog.footer.background = null
    }
    onFooterChanged: dropFooterFill()
    Component.onCompleted: dropFooterFill()
    background: Rectangle {
        objectName: "dialogBackground"
        radius: 18
        color: AppColors.surface
    }
    header: Label {
        objectName: "dialogTitle"
        textFormat: Text.PlainText
        text: dialog.title
        visible: dialog.title.length > 0
        elide: Label.ElideRight
        padding: 24
        bottomPadding: 0
        font: AppTheme.font(AppTheme.serifFamily, 20, 500, AppTheme.tracking(-0.3, text))
        color: AppColors.text
    }
}
