#pragma once

#include "features/marks/domain/notes_export.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class AppDatabase;

// The stored text of one chapter of an owner, none when it is not stored.
using ChapterTextReader = std::function<QCoro::Task<std::optional<QString>>(QString ownerKey, int chapterIdx)>;

// Exports the notes and highlights of one owner (or of one of its chapters) and hands the file to the user.
// A highlight without a snippet is quoted from its chapter's stored text read through `chapterText` (when
// given), one chapter at a time.
// The working file is written in a private temporary folder (owner-only access, removed afterwards). Gives the
// path the file was saved to, none when the user cancelled; throws on any failure. The PDF is drawn here
// (renderNotesPdf) on the paper of the locale's country.
QCoro::Task<std::optional<QString>> exportNotes(AppDatabase &db, QString ownerKey, std::optional<int> chapterIdx,
                                                NotesExportFormat format, std::optional<QString> title,
                                                ChapterTextReader chapterText = {});
// The labels of an export in the current language, dated today.
NotesExportLabels notesExportLabels();
