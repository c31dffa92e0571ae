// Renders the library and the settings pages that exist in Japanese, Russian and Thai through the root view, at a
// phone width and a desktop width, and fails where a shown text has a character that no installed font can draw
// (the box a reader would see) or on any QML warning. Texts the layout cuts short are printed for review. The
// pictures land in $VELMORA_LANGUAGE_SHOTS_DIR (default: language-shots/ beside the test binary); run under
// xvfb-run, with the CJK and Thai font packages of tools/setup.sh installed.
#include "shared/app_info/language_sheet.h"
#include "app/root_view.h"
#include "app/splash_gate.h"
#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/router/app_router.h"
#include "core/router/onboarding_status.h"
#include "core/state/app_scope.h"
#include "core/theme/theme_mode.h"
#include "l10n/localizations.h"
#include "support/message_collector.h"
#include "support/quick_items.h"
#include "support/shown_root.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QFont>
#include <QGlyphRun>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

// Lays the text out as the screen would, with font fallback, and looks for glyph index 0, which
// fonts reserve for a missing character. Asking the font alone would miss characters that a
// fallback font supplies.
bool hasUndrawableGlyph(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    // The huge width keeps text from wrapping; a new line then starts only at a line separator,
    // and createLine gives an invalid line once the text is used up.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(1e6);
    layout.endLayout();
    for (const QGlyphRun &run : layout.glyphRuns())
        for (quint32 glyph : run.glyphIndexes())
            if (glyph == 0)
                return true;
    return false;
}

// The characters of a text that the font, with the system's fallback fonts, has no glyph for.
QString undrawable(QString text, const QFont &font)
{
    // QTextLayout breaks lines at the Unicode line separator, not at a newline, so a newline left
    // in could be reported as a missing character.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    // The whole text is tested first, since most texts pass and need no check of each character.
    if (!hasUndrawableGlyph(text, font))
        return {};
    QString missing;
    for (const QChar c : std::as_const(text)) {
        // Blanks and format characters have nothing to draw, and half of a surrogate pair has no
        // glyph when tested alone. The last condition lists a repeated character once.
        if (c.isSpace() || c.category() == QChar::Other_Format || c.isSurrogate() || missing.contains(c))
            continue;
        if (hasUndrawableGlyph(QString(c), font))
            missing += c;
    }
    // The whole text failed but no single character did, as with one outside the basic plane,
    // whose halves were skipped above. The question mark keeps the result non-empty, because
    // callers read an empty string as "all drawn".
    return missing.isEmpty() ? QStringLiteral("?") : missing;
}

// Findings of one page, and also the sum over all pages. Entries in undrawable fail the test,
// while those in cut are only printed.
struct TextReport {
    QStringList undrawable;
    QStringList cut;
};

// Walks the item tree from the given item down and adds what it finds to the report. Children are
// visited even when the item itself is no text or is not shown.
void inspectTexts(QQuickItem *item, TextReport &report)
{
    const QString type = QString::fromLatin1(item->metaObject()->className());
    // The prefix also matches the editable text items and the class names that QML gives its own
    // subtypes, which start with the name of the base class.
    if (type.startsWith(QLatin1String("QQuickText")) && shownOnScreen(item)) {
        QString text = item->property("text").toString();
        // Text with both angle brackets is taken as markup and reduced to what a reader sees:
        // "<b>Hi</b>" is checked as "Hi".
        if (text.contains(QLatin1Char('<')) && text.contains(QLatin1Char('>'))) {
            QTextDocument document;
            document.setHtml(text);
            text = document.toPlainText();
        }
        if (!text.trimmed().isEmpty()) {
            const QString missing = undrawable(text, item->property("font").value<QFont>());
            if (!missing.isEmpty())
                report.undrawable << QStringLiteral("%1 (cannot draw %2)").arg(text, missing);
            // An item without a truncated property gives an invalid variant, which reads as false.
            if (item->property("truncated").toBool())
                report.cut << text;
        }
    }
    for (QQuickItem *child : item->childItems())
        inspectTexts(child, report);
}

// Fills the library with six novels, each with a progress row. The database must be initialised
// before this runs.
void addNovels(AppDatabase &db)
{
    // Titles in the three scripts as well, since a library holds whatever its sources publish.
    const char *titles[][3] = {
        {"lantern", "The Lantern Keeper", "reading"}, {"tide", "Соляной прилив", "plan"},
        {"ember", "灯台守の夜", "finished"},           {"crane", "นกกระเรียนในฤดูหนาว", "reading"},
        {"harbor", "Dragon Harbor", ""},              {"quiet", "Тихая речная гостиница", "marinating"},
    };
    int i = 0;
    for (const auto &t : titles) {
        ++i;
        // The counter gives each row its own values: novel 3 comes from site0, has 43 chapters, 3
        // of them new, and was last read at 4970. An empty reading status is bound as a default
        // SqlValue, not as an empty string.
        runTask(db.execute(QStringLiteral("INSERT INTO novels (novel_key, title, author, cover_url, source_url, chapter_count, "
                                          "new_chapter_count, status, added_at, last_read_at, reading_status) "
                                          "VALUES (?, ?, 'Mira Sol', '', ?, ?, ?, 'ongoing', ?, ?, ?)"),
                           {sqlText(QString::fromLatin1(t[0])), sqlText(QString::fromUtf8(t[1])),
                            sqlText(QStringLiteral("https://www.site%1.com/n/%2").arg(i % 3).arg(i)), sqlInt(40 + i),
                            sqlInt(i % 3 == 0 ? 3 : 0), sqlInt(1000 + i), sqlInt(5000 - i * 10),
                            *t[2] ? SqlValue{QString::fromLatin1(t[2])} : SqlValue{}}));
        // The index stays below 40 while each novel has at least 41 chapters, so it is in range:
        // novel 6 gets 42 % 40 = 2.
        runTask(db.execute(QStringLiteral("INSERT INTO reading_progress (novel_key, chapter_idx, scroll_percent, updated_at) "
                                          "VALUES (?, ?, 0, 0)"),
                           {sqlText(QString::fromLatin1(t[0])), sqlInt((i * 7) % 40)}));
    }
}

// A QCoro task starts at once, so calling this opens the sheet and returns at the first
// suspension. The caller can then photograph and close the sheet before it waits for the task to
// end.
QCoro::Task<> showLanguageSheet()
{
    auto sheet = AppLanguage::instance().showSheet();
    co_await sheet;
}

} // namespace

TEST(LanguageShots, LibraryAndSettingsInJapaneseRussianAndThaiDrawEveryCharacter)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    const QString outDir = shotDirectory("VELMORA_LANGUAGE_SHOTS_DIR", QStringLiteral("language-shots"));
    runTask(DatabaseService::instance().init());
    addNovels(DatabaseService::instance().db());
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);

    // The collector stands before the window and the root view, so messages from loading them
    // count in the final check too.
    MessageCollector collector;
    QQuickWindow window;
    window.resize(420, 820);
    RootView view(&window);
    ASSERT_TRUE(showRootView(window, view, 500));

    TextReport report;
    // Saves the picture, then inspects the same window into a fresh report, so that each finding
    // can be prefixed with its picture's name, such as "ja-library-420: ".
    const auto shoot = [&](const QString &name) {
        saveShot(window, outDir + QLatin1Char('/') + name + QStringLiteral(".png"));
        TextReport page;
        inspectTexts(window.contentItem(), page);
        for (const QString &t : std::as_const(page.undrawable))
            report.undrawable << name + QStringLiteral(": ") + t;
        for (const QString &t : std::as_const(page.cut))
            report.cut << name + QStringLiteral(": ") + t;
    };

    // Three languages at two widths with four pages each make 24 pictures.
    for (const char *language : {"ja", "ru", "th"}) {
        const QString code = QString::fromLatin1(language);
        CurrentLocalizations::instance().setChosenLanguage(code);
        QTest::qWait(300);
        // The waits only give the change time to arrive; the assertion after them decides whether
        // it did.
        settleUntil([&] { return AppLocalizations::of().localeName() == code; });
        ASSERT_EQ(AppLocalizations::of().localeName(), code);
        for (int width : {420, 1400}) {
            window.resize(width, 820);
            // The previous pass ended on the developer page, so each one has to return to the
            // library first.
            AppRouter::instance().go(QStringLiteral("/"));
            QTest::qWait(450);
            settleUntil([&] { return bool(findItemByName(view.rootItem(), QStringLiteral("libraryScreen"))); });
            QQuickItem *screen = findItemByName(view.rootItem(), QStringLiteral("libraryScreen"));
            ASSERT_TRUE(screen) << language << width;
            shoot(QStringLiteral("%1-library-%2").arg(code).arg(width));

            QMetaObject::invokeMethod(screen, "openSortSheet");
            QTest::qWait(350);
            shoot(QStringLiteral("%1-library-sort-%2").arg(code).arg(width));
            // The sheet is closed before the language sheet opens, so that the next picture does
            // not show both. If it is not found, there is nothing to close.
            if (QObject *sheet = screen->findChild<QObject *>(QStringLiteral("librarySortSheet")))
                QMetaObject::invokeMethod(sheet, "close");
            QTest::qWait(250);

            // The task is kept in a variable because the sheet is still open while the picture is
            // taken.
            auto showing = showLanguageSheet();
            QTest::qWait(400);
            settleUntil([&] { return AppLanguage::instance().sheetOpen(); });
            ASSERT_TRUE(AppLanguage::instance().sheetOpen());
            shoot(QStringLiteral("%1-settings-language-%2").arg(code).arg(width));
            // Escape has to come before runTask, since the coroutine ends only when the sheet it
            // awaits is done.
            QTest::keyClick(&window, Qt::Key_Escape);
            QTest::qWait(400);
            runTask(showing);

            AppRouter::instance().go(QStringLiteral("/settings/dev-tools"));
            QTest::qWait(450);
            shoot(QStringLiteral("%1-settings-developer-%2").arg(code).arg(width));
        }
    }
    // Route and language live in shared instances, so both are put back; an empty choice hands the
    // language back to the system locale.
    AppRouter::instance().go(QStringLiteral("/"));
    CurrentLocalizations::instance().setChosenLanguage(QString());
    QTest::qWait(200);

    for (const QString &t : std::as_const(report.cut))
        std::cout << "[cut short] " << t.toStdString() << '\n';
    EXPECT_TRUE(report.undrawable.isEmpty()) << report.undrawable.join('\n').toStdString();
    EXPECT_TRUE(collector.messages().isEmpty()) << collector.messages().join('\n').toStdString();
}
