#include "ui/logic/cachefolder.h"

#include "base/fileio.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace morvessa {

namespace {
// A shader cache file of the driver grows by tens of kilobytes at a time.
constexpr int kProbeBytes = 64 * 1024;
} // namespace

QString userCacheFolder()
{
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME names no folder for certain: it is passed over, as the
    // freedesktop base-directory rules say.
    if (!cache.isEmpty() && QDir::isAbsolutePath(cache))
        return cache;
    return QDir::homePath() + QStringLiteral("/.cache");
}

bool cacheFolderTakesFiles(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return false;
    const QByteArray probe =
        QFile::encodeName(folder + QStringLiteral("/.morvessa-space-%1").arg(QCoreApplication::applicationPid()));
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray bytes(kProbeBytes, '\0');
    const bool whole = fileio::writeStream(fd, bytes.constData(), size_t(bytes.size())) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    ::unlink(probe.constData());
    return whole;
}

bool keepShadersInMemoryUnless(const QString &folder)
{
    if (cacheFolderTakesFiles(folder))
        return false;
    // Mesa's disk cache (both names it has read), and the browser engine's GPU process.
    qputenv("MESA_SHADER_CACHE_DISABLE", "true");
    qputenv("MESA_GLSL_CACHE_DISABLE", "true");
    // The toolkit's own cache of compiled shader programs lies there too.
    qputenv("QT_DISABLE_SHADER_DISK_CACHE", "1");
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--disable-gpu-shader-disk-cache"))
        flags += (flags.isEmpty() ? "" : " ") + QByteArrayLiteral("--disable-gpu-shader-disk-cache");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    return true;
}

} // namespace morvessa
