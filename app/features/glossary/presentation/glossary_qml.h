#pragma once

// The term-rule sheets from where they are offered: the reader's term-rules action, its selection toolbar
// (the rule the selection means, or a new one) and the novel page's door.
void installTermRuleSheets();
void registerGlossaryQml();
