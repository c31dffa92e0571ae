#pragma once

// The book sync and the book cloud call each other only through these: the cloud's calls into the sync
// (restored places, forgotten cloud-only books, shelf pushes) and the lifecycle's kicks of the cloud's runs.
void installBookCloudBridges();
