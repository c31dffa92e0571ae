#include "features/glossary/seams/reader_text_rules.h"

#include "core/state/app_scope.h"

ReaderTextRules &ReaderTextRules::instance()
{
    return AppScope::instance().get<ReaderTextRules>();
}

std::unique_ptr<ReaderTextRules> ReaderTextRules::create(AppScope &)
{
    return std::make_unique<ReaderTextRules>();
}
