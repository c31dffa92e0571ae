/*
 * Turns a JSON value into text with one recursive function: write() passes an empty buffer to
 * writeValue, which appends to it at every depth. Objects and arrays are first flattened into one
 * member list, so both share the same bracket, comma and padding code, and scalars end the
 * recursion.
 */
#include "core/config/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <utility>

namespace {

void writeValue(const QJsonValue &value, const QStringList &keyOrder, int indent, int level, QByteArray &out)
{
    if (!value.isObject() && !value.isArray()) {
        // A scalar as the toolkit writes it (escapes, numbers), taken out of a one-element array.
        const QByteArray one = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        out += one.mid(1, one.size() - 2);
        return;
    }
    // A key's index in keyOrder, or keyOrder's size when it is not listed. With the order id,
    // name, the keys a, id, name rank 2, 0, 1 and come out as id, name, a.
    const auto rank = [&keyOrder](const QString &key) {
        const qsizetype i = keyOrder.indexOf(key);
        return i < 0 ? keyOrder.size() : i;
    };
    // The members in order: an object's with their keys, an array's without.
    QList<std::pair<QString, QJsonValue>> members;
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        QStringList keys = o.keys();
        // The sort must be stable: unlisted keys share one rank and keep the sorted order that
        // keys() gave them.
        std::stable_sort(keys.begin(), keys.end(), [&rank](const QString &a, const QString &b) { return rank(a) < rank(b); });
        for (const QString &key : keys)
            members.append({key, o.value(key)});
    } else {
        for (const QJsonValue &v : value.toArray())
            members.append({QString(), v});
    }
    const char open = value.isObject() ? '{' : '[';
    const char close = value.isObject() ? '}' : ']';
    out += open;
    if (members.isEmpty()) {
        out += close;
        return;
    }
    const QByteArray newline = indent < 0 ? QByteArray() : QByteArray("\n");
    const auto pad = [indent](int l) { return indent < 0 ? QByteArray() : QByteArray(l * indent, ' '); };
    out += newline;
    for (qsizetype i = 0; i < members.size(); ++i) {
        out += pad(level + 1);
        if (value.isObject()) {
            // A key takes the scalar branch, so it is quoted and escaped exactly like a string
            // value.
            writeValue(members[i].first, keyOrder, indent, level + 1, out);
            out += indent < 0 ? ":" : ": ";
        }
        writeValue(members[i].second, keyOrder, indent, level + 1, out);
        out += (i + 1 < members.size() ? QByteArray(",") : QByteArray()) + newline;
    }
    out += pad(level) + close;
}

} // namespace

QByteArray OrderedJson::write(const QJsonValue &value, const QStringList &keyOrder, int indent)
{
    QByteArray out;
    writeValue(value, keyOrder, indent, 0, out);
    return out;
}
