#pragma once

#include <QString>
#include <functional>
#include <memory>

class AppScope;

// A novel's text rules as the reader, speech and highlights apply them (glossary fixes, then term rules) to
// a copy of the stored text. Equal revisions mean equal rules, so callers keep the applied text per revision.
// Empty rules leave every text as it is.
struct ReaderTextRules {
    int revision = 0;
    std::function<QString(const QString &)> apply;

    bool isEmpty() const { return !apply; }
    QString applyTo(const QString &text) const { return apply ? apply(text) : text; }
};

// Where the rules of a novel come from; the glossary area installs the real one (it loads a novel's rules
// while its reader is open and says so through the reader screen's hooks). Until then every novel has none.
class ReaderTextRulesSource
{
public:
    virtual ~ReaderTextRulesSource() = default;
    static ReaderTextRulesSource &instance();
    static std::unique_ptr<ReaderTextRulesSource> create(AppScope &);
    // The rules as loaded now (none while they load).
    virtual ReaderTextRules rulesFor(const QString & /*familyKey*/) { return {}; }
};
