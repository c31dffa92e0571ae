#pragma once

#include "features/dictionary/domain/dictionary_model.h"
#include "features/dictionary/presentation/dictionary_view.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class DictionaryService;
class SavedWordActions;
template <class T>
class QueryWatcher;

// The dictionary sheet's state: a stack of look-ups (the first from the reader; words followed inside the entry
// are pushed over it), the state of the one on top, its saved flag and the save toggle. Every look-up on the
// stack stays loaded, so going back shows the earlier entry at once at the place it was left.
class DictionarySheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString word READ word NOTIFY changed)
    Q_PROPERTY(QString lang READ lang NOTIFY changed)
    Q_PROPERTY(int depth READ depth NOTIFY changed)
    // "loading", "failed", "empty" or "found"; after a retry "failed" stays until the new attempt ends.
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QVariantList pronunciations READ pronunciations NOTIFY changed)
    Q_PROPERTY(QVariantList forms READ forms NOTIFY changed)
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
    Q_PROPERTY(QString sourceLabel READ sourceLabel NOTIFY changed)
    Q_PROPERTY(QString licenseName READ licenseName NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(bool saved READ saved NOTIFY savedChanged)
    Q_PROPERTY(bool searching READ searching WRITE setSearching NOTIFY changed)
    // Words in the body follow taps unless assistive technology navigates the sheet.
    Q_PROPERTY(bool tappable READ tappable CONSTANT)
    // The word is being said; the speak button shows it and ignores another press meanwhile.
    Q_PROPERTY(bool speaking READ speaking NOTIFY speakingChanged)
    Q_PROPERTY(bool canSpeak READ canSpeak CONSTANT)
    // Bumped whenever a base word's preview look-up ends.
    Q_PROPERTY(int baseCardsRevision READ baseCardsRevision NOTIFY baseCardsChanged)
public:
    explicit DictionarySheetModel(QObject *parent = nullptr);
    DictionarySheetModel(DictionaryService *service, SavedWordActions *actions, QObject *parent = nullptr);
    ~DictionarySheetModel() override;

    QString word() const;
    QString lang() const;
    int depth() const { return int(m_stack.size()); }
    QString status() const;
    QVariantList pronunciations() const { return m_view.value(QStringLiteral("pronunciations")).toList(); }
    QVariantList forms() const { return m_view.value(QStringLiteral("forms")).toList(); }
    QVariantList entries() const { return m_view.value(QStringLiteral("entries")).toList(); }
    QString sourceLabel() const;
    QString licenseName() const;
    bool canSave() const;
    bool saved() const;
    bool searching() const { return m_searching; }
    void setSearching(bool on);
    bool tappable() const { return m_tappable; }
    int baseCardsRevision() const { return m_baseRevision; }

    // The first look-up: the selected word (normalised, else trimmed) in `lang`, or in the reader's look-up
    // language when `lang` is empty, saved with where it was read.
    Q_INVOKABLE void open(const QString &word, const QString &novelKey, int chapterIdx, const QString &contextSentence,
                          const QString &lang = QString());
    // Pushes a look-up of `word` in `lang` over the current one, which keeps `scrollOffset`. False, changing
    // nothing, for a word that is no look-up candidate or the current look-up again. A base word keeps the
    // current look-up's reader context.
    Q_INVOKABLE bool push(const QString &word, const QString &lang, bool baseWord, qreal scrollOffset);
    // Back to the look-up below; answers the place to scroll to (-1 when there is nothing below).
    Q_INVOKABLE qreal pop();
    Q_INVOKABLE void retry();
    // Saves the current result, or removes the current word when it is saved.
    Q_INVOKABLE void toggleSave();
    // Says the current word in the voice of its look-up language; a failure only ends the speaking.
    Q_INVOKABLE void speak();
    bool speaking() const { return m_speaking; }
    bool canSpeak() const { return bool(pronouncer()); }
    // Speech, installed by the application: says a word in a voice locale and completes when it is said.
    static std::function<QCoro::Task<>(const QString &word, const QString &locale)> &pronouncer();
    // The search field's word in the current language; false (the field stays open) when it was not pushed.
    Q_INVOKABLE bool submitSearch(const QString &text, qreal scrollOffset);
    // Looks the current word up again in `code` in place of the current look-up and makes it the reader's
    // look-up language.
    Q_INVOKABLE void changeLanguage(const QString &code);
    // A base word's preview in the current language: {loading} while it loads, else {senses} (empty: no card).
    Q_INVOKABLE QVariantMap baseCard(const QString &word) const;

    Q_INVOKABLE QString glossHtml(const QString &text, int rangeStart, int rangeEnd, const QString &prefix,
                                  const QString &suffix, const QString &accent) const;
    Q_INVOKABLE QString sourceLine(const QString &sourcePart, const QString &licenseName) const
    {
        return dictionarySourceLine(sourcePart, licenseName);
    }
    Q_INVOKABLE QVariantMap glossHit(const QString &text, int position, int rangeStart, int rangeEnd,
                                     int prefixLength) const;

signals:
    void changed();
    void savedChanged();
    void baseCardsChanged();
    void speakingChanged();

private:
    struct Lookup {
        QString word;
        QString lang;
        bool fromReader = false;
        qreal scrollOffset = 0;
    };
    struct Outcome {
        bool loading = false;
        bool failed = false;
        bool done = false;
        std::optional<DictionaryResult> value;
    };
    static QString keyOf(const QString &word, const QString &lang) { return lang + u'\n' + word; }
    const Lookup *current() const { return m_stack.isEmpty() ? nullptr : &m_stack.last(); }
    const Outcome *currentOutcome() const;
    void start(const QString &word, const QString &lang);
    void currentChanged();
    void watchSaved();
    void startBasePreviews();
    QCoro::Task<> sayWord(QString word, QString locale);

    DictionaryService *m_service;
    SavedWordActions *m_actions;
    QList<Lookup> m_stack;
    QHash<QString, Outcome> m_outcomes;
    QVariantMap m_view; // of the current result
    std::unique_ptr<QueryWatcher<bool>> m_saved;
    QString m_savedKey; // the look-up m_saved watches
    QString m_novelKey;
    int m_chapterIdx = -1;
    QString m_contextSentence;
    bool m_searching = false;
    bool m_speaking = false;
    bool m_tappable = true;
    int m_baseRevision = 0;
};
