#pragma once

class AppScope;

// Fills the book seams with the real book sync: the shelf's share of the library sync, the push scheduler,
// the re-anchoring of marks and the importer's shelf side, all over the database service and the shared
// client. The scheduler still pushes nothing until the start-up configures it.
void installBookSync(AppScope &scope);
