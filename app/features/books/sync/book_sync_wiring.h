#pragma once

#include "features/books/data/local_book_importer.h"

class AppScope;

// The importer's shelf side: a new book takes over what the cloud shelf knew of it (inside the import's
// transaction), and the shelf push follows its commit.
class BookSyncImportShelf final : public ImportShelfSync
{
public:
    void adoptRemoteShelfFacts(SqlConnection &conn, const QString &bookKey) override;
    void shelfChanged() override;
};

// Fills the book seams with the real book sync: the shelf's share of the library sync, the push scheduler,
// the re-anchoring of marks and the importer's shelf side, all over the database service and the shared
// client. The scheduler still pushes nothing until the start-up configures it.
void installBookSync(AppScope &scope);
