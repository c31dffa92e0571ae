#pragma once

// Puts the story companion where it is waited for: chapter translation keeps digests going, and the story views
// learn whether the AI can run and speak recaps through speech. Called once at start-up.
void installStory();
