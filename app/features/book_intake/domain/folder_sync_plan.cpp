/*
 * Plans a folder sync without touching the disk or the database: the listing is matched to the
 * recorded rows by remote id, which yields the files to import and the row ids that have gone or
 * come back.
 */
#include "features/book_intake/domain/folder_sync_plan.h"

#include "features/books/data/book_formats.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

FolderSyncPlan planFolderSync(const QList<FolderEntry> &entries, bool allowRemoteFetch,
                              const QList<LinkedFolderFileLocal> &known)
{
    QHash<QString, const LinkedFolderFileLocal *> byRemoteId;
    for (const LinkedFolderFileLocal &row : known)
        byRemoteId.insert(row.remoteId, &row);

    FolderSyncPlan plan;
    QSet<QString> seen;
    for (const FolderEntry &entry : entries) {
        if (seen.contains(entry.id))
            continue;
        // Noted before the unchanged check below, or an unchanged file would be taken for gone in
        // the last loop.
        seen.insert(entry.id);
        if (const LinkedFolderFileLocal *row = byRemoteId.value(entry.id)) {
            // A returned file recorded with 100 bytes and listed with 120 goes into both backIds
            // and toImport; with the same size and time, into backIds only.
            if (row->missingSince)
                plan.backIds << row->id;
            if (row->size == entry.size && row->modifiedMs == entry.modified)
                continue;
        }
        if (entry.local || allowRemoteFetch)
            plan.toImport << entry;
        else
            ++plan.waitingForWifi;
    }
    for (const LinkedFolderFileLocal &row : known)
        if (!row.missingSince && !seen.contains(row.remoteId))
            plan.goneIds << row.id;
    return plan;
}

bool isFolderSyncable(const QString &path)
{
    // Compiled once, on the first call, and shared by later ones.
    static const QRegularExpression pattern(
        QStringLiteral("\\.(") + folderSyncExtensionList().join(u'|') + QStringLiteral(")$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(path).hasMatch();
}
