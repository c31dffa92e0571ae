#pragma once

// The term-rule sheets from where they are offered: the reader's term-rules action, its selection toolbar
// (the rule the selection means, or a new one) and the novel page's door.
void installTermRuleSheets();
// The glossary sheets from the AI sheet's glossary row (with its count of new terms).
void installGlossarySheets();
void registerGlossaryQml();
