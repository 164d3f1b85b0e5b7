// The condition file loader: bytes -> a condition file -> loadConditionFile. Every file
// loads, as conditionText decodes its bytes, and is refused once grown past the limit.
// The rules of the decoded text itself are checked by tests/ui/conditions/conditionfile_fuzz.
#include "fuzztarget.h"

#include "ui/logic/conditionfile.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

std::unique_ptr<QTemporaryDir> g_dir;
QString g_path;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // A condition file holds a few lines.
    fuzz::useFormat(argc, argv, {8192, "conditionfile"});
    g_dir = std::make_unique<QTemporaryDir>();
    g_path = g_dir->filePath(QStringLiteral("fuzz.set"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QFile file(g_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            fuzz::fail("cannot write the input file");
    }
    const auto load = morvessa::loadConditionFile(QFile::encodeName(g_path));
    if (!load)
        fuzz::fail("a readable file did not load");
    if (load->text != morvessa::conditionText(bytes))
        fuzz::fail("the loaded text differs from the decoded bytes");
    // Grown past the limit (a hole: nothing is written), the same file is refused.
    if (!QFile::resize(g_path, morvessa::kConditionFileLimit + 1))
        fuzz::fail("cannot grow the input file");
    const auto large = morvessa::loadConditionFile(QFile::encodeName(g_path));
    if (large || !large.message().contains(QStringLiteral("fuzz.set")))
        fuzz::fail("a file over the limit loaded, or its message does not name it");
    return 0;
}
