#pragma once

// The AI sheet's chapter summary tile opens the summary sheet for the sheet's chapter.
void installStorySummary();
