#pragma once

#include "features/marks/domain/notes_export.h"

#include <QCoro/QCoroTask>
#include <optional>

class AppDatabase;

// Exports the notes and highlights of one owner (or of one of its chapters) and hands the file to the user.
// The working file is written in a private temporary folder (owner-only access, removed afterwards). Gives the
// path the file was saved to, none when the user cancelled; throws on any failure. There is no PDF renderer on
// this desktop: the PDF format fails with the channel's error.
QCoro::Task<std::optional<QString>> exportNotes(AppDatabase &db, QString ownerKey, std::optional<int> chapterIdx,
                                                NotesExportFormat format, std::optional<QString> title);
// The labels of an export in the current language, dated today.
NotesExportLabels notesExportLabels();
