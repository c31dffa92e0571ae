/*
 * Turns the catalogue's JSON into lookup tables of ids, and builds display names and picture
 * addresses from ids. Text passes through cosmeticIdsFromAsset to CosmeticIds::fromJson, which
 * throws at the first wrong shape, so a caller never receives half-filled tables. cosmeticIds()
 * catches that error and keeps one result for the whole process. Localized names come from the two
 * fixed tables below, not from the catalogue, which supplies the kind, the emoji and the set
 * membership that cosmeticName combines.
 */
#include "features/cosmetics/data/cosmetic_ids.h"

#include "core/logging/log.h"
#include "core/network/service_endpoints.h"
#include "l10n/gen/keys/cos.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

CosmeticKind cosmeticKindFromWire(const std::optional<QString> &wire)
{
    return wire && *wire == QLatin1String("avatar") ? CosmeticKind::avatar : CosmeticKind::frame;
}

namespace {

// An absent member arrives as Undefined and counts, like null, as an empty list. Any other type
// throws, so a misspelt shape isn't mistaken for an empty catalogue.
QJsonArray optionalArray(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        throw CosmeticsCatalogError(QStringLiteral("\"%1\" is not an array").arg(key).toStdString());
    return value.toArray();
}

// `what` only words the error: "item" with the key "kind" gives: item "kind" is not text.
std::optional<QString> optionalText(const QJsonObject &json, const QString &key, const QString &what)
{
    const QJsonValue value = json.value(key);
    // A null member counts as absent.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw CosmeticsCatalogError(QStringLiteral("%1 \"%2\" is not text").arg(what, key).toStdString());
    return value.toString();
}

// A JSON value as text, the way the asset's set ids and item ids are read: text as it is, numbers and the
// rest in their JSON form.
QString textForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Null:
    case QJsonValue::Undefined: return QStringLiteral("null");
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Whole numbers are written without fraction or exponent, so 12 and 12.0 both become "12"
        // and match an id written as the text "12". Others get 17 significant digits, enough to
        // tell any two doubles apart: 1.5 stays "1.5", while 0.1 becomes "0.10000000000000001".
        if (number == double(qint64(number)))
            return QString::number(qint64(number));
        return QString::number(number, 'g', 17);
    }
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return QString();
}

// Holds the localization key rather than the text, so each lookup answers in the language of the
// AppLocalizations it is given.
struct FrameName {
    const char *id;
    L10nKey<> key;
};

// The order is visible outside: knownFrameIds() returns the ids in this sequence. Lookups compare
// whole ids, so "frame_tet_2027" and "frame_tet_2027_event" don't collide. A frame without a row
// here is shown by its bare id.
const FrameName kFrames[] = {
    {"frame_folded_paper", L10n::cosFrameFoldedPaper}, {"frame_bookmark", L10n::cosFrameBookmark},
    {"frame_ivy", L10n::cosFrameIvy}, {"frame_pearls", L10n::cosFramePearls},
    {"frame_ink_wash", L10n::cosFrameInkWash}, {"frame_quill", L10n::cosFrameQuill},
    {"frame_lantern", L10n::cosFrameLantern}, {"frame_page_flutter", L10n::cosFramePageFlutter},
    {"frame_starfield", L10n::cosFrameStarfield}, {"frame_four_seasons", L10n::cosFrameFourSeasons},
    {"frame_xmas_2026", L10n::cosFrameXmas2026}, {"frame_newyear_2027", L10n::cosFrameNewyear2027},
    {"frame_tet_2027", L10n::cosFrameTet2027}, {"frame_valentine_2027", L10n::cosFrameValentine2027},
    {"frame_easter_2027", L10n::cosFrameEaster2027}, {"frame_hanami_2027", L10n::cosFrameHanami2027},
    {"frame_summer_2027", L10n::cosFrameSummer2027}, {"frame_midautumn_2027", L10n::cosFrameMidautumn2027},
    {"frame_halloween_2027", L10n::cosFrameHalloween2027}, {"frame_diwali_2027", L10n::cosFrameDiwali2027},
    {"frame_autumn_2027", L10n::cosFrameAutumn2027}, {"frame_pro_gilded", L10n::cosFrameProGilded},
    {"frame_pro_holo", L10n::cosFrameProHolo}, {"frame_pro_aurora", L10n::cosFrameProAurora},
    {"frame_pro_ember", L10n::cosFrameProEmber}, {"frame_pro_armillary", L10n::cosFrameProArmillary},
    {"frame_pro_frost", L10n::cosFrameProFrost}, {"frame_pro_eclipse", L10n::cosFrameProEclipse},
    {"frame_idea_bronze", L10n::cosFrameIdeaBronze}, {"frame_idea_silver", L10n::cosFrameIdeaSilver},
    {"frame_idea_gold", L10n::cosFrameIdeaGold}, {"frame_bug_hunter", L10n::cosFrameBugHunter},
    {"frame_founding", L10n::cosFrameFounding}, {"frame_beta", L10n::cosFrameBeta},
    {"frame_staff", L10n::cosFrameStaff}, {"frame_moderator", L10n::cosFrameModerator},
    {"frame_champion", L10n::cosFrameChampion}, {"frame_tet_2027_event", L10n::cosFrameTet2027Event},
    {"frame_anniversary_1", L10n::cosFrameAnniversary1},
};

struct SetName {
    const char *id;
    L10nKey<> key;
};

// The order here has no effect, because the ids are distinct. Which set names an avatar depends on
// the catalogue's order instead.
const SetName kSets[] = {
    {"halloween", L10n::cosSetHalloween}, {"xmas", L10n::cosSetXmas}, {"tet", L10n::cosSetTet},
    {"valentine", L10n::cosSetValentine}, {"spring", L10n::cosSetSpring}, {"summer", L10n::cosSetSummer},
    {"midautumn", L10n::cosSetMidautumn}, {"autumn", L10n::cosSetAutumn}, {"diwali", L10n::cosSetDiwali},
    {"bookworm", L10n::cosSetBookworm}, {"fantasy", L10n::cosSetFantasy}, {"night", L10n::cosSetNight},
    {"ocean", L10n::cosSetOcean}, {"cafe", L10n::cosSetCafe}, {"zoo", L10n::cosSetZoo},
    {"pets", L10n::cosSetPets}, {"elements", L10n::cosSetElements},
};

} // namespace

CosmeticIds CosmeticIds::fromJson(const QJsonObject &json)
{
    CosmeticIds ids;
    // Entries that aren't objects are skipped, but an object with a bad member rejects the whole
    // catalogue.
    for (const QJsonValue &value : optionalArray(json, QStringLiteral("items"))) {
        if (!value.isObject())
            continue;
        const QJsonObject item = value.toObject();
        if (!item.value(QStringLiteral("id")).isString())
            throw CosmeticsCatalogError("an item has no text id");
        const QString id = item.value(QStringLiteral("id")).toString();
        const std::optional<QString> kind = optionalText(item, QStringLiteral("kind"), QStringLiteral("item"));
        const std::optional<QString> emoji = optionalText(item, QStringLiteral("emoji"), QStringLiteral("item"));
        // A repeated id keeps its first position and takes the later kind. The emoji is replaced
        // only if the later entry has one: {"id":"a","emoji":"X"} followed by {"id":"a"} still
        // leaves "X" for a.
        ids.kinds.put(id, cosmeticKindFromWire(kind));
        if (emoji)
            ids.emoji.put(id, *emoji);
    }
    for (const QJsonValue &value : optionalArray(json, QStringLiteral("sets"))) {
        if (!value.isObject())
            continue;
        const QJsonObject set = value.toObject();
        // Stricter than "items" and "sets" themselves: a missing or null item_ids throws here
        // instead of reading as an empty list.
        const QJsonValue itemIds = set.value(QStringLiteral("item_ids"));
        if (!itemIds.isArray())
            throw CosmeticsCatalogError("a set has no item_ids array");
        QStringList members;
        // Members are turned into text so they can be compared with item ids, which must be text
        // already: a member 7 matches the item "7".
        for (const QJsonValue &member : itemIds.toArray())
            members.append(textForm(member));
        // A set without an id is filed under "null". Two such sets share that key, and the members
        // of the later one replace those of the earlier.
        ids.sets.put(textForm(set.value(QStringLiteral("id"))), members);
    }
    return ids;
}

bool CosmeticIds::isFrame(const QString &id) const
{
    // An id the catalogue doesn't list is neither a frame nor an avatar, so a false answer here
    // doesn't imply the other kind.
    const auto found = kinds.values.constFind(id);
    return found != kinds.values.constEnd() && *found == CosmeticKind::frame;
}

bool CosmeticIds::isAvatar(const std::optional<QString> &id) const
{
    if (!id)
        return false;
    const auto found = kinds.values.constFind(*id);
    return found != kinds.values.constEnd() && *found == CosmeticKind::avatar;
}

CosmeticIds cosmeticIdsFromAsset(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        throw CosmeticsCatalogError(error.errorString().toStdString());
    if (!doc.isObject())
        throw CosmeticsCatalogError("the catalogue is not a JSON object");
    return CosmeticIds::fromJson(doc.object());
}

const CosmeticIds &cosmeticIds()
{
    // The error has to be caught inside the initializer. If it escaped, the static would count as
    // uninitialized and the next call would read the asset again. The language also makes
    // concurrent first calls wait for this one run.
    static const CosmeticIds ids = [] {
        try {
            QFile file(QStringLiteral(":/assets/cosmetics/catalog.json"));
            if (!file.open(QIODevice::ReadOnly))
                throw CosmeticsCatalogError("the catalogue asset is missing");
            return cosmeticIdsFromAsset(file.readAll());
        } catch (const std::exception &e) {
            // The message was stored as UTF-8 by toStdString(), hence fromUtf8 to read it back.
            logRaw(QStringLiteral("[Cosmetics] bundled ids unreadable: ") + QString::fromUtf8(e.what()));
            return CosmeticIds();
        }
    }();
    return ids;
}

QString avatarArtUrl(const QString &id)
{
    return ServiceEndpoints::cosmeticsCdnOrigin() + QStringLiteral("/cosmetics/avatars/") + id + QStringLiteral("/1.webp");
}

QString cosmeticFrameName(const AppLocalizations &l10n, const QString &id)
{
    for (const FrameName &frame : kFrames)
        if (id == QLatin1String(frame.id))
            return l10n.text(frame.key);
    return id;
}

QString cosmeticSetName(const AppLocalizations &l10n, const QString &setId)
{
    for (const SetName &set : kSets)
        if (setId == QLatin1String(set.id))
            return l10n.text(set.key);
    return setId;
}

QString cosmeticName(const AppLocalizations &l10n, const QString &id, const CosmeticIds &ids)
{
    // The prefix test covers frames the ids don't list, for example when the bundled asset
    // couldn't be read: "frame_ivy" still gets its name from the table. The kind test covers
    // catalogue frames whose id lacks the prefix.
    if (ids.isFrame(id) || id.startsWith(QLatin1String("frame_")))
        return cosmeticFrameName(l10n, id);
    QStringList parts;
    const QString emoji = ids.emoji.values.value(id);
    if (!emoji.isEmpty())
        parts.append(emoji);
    // Walks `order` and not the hash, whose iteration order is unspecified, so an avatar in
    // several sets gets the same name every time. The search ends at the first set listing the id,
    // even if that set's name is empty.
    for (const QString &setId : ids.sets.order) {
        if (ids.sets.values.value(setId).contains(id)) {
            const QString name = cosmeticSetName(l10n, setId);
            if (!name.isEmpty())
                parts.append(name);
            break;
        }
    }
    // An avatar with the emoji E in the set "night" reads as E, a space and that set's name. With
    // only one part there is no space, and an id with neither gives an empty string, not the id.
    return parts.join(QLatin1Char(' '));
}

const QStringList &knownFrameIds()
{
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static const QStringList ids = [] {
        QStringList out;
        for (const FrameName &frame : kFrames)
            out.append(QString::fromLatin1(frame.id));
        return out;
    }();
    return ids;
}
