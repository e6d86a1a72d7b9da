/*
 * Checks how texts registered in code and widget properties bound to keys follow a switch of
 * language. A small English file is written to a temporary folder once, then each test switches
 * the shared manager and reads back strings, labels or errors. French needs no file, as its texts
 * are given in the code. Since the manager is global, cleanup returns it to French, which the
 * tests that check for French count on.
 */
#include "platform/ui/languagemanager.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const ui::ResourceString Ask_Save("@Test.Ask_Save", "Enregistrer les modifications ?");
// This key is left out of the English file on purpose, to show what a missing translation does.
const ui::ResourceString Msg_OnlyFrench("@Test.Msg_OnlyFrench", "Texte sans traduction");

void writeFile(const QString &path, const QByteArray &content)
{
    // The file is closed by its destructor on return, so the content is on disk before a caller
    // reads it.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class TestLanguage : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    ui::LanguageManager &manager() { return ui::LanguageManager::instance(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        // The sample mixes what a reader has to cope with: a UTF-8 byte order mark, a comment
        // line, CRLF and LF endings, and escapes. The doubled backslashes are C++ escaping, so the
        // file itself holds a backslash followed by n, t or another backslash.
        writeFile(m_folder.filePath(QStringLiteral("en.lng")),
                  "\xEF\xBB\xBF# English texts\n"
                  "@Test.Ask_Save\tSave the changes?\r\n"
                  "@Test.Caption\tTitles\n"
                  "@Test.Multi\tOne\\nTwo\\tTabbed \\\\ slash\n");
        manager().setLanguageFolder(m_folder.path());
    }

    void cleanup() { manager().setLanguage(ui::LanguageManager::French); }

    void frenchIsTheStartingLanguage()
    {
        QCOMPARE(manager().language(), QStringLiteral("fr"));
        QCOMPARE(Ask_Save.text(), QStringLiteral("Enregistrer les modifications ?"));
    }

    void switchingTranslatesStringsAndWindowsAndBack()
    {
        QLabel label;
        ui::LanguageController controller(&label);
        // The binding names the property, the key and the French text, which is what the label
        // goes back to later.
        controller.bind(&label, "text", QStringLiteral("@Test.Caption"), QStringLiteral("Titres"));
        QCOMPARE(label.text(), QStringLiteral("Titres"));

        // The spy has to be set before the switch to catch its signal, which must be emitted
        // exactly once.
        QSignalSpy before(&manager(), &ui::LanguageManager::beforeLanguageChange);
        QVERIFY(manager().setLanguage(QStringLiteral("en")));
        QCOMPARE(before.count(), 1);
        QCOMPARE(label.text(), QStringLiteral("Titles"));
        QCOMPARE(Ask_Save.text(), QStringLiteral("Save the changes?"));
        // A key the language lacks keeps its current text.
        QCOMPARE(Msg_OnlyFrench.text(), QStringLiteral("Texte sans traduction"));
        QCOMPARE(manager().langText(QStringLiteral("@Test.Multi"), QString()),
                 QStringLiteral("One\nTwo\tTabbed \\ slash"));

        QVERIFY(manager().setLanguage(QStringLiteral("fr")));
        QCOMPARE(label.text(), QStringLiteral("Titres"));
        QCOMPARE(Ask_Save.text(), QStringLiteral("Enregistrer les modifications ?"));
    }

    void windowsMadeLaterTakeTheCurrentLanguage()
    {
        QVERIFY(manager().setLanguage(QStringLiteral("en")));
        QLabel label;
        ui::LanguageController controller(&label);
        // No switch happens after this bind, so binding alone must apply the language already in
        // force.
        controller.bind(&label, "text", QStringLiteral("@Test.Caption"), QStringLiteral("Titres"));
        QCOMPARE(label.text(), QStringLiteral("Titles"));
    }

    void unknownLanguageIsRefusedAndNothingChanges()
    {
        QString error;
        // No de.lng was written, so loading fails. The error must name that file, and the language
        // in use must survive the attempt.
        QVERIFY(!manager().setLanguage(QStringLiteral("de"), &error));
        QVERIFY(error.contains(QStringLiteral("de.lng")));
        QCOMPARE(manager().language(), QStringLiteral("fr"));
        QCOMPARE(Ask_Save.text(), QStringLiteral("Enregistrer les modifications ?"));
    }

    void malformedLineIsReportedWithItsNumber()
    {
        const QString path = m_folder.filePath(QStringLiteral("xx.lng"));
        writeFile(path, "@A.b\tok\nno tab here\n");
        QHash<QString, QString> texts;
        QString error;
        QVERIFY(!ui::LanguageManager::readLanguageFile(path, &texts, &error));
        QVERIFY2(error.contains(QStringLiteral("line 2")), qPrintable(error));
    }

    void registeredStringsAreListedInKeyOrder()
    {
        const QList<ui::ResourceString *> all = ui::ResourceString::all();
        // The list holds non-const pointers, so the const is cast away merely to compare
        // addresses.
        QVERIFY(all.contains(const_cast<ui::ResourceString *>(&Ask_Save)));
        // The strict comparison also fails on two strings registered under the same key.
        for (qsizetype i = 1; i < all.size(); ++i)
            QVERIFY(all.at(i - 1)->key() < all.at(i)->key());
    }
};

QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
