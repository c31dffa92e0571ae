/*
 * Turns a loaded chapter into the text and title on screen: the translation is chosen first, the
 * text rules run on the result, and the paragraph map is built last from the ruled text. The ruled
 * text, the map and the text direction are kept between calls to avoid repeated work, with
 * counters for how often each is computed.
 */
#include "features/reader/screen/displayed_text.h"

#include "features/reader/domain/reader_theme.h"

QString DisplayedTextPipeline::titleFor(int chapterIdx, const QString &loadedTitle, const ReaderTranslationView *view)
{
    // The view's current title comes first, then its stored one, then the loaded title. Without a
    // view the loaded title is returned unchanged.
    if (view) {
        if (std::optional<QString> t = view->titleFor(chapterIdx))
            return *t;
        if (std::optional<QString> t = view->storedTitleFor(chapterIdx))
            return *t;
    }
    return loadedTitle;
}

QString DisplayedTextPipeline::applyRules(const QString &text, const ReaderTextRules &rules)
{
    if (rules.isEmpty())
        return text;
    return m_ruled.get(
        text,
        [&] {
            // Counts the actual runs of the rules, not the calls to applyRules().
            ++m_ruleRuns;
            return rules.apply(text);
        },
        rules.revision);
}

DisplayedTextPipeline::Result DisplayedTextPipeline::run(const ReaderChapterState &loaded,
                                                         const ReaderTranslationView *view,
                                                         const ReaderTextRules &rules)
{
    Result r;
    // Works on a copy, so the loaded chapter stays available for the comparison below.
    r.viewed = loaded;
    r.viewed.chapterTitle = titleFor(loaded.chapterIdx, loaded.chapterTitle, view);
    const std::optional<QString> translation = view ? view->contentFor(loaded.chapterIdx) : std::nullopt;
    r.translation = translation;
    if (translation) {
        std::optional<QString> interleaved;
        if (view->bilingualLayout())
            interleaved = view->interleave(loaded.content, *translation, view->translationFirst());
        r.bilingual = interleaved.has_value();
        // If the view cannot interleave the two texts, the translation is shown alone and the
        // result is not marked bilingual.
        r.viewed.content = interleaved ? *interleaved : *translation;
        // Highlights point into the loaded text: none are drawn over a translation.
        r.viewed.highlights.clear();
    }
    // Compared before the rules run, so a text changed by rules alone does not count as a
    // translation.
    r.showingTranslation = r.viewed.content != loaded.content;
    r.displayedContent = applyRules(r.viewed.content, rules);
    // A bilingual result implies a view, so the dereference cannot meet null. The map needs the
    // ruled text because its indexes refer to displayed paragraphs.
    if (r.bilingual)
        r.paragraphMap = bilingualMap(r.displayedContent, view->translationFirst(), *view);
    return r;
}

ParagraphIndexMap DisplayedTextPipeline::bilingualMap(const QString &text, bool translationFirst,
                                                      const ReaderTranslationView &view)
{
    // Only the last map is kept; another text or another order of the two languages replaces it.
    if (m_mapKey && m_mapKey->first == text && m_mapKey->second == translationFirst)
        return m_map;
    ++m_mapBuilds;
    m_map = ParagraphIndexMap(view.bilingualReaderToSource(text, translationFirst));
    m_mapKey = std::make_pair(text, translationFirst);
    return m_map;
}

int DisplayedTextPipeline::readerParagraphIdx(int sourceIdx, const ParagraphIndexMap &map)
{
    if (!map.isBilingual())
        return sourceIdx;
    const QList<int> reader = map.toReader(sourceIdx);
    // One source paragraph may appear as several displayed ones: if 3 maps to 6 and 7, the result
    // is 6. An unmapped paragraph keeps its own index.
    return reader.isEmpty() ? sourceIdx : reader.first();
}

bool DisplayedTextPipeline::rightToLeft(const QString &sample)
{
    // The sample is optional, so even an empty first sample is computed rather than taken for a
    // match.
    if (m_directionSample && *m_directionSample == sample)
        return m_rightToLeft;
    ++m_directionRuns;
    m_rightToLeft = ReaderTheme::directionFor(sample) == Qt::RightToLeft;
    m_directionSample = sample;
    return m_rightToLeft;
}

QCoro::Task<std::optional<QString>> ReaderTranslationView::translationForTts(int /*chapterIdx*/)
{
    // Completes at once with no translation.
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ReaderTranslationView::translatedTitleForTts(int /*chapterIdx*/)
{
    co_return std::nullopt;
}
