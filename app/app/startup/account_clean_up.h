#pragma once

struct AccountFollowUps;

// The community's traces that leave with an account at sign-out and deletion: the cached channels and posts, and
// the watched community posts (with the notification feed's own copy of them, when the feed exists, so that it
// does not write them back).
void installAccountCleanUps(AccountFollowUps &followUps);
