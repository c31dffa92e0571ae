/*
 * Collects the root directories of the six stores into one value, leaving the string empty for a
 * store that has no root yet.
 */
#include "features/backup/data/backup_job.h"

#include "core/storage/book_storage.h"
#include "core/storage/chapter_storage.h"
#include "core/storage/character_portrait_storage.h"
#include "core/storage/cover_storage.h"
#include "core/storage/reader_background_storage.h"
#include "core/storage/reader_font_storage.h"

BackupRoots BackupRoots::current()
{
    BackupRoots roots;
    // Each root is asked for only after its store reports one, so a job started before some store
    // is set up still gets the other directories.
    if (ChapterStorage::hasRoot())
        roots.chapters = ChapterStorage::root();
    if (BookStorage::hasRoot())
        roots.books = BookStorage::root();
    if (NovelCoverStorage::hasRoot())
        roots.covers = NovelCoverStorage::root();
    if (CharacterPortraitStorage::hasRoot())
        roots.portraits = CharacterPortraitStorage::root();
    if (ReaderBackgroundStorage::hasRoot())
        roots.backgrounds = ReaderBackgroundStorage::root();
    if (ReaderFontStorage::hasRoot())
        roots.fonts = ReaderFontStorage::root();
    return roots;
}
