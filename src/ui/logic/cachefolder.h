#pragma once
// The user's cache folder before the windows start: the graphics driver and the browser
// engine keep compiled shaders there, and the driver maps its cache file into memory, so
// that a full disk there ends the program (SIGBUS) as the first window paints.
#include <QString>

namespace morvessa {

// The cache folder: $XDG_CACHE_HOME, else ~/.cache.
QString userCacheFolder();

// Whether a file of some tens of kilobytes can be written into folder (made when missing).
bool cacheFolderTakesFiles(const QString &folder);

// Where folder cannot take files, turns the driver's, the toolkit's and the engine's disk
// caches of compiled shaders off for this process (environment, read when they start); true then.
// Call before the application object is made.
bool keepShadersInMemoryUnless(const QString &folder);

} // namespace morvessa
