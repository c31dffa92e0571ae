#pragma once

#include "features/stats/data/stats_repository.h"

#include <QJsonArray>
#include <QJsonObject>
#include <optional>

struct HttpResponse;

// Reading a service's answer strictly: a missing or null field is none, a present one of the wrong type fails
// the whole answer (StatsWireError), so nothing half-read is applied.
namespace StrictJson {
// A number, truncated toward zero.
std::optional<qint64> number(const QJsonObject &object, const char *name);
std::optional<QString> text(const QJsonObject &object, const char *name);
bool flag(const QJsonObject &object, const char *name);
std::optional<QJsonArray> list(const QJsonObject &object, const char *name);
QJsonObject object(const QJsonObject &parent, const char *name);
// The answer's body: none reads as an empty object, anything but an object fails.
QJsonObject bodyOf(const HttpResponse &response);
} // namespace StrictJson
