import QtQuick
import Velmora.Theme
import Velmora.Lamps
import Velmora.Components
import Velmora.L10n
import Velmora.Circles

// "/circles/c/:id/edit": the circle form for a circle the reader owns; saving closes the page, and the circle
// screen reloads when it shows again, saved or not.
LampsNightScaffold {
    id: page
    property var args
    title: AppLocalizations.of.tr("circlesEdit")
    CircleForm {
        objectName: "circleForm"
        anchors.fill: parent
        padding: 20
        topPadding: 8
        bottomPadding: 32 + page.contentPadding
        editId: page.args && page.args.circleId !== undefined ? page.args.circleId : ""
        onSaved: id => { Circles.invalidateDetail(id); Navigation.back() }
    }
}
