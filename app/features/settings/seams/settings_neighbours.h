#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class AppScope;

// The rank and level (1 to 9 each) of the reader's own standing.
struct NeighbourStanding {
    int rank = 1;
    int level = 1;
    bool operator==(const NeighbourStanding &) const = default;
};

// What the settings hub and the account screen show of areas this build does not hold yet: the public profile's
// nickname, the coin wallet, the reading progression and the blocked readers. Each answer is the area's absent
// state (no nickname, no coins, progression off, nobody blocked) until that area installs its own source with
// AppScope::set.
class SettingsNeighbours : public QObject
{
    Q_OBJECT
public:
    static SettingsNeighbours &instance();
    static std::unique_ptr<SettingsNeighbours> create(AppScope &);
    ~SettingsNeighbours() override = default;

    // The signed-in member's public nickname as stored (not trimmed); empty without a profile.
    virtual QString profileNickname() const { return {}; }
    // The reader's public handle on cards: "@" and the trimmed nickname; empty without a nickname.
    QString profileHandle() const;
    virtual int coinBalance() const { return 0; }
    // The hub's "Your reading" section shows while the configuration offers progression, also when the reader
    // switched it off (its row then reads "Off" and is the only way back).
    virtual bool progressionEnabled() const { return false; }
    // The standing line under "Reading progress"; empty while loading.
    virtual QString progressSubtitle() const { return {}; }
    virtual void openProgress() {}
    // The standing the account's avatar wears as its aura: none while the progression's view is loading or the
    // progression is off.
    virtual std::optional<NeighbourStanding> avatarStanding() const { return std::nullopt; }
    virtual int blockedReadersCount() const { return 0; }
    // Pushes the blocked-readers list as a plain page.
    virtual void openBlockedReaders() {}
    // The wallet's coin popup announcing `coins` granted, with its title and message; completes when it closed
    // (at once without a wallet).
    virtual QCoro::Task<> showCoinReward(int coins, QString title, QString message);

signals:
    // Any of the answers above may have changed.
    void changed();

protected:
    SettingsNeighbours() = default;
};

// What the speech preferences page shows of the speech engines and the offline voices, which this build does
// not hold yet: the system engine with its default voice, no offline voices. The speech areas fill it.
class SpeechSettingsSource : public QObject
{
    Q_OBJECT
public:
    static SpeechSettingsSource &instance();
    static std::unique_ptr<SpeechSettingsSource> create(AppScope &);
    ~SpeechSettingsSource() override = default;

    struct Model {
        QString id;
        QString engine;
        QString name;
        qint64 sizeBytes = 0;
        QString language;
    };
    // "device" or "offline".
    virtual QString preferredEngine() const { return QStringLiteral("device"); }
    virtual QString activeModelId() const { return {}; }
    virtual QList<Model> installedModels() const { return {}; }
    // The system voice in use: the voice's name and its locale joined by "|", or empty.
    virtual QString systemVoiceName() const { return {}; }
    virtual bool highQuality() const { return false; }
    // Whether the stored engine choice has been read: until then, and after a failed read, nobody can say which
    // engine is chosen.
    virtual bool engineChoiceKnown() const { return true; }
    // Stores the engine and reloads the speech engine.
    virtual void choosePreferredEngine(const QString & /*engine*/) {}
    // The same, completing once the choice is stored and the engine rebuilt; false when it could not be stored.
    virtual QCoro::Task<bool> storePreferredEngine(QString engine);
    virtual void chooseHighQuality(bool /*on*/) {}
    // Makes an installed offline voice the active one and reloads the speech engine.
    virtual void chooseActiveModel(const QString & /*id*/) {}
    // Applies the rate to a running engine at once.
    virtual void setSpeed(double /*speed*/) {}
    // The offer to download an offline voice, for a first choice of the offline engine without voices.
    virtual void showFirstUseOfflinePrompt() {}
    // Speaks a short text once (a pronunciation rule's preview), in place of any chapter being spoken.
    virtual void speakSnippet(const QString & /*text*/) {}

signals:
    void changed();

protected:
    SpeechSettingsSource() = default;
};

// The reading soundscape as its preference page shows it: per bed ("ambient", "music") whether it plays and the
// label of its chosen track, and the sheets of the sound area. Until that area fills this, nothing plays, no
// track is offered (so the music row is hidden) and the sheets do not open.
class AmbienceSettingsSource : public QObject
{
    Q_OBJECT
public:
    static AmbienceSettingsSource &instance();
    static std::unique_ptr<AmbienceSettingsSource> create(AppScope &);
    ~AmbienceSettingsSource() override = default;

    virtual bool bedEnabled(const QString & /*bed*/) const { return false; }
    // The chosen track's label; empty when no offered track is chosen.
    virtual QString trackLabel(const QString & /*bed*/) const { return {}; }
    virtual bool bedHasTracks(const QString & /*bed*/) const { return false; }
    virtual void setBedEnabled(const QString & /*bed*/, bool /*on*/) {}
    virtual void openMixer(const QString & /*bed*/) {}
    virtual void openLicense() {}
    // Turns both beds off when either plays (before their files are deleted).
    virtual void fadeOutAll();
    // The downloaded tracks' files were deleted: whatever lists them reads again.
    virtual void downloadsCleared() { emit changed(); }
    // Where downloaded tracks are kept, below the application's data directory.
    static QString downloadsDirName() { return QStringLiteral("ambience"); }

signals:
    void changed();

protected:
    AmbienceSettingsSource() = default;
};

// On-device translation and its downloaded languages. This build has no on-device translator, so the storage
// page's languages tile stays hidden until the translation area installs a source that has one.
class DeviceTranslationSource : public QObject
{
    Q_OBJECT
public:
    static DeviceTranslationSource &instance();
    static std::unique_ptr<DeviceTranslationSource> create(AppScope &);
    ~DeviceTranslationSource() override = default;

    virtual bool available() const { return false; }
    // The sheet of the languages the device keeps.
    virtual void showLanguages() {}

protected:
    DeviceTranslationSource() = default;
};

// The API key of the chosen AI provider, kept in the secure credential store under "gemini_api_key" for
// "gemini" and "ai_api_key_" + the provider id for the others. The AI area replaces this with its own notifier;
// the key is never logged and never put in a preference.
class AiKeyStore : public QObject
{
    Q_OBJECT
public:
    static AiKeyStore &instance();
    static std::unique_ptr<AiKeyStore> create(AppScope &);
    ~AiKeyStore() override = default;

    static QString entryFor(const QString &providerId);
    // The key stored for the provider, or none (an empty value reads as none).
    virtual QCoro::Task<std::optional<QString>> load(QString providerId);
    // Trims the key; a blank key is stored as an empty value.
    virtual QCoro::Task<> save(QString providerId, QString key);
    virtual QCoro::Task<> clear(QString providerId);
    // Whether a provider test can run (the AI clients are the AI area's); none here.
    virtual bool canTest() const { return false; }
    // Why a provider test failed, worded when called (in the language of that moment): the page may show it
    // across a language change. Empty on success.
    using TestFailure = std::function<QString()>;
    // Lists the models and sends the probe prompt.
    virtual QCoro::Task<TestFailure> test(QString /*providerId*/, QString /*key*/, QString /*baseUrl*/, QString /*model*/)
    {
        co_return TestFailure();
    }

signals:
    // A key was saved or cleared.
    void changed();

protected:
    AiKeyStore() = default;
};
