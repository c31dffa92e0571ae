// The shown text the reading surfaces take: the chapter after the translation view and the text rules, and
// its direction. What the surfaces draw over it and report back is the surfaces controller's (surfaces/).
#include "features/reader/screen/reader_screen_controller.h"

bool ReaderScreenController::fromCache() const
{
    const auto *s = currentState();
    return s && s->fromCache;
}

bool ReaderScreenController::translationPending() const
{
    const ReaderChapterState *s = currentState();
    const ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    if (!s || !hooks.translationViewFor)
        return false;
    const std::shared_ptr<ReaderTranslationView> view = hooks.translationViewFor(familyKey());
    return view && view->translationPending(s->chapterIdx);
}

void ReaderScreenController::refreshDisplayed()
{
    const ReaderChapterState *s = currentState();
    if (!s) {
        m_displayed.reset();
        m_translationChip.reset();
        syncBookLinks();
        return;
    }
    const ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    const QString key = familyKey();
    const std::shared_ptr<ReaderTranslationView> view = hooks.translationViewFor ? hooks.translationViewFor(key) : nullptr;
    m_translationChip = view ? view->chipFor(s->chapterIdx, s->content) : std::nullopt;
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

QVariantMap ReaderScreenController::translationChip() const
{
    if (!m_translationChip)
        return {};
    const ReaderTranslationChip &c = *m_translationChip;
    return {{QStringLiteral("label"), c.label},         {QStringLiteral("engine"), c.engine},
            {QStringLiteral("awaiting"), c.awaiting},   {QStringLiteral("arriving"), c.arriving},
            {QStringLiteral("hasProgress"), c.hasProgress}, {QStringLiteral("done"), c.done},
            {QStringLiteral("total"), c.total}};
}

void ReaderScreenController::viewOriginal()
{
    // While the first text is awaited the chip takes no tap: there is nothing to go back from yet.
    if (!m_translationChip || m_translationChip->awaiting)
        return;
    const ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    if (const std::shared_ptr<ReaderTranslationView> view = hooks.translationViewFor ? hooks.translationViewFor(familyKey()) : nullptr)
        view->viewOriginal();
}
