#include "features/auth/domain/metadata_switch_stamp.h"

#include "core/database/sql_connection.h"
#include "core/state/novel_key.h"

namespace TranslatedMetadataSync {

void markSwitchChanged(SqlConnection &conn, const QString &novelKey, const QDateTime &nowUtc)
{
    if (!isSyncableNovelKey(novelKey))
        return;
    // One statement: the stamp moves past the stored one even when two changes fall within one second.
    conn.execute(QStringLiteral("INSERT INTO ai_meta_sync (unit_kind, item_key, client_updated_at, synced_at) "
                                "VALUES ('novel_ai_meta', ?, ?, NULL) ON CONFLICT(unit_kind, item_key) DO UPDATE SET "
                                "client_updated_at = MAX(excluded.client_updated_at, "
                                "COALESCE(ai_meta_sync.client_updated_at + 1, excluded.client_updated_at))"),
                 {sqlText(novelKey), sqlInt(nowUtc.toSecsSinceEpoch())});
}

} // namespace TranslatedMetadataSync
