/*
 * Tests the conversion between Unicode text and Windows-1252 bytes in both directions. All 256
 * byte values must decode to one UTF-16 unit each and encode back unchanged, while the
 * table-driven cases pin chosen characters, membership of the code page and the replacement
 * written for text outside it.
 */
#include "shared/windows1252.h"

#include <QtTest>

class TestWindows1252 : public QObject
{
    Q_OBJECT

private slots:
    void everyByteSurvivesARoundTrip()
    {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        const QString text = DecodeWindows1252(all);
        QCOMPARE(text.size(), 256);
        QCOMPARE(EncodeWindows1252(text), all);
    }

    void characters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << "abc;1" << QByteArray("abc;1");
        QTest::newRow("latin-1") << "été ÿ" << QByteArray("\xE9t\xE9 \xFF");
        QTest::newRow("high block") << "€ œ … ™" << QByteArray("\x80 \x9C \x85 \x99");
        QTest::newRow("outside") << "Ω ā" << QByteArray("? ?");
        // U+1F600 takes two UTF-16 units in the QString, so the encoder must consume the surrogate
        // pair as one character and write one '?', not two.
        QTest::newRow("pair outside the BMP is one character") << "a\U0001F600b" << QByteArray("a?b");
    }

    void characters()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(EncodeWindows1252(text), bytes);
    }

    void membership_data()
    {
        QTest::addColumn<uint>("codePoint");
        QTest::addColumn<bool>("inCodePage");
        QTest::newRow("A") << 0x41u << true;
        QTest::newRow("euro") << 0x20ACu << true;
        // Byte 0x81 has no assigned character but still decodes to one code point, so U+0081 is a
        // member. U+0080 is not, as byte 0x80 means the euro sign.
        QTest::newRow("unassigned byte's control") << 0x81u << true;
        QTest::newRow("C1 control of an assigned byte") << 0x80u << false;
        QTest::newRow("omega") << 0x3A9u << false;
        QTest::newRow("emoji") << 0x1F600u << false;
    }

    void membership()
    {
        QFETCH(uint, codePoint);
        QFETCH(bool, inCodePage);
        QCOMPARE(IsWindows1252Char(char32_t(codePoint)), inCodePage);
    }

    void replacementIsTheCallersChoice()
    {
        QCOMPARE(EncodeWindows1252(QStringLiteral("Ω"), '_'), QByteArray("_"));
    }
};

QTEST_GUILESS_MAIN(TestWindows1252)
#include "tst_windows1252.moc"
