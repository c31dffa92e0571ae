// The shown text the reading surfaces take: the chapter after the translation view and the text rules, and
// its direction. What the surfaces draw over it and report back is the surfaces controller's (surfaces/).
#include "features/reader/screen/reader_screen_controller.h"

bool ReaderScreenController::fromCache() const
{
    const auto *s = currentState();
    return s && s->fromCache;
}

void ReaderScreenController::refreshDisplayed()
{
    const ReaderChapterState *s = currentState();
    if (!s) {
        m_displayed.reset();
        syncBookLinks();
        return;
    }
    const ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    const QString key = familyKey();
    const std::shared_ptr<ReaderTranslationView> view = hooks.translationViewFor ? hooks.translationViewFor(key) : nullptr;
    const ReaderTextRules rules = hooks.textRulesFor ? hooks.textRulesFor(key) : ReaderTextRules{};
    const bool rulesChanged = rules.revision != m_rules.revision || rules.isEmpty() != m_rules.isEmpty();
    m_rules = rules;
    m_displayed = m_pipeline.run(*s, view.get(), m_rules);
    const QString sample = m_directionSample.trimmed();
    m_textRightToLeft = m_pipeline.rightToLeft(sample.isEmpty() ? m_displayed->displayedContent : sample);
    // The continuous column rules its chapters itself: rules that came with this text (a novel's rules made
    // as its reader opened, not announced) reach it here.
    if (rulesChanged)
        m_surfaces->applyColumnRules();
    syncBookLinks();
}

void ReaderScreenController::setDirectionSample(const QString &sample)
{
    if (sample == m_directionSample)
        return;
    m_directionSample = sample;
    if (!mounted())
        return;
    refreshDisplayed();
    emit chapterChanged();
}
