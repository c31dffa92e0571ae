#pragma once

#include "features/story/notes/character_notes.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The character note sheet's fields and what it stores: a note opened by name (or alias) edits that note, a new
// one starts from the cleaned selection. Closing the sheet any other way than save or delete stores a changed
// note; a new note holding only a name is stored only by the save button.
class CharacterNoteSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool hasExisting READ hasExisting NOTIFY readyChanged)
    Q_PROPERTY(QString existingName READ existingName NOTIFY readyChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY fieldsChanged)
    Q_PROPERTY(QString aliases READ aliases WRITE setAliases NOTIFY fieldsChanged)
    Q_PROPERTY(QString note READ note WRITE setNote NOTIFY fieldsChanged)
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY fieldsChanged)
    Q_PROPERTY(QString initial READ initial NOTIFY fieldsChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY fieldsChanged)
    Q_PROPERTY(int notedIn READ notedIn NOTIFY readyChanged)
    Q_PROPERTY(bool focusNote READ focusNote NOTIFY readyChanged)
    Q_PROPERTY(QVariantList kinds READ kinds CONSTANT)

public:
    explicit CharacterNoteSheetModel(QObject *parent = nullptr);
    ~CharacterNoteSheetModel() override;

    // chapterIdx < 0: no chapter. `existing`: a note row as the codex gives it ({} for none); without one, the
    // note the name names is looked up.
    Q_INVOKABLE void start(const QString &familyKey, const QString &name, int chapterIdx, const QVariantMap &existing);
    Q_INVOKABLE void save();
    Q_INVOKABLE void remove();
    // The sheet goes away: stores a changed note unless a save or delete already ran. Also run on destruction.
    Q_INVOKABLE void closing();

    bool ready() const { return m_ready; }
    bool hasExisting() const { return m_existing.has_value(); }
    QString existingName() const { return m_existing ? m_existing->name : QString(); }
    QString name() const { return m_name; }
    void setName(const QString &v);
    QString aliases() const { return m_aliases; }
    void setAliases(const QString &v);
    QString note() const { return m_note; }
    void setNote(const QString &v);
    QString kind() const { return m_kind; }
    void setKind(const QString &v);
    QString initial() const;
    bool canSave() const { return !cleanCharacterName(m_name).isEmpty(); }
    int notedIn() const;
    bool focusNote() const;
    QVariantList kinds() const;

    // The note the fields describe; none while the cleaned name is empty.
    std::optional<CharacterNote> draft() const;
    bool changed(const CharacterNote &edited) const;

    static QVariantMap noteMap(const CharacterNote &note);
    static std::optional<CharacterNote> noteFromMap(const QVariantMap &map);

signals:
    void readyChanged();
    void fieldsChanged();
    // The sheet's result: the saved note's key, or "" after a delete.
    void closeWith(const QString &result);
    void failed(const QString &message);

private:
    void begin(std::optional<CharacterNote> existing);
    std::optional<QString> previousKey() const;

    QString m_familyKey;
    std::optional<int> m_chapterIdx;
    std::optional<CharacterNote> m_existing;
    QString m_name;
    QString m_aliases;
    QString m_note;
    QString m_kind = QStringLiteral("character");
    bool m_ready = false;
    bool m_done = false;
    bool m_storing = false; // a save or delete is under way
};
