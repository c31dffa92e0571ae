/*
 * Packs method calls and their replies into CBOR maps with text keys and unpacks them again. A
 * call holds "method" and "args"; a reply holds "status" and, depending on it, "result" or
 * "message". Encoders and decoders agree only through these literals, so a changed spelling must
 * change on both sides of the channel.
 */
#pragma once

// The encoding of method calls on the host/application channels: CBOR, so that maps with string keys,
// integers, 64-bit floating-point numbers, booleans and null keep their kinds across the boundary.
// Header-only: both deliverables include it and neither links the other.

#include <QByteArray>
#include <QCborMap>
#include <QCborValue>
#include <QString>

namespace velmora::codec {

inline QByteArray encodeCall(const QString &method, const QCborValue &args = QCborValue(QCborValue::Null))
{
    QCborMap map;
    map.insert(QStringLiteral("method"), method);
    map.insert(QStringLiteral("args"), args);
    return map.toCborValue().toCbor();
}

struct Call {
    bool valid = false;
    QString method;
    QCborValue args;
};

// Check valid before using the method: it is true only for a map whose "method" is text. A missing
// "args" does not make the call invalid; it arrives as undefined, whereas encodeCall's default
// arrives as null.
inline Call decodeCall(const QByteArray &bytes)
{
    const QCborValue value = QCborValue::fromCbor(bytes);
    if (!value.isMap() || !value.toMap().value(QStringLiteral("method")).isString())
        return {};
    const QCborMap map = value.toMap();
    return {true, map.value(QStringLiteral("method")).toString(), map.value(QStringLiteral("args"))};
}

enum class Status { Ok, NotImplemented, Error };

struct Reply {
    // A Reply that nobody filled in reads as a failure.
    Status status = Status::Error;
    QCborValue result;
    QString message;
};

inline QByteArray encodeSuccess(const QCborValue &result = QCborValue(QCborValue::Null))
{
    QCborMap map;
    map.insert(QStringLiteral("status"), QStringLiteral("ok"));
    map.insert(QStringLiteral("result"), result);
    return map.toCborValue().toCbor();
}

inline QByteArray encodeNotImplemented()
{
    QCborMap map;
    map.insert(QStringLiteral("status"), QStringLiteral("notImplemented"));
    return map.toCborValue().toCbor();
}

inline QByteArray encodeError(const QString &message)
{
    QCborMap map;
    map.insert(QStringLiteral("status"), QStringLiteral("error"));
    map.insert(QStringLiteral("message"), message);
    return map.toCborValue().toCbor();
}

inline Reply decodeReply(const QByteArray &bytes)
{
    const QCborMap map = QCborValue::fromCbor(bytes).toMap();
    const QString status = map.value(QStringLiteral("status")).toString();
    if (status == QLatin1String("ok"))
        return {Status::Ok, map.value(QStringLiteral("result")), {}};
    if (status == QLatin1String("notImplemented"))
        return {Status::NotImplemented, {}, {}};
    // Input that is no map, or has a missing or unknown status, also ends here, with an empty
    // message if it carries none.
    return {Status::Error, {}, map.value(QStringLiteral("message")).toString()};
}

} // namespace velmora::codec
