#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The pull-down gesture at the top of a vertical list: a short pull arms refresh, a longer one search. The
// view feeds scroll events in; the controller tracks the distance past the top, arms the stages with a haptic
// tick, publishes what the floating indicator shows and runs the armed action on release. An inner
// controller without a search action borrows its parent's.
class PullActionsController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasRefresh MEMBER m_hasRefresh NOTIFY configChanged)
    Q_PROPERTY(bool hasSearch MEMBER m_hasSearch NOTIFY configChanged)
    // Read at the start of each pull: whether this pull may offer search (default true).
    Q_PROPERTY(bool searchAllowed MEMBER m_searchAllowed NOTIFY configChanged)
    Q_PROPERTY(PullActionsController *parentController MEMBER m_parent NOTIFY configChanged)
    Q_PROPERTY(double distance READ distance NOTIFY viewChanged)
    Q_PROPERTY(double progress READ progress NOTIFY viewChanged)
    Q_PROPERTY(Stage stage READ stage NOTIFY viewChanged)
    Q_PROPERTY(bool searchArmed READ searchArmed NOTIFY viewChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY viewChanged)
    Q_PROPERTY(bool tracking READ tracking NOTIFY viewChanged)
public:
    enum Stage { Pulling, Refresh, Search };
    Q_ENUM(Stage)

    explicit PullActionsController(QObject *parent = nullptr);

    void setHasRefresh(bool v) { m_hasRefresh = v; }
    void setHasSearch(bool v) { m_hasSearch = v; }
    void setSearchAllowed(bool v) { m_searchAllowed = v; }
    void setParentController(PullActionsController *p) { m_parent = p; }

    static double refreshThreshold(bool overscroll) { return overscroll ? 90 : 60; }
    static double searchThreshold(bool overscroll, bool hasRefresh)
    {
        return hasRefresh ? (overscroll ? 190 : 130) : (overscroll ? 120 : 80);
    }

    // A scroll started. Begins a pull when a user drag starts exactly at the top of a downward list and no
    // refresh is running.
    Q_INVOKABLE void scrollStart(bool byDrag, bool atTop, bool reversed = false);
    // Scroll position changed by `delta` (positive moves content up, into the list). `offTop` tells whether the
    // list has left its top.
    Q_INVOKABLE void scrollUpdate(double delta, bool byDrag, bool offTop);
    // The list could not scroll further and reported `amount` of overscroll (negative past the top).
    Q_INVOKABLE void overscroll(double amount, bool byDrag, bool offTop);
    Q_INVOKABLE void scrollEnd();
    // The refresh handler reports completion; a non-empty error is logged and otherwise ignored.
    Q_INVOKABLE void finishRefresh(const QString &error = QString());

    double distance() const { return m_viewDistance; }
    double progress() const { return m_viewProgress; }
    Stage stage() const { return m_viewStage; }
    bool searchArmed() const { return m_viewSearch; }
    bool refreshing() const { return m_refreshing; }
    bool tracking() const { return m_tracking; }

signals:
    void configChanged();
    void viewChanged();
    // Run the refresh; answer with finishRefresh().
    void refreshRequested();
    // Run search on `owner` (this controller or the ancestor whose search was borrowed).
    void searchRequested();
    // "selection" when refresh arms, "light" when search arms.
    void haptic(const QString &kind);

private:
    PullActionsController *findSearchOwner(bool atStart);
    void advance();
    void reset();
    void release();
    void publish(double distance, double progress, Stage stage, bool search);
    void afterChange(bool offTop);

    bool m_hasRefresh = false;
    bool m_hasSearch = false;
    bool m_searchAllowed = true;
    QPointer<PullActionsController> m_parent;

    bool m_tracking = false;
    bool m_overscroll = false;
    double m_distance = 0;
    Stage m_stage = Pulling;
    QPointer<PullActionsController> m_searchOwner;
    bool m_refreshing = false;

    double m_viewDistance = 0;
    double m_viewProgress = 0;
    Stage m_viewStage = Pulling;
    bool m_viewSearch = false;
};
