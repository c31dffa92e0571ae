#include "features/marks/presentation/marks_export.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/desktop/exported_file_delivery.h"
#include "features/marks/data/marks_store.h"
#include "features/marks/data/notes_pdf_renderer.h"
#include "l10n/gen/keys/library.h"
#include "l10n/gen/keys/marks.h"
#include "l10n/l10n_format.h"
#include "l10n/localizations.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>
#include <stdexcept>

NotesExportLabels notesExportLabels()
{
    // The chapter headings are written after the chapter texts have been read; they keep the catalogue the
    // other labels came from, so a language switched meanwhile cannot mix two languages in one document.
    const std::shared_ptr<const AppLocalizations> catalogue = appLocalizations();
    // The date is part of the document's text, so it takes the medium form of the catalogue's language, not
    // the system's locale.
    const QString date = l10nDate(catalogue->localeName(), QDate::currentDate(), "yMMMd");
    return {catalogue->text(L10n::marksExportSubtitle, date),
            [catalogue](int n) { return catalogue->text(L10n::libraryChapterNumber, n); },
            catalogue->text(L10n::marksExportChapterNote), catalogue->text(L10n::marksExportTextUnavailable)};
}

QCoro::Task<std::optional<QString>> exportNotes(AppDatabase &db, QString ownerKey, std::optional<int> chapterIdx,
                                                NotesExportFormat format, std::optional<QString> title,
                                                ChapterTextReader chapterText)
{
    struct Read
    {
        QList<MarkHighlightItem> highlights;
        QList<ChapterNoteItem> notes;
        std::optional<QString> title;
    };
    auto read = db.run([ownerKey, chapterIdx, lookUp = !title.has_value()](SqlConnection &conn) {
        Read r{MarksQueries::highlightsOf(conn, ownerKey), MarksQueries::chapterNotesOf(conn, ownerKey), {}};
        if (chapterIdx) {
            r.highlights.removeIf([&](const MarkHighlightItem &h) { return h.chapterIdx != *chapterIdx; });
            r.notes.removeIf([&](const ChapterNoteItem &n) { return n.chapterIdx != *chapterIdx; });
        }
        if (lookUp)
            r.title = MarksQueries::libraryTitleOf(conn, ownerKey);
        return r;
    });
    Read r = co_await std::move(read);
    const QString docTitle = title ? *title : r.title.value_or(QString());
    const NotesExportLabels labels = notesExportLabels();
    // A highlight without a snippet is quoted from its stored chapter text, cut to its clamped range; one read
    // per chapter. Without either it is exported as not available.
    QHash<qint64, QString> passages;
    if (chapterText) {
        QHash<QPair<QString, int>, std::optional<QString>> texts;
        for (const MarkHighlightItem &h : std::as_const(r.highlights)) {
            if (!h.snippet.isEmpty())
                continue;
            const QPair<QString, int> key{h.novelKey, h.chapterIdx};
            if (!texts.contains(key)) {
                auto read = chapterText(h.novelKey, h.chapterIdx);
                texts.insert(key, co_await std::move(read));
            }
            const std::optional<QString> &text = texts[key];
            if (!text)
                continue;
            const int length = int(text->size());
            const int start = std::clamp(h.startOffset, 0, length);
            const int end = std::clamp(h.endOffset, start, length);
            if (start < end)
                passages.insert(h.id, text->mid(start, end - start));
        }
    }

    QTemporaryDir work; // created with owner-only access, so no other user can plant a link under the name
    if (!work.isValid())
        throw std::runtime_error("cannot create a temporary folder: " + work.errorString().toStdString());
    const QString path =
        work.path() + QLatin1Char('/') + notesExportFileName(docTitle, chapterIdx, notesExportExtension(format));
    if (format == NotesExportFormat::pdf) {
        renderNotesPdf(buildNotesBlocks(passages, r.highlights, labels, r.notes, docTitle), path, docTitle,
                       notesPaperSizeForLocale());
        auto deliver = ExportedFiles::deliverExportedFile(QStringLiteral("application/pdf"), path);
        co_return co_await std::move(deliver);
    }
    // The working file's private folder is never named to the user: the error says which file it was.
    const std::string name = QFileInfo(path).fileName().toStdString();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + name + ": " + file.errorString().toStdString());
    file.write(buildNotesMarkdown(passages, r.highlights, labels, r.notes, docTitle).toUtf8());
    if (!file.commit())
        throw std::runtime_error("cannot write " + name + ": " + file.errorString().toStdString());
    auto deliver = ExportedFiles::deliverExportedFile(QStringLiteral("text/plain"), path);
    co_return co_await std::move(deliver);
}
