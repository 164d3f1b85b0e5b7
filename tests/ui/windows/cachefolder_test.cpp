// The cache folder checked before the windows start (ui/logic/cachefolder.h).
#include "registry.h"

#include "ui/logic/cachefolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

class CacheFolderTest : public QObject {
    Q_OBJECT
private slots:
    void shaderCachesStayOnDiskOnlyWhereFilesFit();
};

void CacheFolderTest::shaderCachesStayOnDiskOnlyWhereFilesFit()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const auto clear = [] {
        qunsetenv("MESA_SHADER_CACHE_DISABLE");
        qunsetenv("MESA_GLSL_CACHE_DISABLE");
        qunsetenv("QT_DISABLE_SHADER_DISK_CACHE");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--lang=zh-TW");
    };
    // A folder that takes files, also one still to be made, is left to the caches.
    for (const QString &folder : {dir.path(), dir.filePath(QStringLiteral("new/cache"))}) {
        clear();
        QVERIFY(!morvessa::keepShadersInMemoryUnless(folder));
        QVERIFY(qEnvironmentVariableIsEmpty("MESA_SHADER_CACHE_DISABLE"));
        QCOMPARE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArrayLiteral("--lang=zh-TW"));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
    QFile file(dir.filePath(QStringLiteral("a file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // One that cannot be made (a file stands there), or (for a user other than root) one
    // that cannot be written: the caches are turned off, once.
    QStringList unwritable{file.fileName(), file.fileName() + QStringLiteral("/cache")};
    if (::geteuid() != 0) {
        const QString locked = dir.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(locked));
        QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        unwritable << locked;
    }
    for (const QString &folder : unwritable) {
        clear();
        QVERIFY(morvessa::keepShadersInMemoryUnless(folder));
        QVERIFY(morvessa::keepShadersInMemoryUnless(folder));
        QCOMPARE(qgetenv("MESA_SHADER_CACHE_DISABLE"), QByteArrayLiteral("true"));
        QCOMPARE(qgetenv("MESA_GLSL_CACHE_DISABLE"), QByteArrayLiteral("true"));
        QCOMPARE(qgetenv("QT_DISABLE_SHADER_DISK_CACHE"), QByteArrayLiteral("1"));
        QCOMPARE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"),
                 QByteArrayLiteral("--lang=zh-TW --disable-gpu-shader-disk-cache"));
    }
    qunsetenv("MESA_SHADER_CACHE_DISABLE");
    qunsetenv("MESA_GLSL_CACHE_DISABLE");
    qunsetenv("QT_DISABLE_SHADER_DISK_CACHE");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    if (flags.isEmpty())
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
}

REGISTER_TEST(CacheFolderTest)
#include "cachefolder_test.moc"
