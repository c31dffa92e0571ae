/*
 * Adds the character note to the reader's selection menu through the shared `ReaderScreenHooks`: a
 * predicate tells whether a selected text qualifies, and the `selectionCharacterNote` handler
 * opens the note sheet from a snippet of QML source.
 */
#include "features/story/notes/presentation/story_notes_wiring.h"

#include "features/reader/screen/reader_screen_seams.h"
#include "features/story/notes/character_notes.h"
#include "shared/components/qml_opener.h"

void installStoryNotes()
{
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    hooks.characterNoteCandidate.install([](const QString &text) { return isCharacterNoteCandidate(text); });
    // The snippet reads `familyKey`, `chapterIdx`, `text` and `controller`, so the context must
    // carry them under these names. Opening a person from the sheet goes back through the 'story'
    // action with `openName` and no quote.
    hooks.setActionHandler(QStringLiteral("selectionCharacterNote"), [](const QVariantMap &context) {
        callQmlOpener(context, "velmoraCharacterNoteOpener",
                      QByteArrayLiteral("import QtQml\nimport Velmora.Reader.Screen\nimport Velmora.Story.Notes\n"
                                        "QtObject {\n"
                                        "  function open(host, c) {\n"
                                        "    StoryNoteSheets.showCharacterNoteSheet(host, { familyKey: c.familyKey,\n"
                                        "      chapterIdx: c.chapterIdx, name: c.text,\n"
                                        "      onOpenPeople: name => ReaderScreenHooks.runAction('story',\n"
                                        "        { controller: c.controller, familyKey: c.familyKey, openName: name }) })\n"
                                        "  }\n}\n"),
                      "open", QStringLiteral("CharacterNotes"));
    });
}
