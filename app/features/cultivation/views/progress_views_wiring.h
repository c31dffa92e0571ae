#pragma once

// Puts the progress views where the application waits for them: the settings row, the statistics card, the
// gain lines over the reader and the rank-up page after a credit. Called once at start-up.
void installProgressViews();
