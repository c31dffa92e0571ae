#pragma once

// Today's lamps follow the account; the library's update banner and the launch prompts follow the update decision;
// shared and remote free-catalogue books come back through the catalogue downloads; the now-reading pills start.
void linkShelvesAndCatalogues();
