#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QStringList>

// The toolkit's JSON objects keep their keys sorted. A stored document whose fields have an order of their own is
// written through this: at every level an object's keys follow `keyOrder`, any key it does not name after them
// (sorted); arrays and scalars are written as the toolkit writes them.
namespace OrderedJson {

// `indent` < 0: compact; otherwise that many spaces per level.
QByteArray write(const QJsonValue &value, const QStringList &keyOrder, int indent = -1);

} // namespace OrderedJson
