#pragma once

#include "features/books/data/source_address_library.h"

#include <memory>

class AppScope;

// The books already imported from a book server, by the address they were fetched from (the entry key of
// their server entry). Follows the library: every import or removal reloads the map. UI thread only.
class ServerLibrary : public SourceAddressLibrary
{
    Q_OBJECT
public:
    explicit ServerLibrary(AppDatabase &db, QObject *parent = nullptr);
    static std::unique_ptr<ServerLibrary> create(AppScope &scope);
};
