/*
 * Checks the export of a book's highlights and chapter notes, from the file name and the labels to
 * the finished Markdown and PDF. Hand-made rows go straight into the grouping and writing
 * functions, while one test takes the entire path from database rows through exportNotes and the
 * save dialog to a file that is read back. The chosen language, the default QLocale and the save
 * dialog outlive a single call, so a test that changes the locale or the dialog puts it back
 * before it ends.
 */
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/desktop/exported_file_delivery.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/marks/data/notes_pdf_renderer.h"
#include "features/marks/domain/notes_export.h"
#include "features/marks/presentation/marks_export.h"
#include "l10n/gen/keys/marks.h"
#include "l10n/localizations.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPdfDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds one highlight of the book "moon" in chapter index `chapter`. The range always spans five
// characters, whatever the snippet's length, since the grouping and writers are given the snippet
// and not the range to quote. `created` counts seconds from the epoch and matters only where two
// highlights share a start.
MarkHighlightItem highlight(qint64 id, int chapter, int start, const QString &snippet, const QString &note = {},
                            std::optional<QString> title = std::nullopt, int created = 0)
{
    MarkHighlightItem h;
    h.id = id;
    h.novelKey = QStringLiteral("moon");
    h.chapterIdx = chapter;
    h.startOffset = start;
    h.endOffset = start + 5;
    h.color = QStringLiteral("gold");
    h.note = note;
    h.snippet = snippet;
    h.chapterTitle = std::move(title);
    h.createdAt = QDateTime::fromSecsSinceEpoch(created);
    return h;
}

// The chapter index fills the first field as well as the third, so notes of different chapters
// also differ in their first field.
ChapterNoteItem note(int chapter, const QString &body, std::optional<QString> title = std::nullopt)
{
    return {chapter, QStringLiteral("moon"), chapter, body, QDateTime::fromSecsSinceEpoch(0), std::move(title)};
}

// Fixed English labels, so the expected documents below do not depend on the chosen language. The
// chapter callback receives the number as a reader counts it: chapter index 0 arrives as 1 and
// gives "Chapter 1".
NotesExportLabels labels()
{
    return {QStringLiteral("Highlights and notes"), [](int n) { return QStringLiteral("Chapter %1").arg(n); },
            QStringLiteral("Chapter note"), QStringLiteral("Highlighted text not available")};
}

} // namespace

// Characters that file names cannot carry are dropped from the title, and the zero-based chapter
// index is written one higher, so index 4 becomes "ch5". When nothing of the title is left, the
// name starts with its next part and has no leading space.
TEST(NotesExport, FileNames)
{
    struct Case {
        QString title;
        std::optional<int> chapter;
        QString name;
    } cases[] = {
        {QStringLiteral("Moon: Part 2"), 4, QStringLiteral("Moon Part 2 ch5 notes.md")},
        {QStringLiteral("Moon"), 0, QStringLiteral("Moon ch1 notes.md")},
        {QStringLiteral("Moon"), std::nullopt, QStringLiteral("Moon notes.md")},
        {QStringLiteral("/:*?\"<>|\t"), std::nullopt, QStringLiteral("notes.md")},
        {QStringLiteral("?"), 2, QStringLiteral("ch3 notes.md")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(notesExportFileName(c.title, c.chapter, QStringLiteral("md")), c.name);

    // 80 characters keep 60 code points; a character outside the BMP counts once and is not split.
    const QString long80 = QString(59, QLatin1Char('a')) + QStringLiteral("\U0001F319") + QString(20, QLatin1Char('b'));
    // The title has 80 code points but 81 UTF-16 units, as the moon takes two. The limit of 60
    // keeps the 59 letters and the moon; a cut after 60 units would leave half of a surrogate
    // pair.
    EXPECT_EQ(notesExportFileName(long80, std::nullopt, QStringLiteral("md")),
              QString(59, QLatin1Char('a')) + QStringLiteral("\U0001F319 notes.md"));
}

// The headings are asked for only after the chapter texts are read; a language switched meanwhile must not
// give the document headings in a second language.
TEST(NotesExport, LabelsKeepTheLanguageTheyWereMadeIn)
{
    ScopedAppScope scope;
    CurrentLocalizations &current = CurrentLocalizations::instance();
    current.setChosenLanguage("th");
    // The labels are made under Thai, but the chapter callback is first called after the switch to
    // Vietnamese. It passes only if it holds on to the Thai catalogue rather than asking for the
    // current one at each call.
    const NotesExportLabels made = notesExportLabels();
    current.setChosenLanguage("vi");
    EXPECT_EQ(made.chapter(7), QStringLiteral("ตอนที่ 7"));
    EXPECT_EQ(made.chapterNote, lookupAppLocalizations(L10nLocale::fromString("th"))->text(L10n::marksExportChapterNote));
    // Labels made afresh are Vietnamese, which shows that the switch took effect and that the Thai
    // results above were not merely the language still in force.
    EXPECT_EQ(notesExportLabels().chapter(7), QStringLiteral("Chương 7"));
}

// The subtitle's date is written in the medium date form of the document's own language, whatever the
// system's locale: a Japanese document must not carry an English month.
TEST(NotesExport, SubtitleDateFollowsTheDocumentsLanguage)
{
    ScopedAppScope scope;
    // A default-constructed QLocale is a copy of the current default, so it has to be taken before
    // setDefault replaces it. With United States English in force, a date formatted by the default
    // locale would fail every case below.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDate today = QDate::currentDate();
    const int y = today.year(), m = today.month(), d = today.day();
    // The month names are written out so that the expectation does not come from QLocale's own
    // data. QDate counts months from 1, hence the `m - 1`: for 3 May 2026 the cases give "3 mai
    // 2026", "3 Mei 2026" and "2026年5月3日".
    const QStringList frMonths{"janv.", "févr.", "mars", "avr.", "mai", "juin",
                               "juil.", "août", "sept.", "oct.", "nov.", "déc."};
    const QStringList idMonths{"Jan", "Feb", "Mar", "Apr", "Mei", "Jun", "Jul", "Agu", "Sep", "Okt", "Nov", "Des"};
    const struct
    {
        const char *language;
        QString date;
    } cases[] = {
        {"ja", QStringLiteral("%1年%2月%3日").arg(y).arg(m).arg(d)},
        {"fr", QStringLiteral("%1 %2 %3").arg(d).arg(frMonths.at(m - 1)).arg(y)},
        {"id", QStringLiteral("%1 %2 %3").arg(d).arg(idMonths.at(m - 1)).arg(y)},
    };
    CurrentLocalizations &current = CurrentLocalizations::instance();
    for (const auto &c : cases) {
        current.setChosenLanguage(c.language);
        // The sentence around the date comes from the catalogue of the case's language, so only
        // the date's form is spelled out by the test.
        const auto catalogue = lookupAppLocalizations(L10nLocale::fromString(c.language));
        EXPECT_EQ(notesExportLabels().subtitle.toStdString(),
                  catalogue->text(L10n::marksExportSubtitle, c.date).toStdString());
    }
    // Both settings are shared by the process; leaving Indonesian or the United States locale in
    // place would reach the tests that run next.
    current.setChosenLanguage(QString());
    QLocale::setDefault(before);
}

// One set of rows goes through the grouping, the Markdown writer and the block builder, so all
// three must agree on order, titles and blank notes.
TEST(NotesExport, ChaptersAndWriters)
{
    // The rows are out of reading order. Ids 2 and 3 both start at 10 and were created at 20 and
    // 10 seconds, id 1 starts at 40, so chapter index 2 must read 3, 2, 1. Id 4 has no snippet and
    // tests the substitute text.
    const QList<MarkHighlightItem> hs{
        highlight(1, 2, 40, QStringLiteral("later"), {}, QStringLiteral("From highlight")),
        highlight(2, 2, 10, QStringLiteral("second\nline"), QStringLiteral(" a note\nkept "), std::nullopt, 20),
        highlight(3, 2, 10, QStringLiteral("first"), {}, std::nullopt, 10),
        highlight(4, 5, 0, QString()),
    };
    const QList<ChapterNoteItem> ns{note(0, QStringLiteral("  Opening\n  thoughts "), QStringLiteral("The\n Start")),
                                    note(5, QStringLiteral("   "))};
    const QList<NotebookChapter> chapters = notebookChapters(hs, ns);
    ASSERT_EQ(chapters.size(), 3); // a blank note adds no chapter of its own
    // Line breaks and runs of spaces in a title become single spaces, since a heading has to stay
    // on one line.
    EXPECT_EQ(chapters[0].title, QStringLiteral("The Start"));
    // Only the highlight that sorts last in this chapter carries a title; the chapter takes it all
    // the same.
    EXPECT_EQ(chapters[1].title, QStringLiteral("From highlight"));
    EXPECT_EQ(chapters[1].highlights[0].id, 3); // same start: older first
    EXPECT_EQ(chapters[1].highlights[1].id, 2);
    // Chapter index 5 exists because of highlight 4. Its note of three spaces is treated as
    // absent, not kept as an empty text.
    EXPECT_FALSE(chapters[2].note.has_value());

    // The empty first argument is the map from highlight id to passage, so highlight 4 has no text
    // to quote here and gets the substitute label.
    const QString md = buildNotesMarkdown({}, hs, labels(), ns, QStringLiteral("Moon\nRiver"));
    // A snippet is flattened to one line, "second\nline" becoming "> second line", because the
    // quote mark is written once. A note is trimmed only at its ends and keeps its inner line
    // breaks and indentation.
    EXPECT_EQ(md, QStringLiteral("# Moon River\n\n_Highlights and notes_\n\n"
                                 "## Chapter 1 \u00B7 The Start\n\n**Chapter note**\n\nOpening\n  thoughts\n\n"
                                 "## Chapter 3 \u00B7 From highlight\n\n> first\n\n> second line\n\na note\nkept\n\n> later\n\n"
                                 "## Chapter 6\n\n> _Highlighted text not available_\n"));
    // An empty book title still leaves a heading line, so the document's structure does not
    // change.
    EXPECT_TRUE(buildNotesMarkdown({}, {}, labels(), {}, QString()).startsWith(QStringLiteral("# \n")));

    const QList<NotesBlock> blocks = buildNotesBlocks({{4, QStringLiteral("found")}}, hs, labels(), ns, QStringLiteral("Moon"));
    // The twelve blocks follow the Markdown: title and subtitle, then chapter 1 with its label and
    // note, chapter 3 with three quotes and one quote note, and chapter 6 with one quote. The
    // indexes below rest on this count.
    ASSERT_EQ(blocks.size(), 12);
    EXPECT_EQ(blocks[2], (NotesBlock{NotesBlockKind::chapter, QStringLiteral("Chapter 1 \u00B7 The Start")}));
    EXPECT_EQ(blocks[6].kind, NotesBlockKind::quote);
    EXPECT_EQ(blocks[8].kind, NotesBlockKind::quoteNote);
    EXPECT_EQ(blocks[11], (NotesBlock{NotesBlockKind::quote, QStringLiteral("found")})); // passage from the map
    // Comparing the raw text fixes the key names, their order and the compact form, and shows that
    // the kind is written as a name rather than a number.
    EXPECT_EQ(NotesBlock({NotesBlockKind::quoteMissing, QStringLiteral("x")}).toJson(),
              QStringLiteral(R"({"k":"quoteMissing","t":"x"})"));

    // Sizes are in points, 595 by 842 for A4 and 612 by 792 for Letter. An unknown country falls
    // back to A4.
    EXPECT_EQ(notesPaperSize(QStringLiteral("GB")), QSizeF(595, 842));
    EXPECT_EQ(notesPaperSize(QStringLiteral("US")), QSizeF(612, 792));
    EXPECT_EQ(notesPaperSize(std::nullopt), QSizeF(595, 842));
}

TEST(NotesExport, SavedFileReadsAsMarkdown)
{
    TempDataDir data;
    ScopedAppScope scope;
    // The temporary directory exists before the paths are reset, and the paths are reset before
    // the database service starts. In another order, paths kept from an earlier test could decide
    // where the database is opened.
    AppPaths::resetForTests();
    runTask(DatabaseService::instance().init());
    AppDatabase &db = DatabaseService::instance().db();
    runTask(db.run([](SqlConnection &c) {
        // The book row is keyed "moon" while the marks use "book:moon", the key that exportNotes
        // is given. The export has to bridge the two to find the title and the section names.
        c.execute(QStringLiteral("INSERT INTO user_books (book_key, title, source, format, created_at) VALUES ('moon', 'Moon: Part 2', 'local', 'epub', 0)"));
        c.execute(QStringLiteral("INSERT INTO book_sections (book_key, section_idx, title, cached_at) VALUES ('moon', 0, 'Tide', 0), "
                                 "('moon', 4, 'Ebb', 0)"));
        // The five placeholders are chapter, start, note, snippet and uuid in that order; every
        // range ends at 9.
        const QString hl = QStringLiteral("INSERT INTO highlights (novel_key, chapter_idx, start_offset, end_offset, color, "
                                          "note, created_at, snippet, uuid) VALUES ('book:moon', ?, ?, 9, 'gold', ?, 1, ?, ?)");
        c.execute(hl, {qint64(0), qint64(0), QStringLiteral("mine"), QStringLiteral("quiet water"), QStringLiteral("a")});
        // This highlight covers 5 to 9 and has neither note nor snippet. It yields the substitute
        // text in the first export and a passage cut from the chapter later on.
        c.execute(hl, {qint64(0), qint64(5), QString(), QString(), QStringLiteral("b")});
        // The ">" has a meaning in Markdown at the start of a line, and the PDF must show it as an
        // ordinary character.
        c.execute(hl, {qint64(4), qint64(0), QString(), QStringLiteral("salt > iron"), QStringLiteral("c")});
        c.execute(QStringLiteral("INSERT INTO chapter_notes (novel_key, chapter_idx, body, created_at) VALUES "
                                 "('book:moon', 4, 'Ebb and flow', 1)"));
    }));

    QTemporaryDir target;
    QString offeredName;
    // Stands in for the user's choice by accepting the offered name inside the temporary
    // directory. The lambda refers to locals of this test, so it must be taken out again before
    // they go.
    ExportedFiles::setSaveDialog([&](QString name, QString, QString) -> QCoro::Task<std::optional<QString>> {
        offeredName = name;
        co_return target.filePath(name);
    });
    const std::optional<QString> saved =
        runTask(exportNotes(db, QStringLiteral("book:moon"), std::nullopt, NotesExportFormat::markdown, std::nullopt));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(offeredName, QStringLiteral("Moon Part 2 notes.md"));

    QProcess pandoc;
    pandoc.start(QStringLiteral("pandoc"), {QStringLiteral("-f"), QStringLiteral("markdown"), QStringLiteral("-t"),
                                            QStringLiteral("json"), *saved});
    // Needs pandoc on the search path. If it cannot be started or runs longer than 30 seconds,
    // waitForFinished returns false and the test stops here.
    ASSERT_TRUE(pandoc.waitForFinished(30000));
    ASSERT_EQ(pandoc.exitCode(), 0) << pandoc.readAllStandardError().toStdString();
    const QJsonArray blocks = QJsonDocument::fromJson(pandoc.readAllStandardOutput()).object().value("blocks").toArray();
    int h1 = 0, h2 = 0, quotes = 0;
    for (const QJsonValue &b : blocks) {
        const QJsonObject o = b.toObject();
        // In pandoc's JSON "t" is a block's type and "c" its content; a header's content begins
        // with its level.
        if (o.value("t") == QLatin1String("Header"))
            (o.value("c").toArray().at(0).toInt() == 1 ? h1 : h2)++;
        if (o.value("t") == QLatin1String("BlockQuote"))
            ++quotes;
    }
    EXPECT_EQ(h1, 1);
    EXPECT_EQ(h2, 2);     // one per chapter
    EXPECT_EQ(quotes, 3); // one per highlight, the missing one too

    // One chapter: named after it and holding only its marks.
    const std::optional<QString> one =
        runTask(exportNotes(db, QStringLiteral("book:moon"), 4, NotesExportFormat::markdown, std::nullopt));
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(QFileInfo(*one).fileName(), QStringLiteral("Moon Part 2 ch5 notes.md"));
    QFile file(*one);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Ebb and flow")));
    EXPECT_FALSE(text.contains(QStringLiteral("quiet water")));

    // A highlight without a snippet is quoted from its chapter's stored text, cut to its range; one read a chapter.
    int reads = 0;
    const std::optional<QString> quoted = runTask(exportNotes(
        db, QStringLiteral("book:moon"), 0, NotesExportFormat::markdown, std::nullopt,
        [&reads](QString key, int idx) -> QCoro::Task<std::optional<QString>> {
            ++reads;
            co_return key == QStringLiteral("book:moon") && idx == 0 ? std::optional<QString>(QStringLiteral("Tide calm sea"))
                                                                    : std::nullopt;
        }));
    ASSERT_TRUE(quoted.has_value());
    QFile quotedFile(*quoted);
    ASSERT_TRUE(quotedFile.open(QIODevice::ReadOnly));
    const QString quotedText = QString::fromUtf8(quotedFile.readAll());
    // "Tide calm sea" cut from offset 5 up to, but not including, 9 gives "calm". The surrounding
    // line breaks make sure that the quote holds nothing else.
    EXPECT_TRUE(quotedText.contains(QStringLiteral("\n> calm\n"))) << quotedText.toStdString();
    EXPECT_FALSE(quotedText.contains(QStringLiteral("not available")));
    EXPECT_EQ(reads, 1);

    // The PDF: on the paper of the locale's country (Letter for the United States), the same walk as the
    // Markdown, every text as plain text.
    const QLocale before;
    // The paper follows the default locale's country, so the locale is changed for this one
    // export. It is restored before the next ASSERT, which would leave the test at once on
    // failure.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const std::optional<QString> pdf =
        runTask(exportNotes(db, QStringLiteral("book:moon"), std::nullopt, NotesExportFormat::pdf, std::nullopt));
    QLocale::setDefault(before);
    ASSERT_TRUE(pdf.has_value());
    EXPECT_EQ(QFileInfo(*pdf).fileName(), QStringLiteral("Moon Part 2 notes.pdf"));
    QPdfDocument document;
    ASSERT_EQ(document.load(*pdf), QPdfDocument::Error::None);
    ASSERT_GE(document.pageCount(), 1);
    EXPECT_EQ(document.pagePointSize(0).toSize(), QSize(612, 792));
    // The document's title keeps the colon that the file name had to drop.
    EXPECT_EQ(document.metaData(QPdfDocument::MetaDataField::Title).toString(), QStringLiteral("Moon: Part 2"));
    QString all;
    for (int i = 0; i < document.pageCount(); ++i)
        all += document.getAllText(i).text() + QLatin1Char('\n');
    // This export was given no chapter reader, so the highlight without a snippet shows the
    // substitute text again. fromUtf8 is needed for the middle dot in the chapter heading.
    for (const char *expected : {"Moon: Part 2", "Chapter 5 · Ebb", "Ebb and flow", "salt > iron", "mine",
                                 "Highlighted text not available"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(expected))) << expected << "\n" << all.toStdString();
    // Removes the lambda while the directory and the name it refers to still exist.
    ExportedFiles::setSaveDialog({});
}

// The last passage must be found on the last page, which shows that the flow over pages loses
// nothing at the end.
TEST(NotesPdf, ALongDocumentFlowsOverPagesAndAnUnwritablePathFails)
{
    QList<NotesBlock> blocks{{NotesBlockKind::title, QStringLiteral("Long")}};
    for (int i = 0; i < 300; ++i)
        blocks << NotesBlock{NotesBlockKind::quote, QStringLiteral("Passage %1 of the long book").arg(i)};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.pdf"));
    renderNotesPdf(blocks, path, QStringLiteral("Long"), notesPaperSize(QStringLiteral("GB")));
    QPdfDocument document;
    ASSERT_EQ(document.load(path), QPdfDocument::Error::None);
    EXPECT_GT(document.pageCount(), 3);
    EXPECT_EQ(document.pagePointSize(0).toSize(), QSize(595, 842));
    EXPECT_TRUE(document.getAllText(document.pageCount() - 1).text().contains(QStringLiteral("Passage 299")));
    // The folder "missing" was never created, so the file cannot be opened. The renderer has to
    // throw, since a normal return would tell the caller that a file was written.
    EXPECT_THROW(renderNotesPdf(blocks, dir.filePath(QStringLiteral("missing/long.pdf")), QString(),
                                notesPaperSize(std::nullopt)),
                 std::exception);
}
