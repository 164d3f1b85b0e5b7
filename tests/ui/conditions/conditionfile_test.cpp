// Condition files without the window: path, reading, writing, refusals.
#include "tests.h"

#include "text/big5.h"
#include "ui/logic/conditionfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace morvessa;

namespace {
// Two-byte Big5 sample used as ordinary text; the name stays as written.
const QByteArray kFever = QByteArray::fromHex("b56fbcf6");         // 發熱
// Each character of this sample has a second byte equal to ASCII backslash, so the rows that use
// it check that such a trail byte is not split off or changed on the way in or out.
const QByteArray kXuGongGai = QByteArray::fromHex("b35ca55cbb5c"); // trail bytes 0x5C
} // namespace

class TestConditionFile : public QObject {
    Q_OBJECT

private slots:
    // The rows show how the loader turns bytes into text: CR LF and a lone CR each end a line, a
    // lone LF stays a character, and a non-empty last line gets CR LF added. For example
    // "a\rb\r\r\n" reads as the lines "a", "b" and an empty one, giving "a\r\nb\r\n\r\n". An empty
    // file stays empty text.
    void reading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty file") << QByteArray() << QString();
        QTest::newRow("last line without CR LF") << QByteArray("a\r\nb") << QStringLiteral("a\r\nb\r\n");
        QTest::newRow("last line with CR LF") << QByteArray("a\r\nb\r\n") << QStringLiteral("a\r\nb\r\n");
        QTest::newRow("empty lines kept") << QByteArray("a\r\n\r\nb") << QStringLiteral("a\r\n\r\nb\r\n");
        QTest::newRow("only a line end") << QByteArray("\r\n") << QStringLiteral("\r\n");
        QTest::newRow("lone LF is a character") << QByteArray("a\nb\r\n\n") << QStringLiteral("a\nb\r\n\n\r\n");
        QTest::newRow("lone CR ends a line") << QByteArray("a\rb\r\r\n") << QStringLiteral("a\r\nb\r\n\r\n");
        QTest::newRow("Big5") << (kFever + "\r\n" + kXuGongGai) << QStringLiteral("發熱\r\n許功蓋\r\n");
    }
    void reading()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // Each row gets its own temporary folder, which is removed when the row ends.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("c.txt"));
        writeBytes(file, bytes);
        const auto r = loadConditionFile(QFile::encodeName(file));
        QVERIFY2(r.ok(), qPrintable(r.message()));
        QCOMPARE(r->text, text);
        // Valid Big5 must load with no warning.
        QVERIFY(r->warning.isEmpty());
    }

    // In every row the saved bytes are the loaded bytes with their last line ended, plus one CR
    // LF. For example "a\r\nb" loads as "a\r\nb\r\n" and saves as "a\r\nb\r\n\r\n", and an empty
    // file comes back as a single CR LF.
    void loadThenSaveAddsOneLineEnd_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("ends in CR LF") << (kFever + "\r\nb\r\n") << (kFever + "\r\nb\r\n\r\n");
        QTest::newRow("no final CR LF") << QByteArray("a\r\nb") << QByteArray("a\r\nb\r\n\r\n");
        QTest::newRow("empty") << QByteArray() << QByteArray("\r\n");
        QTest::newRow("lone LF kept") << QByteArray("a\nb\r\n") << QByteArray("a\nb\r\n\r\n");
        QTest::newRow("user-defined characters")
            << (userDefinedBig5() + "\r\n") << (userDefinedBig5() + "\r\n\r\n");
        QTest::newRow("trail byte 0x5C") << kXuGongGai << (kXuGongGai + "\r\n\r\n");
    }
    void loadThenSaveAddsOneLineEnd()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, saved);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("c.set"));
        writeBytes(file, bytes);
        const auto loaded = loadConditionFile(QFile::encodeName(file));
        QVERIFY(loaded.ok());
        // Only a load without a warning promises an unchanged round trip, so the row is checked
        // for that before the save.
        QVERIFY2(loaded->warning.isEmpty(), qPrintable(loaded->warning));
        const Result<void> r = saveConditionFile(QFile::encodeName(file), loaded->text);
        QVERIFY2(r.ok(), qPrintable(r.message()));
        QCOMPARE(readBytes(file), saved);
    }

    // Each two-byte user-defined code becomes exactly one QChar, so a byte string of 2n bytes
    // decodes to n characters, and every one of them must fall in Unicode's private use category.
    void userDefinedCharactersArePrivateUse()
    {
        const QString text = big5Decode(userDefinedBig5());
        QCOMPARE(text.size(), userDefinedBig5().size() / 2);
        for (const QChar c : text)
            QVERIFY2(c.category() == QChar::Other_PrivateUse, qPrintable(QString::number(c.unicode(), 16)));
    }

    // Every two-byte code, whatever its range (user-defined leads 0x81-0xA0 and 0xFA-0xFE,
    // the common range, the extensions, codes that duplicate another such as A2CC): a line
    // read as exact writes back as the same bytes, so a load without a warning never
    // changes a file on save.
    void everyCodeReadAsExactWritesBackTheSame()
    {
        // Counts the codes the reader calls exact, so the check after the loops can tell whether
        // most of the table was covered.
        int exactCodes = 0;
        // Lead bytes 0x81 to 0xFE with trails 0x40 to 0x7E and 0xA1 to 0xFE give 126 times 157,
        // that is 19782 candidate codes.
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail > 0x7E && trail < 0xA1)
                    continue;
                const QByteArray code = QByteArray(1, char(lead)) + char(trail);
                bool exact = false;
                // conditionText reports through exact whether the code reads as a character that
                // maps back to the same bytes.
                const QString text = conditionText(code, &exact); // the line and its end
                if (!exact)
                    continue;
                ++exactCodes;
                // chopped(2) drops the CR LF that conditionText added, and conditionBytes puts one
                // back, so the expected bytes are the code followed by CR LF.
                QVERIFY2(conditionBytes(text.chopped(2)) == code + "\r\n", code.toHex().constData());
            }
        }
        QVERIFY2(exactCodes > 13000, qPrintable(QString::number(exactCodes))); // the common range at least
        // exact starts true so the check after the next call shows that conditionText set it to
        // false.
        bool exact = true;
        conditionText(QByteArray::fromHex("a2cc"), &exact); // 十 again: saved as A451
        QVERIFY(!exact);
        // Second case: a code from the common range must be reported as exact.
        conditionText(QByteArray::fromHex("a440"), &exact);
        QVERIFY(exact);
    }

    // Bytes that are not Big5 load as Big5 reads them, with a message that says so and
    // that they cannot go back into the file unchanged; the save of that text is refused.
    void notBig5Loads_data()
    {
        // said is a phrase each row expects in the warning, next to the path and the phrase about
        // not saving back unchanged.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("said");
        QTest::newRow("UTF-8") << QByteArray("\xe7\x99\xbc\xe7\x86\xb1\r\n\xe9\xa0\xad\xe7\x97\x9b")
                               << QStringLiteral("可能是 UTF-8");
        // 0xB5 is a lead byte, but CR is outside the trail ranges the loop above tries, so this
        // pair is not a Big5 character.
        QTest::newRow("stray bytes") << QByteArray("a\xB5\r\nb") << QStringLiteral("替代字元");
    }
    void notBig5Loads()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("u.txt"));
        writeBytes(file, bytes);
        const auto r = loadConditionFile(QFile::encodeName(file));
        QVERIFY(r.ok());
        QVERIFY2(r->warning.contains(file) && r->warning.contains(said) &&
                     r->warning.contains(QStringLiteral("無法以 Big5 原樣存回")),
                 qPrintable(r->warning));
        // The warning for such input must not carry this other phrase.
        QVERIFY(!r->warning.contains(QStringLiteral("會改變")));
        const Result<void> saved = saveConditionFile(QFile::encodeName(file), r->text);
        // The text holds characters Big5 cannot write back the same, so the save is refused and
        // the bytes on disk must still equal those written by the row.
        QVERIFY(!saved.ok());
        QCOMPARE(readBytes(file), bytes);
    }

    // What cannot be read as a condition file is turned down with a message naming it,
    // without waiting on a pipe.
    void unreadable_data()
    {
        // kind chooses what to put at the path. The "missing" row creates nothing at all.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("不是檔案");
        QTest::newRow("pipe") << QStringLiteral("pipe") << QStringLiteral("不是檔案");
        QTest::newRow("too large") << QStringLiteral("large") << QStringLiteral("MB");
        QTest::newRow("missing") << QStringLiteral("missing") << QStringLiteral("找不到");
    }
    void unreadable()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("c.txt"));
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(file));
        else if (kind == QLatin1String("pipe"))
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        else if (kind == QLatin1String("large")) {
            writeBytes(file, "x");
            // The file is grown to one byte over the limit. The message is expected to give the
            // size in MB.
            QVERIFY(QFile::resize(file, kConditionFileLimit + 1));
        }
        const auto r = loadConditionFile(QFile::encodeName(file));
        QVERIFY(!r.ok());
        QVERIFY2(r.message().contains(file) && r.message().contains(said), qPrintable(r.message()));
    }

    // Each row must be refused, with the character, place or reason named, and the file must keep
    // its old bytes.
    void refusedSaveLeavesFile_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("shown"); // what the message must show
        QTest::newRow("simplified character") << QStringLiteral("发热\r\n") << false << QStringLiteral("发");
        QTest::newRow("emoji on line 2")
            << QStringLiteral("發熱\r\n頭痛😀\r\n") << false << QStringLiteral("第 2 行第 3 個字「😀」（U+1F600）");
        QTest::newRow("read-only file") << QStringLiteral("發熱\r\n") << true << QStringLiteral("唯讀");
    }
    void refusedSaveLeavesFile()
    {
        QFETCH(QString, text);
        QFETCH(bool, readOnly);
        QFETCH(QString, shown);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("keep.txt"));
        const QByteArray before = kFever + "\r\n";
        writeBytes(file, before);
        if (readOnly)
            QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        const Result<void> r = saveConditionFile(QFile::encodeName(file), text);
        QVERIFY(!r.ok());
        QVERIFY2(r.message().contains(shown), qPrintable(r.message()));
        QCOMPARE(readBytes(file), before);
        // Hidden files are listed too, so any helper file the save made and left in the folder
        // would fail this check.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("keep.txt")});
    }

    // A load of a missing file is refused with a "not found" phrase.
    void missingFiles()
    {
        QTemporaryDir dir;
        const auto load = loadConditionFile(QFile::encodeName(dir.filePath(QStringLiteral("gone.txt"))));
        QVERIFY(!load.ok());
        QVERIFY(load.message().contains(QStringLiteral("找不到")));

        // Saving creates a missing file, but not a missing folder.
        const QString created = dir.filePath(QStringLiteral("new.txt"));
        QVERIFY(saveConditionFile(QFile::encodeName(created), QStringLiteral("a")).ok());
        QCOMPARE(readBytes(created), QByteArray("a\r\n"));
        const Result<void> nofolder = saveConditionFile(
            QFile::encodeName(dir.filePath(QStringLiteral("gone/new.txt"))), QStringLiteral("a"));
        QVERIFY(!nofolder.ok());
        // The message's wording is not fixed, only that there is one.
        QVERIFY(!nofolder.message().isEmpty());
    }

    void editorRepresentation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("editor");
        QTest::newRow("lines") << QStringLiteral("a\r\nb\r\n") << QStringLiteral("a\r\nb\r\n");
        QTest::newRow("lone LF") << QStringLiteral("a\nb\r\n\n\r\n") << QStringLiteral("a\u2028b\r\n\u2028\r\n");
    }
    void editorRepresentation()
    {
        QFETCH(QString, text);
        QFETCH(QString, editor);
        QCOMPARE(editorText(text), editor);
        QString raw = editor;
        // Turns the expected editor text into the form textFromEditor takes, where each CR LF
        // becomes U+2029 (paragraph separator), and checks that textFromEditor returns the
        // original text.
        raw.replace(QStringLiteral("\r\n"), QString(QChar(QChar::ParagraphSeparator)));
        QCOMPARE(textFromEditor(raw), text);
    }
};

REGISTER_TEST(TestConditionFile)

#include "conditionfile_test.moc"
