#pragma once

class QObject;

// The comment lists hide the authors this device blocked in the community's moderation: installs that answer,
// owned by `owner` (the run, which takes it back out as it ends).
void installCommentBlocklist(QObject *owner);
