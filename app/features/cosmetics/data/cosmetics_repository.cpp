/*
 * Fetches and parses the service's catalogue of cosmetics, and works out or remembers what readers
 * wear. catalog() awaits the answer and hands its object to CosmeticsCatalog::fromJson, where a
 * wrong shape ends in reject(), so one bad member loses the whole catalogue. myWorn() checks ids
 * against the set it is given and doesn't consult the fetched catalogue. The two author caches are
 * obtained from AppScope and filled page by page by the remember functions, where a later entry
 * for a user overrides an earlier one.
 */
#include "features/cosmetics/data/cosmetics_repository.h"

#include "core/network/dio_client.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/state/app_scope.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Being noreturn lets the helpers below carry on after a failed check without a return value of
// their own.
[[noreturn]] void reject(const QString &what)
{
    throw CosmeticsCatalogError(("cosmetics catalogue: " + what).toStdString());
}

QJsonArray arrayOrEmpty(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        reject(QStringLiteral("\"%1\" is not an array").arg(key));
    return value.toArray();
}

// A member whose value is dropped still has to have its type when present.
void expectIfPresent(const QJsonObject &json, const QString &key, QJsonValue::Type type)
{
    // Checks members that CosmeticItem has no field for: "animated": "yes" rejects the catalogue,
    // while an absent or null "animated" passes.
    const QJsonValue value = json.value(key);
    if (!value.isUndefined() && !value.isNull() && value.type() != type)
        reject(QStringLiteral("\"%1\" has the wrong type").arg(key));
}

QString requiredText(const QJsonObject &json, const QString &key, const QString &what)
{
    // Absent, null and numeric values are all rejected, but an empty text passes.
    const QJsonValue value = json.value(key);
    if (!value.isString())
        reject(QStringLiteral("%1 without a text \"%2\"").arg(what, key));
    return value.toString();
}

QString elementText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        // Whole numbers lose their fraction, so a member 3.0 is listed as "3".
        const double number = value.toDouble();
        return number == double(qint64(number)) ? QString::number(qint64(number)) : QString::number(number, 'g', 17);
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isNull() || value.isUndefined())
        return QStringLiteral("null");
    return QString::fromUtf8(value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                             : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

} // namespace

CosmeticItem CosmeticItem::fromJson(const QJsonObject &json)
{
    CosmeticItem item;
    item.id = requiredText(json, QStringLiteral("id"), QStringLiteral("an item"));
    const QJsonValue kind = json.value(QStringLiteral("kind"));
    // Only a kind of the wrong type is an error. Absent, null or unknown text falls through to
    // cosmeticKindFromWire, which answers frame.
    if (!kind.isUndefined() && !kind.isNull() && !kind.isString())
        reject(QStringLiteral("an item's \"kind\" is not text"));
    item.kind = cosmeticKindFromWire(kind.isString() ? std::optional<QString>(kind.toString()) : std::nullopt);
    expectIfPresent(json, QStringLiteral("animated"), QJsonValue::Bool);
    expectIfPresent(json, QStringLiteral("emoji"), QJsonValue::String);
    expectIfPresent(json, QStringLiteral("set_id"), QJsonValue::String);
    expectIfPresent(json, QStringLiteral("asset_url"), QJsonValue::String);
    return item;
}

AvatarSet AvatarSet::fromJson(const QJsonObject &json)
{
    AvatarSet set;
    set.id = requiredText(json, QStringLiteral("id"), QStringLiteral("a set"));
    // More lenient than the bundled reading in CosmeticIds: an absent or null item_ids gives an
    // empty set here. The set's id is stricter, since it must be text.
    for (const QJsonValue &member : arrayOrEmpty(json, QStringLiteral("item_ids")))
        set.itemIds.append(elementText(member));
    return set;
}

CosmeticsCatalog::CosmeticsCatalog(QList<CosmeticItem> items, QList<AvatarSet> sets)
    : m_items(std::move(items)), m_sets(std::move(sets))
{
    // Stores positions in m_items, so that list must not be reordered or changed after
    // construction. For the ids a, b, a the index holds a at 2 and b at 1, while items() still
    // lists all three. The loop must read m_items because `items` has been moved from.
    for (qsizetype i = 0; i < m_items.size(); ++i)
        m_index.insert(m_items.at(i).id, i);
}

CosmeticsCatalog CosmeticsCatalog::fromJson(const QJsonObject &json)
{
    QList<CosmeticItem> items;
    // Entries that aren't objects are dropped without an error, unlike a wrong member inside an
    // object.
    for (const QJsonValue &value : arrayOrEmpty(json, QStringLiteral("items")))
        if (value.isObject())
            items.append(CosmeticItem::fromJson(value.toObject()));
    QList<AvatarSet> sets;
    for (const QJsonValue &value : arrayOrEmpty(json, QStringLiteral("sets")))
        if (value.isObject())
            sets.append(AvatarSet::fromJson(value.toObject()));
    return CosmeticsCatalog(std::move(items), std::move(sets));
}

std::optional<CosmeticItem> CosmeticsCatalog::operator[](const QString &id) const
{
    const auto found = m_index.constFind(id);
    if (found == m_index.constEnd())
        return std::nullopt;
    return m_items.at(*found);
}

CosmeticsRepository &CosmeticsRepository::instance()
{
    return AppScope::instance().get<CosmeticsRepository>();
}

QCoro::Task<CosmeticsCatalog> CosmeticsRepository::catalog()
{
    RequestOptions options;
    options.responseType = ResponseType::Json;
    auto pending = DioClient::instance().dio().get(QStringLiteral("/cosmetics/catalog"), options);
    const HttpResponse response = co_await pending;
    // An empty body counts as an empty catalogue, not as a failure. Any other non-object, such as
    // an array, is rejected.
    if (response.data.isNull() || response.data.isUndefined())
        co_return CosmeticsCatalog();
    if (!response.data.isObject())
        reject(QStringLiteral("the answer is not an object"));
    co_return CosmeticsCatalog::fromJson(response.data.toObject());
}

bool cosmeticsEnabled()
{
    return RemoteConfigManager::instance().getBool(QStringLiteral("community_cosmetics_enabled"));
}

WornPair myWorn(bool enabled, const std::optional<WornPair> &profileShown, const CosmeticIds &ids)
{
    if (!enabled || !profileShown)
        return {};
    const auto known = [&ids](const std::optional<QString> &id) -> std::optional<QString> {
        // Each id is judged on its own, so an unlisted avatar is dropped while a listed frame
        // beside it stays. If the ids are empty, for instance after a failed asset read, both are
        // dropped.
        if (id && ids.kinds.contains(*id))
            return id;
        return std::nullopt;
    };
    return WornPair{known(profileShown->avatar), known(profileShown->frame)};
}

AuthorCosmeticsCache &AuthorCosmeticsCache::instance()
{
    return AppScope::instance().get<AuthorCosmeticsCache>();
}

std::optional<WornPair> AuthorCosmeticsCache::of(const QString &userId) const
{
    // None means nothing is remembered for the user, which covers both an author never seen and
    // one last listed with no decorations.
    const auto found = m_pairs.constFind(userId);
    if (found == m_pairs.constEnd())
        return std::nullopt;
    return *found;
}

void rememberAuthorCosmetics(AuthorCosmeticsCache &cache, const QList<AuthorCosmeticsEntry> &entries)
{
    for (const AuthorCosmeticsEntry &entry : entries) {
        if (entry.userId.isEmpty())
            continue;
        // Forgetting applies only when both are missing; with one left, the whole pair is
        // replaced, so an avatar taken off since the last page doesn't linger. WornPair is filled
        // by position, avatar first, whereas the entry declares frame first. Both have the same
        // type, so a swap would compile unnoticed.
        if (!entry.frame && !entry.avatar)
            cache.remove(entry.userId);
        else
            cache.put(entry.userId, WornPair{entry.avatar, entry.frame});
    }
}

AuthorEffectCache &AuthorEffectCache::instance()
{
    return AppScope::instance().get<AuthorEffectCache>();
}

std::optional<QString> AuthorEffectCache::of(const QString &userId) const
{
    const auto found = m_effects.constFind(userId);
    if (found == m_effects.constEnd())
        return std::nullopt;
    return *found;
}

void rememberAuthorEffects(AuthorEffectCache &cache, const QList<AuthorEffectEntry> &entries)
{
    for (const AuthorEffectEntry &entry : entries) {
        if (entry.userId.isEmpty())
            continue;
        // Tests whether an effect is present, not its text: an author listed first with an effect
        // and later without one ends up forgotten.
        if (!entry.effect)
            cache.remove(entry.userId);
        else
            cache.put(entry.userId, *entry.effect);
    }
}
