#pragma once

#include "features/books/data/source_address_library.h"

class AppScope;

// The books of the free catalogues (origin "catalog"), for the catalogue screens' in-library marks.
class CatalogLibrary : public SourceAddressLibrary
{
    Q_OBJECT
public:
    using SourceAddressLibrary::SourceAddressLibrary;
    static CatalogLibrary &instance();
    static std::unique_ptr<CatalogLibrary> create(AppScope &scope);
};
