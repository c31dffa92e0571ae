#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

class AppLocalizations;

// The two kinds of cosmetic: a painted avatar frame, or an animated avatar picture.
enum class CosmeticKind { frame, avatar };
// "avatar" is an avatar; every other value, none included, a frame.
CosmeticKind cosmeticKindFromWire(const std::optional<QString> &wire);

// A catalogue that is not what it must be (the whole of it is rejected).
class CosmeticsCatalogError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A list of ids in the order they were first listed, with a value per id (later entries replace values).
template <class V>
struct OrderedIdMap {
    QStringList order;
    QHash<QString, V> values;
    void put(const QString &id, V value)
    {
        if (!values.contains(id))
            order.append(id);
        values.insert(id, std::move(value));
    }
    bool contains(const QString &id) const { return values.contains(id); }
    bool isEmpty() const { return order.isEmpty(); }
    qsizetype size() const { return order.size(); }
};

// The cosmetics the application itself knows, read from the bundled catalogue: kinds and emoji of the
// cosmetic ids, and the avatar sets, each in the asset's order. The empty value stands for "not available".
struct CosmeticIds {
    OrderedIdMap<CosmeticKind> kinds;
    OrderedIdMap<QString> emoji;
    OrderedIdMap<QStringList> sets;

    // Throws CosmeticsCatalogError for an asset of the wrong shape.
    static CosmeticIds fromJson(const QJsonObject &json);
    bool isFrame(const QString &id) const;
    bool isAvatar(const std::optional<QString> &id) const;
    bool isEmpty() const { return kinds.isEmpty() && emoji.isEmpty() && sets.isEmpty(); }
};

// The bundled ids, read once per process from ":/assets/cosmetics/catalog.json"; the empty ids (and one log
// line) when the asset is unreadable, never retried.
const CosmeticIds &cosmeticIds();
// The same reading of any asset text (tests).
CosmeticIds cosmeticIdsFromAsset(const QByteArray &text);

// The address of an avatar's picture: the cosmetics CDN, "/cosmetics/avatars/", the id as it is, "/1.webp".
QString avatarArtUrl(const QString &id);

// Display names in the catalogue's language: frames by the frame table (any other id unchanged), avatars by
// their emoji and the name of the first set that lists them.
QString cosmeticName(const AppLocalizations &l10n, const QString &id, const CosmeticIds &ids);
QString cosmeticFrameName(const AppLocalizations &l10n, const QString &id);
QString cosmeticSetName(const AppLocalizations &l10n, const QString &setId);

// The 39 frame ids the frame painter draws, in the frame table's order.
const QStringList &knownFrameIds();
