import QtQuick
import Velmora.Achievements

// The achievement pages over the window: the collection, the share page, and the celebrations' pages, which
// report when they were on screen and when they closed or were replaced by another page.
Item {
    id: host
    // Gathered while one of the pages is open (it lives as long as the window).
    AchievementsModel {
        id: achievements
        active: collection.visible || sharePage.visible || earnedPage.visible || introPage.visible
    }

    AchievementsScreen {
        id: collection
        model: achievements
        onShareRequested: id => host.openShare(id)
    }
    AchievementShareScreen { id: sharePage; model: achievements }
    AchievementEarnedScreen {
        id: earnedPage
        model: achievements
        onOpened: AchievementCelebrations.pageShown()
        onClosed: AchievementCelebrations.pageClosed()
        onShareRequested: id => { close(); host.openShare(id) }
        onAllRequested: { close(); collection.open() }
    }
    AchievementsIntroScreen {
        id: introPage
        model: achievements
        onOpened: AchievementCelebrations.pageShown()
        onClosed: AchievementCelebrations.pageClosed()
        onAllRequested: { close(); collection.open() }
    }

    function openShare(familyId) {
        sharePage.familyId = familyId
        sharePage.open()
    }

    Connections {
        target: AchievementCelebrations
        function onPageChanged() {
            if (AchievementCelebrations.page === 1)
                introPage.open()
            else if (AchievementCelebrations.page === 2) {
                earnedPage.entries = AchievementCelebrations.entries
                earnedPage.open()
            }
        }
        function onCollectionRequested() { collection.open() }
    }
    Component.onCompleted: AchievementCelebrations.presenterReady = true
    Component.onDestruction: AchievementCelebrations.presenterReady = false
}
