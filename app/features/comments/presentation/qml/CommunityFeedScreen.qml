import QtQuick
import Velmora.Components
import Velmora.L10n
import Velmora.Comments

// "/community": the newest comments of every novel, live. Above them the reading lamps and reading circles
// cards, whose areas fill `lampsCard` and `circlesCard` (the circles' card comes from its module). A tapped
// comment opens the reader at its chapter.
FloatingSubpageScaffold {
    id: page
    property var args
    path: "/community"
    title: AppLocalizations.of.tr("communityFeedTitle")
    // The lamps' entry card, from the lamps' own module when the application has it.
    property Component lampsCard: {
        const card = Qt.createComponent("qrc:/qt/qml/Velmora/LampScreens/LampsEntryCard.qml", Component.PreferSynchronous, page)
        return card.status === Component.Ready ? card : null
    }
    // The circles' entry card, from the circles' own module when the application has it.
    property Component circlesCard: {
        const card = Qt.createComponent("qrc:/qt/qml/Velmora/Circles/CirclesEntryCard.qml", Component.PreferSynchronous, page)
        return card.status === Component.Ready ? card : null
    }

    CommentsFeedModel {
        id: feed
        objectName: "communityFeed"
        global: true
        live: true
    }

    CommentList {
        anchors.fill: parent
        comments: feed
        showNovel: true
        emptyText: AppLocalizations.of.tr("communityNoCommentsYet")
        header: Column {
            width: ListView.view ? ListView.view.width : 0
            Loader { objectName: "lampsCardSlot"; width: parent.width; sourceComponent: page.lampsCard }
            Loader { objectName: "circlesCardSlot"; width: parent.width; sourceComponent: page.circlesCard }
        }
        onCommentTapped: row => Navigation.push(feed.readerPath(row))
    }
}
