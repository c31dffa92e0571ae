#pragma once

#include "features/glossary/seams/reader_text_rules.h"
#include "features/reader/domain/last_text_memo.h"
#include "features/reader/layout/paragraph_index_map.h"
#include "features/reader/presentation/providers/reader_notifier.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <functional>
#include <memory>
#include <optional>

// What speech reads of a chapter shown translated: the chapter's translated text (a free engine's text so far),
// its language (none while polishing: the text keeps its own), and, while the paragraph asked for is not yet
// translated, a wait that ends when it is or when the translator stops.
struct ReaderNarratorText {
    QString text;
    std::optional<QString> language;
    std::function<QCoro::Task<>()> wait;
};

// The chip over a chapter shown (or awaited) as a translation: what it says and how far a running
// translation has come. `arriving`: a running translation of this chapter, whose chip stays while the bars
// are hidden; `awaiting`: nothing of it has arrived yet (the chip shows its progress only, and takes no tap).
struct ReaderTranslationChip {
    QString label;
    bool engine = false; // a free engine's, not AI's (a translate sign in place of the sparkle)
    bool awaiting = false;
    bool arriving = false;
    bool hasProgress = false;
    int done = 0;
    int total = 0;
    bool operator==(const ReaderTranslationChip &) const = default;
};

// The translation view of one novel as the reader shows it; the AI translation area installs the real one
// (ReaderScreenHooks::translationViewFor). Every answer here means "no translation".
class ReaderTranslationView
{
public:
    virtual ~ReaderTranslationView() = default;
    // The finished or partial translation of a chapter while the translation view is on.
    virtual std::optional<QString> contentFor(int /*chapterIdx*/) const { return std::nullopt; }
    // The translated title while the translation view is on.
    virtual std::optional<QString> titleFor(int /*chapterIdx*/) const { return std::nullopt; }
    // Translated chapter titles shown even with the view off (when the novel's settings ask for them).
    virtual std::optional<QString> storedTitleFor(int /*chapterIdx*/) const { return std::nullopt; }
    // A translation of the chapter is still arriving or awaited: what is shown is not its final text yet.
    virtual bool translationPending(int /*chapterIdx*/) const { return false; }
    // The translation chip for a chapter (its loaded text given for the bilingual pairing), none when the
    // chapter is neither shown translated nor awaited; and its "View original", which turns the view off.
    virtual std::optional<ReaderTranslationChip> chipFor(int /*chapterIdx*/, const QString & /*loadedText*/) const
    {
        return std::nullopt;
    }
    virtual void viewOriginal() {}
    virtual bool bilingualLayout() const { return false; }
    virtual bool translationFirst() const { return false; }
    // Source and translation paragraph by paragraph; none when the two cannot be paired.
    virtual std::optional<QString> interleave(const QString & /*source*/, const QString & /*translation*/,
                                              bool /*translationFirst*/) const
    {
        return std::nullopt;
    }
    // For each paragraph of an interleaved text, its source paragraph.
    virtual QList<int> bilingualReaderToSource(const QString & /*interleaved*/, bool /*translationFirst*/) const
    {
        return {};
    }
    // What speech reads before the paragraph of a chapter; none: the text it has.
    virtual std::optional<ReaderNarratorText> narratorText(int /*chapterIdx*/, int /*paragraphIdx*/) { return std::nullopt; }
    // The translated text and title speech loads for a chapter (the next one, say) while the translation view is
    // on; none: the stored ones.
    virtual QCoro::Task<std::optional<QString>> translationForTts(int chapterIdx);
    virtual QCoro::Task<std::optional<QString>> translatedTitleForTts(int chapterIdx);
};

// The text a reading surface shows for a loaded chapter: the translation view first, then the text rules.
// The rules run at most once per distinct (text, revision) pair.
class DisplayedTextPipeline
{
public:
    struct Result {
        ReaderChapterState viewed;  // after the translation view, before the rules (the continuous reader's input)
        QString displayedContent;   // after the rules (the paginated reader's input)
        bool bilingual = false;
        bool showingTranslation = false;
        std::optional<QString> translation; // the translation alone, when there is one
        ParagraphIndexMap paragraphMap;      // reader ↔ source paragraphs of a bilingual text, else empty
    };

    Result run(const ReaderChapterState &loaded, const ReaderTranslationView *view, const ReaderTextRules &rules);
    // The title shown for a chapter: translated when there is one, else the loaded one.
    static QString titleFor(int chapterIdx, const QString &loadedTitle, const ReaderTranslationView *view);
    QString applyRules(const QString &text, const ReaderTextRules &rules);
    int ruleRuns() const { return m_ruleRuns; }
    // The paragraph map of a bilingual text, built once per (text, translation first).
    ParagraphIndexMap bilingualMap(const QString &text, bool translationFirst, const ReaderTranslationView &view);
    int mapBuilds() const { return m_mapBuilds; }
    // The text direction of a sample (the work's title and synopsis, else the shown text), detected once per sample.
    bool rightToLeft(const QString &sample);
    int directionRuns() const { return m_directionRuns; }
    // The reader paragraph where a source paragraph starts: itself without a map or past its end.
    static int readerParagraphIdx(int sourceIdx, const ParagraphIndexMap &map);

private:
    LastTextMemo<QString> m_ruled; // keyed by the rules' revision
    int m_ruleRuns = 0;
    std::optional<std::pair<QString, bool>> m_mapKey;
    ParagraphIndexMap m_map;
    int m_mapBuilds = 0;
    std::optional<QString> m_directionSample;
    bool m_rightToLeft = false;
    int m_directionRuns = 0;
};
