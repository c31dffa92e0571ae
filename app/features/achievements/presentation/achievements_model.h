#pragma once

#include "features/achievements/domain/achievement_rules.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class AppDatabase;

// Sizes of the achievement screens, from the width (and height) they are given.
namespace AchievementLayout {
// The grid's columns: the content width (at most 800, 20 px margins) in cells of 140, three to five.
int columns(double width);
double contentWidth(double width);
double tileBadge(double cellWidth);
double introBadge(double width);
double earnedBadge(double width, double height);
double shareCardWidth(double width);
} // namespace AchievementLayout

// The achievements as the screens show them: the standings with their texts, the earned count, what is new and
// the latest badges, reloaded whenever the unlocks, the experience days, the collections or the devices' merge
// change. Also whether achievements are shown at all (progression on and the remote switch).
class AchievementsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(int earnedCount READ earnedCount NOTIFY changed)
    Q_PROPERTY(int total READ total CONSTANT)
    Q_PROPERTY(bool anyNew READ anyNew NOTIFY changed)
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
    Q_PROPERTY(QVariantList recent READ recent NOTIFY changed)
    Q_PROPERTY(QVariantMap card READ card NOTIFY changed)
    Q_PROPERTY(QVariantMap intro READ intro NOTIFY changed)
    Q_PROPERTY(QString earnedOfText READ earnedOfText NOTIFY changed)
    // While inactive, changes are only noted; the view is gathered again when it becomes active.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
public:
    explicit AchievementsModel(QObject *parent = nullptr);
    // Tests: a database of their own, or a fixed view without one.
    AchievementsModel(std::function<AppDatabase &()> db, QObject *parent = nullptr);

    bool loaded() const { return m_view.has_value(); }
    bool enabled() const { return m_enabled; }
    int earnedCount() const { return m_view ? m_view->earnedCount() : 0; }
    int total() const { return achievementBadgeCount(); }
    bool anyNew() const;
    QVariantList tiles() const;
    QVariantList groups() const;
    // The twelve most recently filed standings ({familyId, tiers}).
    QVariantList recent() const;
    QVariantMap card() const;
    QVariantMap intro() const;
    QString earnedOfText() const;
    const std::optional<AchievementsView> &view() const { return m_view; }

    // The detail sheet of one family: every text and flag it shows.
    Q_INVOKABLE QVariantMap detail(const QString &familyId) const;
    // The share card of one family (empty while not earned).
    Q_INVOKABLE QVariantMap shareCard(const QString &familyId) const;
    // The celebration page of a pass: its entries as {familyId, tier}, highest first.
    Q_INVOKABLE QVariantMap earnedPage(const QVariantList &entries) const;
    // Leaving the achievements screen clears every "new" mark (not awaited).
    Q_INVOKABLE void markAllSeen();
    Q_INVOKABLE QColor metalInk(int tier, bool dark) const;
    Q_INVOKABLE QVariantMap metalColors(int tier) const;
    Q_INVOKABLE QColor groupColor(int group) const;
    Q_INVOKABLE int columnsFor(double width) const { return AchievementLayout::columns(width); }
    Q_INVOKABLE double contentWidthFor(double width) const { return AchievementLayout::contentWidth(width); }
    Q_INVOKABLE double tileBadgeFor(double cell) const { return AchievementLayout::tileBadge(cell); }
    Q_INVOKABLE double introBadgeFor(double width) const { return AchievementLayout::introBadge(width); }
    Q_INVOKABLE double earnedBadgeFor(double width, double height) const { return AchievementLayout::earnedBadge(width, height); }
    Q_INVOKABLE double shareCardWidthFor(double width) const { return AchievementLayout::shareCardWidth(width); }

    bool active() const { return m_active; }
    void setActive(bool active);

    QCoro::Task<> reload();
    void setView(AchievementsView view, bool enabled);

signals:
    void changed();
    void activeChanged();

private:
    void watch();
    void schedule();

    std::function<AppDatabase &()> m_db;
    std::optional<AchievementsView> m_view;
    bool m_enabled = false;
    bool m_loading = false;
    bool m_again = false;
    bool m_active = true;
    bool m_stale = false;
    QString m_handle;
};

// Whether achievements are shown: progression switched on (a state not read yet counts as off) and the remote
// switch "achievements_enabled".
bool achievementsEnabled(bool progressionEnabled);
