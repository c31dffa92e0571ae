#pragma once

#include "features/ai/domain/target_language.h"

#include <QColor>
#include <QObject>
#include <chrono>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

class NovelAiSettingsNotifier;
class TranslationNotifier;

// The rows a language picker shows for a query: with an empty query every entry; otherwise, in the table's
// order, those whose lower-cased name contains the lower-cased query (not trimmed), or failing that whose code
// does.
QList<TranslationLanguage> filterTranslationLanguages(const QList<TranslationLanguage> &entries, const QString &query);

// The translation languages for QML: the picker's rows, flags and labels.
class TranslationLanguagesQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(TranslationLanguages)
    QML_SINGLETON
public:
    explicit TranslationLanguagesQml(QObject *parent = nullptr) : QObject(parent) {}
    // [{code, label, flag}] of the source list (with "Auto-detect") or the target list.
    Q_INVOKABLE static QVariantList rows(const QString &query, bool includeAutoDetect);
    Q_INVOKABLE static QString flagFor(const QString &code) { return translationFlagForCode(code); }
    Q_INVOKABLE static QString labelFor(const QString &code) { return translationLabelForCode(code); }
};

// The instructions sheet of one novel: the instructions as they were when the novel's settings loaded, and the
// save. The field takes edits only once they loaded, so a save never replaces instructions it did not show.
class AiInstructionsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString novelKey READ novelKey WRITE setNovelKey NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString initial READ initial NOTIFY changed)
    Q_PROPERTY(int maxLength READ maxLength CONSTANT)
public:
    explicit AiInstructionsModel(QObject *parent = nullptr);
    ~AiInstructionsModel() override;
    QString novelKey() const { return m_novelKey; }
    void setNovelKey(const QString &key);
    bool loaded() const { return m_loaded; }
    QString initial() const { return m_initial; }
    int maxLength() const;
    // Whether the trimmed text differs from the trimmed instructions it started from.
    Q_INVOKABLE bool isChanged(const QString &text) const { return text.trimmed() != m_initial.trimmed(); }
    Q_INVOKABLE QColor onAccent(const QColor &fill) const;
    // Stores the text (trimmed, at most 800 characters); `saved()` once written, nothing on a failure.
    Q_INVOKABLE void save(const QString &text);

signals:
    void changed();
    void saved();

private:
    void takeLoaded();
    QString m_novelKey;
    std::shared_ptr<NovelAiSettingsNotifier> m_settings;
    bool m_loaded = false;
    QString m_initial;
};

// The translation sheet's state over the one quick-translation notifier of the application: the languages
// (from the preferences, every change written back), the notifier's state and the swap.
template <class T>
class QueryWatcher;
struct TranslationResult;

class TranslationSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text MEMBER m_text NOTIFY inputsChanged)
    Q_PROPERTY(QString sourceLang READ sourceLang NOTIFY languagesChanged)
    Q_PROPERTY(QString targetLang READ targetLang NOTIFY languagesChanged)
    // "empty", "loading", "result" or "error".
    Q_PROPERTY(QString status READ status NOTIFY stateChanged)
    Q_PROPERTY(QString translated READ translated NOTIFY stateChanged)
    Q_PROPERTY(QString detected READ detected NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool canSwap READ canSwap NOTIFY stateChanged)
    // The save-to-vocabulary toggle: offered for a word or a short phrase (at most 80 characters trimmed),
    // usable once a translation came back, and whether the text is saved under the result's language.
    Q_PROPERTY(bool wordSaveOffered READ wordSaveOffered NOTIFY inputsChanged)
    Q_PROPERTY(bool wordSaveEnabled READ wordSaveEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool wordSaved READ wordSaved NOTIFY wordSavedChanged)
public:
    static constexpr int kMaxSavedWordLength = 80;
    explicit TranslationSheetModel(QObject *parent = nullptr);
    ~TranslationSheetModel() override;
    // The notifier every translation view shares while one holds it.
    static std::shared_ptr<TranslationNotifier> sharedNotifier();
    // The endpoint's origin of the notifiers made from now on ("" the build setting's; tests a loopback one).
    static void setSharedOrigin(const QString &origin);

    QString sourceLang() const { return m_source; }
    QString targetLang() const { return m_target; }
    QString status() const;
    QString translated() const;
    QString detected() const;
    QString errorText() const;
    bool canSwap() const;
    bool wordSaveOffered() const;
    bool wordSaveEnabled() const;
    bool wordSaved() const;
    // The language a result is saved under: the requested source, or the detected one when detection was asked.
    static QString vocabLang(const TranslationResult &result);

    Q_INVOKABLE void start();
    // Saves the text with its translation as a vocabulary word, or removes it when it is saved.
    Q_INVOKABLE void toggleWordSaved();
    Q_INVOKABLE void pickSource(const QString &code);
    Q_INVOKABLE void pickTarget(const QString &code);
    Q_INVOKABLE void swap();

signals:
    void inputsChanged();
    void languagesChanged();
    void stateChanged();
    void wordSavedChanged();

protected:
    void run();

private:
    void pick(bool source, const QString &code);
    void watchWordSaved();

protected:
    QString m_text;

private:
    QString m_source;
    QString m_target;
    std::shared_ptr<TranslationNotifier> m_notifier;
    std::unique_ptr<QueryWatcher<bool>> m_saved;
    QString m_savedKey; // the word and language m_saved watches
    quint64 m_asked = 0; // the notifier's generation of this view's last request (0: none yet)
};

// The quick translation popup's card over the same notifier: `start()` translates its text once the card is
// shown; a changed text is translated once it has been still for 350 ms (the same text again does nothing).
// Its error reads "Translation failed: " and the failure's message.
class QuickTranslationModel : public TranslationSheetModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString quickText READ quickText WRITE setQuickText NOTIFY inputsChanged)
    Q_PROPERTY(QString failureText READ failureText NOTIFY stateChanged)
public:
    static constexpr std::chrono::milliseconds kSettle{350};
    explicit QuickTranslationModel(QObject *parent = nullptr);
    QString quickText() const { return m_text; }
    void setQuickText(const QString &text);
    QString failureText() const;
    Q_INVOKABLE void begin();

private:
    bool m_started = false;
    quint64 m_generation = 0;
};

// One novel's bulk translation for the AI sheet and its range sheet: the run's progress (status "" while there
// is none), the downloaded chapters still lacking a translation, the downloaded chapters and a range's preview.
class BulkTranslateModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString novelKey READ novelKey WRITE setNovelKey NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(int done READ done NOTIFY changed)
    Q_PROPERTY(int failed READ failed NOTIFY changed)
    Q_PROPERTY(int total READ total NOTIFY changed)
    // -1 while the run has no total.
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // Whether the user has an API key of their own for any provider: the hosted service's outage is worded by it.
    Q_PROPERTY(bool ownKeyStored READ ownKeyStored WRITE setOwnKeyStored NOTIFY changed)
    // -1 until counted.
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY changed)
    Q_PROPERTY(QVariantList downloaded READ downloaded NOTIFY changed)
    Q_PROPERTY(bool downloadedLoaded READ downloadedLoaded NOTIFY changed)
public:
    explicit BulkTranslateModel(QObject *parent = nullptr);
    QString novelKey() const { return m_novelKey; }
    void setNovelKey(const QString &key);
    QString status() const;
    int done() const;
    int failed() const;
    int total() const;
    double fraction() const;
    QString errorText() const;
    bool ownKeyStored() const { return m_ownKeyStored; }
    void setOwnKeyStored(bool stored);
    int pendingCount() const { return m_pending; }
    QVariantList downloaded() const { return m_downloaded; }
    bool downloadedLoaded() const { return m_downloadedLoaded; }

    Q_INVOKABLE void start(int fromIdx, int toIdx);
    Q_INVOKABLE void cancel();
    // `previewReady(serial, pendingCount)` answers; the caller keeps the serial of its latest ask.
    Q_INVOKABLE void preview(int serial, int fromIdx, int toIdx);
    // The text on an accent fill (as on the AI sheet).
    Q_INVOKABLE QColor onAccent(const QColor &fill) const;

signals:
    void changed();
    void previewReady(int serial, int pending);

private:
    void recount();
    QString m_novelKey;
    bool m_ownKeyStored = false;
    int m_pending = -1;
    int m_lastSum = -1;
    // The novel's settings, followed for its text mode: polishing counts other chapters than translating.
    std::shared_ptr<NovelAiSettingsNotifier> m_settings;
    int m_lastMode = -1;
    QVariantList m_downloaded;
    bool m_downloadedLoaded = false;
    quint64 m_countSerial = 0;
};

// The rules of the bulk range sheet: quick ranges and the numbers typed.
class BulkRangeRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit BulkRangeRules(QObject *parent = nullptr) : QObject(parent) {}
    // A field's one-based number as a zero-based index, -1 for empty, 0 or not a number.
    Q_INVOKABLE static int parse(const QString &field);
    // [{key, from, to}] for "all", "fromHere" and "next" (zero-based, inclusive) over ascending downloads.
    Q_INVOKABLE static QVariantList quickRanges(const QVariantList &downloaded, int current);
    // How many of the downloaded indexes lie in the range.
    Q_INVOKABLE static int downloadedIn(const QVariantList &downloaded, int fromIdx, int toIdx);
};

void registerAiQml();
