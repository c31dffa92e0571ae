/*
 * Hands out the application-wide rule source and rule counter through the scope, and builds the
 * base versions, which report no rules and a count of 0.
 */
#include "features/glossary/seams/reader_text_rules.h"

#include "core/state/app_scope.h"

ReaderTextRulesSource &ReaderTextRulesSource::instance()
{
    return AppScope::instance().get<ReaderTextRulesSource>();
}

std::unique_ptr<ReaderTextRulesSource> ReaderTextRulesSource::create(AppScope &)
{
    return std::make_unique<ReaderTextRulesSource>();
}

TermRuleCounts &TermRuleCounts::instance()
{
    return AppScope::instance().get<TermRuleCounts>();
}

std::unique_ptr<TermRuleCounts> TermRuleCounts::create(AppScope &)
{
    return std::make_unique<TermRuleCounts>();
}
