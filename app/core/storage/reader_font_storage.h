#pragma once

#include "core/storage/app_paths.h"
#include "core/storage/custom_font.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

// Imported font families ("<base>/reader_fonts"): one directory per family, named by its id, with its face
// files and meta.json, which is written last and makes the family count as installed. No instances.
//
// A family id and a face file name are each one name below the root (StorageError InvalidName otherwise,
// also for ids and names read from a meta.json), and `resolve` refuses a relative path that leads outside the
// root (OutsideRoot). File work runs off the UI thread on the one storage thread (StorageIo), so a listing
// never overlaps a save: `list` cannot sweep a family whose save is still running.
class ReaderFontStorage
{
public:
    // Stores and creates the root.
    static QCoro::Task<> init();
    static bool hasRoot();
    static QString root();

    static QString dirFor(const QString &id);
    // "<root>/<relative path>" (the backup restore's font entries); refuses a path leading out of the root.
    static QString resolve(const QString &relativePath);
    static QString pathFor(const QString &id, const QString &file);

    // Stores a new family: its directory, each source copied to the face file at the same position, then
    // meta.json. On any failure the family's directory is removed and the failure passed on.
    static QCoro::Task<> save(const CustomFont &font, const QStringList &sourceFiles);
    // Writes meta.json through a ".tmp" file and a rename; the family's directory must exist.
    static QCoro::Task<> writeMeta(const CustomFont &font);
    // The installed families, oldest first. Sweeps unfinished families (no meta.json; logged
    // "[ReaderFontStorage] sweeping unfinished <dir>"), logs and skips unreadable descriptions
    // ("[ReaderFontStorage] unreadable <meta path>: <error>"), silently leaves out families with no face or a
    // missing face file. Links in the root are left alone.
    static QCoro::Task<QList<CustomFont>> list();
    // Every stored font file as a path relative to the root ("<id>/0.ttf"), sorted; ".tmp" files and links
    // left out.
    static QCoro::Task<QStringList> listFiles();
    // Removes the family's directory when it exists.
    static QCoro::Task<> remove(const QString &id);

    static void setRootForTests(const QString &root);
};
