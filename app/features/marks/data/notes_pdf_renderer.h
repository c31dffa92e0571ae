#pragma once

#include "features/marks/domain/notes_export.h"

#include <QList>
#include <QSizeF>
#include <QString>

// Writes the blocks of a notes export as a PDF document at `path`: paper of `paperPoints` (width × height in
// points), the title in the document's properties, the texts set as plain text (never read as markup), long
// documents flowing over as many pages as they need. Throws with the reason when the file cannot be written.
void renderNotesPdf(const QList<NotesBlock> &blocks, const QString &path, const QString &title, QSizeF paperPoints);

// The paper of the current locale's country (US Letter where it is used, else A4).
QSizeF notesPaperSizeForLocale();
