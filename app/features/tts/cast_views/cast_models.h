#pragma once

#include "core/database/query_watcher.h"
#include "core/database/tables/generated/novel_cast_members_table.h"
#include "features/tts/domain/multi_voice/auto_cast.h"
#include "features/tts/domain/multi_voice/cast_rules.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class CastingServices;

// What the cast screens open and show, for the views and for the speech sheets that lead to them.
class CastNavigation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // True when the engine in use lends no voice but the narrator's (characters share it).
    Q_PROPERTY(bool castHasNoVoices READ castHasNoVoices NOTIFY castHasNoVoicesChanged)
public:
    explicit CastNavigation(QObject *parent = nullptr);
    // Pushes the cast screen of a novel.
    Q_INVOKABLE void openCast(const QString &novelKey);
    // The novel's cast screen would show the single-voice notice. The pool belongs to the engine, not the
    // novel; the key is taken so callers ask about the novel they show.
    Q_INVOKABLE bool castHasNoVoicesFor(const QString &novelKey) const;
    bool castHasNoVoices() const;
    // The route location of a novel's cast screen.
    static QString castLocation(const QString &novelKey);

signals:
    void castHasNoVoicesChanged();
};

// Opens a novel's cast screen from C++ (the speech settings sheet, the who-said-this sheet).
void openCastScreen(const QString &novelKey);

// The cast screen: the novel's characters with their voices, the shared voice and the voice genders rows, and
// every action of a character.
class CastScreenModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString novelKey READ novelKey WRITE setNovelKey NOTIFY novelKeyChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // Per named character: characterId, name, initial, subtitle, locked, hidden, canPlay, portraitUrl, previewing.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // The row of lines without a named speaker (empty map when there is none).
    Q_PROPERTY(QVariantMap unnamedRow READ unnamedRow NOTIFY changed)
    Q_PROPERTY(bool showSingleVoice READ showSingleVoice NOTIFY changed)
    Q_PROPERTY(bool showGenders READ showGenders NOTIFY changed)
    Q_PROPERTY(QString gendersSubtitle READ gendersSubtitle NOTIFY changed)
    Q_PROPERTY(bool showEveryone READ showEveryone NOTIFY changed)
    Q_PROPERTY(bool everyoneActive READ everyoneActive NOTIFY changed)
    Q_PROPERTY(QString everyoneSubtitle READ everyoneSubtitle NOTIFY changed)
    Q_PROPERTY(bool showAiButton READ showAiButton NOTIFY changed)
public:
    explicit CastScreenModel(QObject *parent = nullptr);
    ~CastScreenModel() override;

    QString novelKey() const { return m_novelKey; }
    void setNovelKey(const QString &key);
    bool loading() const;
    QString errorText() const;
    QVariantList rows() const;
    QVariantMap unnamedRow() const;
    bool showSingleVoice() const;
    bool showGenders() const;
    QString gendersSubtitle() const;
    bool showEveryone() const;
    bool everyoneActive() const;
    QString everyoneSubtitle() const;
    bool showAiButton() const;

    // The actions sheet's content for a character: title, subtitle, locked, hidden, gender, unnamed, canMerge,
    // hasPortrait, portraitUrl.
    Q_INVOKABLE QVariantMap actionsFor(const QString &characterId) const;
    // The other named characters (characterId, name, aliases) a character may be merged into.
    Q_INVOKABLE QVariantList mergeTargets(const QString &characterId) const;
    Q_INVOKABLE void play(const QString &characterId);
    Q_INVOKABLE void rename(const QString &characterId, const QString &name);
    Q_INVOKABLE void setGender(const QString &characterId, const QString &gender);
    Q_INVOKABLE void resetVoice(const QString &characterId);
    Q_INVOKABLE void setHidden(const QString &characterId, bool hidden);
    Q_INVOKABLE void merge(const QString &fromId, const QString &intoId);
    Q_INVOKABLE void clearEveryone();
    Q_INVOKABLE void removePicture(const QString &characterId);
    Q_INVOKABLE void setPicture(const QString &characterId, const QUrl &file);
    // Asks for an image file, then stores it as the character's picture.
    Q_INVOKABLE void pickPicture(const QString &characterId);
    Q_INVOKABLE void enableAi();

    // Tests: the rows as the list shows them.
    const QList<NovelCastMemberLocal> &members() const;

signals:
    void novelKeyChanged();
    void changed();
    void pictureFailed(const QString &message);

private:
    std::optional<NovelCastMemberLocal> member(const QString &id) const;
    QVariantMap rowOf(const NovelCastMemberLocal &m) const;
    QStringList voiceDetails(const NovelCastMemberLocal &m) const;
    const CastableVoice *voiceOf(const NovelCastMemberLocal &m) const;
    void after(QCoro::Task<> task);

    CastingServices &m_casting;
    QString m_novelKey;
    std::unique_ptr<QueryWatcher<QList<NovelCastMemberLocal>>> m_cast;
    std::unique_ptr<QueryWatcher<std::optional<NovelCastMemberLocal>>> m_everyone;
    QString m_previewing;
    int m_previewSeq = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The character voice sheet: the pool's voices (the narrator's last) with who else speaks in them, a filter
// for long lists, pitch and speed, and one voice for everyone.
class CharacterVoiceSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString novelKey READ novelKey WRITE setNovelKey NOTIFY memberChanged)
    // A character id, or "*everyone" for the novel's shared voice.
    Q_PROPERTY(QString characterId READ characterId WRITE setCharacterId NOTIFY memberChanged)
    Q_PROPERTY(QString title READ title NOTIFY memberChanged)
    Q_PROPERTY(bool isEveryone READ isEveryone NOTIFY memberChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(bool narratorOnly READ narratorOnly NOTIFY changed)
    Q_PROPERTY(bool showFilter READ showFilter NOTIFY changed)
    // Per shown voice: id, label, subtitle, selected, previewing.
    Q_PROPERTY(QVariantList voices READ voices NOTIFY changed)
    // Gender chips (code, label, selected) and region chips (code, label, selected).
    Q_PROPERTY(QVariantList genderChips READ genderChips NOTIFY changed)
    Q_PROPERTY(QVariantList regionChips READ regionChips NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(QString selected READ selected NOTIFY changed)
    Q_PROPERTY(QString selectedLabel READ selectedLabel NOTIFY changed)
    Q_PROPERTY(double pitch READ pitch NOTIFY changed)
    Q_PROPERTY(double rate READ rate NOTIFY changed)
    Q_PROPERTY(QString pitchText READ pitchText NOTIFY changed)
    Q_PROPERTY(QString rateText READ rateText NOTIFY changed)
    Q_PROPERTY(bool canReset READ canReset NOTIFY changed)
    Q_PROPERTY(bool previewingSelected READ previewingSelected NOTIFY changed)
public:
    explicit CharacterVoiceSheetModel(QObject *parent = nullptr);
    ~CharacterVoiceSheetModel() override;

    QString novelKey() const { return m_novelKey; }
    void setNovelKey(const QString &key);
    QString characterId() const { return m_characterId; }
    void setCharacterId(const QString &id);
    QString title() const;
    bool isEveryone() const;
    bool ready() const { return m_pool.has_value() && m_started; }
    bool narratorOnly() const;
    bool showFilter() const { return m_voices.size() >= 9; }
    QVariantList voices() const;
    QVariantList genderChips() const;
    QVariantList regionChips() const;
    QString query() const { return m_filter.query; }
    void setQuery(const QString &query);
    QString selected() const { return m_selected.value_or(QString()); }
    QString selectedLabel() const;
    double pitch() const { return m_pitch; }
    double rate() const { return m_rate; }
    QString pitchText() const;
    QString rateText() const;
    bool canReset() const;
    bool previewingSelected() const;

    Q_INVOKABLE void toggleGender(const QString &code);
    Q_INVOKABLE void toggleRegion(const QString &code);
    Q_INVOKABLE void pick(const QString &voiceId);
    // While dragging: the snapped value is shown; finish saves and plays.
    Q_INVOKABLE void dragPitch(double value);
    Q_INVOKABLE void dragRate(double value);
    Q_INVOKABLE void tuned();
    Q_INVOKABLE void resetTuning();
    Q_INVOKABLE void preview(const QString &voiceId);
    Q_INVOKABLE void useForEveryone();
    Q_INVOKABLE void stopPreview();

signals:
    void memberChanged();
    void changed();
    void closeRequested();

private:
    QCoro::Task<> start();
    QCoro::Task<> save();
    QCoro::Task<> playPreview(QString voiceId, bool toggle);
    QString labelOf(const CastableVoice &v) const;
    QString genderOf(const CastableVoice &v) const;
    QList<CastableVoice> shown() const;

    CastingServices &m_casting;
    QString m_novelKey;
    QString m_characterId;
    bool m_started = false;
    std::optional<NovelCastMemberLocal> m_member;
    std::optional<VoicePool> m_pool;
    QList<CastableVoice> m_voices;
    QList<NovelCastMemberLocal> m_cast;
    // The cast as it changes while the sheet is open (who else speaks in a voice).
    std::unique_ptr<QueryWatcher<QList<NovelCastMemberLocal>>> m_castWatch;
    std::optional<QString> m_selected;
    VoiceFilter m_filter;
    double m_pitch = 1.0;
    double m_rate = 1.0;
    QString m_previewing;
    int m_previewSeq = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The sentence a voice of the gender sheet says: the fixed sample of its locale's language (the part of its id
// after the last "|", the whole id without one), English when that language has none.
QString genderPreviewText(const QString &voiceId);

// The voice genders sheet: each system voice tagged male, female or any; closing it after a change recasts
// the novel from the next line.
class VoiceGenderSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString novelKey READ novelKey WRITE setNovelKey NOTIFY changed)
    Q_PROPERTY(bool showFilter READ showFilter NOTIFY changed)
    // Per shown voice: id, label, gender, previewing.
    Q_PROPERTY(QVariantList voices READ voices NOTIFY changed)
    Q_PROPERTY(QVariantList genderChips READ genderChips NOTIFY changed)
    Q_PROPERTY(QVariantList regionChips READ regionChips NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
public:
    explicit VoiceGenderSheetModel(QObject *parent = nullptr);
    ~VoiceGenderSheetModel() override;
    QString novelKey() const { return m_novelKey; }
    void setNovelKey(const QString &key) { m_novelKey = key; emit changed(); }
    bool showFilter() const { return m_pool.voices.size() >= 9; }
    QVariantList voices() const;
    QVariantList genderChips() const;
    QVariantList regionChips() const;
    QString query() const { return m_filter.query; }
    void setQuery(const QString &query);
    Q_INVOKABLE void toggleGender(const QString &code);
    Q_INVOKABLE void toggleRegion(const QString &code);
    Q_INVOKABLE void tag(const QString &voiceId, const QString &gender);
    Q_INVOKABLE void preview(const QString &voiceId);
    // The sheet went: previews stop, and after any tag the novel is recast when the sheet was closed over the
    // view that opened it (not when that view itself went and took the sheet with it).
    Q_INVOKABLE void finish(bool closedOverItsView = true);

signals:
    void changed();

private:
    QString genderOf(const CastableVoice &v) const;
    CastingServices &m_casting;
    QString m_novelKey;
    VoicePool m_pool;
    VoiceFilter m_filter;
    QSet<QString> m_kept;
    int m_startRevision = 0;
    QString m_previewing;
    int m_previewSeq = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The speaker of the line being read, under the player's chapter heading, and the who-said-this sheet behind
// it.
class SpeakerChipModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(bool isQuote READ isQuote NOTIFY changed)
    Q_PROPERTY(bool isNarrator READ isNarrator NOTIFY changed)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed)
    // The novel and chapter being listened to when the speech controller names none (a player shown over a
    // paused chapter hands them in).
    Q_PROPERTY(QString novelKey MEMBER m_novelKey NOTIFY changed)
    Q_PROPERTY(int chapterIdx MEMBER m_chapterIdx NOTIFY changed)
public:
    explicit SpeakerChipModel(QObject *parent = nullptr);
    bool shown() const;
    QString label() const;
    bool isQuote() const;
    bool isNarrator() const;
    QString accessibleName() const;

    // The sheet's choices for the quote being spoken (id, label, icon, checked), none when it cannot be
    // corrected; loads the cast first.
    Q_INVOKABLE void loadChoices();
    Q_INVOKABLE QVariantList choices() const { return m_choices; }
    // "narrator", a character id, or a new name for someone new.
    Q_INVOKABLE void choose(const QString &speakerId);
    Q_INVOKABLE void chooseNew(const QString &name);
    Q_INVOKABLE void openCast();
    // "Someone new…" was the sheet's answer: the chip asks for the name once the sheet has gone.
    Q_INVOKABLE void askName() { emit nameWanted(); }

signals:
    void changed();
    void choicesReady();
    void nameWanted();
    void done();

private:
    struct Target {
        QString novelKey;
        int chapterIdx = -1;
        int qid = -1;
        QString sourceHash;
        QString speakerId;
    };
    std::optional<Target> target() const;
    QVariantList m_choices;
    std::optional<Target> m_loaded;
    QString m_novelKey;
    int m_chapterIdx = -1;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The voice packs the single-voice notice suggests: downloaded ones to use at once, others to get.
class VoicePacksModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY changed)
    // Loads the catalogue only while the notice shows.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY changed)
    // Per pack: entryId, title, subtitle, onDisk.
    Q_PROPERTY(QVariantList packs READ packs NOTIFY changed)
public:
    explicit VoicePacksModel(QObject *parent = nullptr);
    ~VoicePacksModel() override;
    bool compact() const { return m_compact; }
    void setCompact(bool compact);
    bool active() const { return m_active; }
    void setActive(bool active);
    QVariantList packs() const;
    // Switches speech to the pack's voice model; characters get their own voices from the next line.
    Q_INVOKABLE void use(const QString &entryId, const QString &title);
    // Opens the voices page at the pack, showing only voices that can be cast.
    Q_INVOKABLE void get(const QString &entryId);
    Q_INVOKABLE void browse();

signals:
    void changed();
    void used(const QString &message);

private:
    QCoro::Task<> load();
    bool m_compact = false;
    bool m_active = false;
    QList<MultiVoicePack> m_packs;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
