#pragma once

#include "core/network/http_types.h"

#include <QString>
#include <stdexcept>

// An answer of an outside catalogue that is not in the format it promised.
class CatalogFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The settings of an outside catalogue's own HTTP client: its origin, 15 s to connect, 30 s to receive, a
// User-Agent naming the product and the catalogue, and the largest answer it reads.
BaseOptions catalogClientOptions(const QString &origin, const QString &userAgent, qint64 maxBodyBytes);
