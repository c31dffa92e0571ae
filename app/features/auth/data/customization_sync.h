#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <optional>

class SqlConnection;

// The user's shelf customisations as sync units: categories and their memberships, the novels' and books'
// own titles, authors, synopses, tags and statuses, reading statuses and shelf order. Each unit carries its
// change stamp; the newer stamp wins in whole seconds, an incoming one on the same second included. A unit is
// acknowledged only when an answer carries it back. All of it runs on the database worker: the apply inside
// the library apply's transaction, the rest in jobs of their own.
namespace CustomizationSync {

// Applies the "categories", "category_items" and "overrides" sections. A section of the wrong type throws
// SyncFormatError. Novels whose own status became "completed" are added to `catchUps`.
void apply(SqlConnection &conn, const QJsonObject &response, const QDateTime &nowUtc, QStringList &catchUps);

// What a push sends, read fresh from the tables.
struct Pending {
    QJsonArray categories;
    QJsonArray items;
    QJsonArray overrides;
    QJsonArray orders;
    bool isEmpty() const { return categories.isEmpty() && items.isEmpty() && overrides.isEmpty() && orders.isEmpty(); }
};
Pending pending(SqlConnection &conn);

// Deletions of things the service never had, dropped before a push.
void dropUnsyncedTombstones(SqlConnection &conn);
// Deletions the service has acknowledged, dropped after a push went through.
void purgeSyncedTombstones(SqlConnection &conn);

// The `fields` of an override: the trimmed non-blank texts, tags whenever the list is stored (even empty).
QJsonObject overrideFields(const std::optional<QString> &title, const std::optional<QString> &author,
                           const std::optional<QString> &synopsis, const std::optional<QString> &status,
                           const std::optional<QStringList> &tags);
// {"pos": position} for a finite position, else empty.
QJsonObject shelfOrderFields(const std::optional<double> &position);

} // namespace CustomizationSync
