#pragma once

#include <QString>
#include <memory>

class AppScope;

// The text the reader shows, with the novel's glossary fixes and term rules applied. The glossary area fills
// this; until then the text is shown as stored.
class ReaderTextRules
{
public:
    virtual ~ReaderTextRules() = default;
    static ReaderTextRules &instance();
    static std::unique_ptr<ReaderTextRules> create(AppScope &);
    virtual QString apply(const QString &/*familyKey*/, const QString &text) { return text; }
};
