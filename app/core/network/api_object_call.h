#pragma once

#include "core/network/http_types.h"
#include "core/network/json_read.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <functional>

// One call over the shared API client whose answer is a JSON object (an empty object for a DELETE). A failed
// call's HttpRequestError goes to `mapError` first, which may throw the caller's own error; when it returns, the
// client's error is thrown as it came. A successful answer that is not an object throws JsonTypeError.
QCoro::Task<QJsonObject> fetchApiObject(RequestOptions request, std::function<void(const HttpRequestError &)> mapError);

namespace JsonRead {
// The records of the array member `key` (absent: none), each read from its object by `read`; an element that is
// not an object throws JsonTypeError, as does a member that is not an array.
template <class Read>
auto objectsOf(const QJsonObject &o, const QString &key, Read read) -> QList<decltype(read(o))>
{
    expectType(o, key, QJsonValue::Array);
    QList<decltype(read(o))> out;
    for (const QJsonValue &v : o.value(key).toArray()) {
        if (!v.isObject())
            throw JsonTypeError(QStringLiteral("\"%1\" holds an element that is not an object").arg(key).toStdString());
        out.append(read(v.toObject()));
    }
    return out;
}
} // namespace JsonRead
