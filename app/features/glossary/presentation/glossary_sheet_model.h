#pragma once

#include "features/ai/domain/chunk_glossary.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class NovelAiSettingsNotifier;
template <class T>
class QueryWatcher;

// A novel's glossary language: the reader's target language as the novel's text mode processes it ("polish"
// while polishing, the target with the engine for a free engine). Follows both; `changed()` when it moves.
class GlossaryLanguage : public QObject
{
    Q_OBJECT
public:
    explicit GlossaryLanguage(const QString &novelKey, QObject *parent = nullptr);
    ~GlossaryLanguage() override;
    QString lang() const { return m_lang; }
    // Whether the novel's settings have been read (before, the language is that of the default settings).
    bool settled() const;
    NovelAiSettingsNotifier &settings() const { return *m_settings; }

signals:
    void changed();

private:
    void follow();

    std::shared_ptr<NovelAiSettingsNotifier> m_settings;
    QString m_lang;
};

// The count of a novel's new terms (unseen, not ignored) in its current glossary language; 0 while loading.
class GlossaryNewTerms : public QObject
{
    Q_OBJECT
public:
    explicit GlossaryNewTerms(const QString &novelKey, QObject *parent = nullptr);
    ~GlossaryNewTerms() override;
    int count() const { return m_count; }

signals:
    void countChanged(int count);

private:
    void watchLanguage();
    void recount();

    QString m_key;
    GlossaryLanguage m_language;
    std::unique_ptr<QueryWatcher<QList<GlossaryTerm>>> m_terms;
    int m_count = 0;
};

// The glossary sheet of one novel: its terms in the glossary language the sheet opened with, the search, the
// kind filter, the ignored section, the novel's glossary switch, and every edit through the store (a failing
// one is logged; the list then stays as it is). Rows are maps: source, target, kind (name), kindKey (its
// catalogue key), note, firstChapter (the chapter number, 0 for none), unseen, locked, ignored, fixPrevious,
// previous.
class GlossarySheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString novelKey READ novelKey WRITE setNovelKey NOTIFY novelKeyChanged)
    Q_PROPERTY(QString lang READ lang NOTIFY changed)
    Q_PROPERTY(QString languageLabel READ languageLabel NOTIFY changed)
    Q_PROPERTY(bool glossaryOn READ glossaryOn NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(int termCount READ termCount NOTIFY changed)
    Q_PROPERTY(bool searchShown READ searchShown NOTIFY changed)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY changed)
    // Each chip: kind ("" for all), key (catalogue key of its label), selected.
    Q_PROPERTY(QVariantList kindChips READ kindChips NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QVariantList ignoredRows READ ignoredRows NOTIFY changed)
    Q_PROPERTY(bool ignoredExpanded READ ignoredExpanded WRITE setIgnoredExpanded NOTIFY changed)
public:
    static constexpr int kSearchFrom = 7;

    explicit GlossarySheetModel(QObject *parent = nullptr);
    ~GlossarySheetModel() override;

    QString novelKey() const { return m_key; }
    void setNovelKey(const QString &key);
    QString lang() const { return m_lang; }
    QString languageLabel() const;
    bool glossaryOn() const;
    bool loaded() const;
    int termCount() const { return int(terms().size()); }
    bool searchShown() const { return termCount() >= kSearchFrom; }
    QString search() const { return m_search; }
    void setSearch(const QString &text);
    QVariantList kindChips() const;
    QVariantList rows() const;
    QVariantList ignoredRows() const;
    bool ignoredExpanded() const { return m_ignoredExpanded; }
    void setIgnoredExpanded(bool on);

    // "" for all kinds.
    Q_INVOKABLE void selectKind(const QString &kind);
    Q_INVOKABLE void setGlossaryOn(bool on);
    // The term sheet's answer: { action: "save", term: {...}, originalSource } or { action: "ignore" | "delete" }
    // for the term of `source` ("" for a new term).
    Q_INVOKABLE void apply(const QString &source, const QVariantMap &edit);
    Q_INVOKABLE void restore(const QString &source);
    // The sheet closed: the new-term badges of this language clear.
    Q_INVOKABLE void markAllSeen();

    static QVariantMap termMap(const GlossaryTerm &term);
    static GlossaryTerm termFromMap(const QVariantMap &map);

signals:
    void novelKeyChanged();
    void changed();

private:
    const QList<GlossaryTerm> &terms() const;
    void openLanguage();
    void run(const char *what, std::function<QCoro::Task<>()> write);

    QString m_key;
    QString m_lang;
    std::unique_ptr<GlossaryLanguage> m_language;
    std::unique_ptr<QueryWatcher<QList<GlossaryTerm>>> m_terms;
    QString m_search;
    std::optional<GlossaryKind> m_kind;
    bool m_ignoredExpanded = false;
};

// The term sheet of one term or a new one: the fields, the kind, the fix switch, and what Save or Add answers.
class GlossaryTermSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool editMode READ editMode NOTIFY changed)
    Q_PROPERTY(bool ignored READ ignored NOTIFY changed)
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY changed)
    Q_PROPERTY(QString target READ target WRITE setTarget NOTIFY changed)
    Q_PROPERTY(QString note READ note WRITE setNote NOTIFY changed)
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY changed)
    Q_PROPERTY(bool fixPrevious READ fixPrevious WRITE setFixPrevious NOTIFY changed)
    Q_PROPERTY(QString previousNames READ previousNames NOTIFY changed)
    Q_PROPERTY(bool valid READ valid NOTIFY changed)
    // The seven kinds in order, each { kind, key }.
    Q_PROPERTY(QVariantList kinds READ kinds CONSTANT)
public:
    explicit GlossaryTermSheetModel(QObject *parent = nullptr);

    // A row of the glossary sheet, or an empty map for a new term.
    Q_INVOKABLE void start(const QVariantMap &term);
    bool editMode() const { return m_term.has_value(); }
    bool ignored() const { return m_term && m_term->ignored; }
    QString source() const { return m_source; }
    void setSource(const QString &v);
    QString target() const { return m_target; }
    void setTarget(const QString &v);
    QString note() const { return m_note; }
    void setNote(const QString &v);
    QString kind() const;
    void setKind(const QString &name);
    bool fixPrevious() const { return m_fixPrevious; }
    void setFixPrevious(bool on);
    // The previous targets joined by ", " ("" when there are none).
    QString previousNames() const;
    bool valid() const { return !m_source.trimmed().isEmpty() && !m_target.trimmed().isEmpty(); }
    QVariantList kinds() const;

    // { action: "save", term, originalSource } (originalSource "" unless an existing term's source changed);
    // an empty map while not valid.
    Q_INVOKABLE QVariantMap saveResult() const;

signals:
    void changed();

private:
    std::optional<GlossaryTerm> m_term;
    QString m_source;
    QString m_target;
    QString m_note;
    GlossaryKind m_kind = GlossaryKind::character;
    bool m_fixPrevious = true;
};

// The catalogue key of a kind's label ("glossaryKindOrg" for org).
QString glossaryKindKey(GlossaryKind kind);
