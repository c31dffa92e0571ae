#pragma once

#include <QDateTime>
#include <QString>

class SqlConnection;

namespace TranslatedMetadataSync {

// Stamps a local change of a novel's metadata-translation switch, so that the next customisation push sends
// it: at least a second after its previous stamp and not before now (whole seconds). Keys that never sync
// (books, local novels) are left alone. Runs on the database worker, inside the writer's transaction.
void markSwitchChanged(SqlConnection &conn, const QString &novelKey, const QDateTime &nowUtc);

} // namespace TranslatedMetadataSync
