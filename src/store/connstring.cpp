#include "store/connstring.h"

#include "store/appfolder.h"

namespace morvessa {

namespace {
const QString kPrefix = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=");
const QString kTail = QStringLiteral(";Persist Security Info=False");
} // namespace

QString buildConnString(const QString &folder)
{
    return appPath(kPrefix + folder, QLatin1Char('\\') + databaseFileName() + kTail);
}

QString dataSourceOf(const QString &connString)
{
    if (!connString.startsWith(kPrefix) || !connString.endsWith(kTail))
        return QString();
    return connString.mid(kPrefix.size(), connString.size() - kPrefix.size() - kTail.size());
}

QString databaseFile(const QString &folder)
{
    return dataSourceOf(buildConnString(folder));
}

// A function rather than a constant: other files' constants are made from it before main.
QString databaseFileName()
{
    return QStringLiteral("jst.mdb");
}

} // namespace morvessa
