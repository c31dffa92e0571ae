#pragma once

#include "features/reader/domain/reader_actions.h"
#include "features/reader/surfaces/paragraph/reader_selection_registry.h"

#include <QList>
#include <QPointF>
#include <QRgb>
#include <QStringList>
#include <functional>
#include <optional>

// What the reader around a selection can do beyond the always-present actions; an absent entry is neither
// offered on the toolbar nor run as the hold action.
struct SelectionOffers {
    bool translate = false;
    bool speak = false;
    bool readFromHere = false;
    bool lookUp = false;
    bool search = false;
    bool speedRead = false;
    bool ttsRule = false;
    bool termRule = false;
    bool ask = false;
    bool characterNote = false;
    // Whether a selected text can become a character note; absent: any.
    std::function<bool(const QString &)> characterNoteCandidate;
};

// One paragraph, at most 100 code units after trimming, and a searchable query.
bool isSearchInBookCandidate(const ReaderSelection &selection);
// Whether an action can run on the selection; nothing runs over a stored highlight (`overlapsHighlight`).
bool isSelectionActionApplicable(SelectionQuickAction action, const ReaderSelection &selection,
                                 const SelectionOffers &offers, bool overlapsHighlight);
// The colour a one-tap highlight takes: the first built-in colour not hidden, else the first custom colour, else
// gold.
QString defaultHighlightKey(const QList<QRgb> &customColors, const QStringList &hiddenBuiltInKeys);

// The actions whose pill the toolbar shows for this selection (toolbar order).
QList<SelectionQuickAction> shownSelectionPills(const ReaderSelection &selection, const SelectionOffers &offers);

// The two lines of the selection toolbar: the user's list first, the rest (and "Customise", always appended by
// the scope's menu) behind the toggle. A toolbar never goes without an action: copy stands alone when both are empty.
struct SelectionToolbarLines {
    QList<SelectionQuickAction> main;
    QList<SelectionQuickAction> more;
};
SelectionToolbarLines selectionToolbarLines(const QList<SelectionQuickAction> &shown,
                                            const QList<SelectionQuickAction> &mainList,
                                            const QList<SelectionQuickAction> &hidden);

// The first stored highlight (in the given order) that overlaps [start, end); ranges that only touch do not.
struct StoredHighlightRange {
    qint64 id = 0;
    int start = 0;
    int end = 0;
};
std::optional<int> firstOverlappingHighlight(const QList<StoredHighlightRange> &highlights, int start, int end);

// The hold gesture over a selection: a pointer resting for one second (from the last selection change or the
// last move of 12 px or more) runs the hold action. Fed with event time stamps; the owner runs the timer.
class SelectionHoldTracker
{
public:
    enum class Timer { keep, restart, cancel };
    struct Down {
        bool secondFinger = false; // another pointer went down within 200 ms: clear the selection
        bool watched = false;
    };
    struct Up {
        bool wasWatched = false;
        bool hadFired = false;
        bool clearAfter = false; // clear the selection (true) or only hide the toolbar
    };

    // Holding does nothing at all when the user chose "off".
    void setEnabled(bool enabled) { m_enabled = enabled; }
    Down pointerDown(int id, QPointF pos, qint64 ms);
    Timer pointerMove(int id, QPointF pos, bool registryEmpty);
    Timer registryChanged(bool registryEmpty);
    // The timer ran out: true when the hold action should run now.
    bool timerElapsed() const { return m_watched.has_value() && !m_fired; }
    void fired(bool clearAfter);
    Up pointerUp(int id);
    bool watching() const { return m_watched.has_value(); }

private:
    bool m_enabled = true;
    QList<std::pair<int, qint64>> m_downs; // pointers still down
    std::optional<int> m_watched;
    QPointF m_origin;
    bool m_fired = false;
    bool m_clearAfter = false;
};
