#pragma once
#include <QString>

namespace morvessa {

// The connection string names a collection's database. It is derived here alone, from the
// collection's folder; the record store opens the file it names (databaseFile), and every
// other layer is handed the Collection, never the string or the file's name.

// "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + folder + "\jst.mdb;Persist Security Info=False"
QString buildConnString(const QString &folder);

// The database file the connection string names. Only the text between the fixed
// "Data Source=" prefix and the fixed ";Persist Security Info=False" suffix counts,
// so a folder with blanks, non-ASCII characters or ";" still names its file.
// Empty when the string is not of that shape.
QString dataSourceOf(const QString &connString);

// The database file of the collection in folder: what its connection string names.
QString databaseFile(const QString &folder);

// The database file's own name, as messages and help texts give it.
QString databaseFileName();

} // namespace morvessa
