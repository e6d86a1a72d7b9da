/*
 * Checks the text cipher against answers computed with openssl, by round trips and by damaged
 * input, and then the sealing of secrets that rests on a passphrase. Each test builds its own
 * cipher or StoredSecret from a passphrase and needs neither a server nor shared state. Input that
 * cannot be deciphered is expected as a StoredTextCipherError from both classes.
 */
#include "core/storedsecret.h"
#include "core/storedtextcipher.h"

#include <QTest>

// The known answers were made with the openssl command line, independently of this code:
//   key=$(printf %s "$PASSPHRASE" | iconv -t UTF-16LE | openssl dgst -md5 -binary | xxd -p)
//   (the text's UTF-16LE bytes, whole blocks, then the remaining bytes zero-filled to 16
//    with their count in the last byte) | openssl enc -aes-128-ecb -nopad -K $key | base64
namespace {
// The stored answers below depend on this text; changing it means computing them again.
const QString DefaultPassphrase = QStringLiteral("Quendra velsom tirakunel 4173");
}

class TestStoredTextCipher : public QObject
{
    Q_OBJECT

private slots:
    void knownAnswers_data();
    void knownAnswers();
    void roundTrip_data();
    void roundTrip();
    void refused_data();
    void refused();
    void storedSecrets_data();
    void storedSecrets();
    void sealedSecretOfAnotherPassphrase();
};

void TestStoredTextCipher::knownAnswers_data()
{
    QTest::addColumn<QString>("passphrase");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("stored");

    // Even an empty text takes a block, because the count of remaining bytes, here 0, has to stand
    // somewhere.
    QTest::newRow("empty text: one block")
        << DefaultPassphrase << QString() << QStringLiteral("9bMwvWhHeQxmJhdOu8DMnx==");
    // Eight characters are 16 bytes and fill a block exactly, so a second one follows that holds
    // just filler and a count of 0.
    QTest::newRow("8 characters: two blocks")
        << DefaultPassphrase << QStringLiteral("abcdefgh")
        << QStringLiteral("ZpQS68YOOqJFpu0C5RFsA/WxXYVnwIwK4EHHUHPEkKY=");
    QTest::newRow("8 characters with a digit")
        << DefaultPassphrase << QStringLiteral("Mot2pass")
        << QStringLiteral("BEEIppLeYNGwlo6hbNLm5vWxXYVnwIwK4EHHUHPEkKY=");
    QTest::newRow("accents and the euro sign") << DefaultPassphrase << QStringLiteral("Élodie€")
                                               << QStringLiteral("IvW3efq383LpPFZ9KpdwyQ==");
    // 42 characters are 84 bytes: five whole blocks and 4 bytes over, which makes six blocks, 96
    // bytes, or 128 Base64 characters.
    QTest::newRow("several blocks and a partial one")
        << DefaultPassphrase << QStringLiteral("a longer secret of more than sixteen chars")
        << QStringLiteral("hkTH/ytQQ5sE47EVEcqBI0dOvlzM461JIzrxGIL9Xfj2fN4my1XoEokXXhoun51ZxETR/"
                          "hAFIZ+8QEfmpy05qCkVVfiYSKHMLakrhoGO7jewgvXdkV+/IJJKd1xIfWyP");
    QTest::newRow("another passphrase") << QStringLiteral("autre phrase") << QStringLiteral("xyz")
                                        << QStringLiteral("bZ6SefFI8FqjN6FazZVZbw==");
}

void TestStoredTextCipher::knownAnswers()
{
    QFETCH(QString, passphrase);
    QFETCH(QString, plain);
    QFETCH(QString, stored);
    const StoredTextCipher cipher(passphrase);
    // Comparing with a fixed answer catches a mistake made alike in both directions, which a round
    // trip would let through.
    QCOMPARE(cipher.encipher(plain), stored);
    QCOMPARE(cipher.decipher(stored), plain);
}

void TestStoredTextCipher::roundTrip_data()
{
    QTest::addColumn<QString>("plain");
    QTest::newRow("one character") << QStringLiteral("x");
    // 14 is the largest count there can be, since the bytes come in pairs and the last one of the
    // block holds the count.
    QTest::newRow("7 characters: 14 bytes in the last block") << QStringLiteral("1234567");
    QTest::newRow("16 characters: three blocks") << QStringLiteral("0123456789abcdef");
    QTest::newRow("blanks kept") << QStringLiteral("  a b  ");
    // The last character takes two UTF-16 units, so size() gives 6 for this text and 12 bytes are
    // enciphered.
    QTest::newRow("non-BMP character") << QString::fromUtf8("clé \xF0\x9F\x8E\xB5");
}

void TestStoredTextCipher::roundTrip()
{
    QFETCH(QString, plain);
    const StoredTextCipher cipher(DefaultPassphrase);
    const QString stored = cipher.encipher(plain);
    // Whole blocks plus one, then Base64 rounded up to groups of three bytes. For 16 characters:
    // 32 / 16 = 2, so 3 blocks or 48 bytes, and (48 + 2) / 3 = 16 groups give 64 characters.
    QCOMPARE(stored.size(), 4 * ((16 * (1 + plain.size() * 2 / 16) + 2) / 3));
    QCOMPARE(cipher.decipher(stored), plain);
}

void TestStoredTextCipher::refused_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("not Base64") << QStringLiteral("not*base64!");
    // 20 Base64 characters decode to 15 bytes, one short of a block.
    QTest::newRow("not whole blocks") << QStringLiteral("AAAAAAAAAAAAAAAAAAAA");
    // Blocks made with openssl whose last byte is not a valid count of remaining bytes.
    QTest::newRow("count of 16") << QStringLiteral("K8MvpQgyAOfjnKkObh6RRA==");
    // An odd count would cut a two-byte UTF-16 unit in half.
    QTest::newRow("odd count") << QStringLiteral("xb4BlfsgnWgVzTy+cdcZBg==");
    QTest::newRow("filler not zero") << QStringLiteral("XJpWUAChirkaQqpaLuVS2w==");
}

void TestStoredTextCipher::refused()
{
    QFETCH(QString, stored);
    const StoredTextCipher cipher(DefaultPassphrase);
    QVERIFY_THROWS_EXCEPTION(StoredTextCipherError, cipher.decipher(stored));
    // The same block with a valid count ("AB", 4 bytes) deciphers.
    QCOMPARE(cipher.decipher(QStringLiteral("vDV5x4rJd3UFWSzYhd0rkA==")), QStringLiteral("AB"));
}

void TestStoredTextCipher::storedSecrets_data()
{
    QTest::addColumn<QString>("secret");
    QTest::newRow("empty stays empty") << QString();
    QTest::newRow("plain") << QStringLiteral("s3cret");
    // This is the enciphered form of "AB" from refused(), so open() cannot recognise a sealed
    // value by whether it deciphers.
    QTest::newRow("looks like Base64") << QStringLiteral("vDV5x4rJd3UFWSzYhd0rkA==");
    QTest::newRow("accents") << QString::fromUtf8("mot de passe é");
}

void TestStoredTextCipher::storedSecrets()
{
    QFETCH(QString, secret);
    const StoredSecret secrets(DefaultPassphrase);
    const QString stored = secrets.seal(secret);
    QCOMPARE(stored.isEmpty(), secret.isEmpty());
    // An empty secret is stored as an empty text without any mark, and every string contains the
    // empty one, so neither check can hold for it.
    if (!secret.isEmpty()) {
        QVERIFY(StoredSecret::isSealed(stored));
        QVERIFY(!stored.contains(secret));
    }
    QCOMPARE(secrets.open(stored), secret);
    // A value an earlier version left in the clear reads as it stands.
    QCOMPARE(secrets.open(secret), secret);
}

void TestStoredTextCipher::sealedSecretOfAnotherPassphrase()
{
    // Opening under the wrong passphrase has to throw here and not hand back some other text as
    // the secret.
    const QString stored = StoredSecret(QStringLiteral("another one")).seal(QStringLiteral("abc"));
    QVERIFY_THROWS_EXCEPTION(StoredTextCipherError,
                             StoredSecret(DefaultPassphrase).open(stored));
}

QTEST_GUILESS_MAIN(TestStoredTextCipher)
#include "tst_storedtextcipher.moc"
