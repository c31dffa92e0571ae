#pragma once

#include <QObject>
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

// How many term rules each novel has, for the places that show the number (the reader settings' link). The
// glossary area installs the live one; until then every novel has none.
class TermRuleCounts : public QObject
{
    Q_OBJECT
public:
    static TermRuleCounts &instance();
    static std::unique_ptr<TermRuleCounts> create(AppScope &);
    // The novel's number of rules as last read: 0 while they load, when none are stored, or after a failed
    // read with nothing read before. Asking follows the novel from then on, and `changed` tells when its
    // number may have moved.
    virtual int countFor(const QString & /*familyKey*/) { return 0; }

signals:
    void changed(const QString &familyKey);
};
