#pragma once

#include "features/story/codex/story_codex.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

template <class T>
class QueryWatcher;

// The portrait file of a codex entry, or "" for the initial: only a bare file name inside the portrait store
// is used (a restored row may name any path).
QString codexPortraitFile(const std::optional<QString> &portraitPath);

// The people-and-places tab: the codex of one novel, rebuilt whenever the reader's notes change, filtered by
// group and ordered by recency or mentions.
class PeoplePlacesModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
    Q_PROPERTY(QStringList groups READ groups NOTIFY changed)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY changed)
    Q_PROPERTY(bool sortFrequent READ sortFrequent WRITE setSortFrequent NOTIFY changed)
    Q_PROPERTY(int horizonIdx READ horizonIdx NOTIFY changed)

public:
    explicit PeoplePlacesModel(QObject *parent = nullptr);
    ~PeoplePlacesModel() override;

    Q_INVOKABLE void start(const QString &familyKey, const QString &openName);
    // The key of the first entry the open name matches, once, after the first codex; "" otherwise.
    Q_INVOKABLE QString takeOpenMatch();
    // Builds the codex again (after new digests were stored).
    Q_INVOKABLE void reload();

    bool loaded() const { return m_codex.has_value(); }
    bool empty() const { return m_codex && m_codex->entries.isEmpty(); }
    QVariantList entries() const;
    QStringList groups() const;
    QString filter() const { return m_filter; }
    void setFilter(const QString &group);
    bool sortFrequent() const { return m_sortFrequent; }
    void setSortFrequent(bool on);
    int horizonIdx() const { return m_codex ? m_codex->horizon.chapterIdx : -1; }

    const std::optional<StoryCodex> &codex() const { return m_codex; }
    QString familyKey() const { return m_familyKey; }
    std::optional<CodexEntry> entry(const QString &key) const;

    static QVariantMap entryMap(const CodexEntry &e);

signals:
    void changed();

private:
    QString m_familyKey;
    QString m_openName;
    bool m_openHandled = false;
    std::optional<StoryCodex> m_codex;
    QString m_filter;
    bool m_sortFrequent = false;
    int m_run = 0;
    std::unique_ptr<QueryWatcher<QList<CharacterNote>>> m_notes;
};

// The profile sheet of one codex entry: the stored profile (written through a chapter inside the horizon),
// a quiet write when there is none, the note followed live, and the links.
class CodexProfileModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap entry READ entryMap NOTIFY changed)
    Q_PROPERTY(QString profileText READ profileText NOTIFY changed)
    Q_PROPERTY(bool writing READ writing NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool offerWrite READ offerWrite NOTIFY changed)
    Q_PROPERTY(bool stale READ stale NOTIFY changed)
    Q_PROPERTY(bool remoteEnabled READ remoteEnabled CONSTANT)
    Q_PROPERTY(int horizonChapter READ horizonChapter NOTIFY changed)
    Q_PROPERTY(QVariantMap liveNote READ liveNoteMap NOTIFY changed)
    Q_PROPERTY(QStringList oftenWith READ oftenWith NOTIFY changed)

public:
    explicit CodexProfileModel(QObject *parent = nullptr);
    ~CodexProfileModel() override;

    Q_INVOKABLE void start(PeoplePlacesModel *people, const QString &entryKey);
    // "settings" when the reader asked with no provider ready; "" otherwise.
    Q_INVOKABLE QString write(bool ask = true);
    // What the character-note sheet answered: the saved key, "" after a delete, undefined when dismissed.
    Q_INVOKABLE void noteClosed(const QVariant &result);
    Q_INVOKABLE QString firstPartnerKey() const;

    QVariantMap entryMap() const;
    QString profileText() const;
    bool writing() const { return m_writing; }
    QString errorText() const { return m_errorText; }
    bool stale() const;
    bool offerWrite() const;
    bool remoteEnabled() const;
    int horizonChapter() const { return m_codex.horizon.chapterIdx + 1; }
    QVariantMap liveNoteMap() const;
    QStringList oftenWith() const;

    std::optional<CharacterNote> liveNote() const;

signals:
    void changed();

private:
    QCoro::Task<> load();
    QCoro::Task<> runWrite();

    QString m_familyKey;
    CodexEntry m_entry;
    StoryCodex m_codex;
    std::optional<QString> m_profile;
    std::optional<int> m_throughIdx;
    bool m_writing = false;
    QString m_errorText;
    std::optional<QString> m_noteKey;
    std::unique_ptr<QueryWatcher<QList<CharacterNote>>> m_notes;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
