/*
 * Checks that strings stored with WriteUserConfigString come back through ReadUserConfigString,
 * where they land in the settings, and which stored text turns ReadDeveloperFlag on. initTestCase
 * first points the user scope of QSettings at a temporary folder, then init empties both stores
 * before each test and each data row, so no row reads what another left. Some tests open QSettings
 * directly under the same names to see or prepare the store behind the functions' backs.
 */
#include "core/userconfig.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// The per-user values, kept in a folder of the test's own instead of the user's settings.
class TestUserConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void readMissing();
    void writeThenRead_data();
    void writeThenRead();
    void valuesLiveInTheUserConfigGroup();
    void developerFlag_data();
    void developerFlag();

private:
    // Deleted with its content when the test object goes, so it outlasts the settings objects that
    // write into it.
    QTemporaryDir m_dir;
};

void TestUserConfig::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Reaches only QSettings objects created later, hence once before the first test.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
}

void TestUserConfig::init()
{
    // Two separate stores: the first is the application's, the second the organisation-wide one
    // that holds the developer flag. Clearing one leaves the other as it was.
    QSettings(QStringLiteral("Qorv"), QStringLiteral("Mirvo")).clear();
    QSettings(QStringLiteral("Qorv")).clear();
}

void TestUserConfig::readMissing()
{
    QCOMPARE(ReadUserConfigString(QStringLiteral("language")), QString());
    // Reading must not create the file. This test is declared before those that write, and slots
    // run in that order, so no earlier file can be lying there.
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("Qorv/Mirvo.conf"))));
}

void TestUserConfig::writeThenRead_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("language") << "language"
                              << "en";
    QTest::newRow("last filter") << "ImportsVentes_Last_Filter"
                                 << "Believe (2024).mirvosalesfilter";
    // An empty text has to replace "earlier", not be skipped as if nothing had been given.
    QTest::newRow("empty value") << "MantisToken"
                                 << "";
    // These characters have a meaning in INI files, so they must be escaped on the way out and
    // restored on the way back.
    QTest::newRow("separators in the value") << "tpl"
                                             << "a=b;c,d/e\\f";
}

void TestUserConfig::writeThenRead()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    // The name already holds a value, so the second write proves replacement and not just
    // creation.
    WriteUserConfigString(name, QStringLiteral("earlier"));
    WriteUserConfigString(name, value);
    QCOMPARE(ReadUserConfigString(name), value);
}

void TestUserConfig::valuesLiveInTheUserConfigGroup()
{
    WriteUserConfigString(QStringLiteral("language"), QStringLiteral("fr"));
    const QSettings settings(QStringLiteral("Qorv"), QStringLiteral("Mirvo"));
    QCOMPARE(settings.value(QStringLiteral("userconfig/language")).toString(),
             QStringLiteral("fr"));
    // Without its group the name must not exist, or it could clash with other settings at the top
    // level.
    QVERIFY(!settings.contains(QStringLiteral("language")));
    QCOMPARE(RegistryPrefix(), QStringLiteral("Software\\Qorv\\Mirvo"));
}

void TestUserConfig::developerFlag_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("flag");
    // The invalid QVariant means that nothing is stored. This row comes before those that create
    // Qorv.conf, which the last check of the test relies on.
    QTest::newRow("missing") << QVariant() << false;
    QTest::newRow("OUI") << QVariant(QStringLiteral("OUI")) << true;
    // Only the exact text counts: neither another case nor a trailing blank is forgiven.
    QTest::newRow("oui") << QVariant(QStringLiteral("oui")) << false;
    QTest::newRow("OUI with a blank") << QVariant(QStringLiteral("OUI ")) << false;
    QTest::newRow("NON") << QVariant(QStringLiteral("NON")) << false;
}

void TestUserConfig::developerFlag()
{
    QFETCH(QVariant, stored);
    if (stored.isValid()) {
        // The inner scope destroys this object, which writes the value out, before the flag is
        // read.
        QSettings maker(QStringLiteral("Qorv"));
        maker.setValue(QStringLiteral("ChezDorvel"), stored);
    }
    QTEST(ReadDeveloperFlag(), "flag");
    if (!stored.isValid())
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("Qorv.conf"))));
}

QTEST_GUILESS_MAIN(TestUserConfig)
#include "tst_userconfig.moc"
