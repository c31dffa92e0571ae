import QtQuick
import Velmora.Novel.Meta

// What the library shelf creates from the novel-edit door's address: opens the sheet for `novelKey` over
// `parent` and goes away when the sheet closes.
Item {
    id: opener
    property string novelKey
    function open() {
        const popup = NovelCustomize.show(opener.parent, novelKey)
        popup.finished.connect(() => opener.destroy())
    }
}
