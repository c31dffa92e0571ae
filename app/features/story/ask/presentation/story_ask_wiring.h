#pragma once

// The reader's selection menu asks about a selection while the companion's AI work is switched on (checked
// when a reader opens): the story sheet opens on its Ask pane with the selection as the quote.
void installStoryAsk();
