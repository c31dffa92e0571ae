/*
 * Backs one note-editing sheet, from loading the note to writing it back. start() sets the cleaned
 * name and ends in begin(), at once or after a lookup; begin() fills the fields and makes the
 * model ready. draft() turns the fields into a note, which save() and closing() hand to the
 * repository with the key the note was loaded under. m_storing keeps a second store call from
 * starting while one runs, and m_done keeps closing() from storing after another call has taken
 * charge. The store coroutines own copies of their data, so they can finish after the model is
 * gone.
 */
#include "features/story/notes/presentation/character_note_sheet_model.h"

#include "core/logging/log.h"
#include "features/story/notes/character_notes_repository.h"

#include <QPointer>
#include <QTextBoundaryFinder>
#include <QVariantMap>

namespace {

const QString kTag = QStringLiteral("CharacterNotes");

} // namespace

CharacterNoteSheetModel::CharacterNoteSheetModel(QObject *parent) : QObject(parent) {}

CharacterNoteSheetModel::~CharacterNoteSheetModel()
{
    closing();
}

void CharacterNoteSheetModel::start(const QString &familyKey, const QString &name, int chapterIdx,
                                    const QVariantMap &existing)
{
    m_familyKey = familyKey;
    m_chapterIdx = chapterIdx >= 0 ? std::optional<int>(chapterIdx) : std::nullopt;
    m_name = cleanCharacterName(name);
    if (const std::optional<CharacterNote> given = noteFromMap(existing)) {
        begin(given);
        return;
    }
    if (name.trimmed().isEmpty()) {
        begin(std::nullopt);
        return;
    }
    // The lambda captures nothing: parameters are copied into the coroutine frame, while captures
    // would live in the closure, which is gone when start() returns and the lookup may still be
    // waiting.
    auto task = [](QPointer<CharacterNoteSheetModel> self, QString key, QString name) -> QCoro::Task<> {
        std::optional<CharacterNote> found;
        try {
            auto finding = CharacterNotesRepository().find(key, name);
            found = co_await finding;
        } catch (const std::exception &e) {
            // A lookup that throws leaves found empty, so the sheet opens as for a new note.
            logLine(kTag, QStringLiteral("find failed: ") + QString::fromUtf8(e.what()));
        }
        if (self)
            self->begin(found);
    };
    task(this, familyKey, name);
}

void CharacterNoteSheetModel::begin(std::optional<CharacterNote> existing)
{
    m_existing = std::move(existing);
    // Opened through an alias, the sheet now shows the note's own name instead of the selected
    // text. Without a note, the name set by start() and the default kind stay.
    if (m_existing) {
        m_name = m_existing->name;
        m_aliases = m_existing->aliases.join(QStringLiteral(", "));
        m_note = m_existing->note;
        m_kind = m_existing->kind;
    }
    m_ready = true;
    emit readyChanged();
    emit fieldsChanged();
}

// Only line breaks are replaced here. Full cleaning would drop the space typed after "Mara" before
// the next word; draft() cleans later.
void CharacterNoteSheetModel::setName(const QString &v)
{
    QString oneLine = v;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    if (m_name == oneLine)
        return;
    m_name = oneLine;
    emit fieldsChanged();
}

void CharacterNoteSheetModel::setAliases(const QString &v)
{
    if (m_aliases == v)
        return;
    m_aliases = v;
    emit fieldsChanged();
}

void CharacterNoteSheetModel::setNote(const QString &v)
{
    if (m_note == v)
        return;
    m_note = v;
    emit fieldsChanged();
}

void CharacterNoteSheetModel::setKind(const QString &v)
{
    if (m_kind == v)
        return;
    m_kind = v;
    emit fieldsChanged();
}

QString CharacterNoteSheetModel::initial() const
{
    const QString clean = cleanCharacterName(m_name);
    if (clean.isEmpty())
        return QStringLiteral("\u00b7");
    // Takes the first grapheme, not the first code unit, so an "e" with a separate combining
    // accent stays whole.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, clean);
    const qsizetype end = graphemes.toNextBoundary();
    return clean.left(end > 0 ? end : 1).toUpper();
}

int CharacterNoteSheetModel::notedIn() const
{
    if (m_existing && m_existing->chapterIdx)
        return *m_existing->chapterIdx;
    return m_chapterIdx.value_or(-1);
}

bool CharacterNoteSheetModel::focusNote() const
{
    return !cleanCharacterName(m_name).isEmpty() && (!m_existing || m_existing->note.isEmpty());
}

QVariantList CharacterNoteSheetModel::kinds() const
{
    return {QVariantMap{{"kind", "character"}, {"key", "storyCodexPeople"}},
            QVariantMap{{"kind", "place"}, {"key", "storyCodexPlaces"}},
            QVariantMap{{"kind", "org"}, {"key", "storyCodexFactions"}},
            QVariantMap{{"kind", "skill"}, {"key", "storyCodexTechniques"}},
            QVariantMap{{"kind", "other"}, {"key", "storyCodexOther"}}};
}

std::optional<CharacterNote> CharacterNoteSheetModel::draft() const
{
    const QString name = cleanCharacterName(m_name);
    if (name.isEmpty())
        return std::nullopt;
    CharacterNote n;
    n.name = name;
    n.aliases = parseCharacterAliases(m_aliases, name);
    n.kind = m_kind;
    n.note = m_note.trimmed();
    n.chapterIdx = m_existing && m_existing->chapterIdx ? m_existing->chapterIdx : m_chapterIdx;
    return n;
}

bool CharacterNoteSheetModel::changed(const CharacterNote &edited) const
{
    if (m_existing) {
        // The edited aliases hold no line break after cleaning, so joining with one keeps "Ann",
        // "Lee" apart from "Ann Lee".
        const QString sep = QStringLiteral("\n");
        return !(edited.name == m_existing->name && edited.kind == m_existing->kind
                 && edited.note == m_existing->note.trimmed()
                 && edited.aliases.join(sep) == m_existing->aliases.join(sep));
    }
    // The kind alone does not count for a new note: choosing "place" and closing stores nothing.
    return !edited.note.isEmpty() || !edited.aliases.isEmpty();
}

std::optional<QString> CharacterNoteSheetModel::previousKey() const
{
    // Taken from the loaded name, not the field: with "Mara" loaded and "Mira" typed this is
    // "mara", which the repository's save() removes as a rename.
    return m_existing ? std::optional<QString>(characterNameKey(m_existing->name)) : std::nullopt;
}

void CharacterNoteSheetModel::save()
{
    // After a failed save or delete the buttons try again; only one store call runs at a time. Once either
    // has started, closing the sheet stores nothing more.
    const std::optional<CharacterNote> edited = draft();
    if (!edited || m_storing)
        return;
    m_done = true;
    m_storing = true;
    auto task = [](QPointer<CharacterNoteSheetModel> self, QString key, CharacterNote note,
                   std::optional<QString> previous) -> QCoro::Task<> {
        try {
            auto saving = CharacterNotesRepository().save(key, note, previous);
            const CharacterNote saved = co_await saving;
            if (self) {
                // Cleared before the signal so a handler can start another call; the signal comes
                // last because a handler may destroy the model.
                self->m_storing = false;
                emit self->closeWith(characterNameKey(saved.name));
            }
        } catch (...) {
            const QString message = describeException(std::current_exception());
            logLine(kTag, QStringLiteral("save failed: ") + message);
            if (self) {
                self->m_storing = false;
                emit self->failed(message);
            }
        }
    };
    task(this, m_familyKey, *edited, previousKey());
}

void CharacterNoteSheetModel::remove()
{
    if (!m_existing || m_storing)
        return;
    m_done = true;
    m_storing = true;
    auto task = [](QPointer<CharacterNoteSheetModel> self, QString key, QString nameKey) -> QCoro::Task<> {
        try {
            auto removing = CharacterNotesRepository().remove(key, nameKey);
            co_await removing;
            if (self) {
                self->m_storing = false;
                emit self->closeWith(QString());
            }
        } catch (...) {
            const QString message = describeException(std::current_exception());
            logLine(kTag, QStringLiteral("delete failed: ") + message);
            if (self) {
                self->m_storing = false;
                emit self->failed(message);
            }
        }
    };
    // Deletes under the loaded name, so an unsaved edit of the name field does not change which
    // row goes.
    task(this, m_familyKey, characterNameKey(m_existing->name));
}

void CharacterNoteSheetModel::closing()
{
    // Before begin() the stored note is not known, so there is nothing to compare with; an empty
    // family key leaves no novel to store under.
    if (m_done || !m_ready || m_familyKey.isEmpty())
        return;
    // Set even when nothing turns out to need storing, so the destructor's call ends at the check
    // above.
    m_done = true;
    const std::optional<CharacterNote> edited = draft();
    if (!edited || !changed(*edited))
        return;
    // Not waited for: the sheet is going.
    auto task = [](QString key, CharacterNote note, std::optional<QString> previous) -> QCoro::Task<> {
        try {
            auto saving = CharacterNotesRepository().save(key, note, previous);
            co_await saving;
        } catch (const std::exception &e) {
            logLine(kTag, QStringLiteral("save on close failed: ") + QString::fromUtf8(e.what()));
        }
    };
    task(m_familyKey, *edited, previousKey());
}

QVariantMap CharacterNoteSheetModel::noteMap(const CharacterNote &note)
{
    return {{"name", note.name}, {"aliases", note.aliases}, {"kind", note.kind}, {"note", note.note},
            {"chapterIdx", note.chapterIdx ? QVariant(*note.chapterIdx) : QVariant()}};
}

std::optional<CharacterNote> CharacterNoteSheetModel::noteFromMap(const QVariantMap &map)
{
    const QString name = map.value(QStringLiteral("name")).toString();
    // An empty map ends here, which sends start() on to the lookup by name.
    if (name.isEmpty())
        return std::nullopt;
    CharacterNote n;
    n.name = name;
    n.aliases = map.value(QStringLiteral("aliases")).toStringList();
    n.kind = map.value(QStringLiteral("kind"), QStringLiteral("character")).toString();
    n.note = map.value(QStringLiteral("note")).toString();
    const QVariant chapter = map.value(QStringLiteral("chapterIdx"));
    // toInt() of a missing value is 0, so without this test a note with no chapter would claim
    // chapter index 0.
    if (chapter.isValid() && !chapter.isNull())
        n.chapterIdx = chapter.toInt();
    return n;
}
