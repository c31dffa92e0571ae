#pragma once

// Puts the glossary area in the places that wait for it: the rules of the open readers (shown, spoken and
// quoted text), the library's text search, and the term-rule sync among the account's setting syncs. Called
// once at start-up.
void installGlossary();
