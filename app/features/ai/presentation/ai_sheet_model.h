#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

class AiTranslation;

// The AI sheet's glossary row, which the glossary area fills at start-up; until then the row is not offered.
struct AiSheetGlossaryRow {
    // Whether the row shows at all (the remote glossary switch).
    std::function<bool()> offered;
    // Follows the count of the novel's new terms: `count` now and after every change, for as long as the
    // answered object lives.
    std::function<std::unique_ptr<QObject>(const QString &novelKey, std::function<void(int)> count)> followNewTerms;
    // Opens the novel's glossary sheet over `host`.
    std::function<void(QQuickItem *host, const QString &novelKey)> open;
    static AiSheetGlossaryRow &instance();
};

// The AI sheet's chapter summary tile: shown while the summary sheet is installed, which opens over `host` for
// the sheet's chapter.
struct AiSheetSummaryRow {
    std::function<void(QQuickItem *host, const QString &novelKey, int chapterIdx, const QString &chapterTitle,
                       const QString &chapterText)>
        open;
    static AiSheetSummaryRow &instance();
};

// The text colour on an accent fill: white on a dark fill, else a dark brown.
QColor textOnAccent(const QColor &fill);
class NovelAiSettingsNotifier;

// What the AI sheet of one chapter shows and does: it holds the novel's translation controller and settings
// while it is open, follows them, the reader preferences and the providers' readiness, and turns every control
// into one call of those. `closeRequested(result)`: the sheet closes, true when a translation job of its
// chapter now runs and the reader waits for its first text, null otherwise.
class AiSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString novelKey READ novelKey WRITE setNovelKey NOTIFY inputsChanged)
    Q_PROPERTY(int chapterIdx MEMBER m_chapterIdx NOTIFY inputsChanged)
    Q_PROPERTY(QString chapterContent MEMBER m_content NOTIFY inputsChanged)
    Q_PROPERTY(QString chapterTitle MEMBER m_title NOTIFY inputsChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(bool hosted READ hosted NOTIFY changed)
    Q_PROPERTY(bool ownKeyStored READ ownKeyStored NOTIFY changed)
    Q_PROPERTY(QString textMode READ textMode NOTIFY changed)
    Q_PROPERTY(bool polish READ polish NOTIFY changed)
    Q_PROPERTY(QString engine READ engine NOTIFY changed)
    Q_PROPERTY(QVariantList engines READ engines NOTIFY changed)
    Q_PROPERTY(QString target READ target NOTIFY changed)
    Q_PROPERTY(QString targetFlag READ targetFlag NOTIFY changed)
    Q_PROPERTY(QString targetLabel READ targetLabel NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(int done READ done NOTIFY changed)
    Q_PROPERTY(int total READ total NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool untranslatedError READ untranslatedError NOTIFY changed)
    Q_PROPERTY(bool hasText READ hasText NOTIFY changed)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY changed)
    Q_PROPERTY(bool viewTranslated READ viewTranslated NOTIFY changed)
    Q_PROPERTY(bool cached READ cached NOTIFY changed)
    Q_PROPERTY(bool autoTranslate READ autoTranslate NOTIFY changed)
    Q_PROPERTY(int autoTranslateAhead READ autoTranslateAhead NOTIFY changed)
    Q_PROPERTY(bool bilingual READ bilingual NOTIFY changed)
    Q_PROPERTY(bool translationFirst READ translationFirst NOTIFY changed)
    Q_PROPERTY(bool translateMetadata READ translateMetadata NOTIFY changed)
    Q_PROPERTY(bool hasInstructions READ hasInstructions NOTIFY changed)
    Q_PROPERTY(bool glossaryOffered READ glossaryOffered NOTIFY changed)
    Q_PROPERTY(int glossaryNewCount READ glossaryNewCount NOTIFY changed)
    // The chapter summary while its sheet is installed; the story so far while the reader's story action is
    // (the story companion's area answers it).
    Q_PROPERTY(bool summaryOffered READ summaryOffered CONSTANT)
    Q_PROPERTY(bool storyOffered READ storyOffered CONSTANT)

public:
    explicit AiSheetModel(QObject *parent = nullptr);
    ~AiSheetModel() override;

    QString novelKey() const { return m_novelKey; }
    void setNovelKey(const QString &key);
    bool ready() const;
    bool hosted() const;
    bool ownKeyStored() const { return m_ownKey; }
    QString textMode() const;
    bool polish() const;
    QString engine() const;
    QVariantList engines() const;
    QString target() const;
    QString targetFlag() const;
    QString targetLabel() const;
    bool running() const;
    int done() const;
    int total() const;
    QString errorText() const;
    bool untranslatedError() const;
    bool hasText() const;
    bool canRedo() const;
    bool viewTranslated() const;
    bool cached() const { return m_cached; }
    bool autoTranslate() const;
    int autoTranslateAhead() const;
    bool bilingual() const;
    bool translationFirst() const;
    bool translateMetadata() const;
    bool hasInstructions() const;
    bool glossaryOffered() const;
    int glossaryNewCount() const { return m_glossaryNew; }
    bool summaryOffered() const { return bool(AiSheetSummaryRow::instance().open); }
    bool storyOffered() const;

    Q_INVOKABLE void translate(bool force = false);
    Q_INVOKABLE void polishInstead();
    Q_INVOKABLE void setTextMode(const QString &mode);
    // "" (AI), "google" or "device".
    Q_INVOKABLE void setEngine(const QString &engine);
    Q_INVOKABLE void setTarget(const QString &code);
    Q_INVOKABLE void deleteTranslation();
    // Closes the sheet in every case.
    Q_INVOKABLE void setView(bool translated);
    Q_INVOKABLE void setLayout(bool bilingual);
    Q_INVOKABLE void setTranslationFirst(bool on);
    Q_INVOKABLE void setAutoTranslate(bool on);
    Q_INVOKABLE void setTranslateMetadata(bool on);
    Q_INVOKABLE void setAutoTranslateAhead(int chapters);
    // The text on an accent fill: white on a dark fill, else a dark brown.
    Q_INVOKABLE QColor onAccent(const QColor &fill) const;

signals:
    void inputsChanged();
    void changed();
    void closeRequested(const QVariant &result);

private:
    void attach();
    void refreshCached();
    void refreshOwnKey();
    QCoro::Task<> runTranslate(bool force);
    QCoro::Task<> changeTextMode(QString mode, bool translateAfter);
    QCoro::Task<> changeTarget(QString code);
    QCoro::Task<> removeTranslation();

    QString m_novelKey;
    int m_chapterIdx = 0;
    QString m_content;
    QString m_title;
    std::shared_ptr<AiTranslation> m_controller;
    std::shared_ptr<NovelAiSettingsNotifier> m_settings;
    bool m_cached = false;
    bool m_ownKey = false;
    quint64 m_cachedSerial = 0;
    std::unique_ptr<QObject> m_glossaryFollow;
    int m_glossaryNew = 0;
};

// Opens a novel's glossary sheet over `host`, for the AI sheet's glossary row once that sheet has closed.
class AiGlossaryDoorQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(AiGlossaryDoor)
    QML_SINGLETON
public:
    explicit AiGlossaryDoorQml(QObject *parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE static void open(QQuickItem *host, const QString &novelKey);
    Q_INVOKABLE static void openSummary(QQuickItem *host, const QString &novelKey, int chapterIdx,
                                        const QString &chapterTitle, const QString &chapterText);
};

// Follows a novel's translation after the AI sheet closed for a job of one chapter: `failed()` when the job ends
// with an error, `ended()` when it ends otherwise (the reader then reopens the sheet, or not).
class AiJobWatch : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString novelKey MEMBER m_novelKey NOTIFY inputsChanged)
public:
    explicit AiJobWatch(QObject *parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE void start();

signals:
    void inputsChanged();
    void failed();
    void ended();

private:
    QString m_novelKey;
    std::shared_ptr<AiTranslation> m_controller;
};
