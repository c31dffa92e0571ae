#pragma once

// Registers the add-novel views' types; called once by the generated module registration.
void registerAddNovelQml();
