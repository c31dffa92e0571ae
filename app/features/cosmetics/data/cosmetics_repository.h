#pragma once

#include "features/cosmetics/data/cosmetic_ids.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One cosmetic of the service's catalogue.
struct CosmeticItem {
    QString id;
    CosmeticKind kind = CosmeticKind::frame;
    static CosmeticItem fromJson(const QJsonObject &json);
};

// A named group of animated avatars, in service order.
struct AvatarSet {
    QString id;
    QStringList itemIds;
    static AvatarSet fromJson(const QJsonObject &json);
};

// The service's catalogue of cosmetics (GET /cosmetics/catalog), parsed strictly: any member of the wrong type
// throws CosmeticsCatalogError.
class CosmeticsCatalog
{
public:
    CosmeticsCatalog() = default;
    CosmeticsCatalog(QList<CosmeticItem> items, QList<AvatarSet> sets);
    static CosmeticsCatalog fromJson(const QJsonObject &json);

    const QList<CosmeticItem> &items() const { return m_items; }
    const QList<AvatarSet> &sets() const { return m_sets; }
    // The item with that id (a later one of the same id wins), or none.
    std::optional<CosmeticItem> operator[](const QString &id) const;

private:
    QList<CosmeticItem> m_items;
    QList<AvatarSet> m_sets;
    QHash<QString, qsizetype> m_index;
};

// The service side of cosmetics over the shared API client.
class CosmeticsRepository
{
public:
    static CosmeticsRepository &instance();
    // Errors of the client reach the caller unchanged; a body of the wrong shape throws CosmeticsCatalogError.
    QCoro::Task<CosmeticsCatalog> catalog();
};

// What a reader shows: an optional animated avatar and an optional frame.
struct WornPair {
    std::optional<QString> avatar;
    std::optional<QString> frame;
    bool operator==(const WornPair &) const = default;
};

// "community_cosmetics_enabled" of the remote configuration (default true).
bool cosmeticsEnabled();

// The user's own worn pair as other screens draw it: (none, none) when cosmetics are off or there is no
// profile yet; otherwise each shown id that the bundled ids list (of either kind).
WornPair myWorn(bool enabled, const std::optional<WornPair> &profileShown, const CosmeticIds &ids);

// What other readers show, remembered from the comment lists for the life of the process; writing does not
// notify, readers take the current content.
class AuthorCosmeticsCache
{
public:
    static AuthorCosmeticsCache &instance();
    std::optional<WornPair> of(const QString &userId) const;
    void put(const QString &userId, const WornPair &pair) { m_pairs.insert(userId, pair); }
    void remove(const QString &userId) { m_pairs.remove(userId); }
    qsizetype size() const { return m_pairs.size(); }

private:
    QHash<QString, WornPair> m_pairs;
};

// One author's decorations as a comment page lists them.
struct AuthorCosmeticsEntry {
    QString userId;
    std::optional<QString> frame;
    std::optional<QString> avatar;
};

// Records a page's authors in order: an empty user id is skipped, an author showing nothing is forgotten,
// anybody else is mapped to (avatar, frame).
void rememberAuthorCosmetics(AuthorCosmeticsCache &cache, const QList<AuthorCosmeticsEntry> &entries);

// The name effects other readers wear, remembered from the comment lists for the life of the process, by user
// id; like the cosmetics cache, writing does not notify.
class AuthorEffectCache
{
public:
    static AuthorEffectCache &instance();
    std::optional<QString> of(const QString &userId) const;
    void put(const QString &userId, const QString &effect) { m_effects.insert(userId, effect); }
    void remove(const QString &userId) { m_effects.remove(userId); }
    qsizetype size() const { return m_effects.size(); }

private:
    QHash<QString, QString> m_effects;
};

// One author's name effect as a comment page lists it.
struct AuthorEffectEntry {
    QString userId;
    std::optional<QString> effect;
};

// Records a page's authors in order: an empty user id is skipped, an author without an effect is forgotten,
// anybody else is mapped to their effect.
void rememberAuthorEffects(AuthorEffectCache &cache, const QList<AuthorEffectEntry> &entries);
