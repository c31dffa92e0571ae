#pragma once

#include <QObject>

// The number of modal sheets and dialogs open on the tab branches' navigators, shared by all ten branches.
// The root shell treats a non-zero count as an open sheet. Never below 0.
class BranchSheetCount : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int value READ value NOTIFY changed)
public:
    static BranchSheetCount &instance();
    int value() const { return m_value; }
    void add(int delta);

signals:
    void changed();

private:
    int m_value = 0;
};

// What a branch navigator reports of one of its routes: only sheets and dialogs count.
enum class BranchRouteKind { page, modalSheet, dialog };

// One per branch navigator; it has no state of its own.
class BranchSheetObserver
{
public:
    static bool counts(BranchRouteKind kind) { return kind != BranchRouteKind::page; }
    void didPush(BranchRouteKind route);
    void didPop(BranchRouteKind route);
    void didRemove(BranchRouteKind route);
    void didReplace(BranchRouteKind oldRoute, BranchRouteKind newRoute);
};
