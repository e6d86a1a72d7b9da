/*
 * Checks the conversion of bracket-tag markup to HTML and the test of which addresses may be
 * opened. Both are plain string functions, so each is covered by a table of inputs with exact
 * expected results, one test running per row. The conversion must give balanced HTML whatever the
 * input, with only known tags turned into elements.
 */
#include "platform/ui/richmarkup.h"

#include <QtTest>

class TestRichMarkup : public QObject
{
    Q_OBJECT

private slots:
    void toHtml_data()
    {
        QTest::addColumn<QString>("markup");
        QTest::addColumn<QString>("html");
        QTest::newRow("plain") << "Bonjour" << "Bonjour";
        QTest::newRow("bold and colour")
            << "[B][COLOR=RED]1[/COLOR][/B]" << "<b><span style=\"color:#ff0000\">1</span></b>";
        QTest::newRow("tags any case") << "[b]x[/B]" << "<b>x</b>";
        // Escaping covers text inside tags too, so the only elements in the result are those the
        // converter writes.
        QTest::newRow("text is escaped before tags")
            << "<script>alert(1)</script> & [B]<i>[/B]"
            << "&lt;script&gt;alert(1)&lt;/script&gt; &amp; <b>&lt;i&gt;</b>";
        QTest::newRow("link shows its caption")
            << "Voir [URL=https://example.org/a?b=1&c=2]le site[/URL]"
            << "Voir <a href=\"https://example.org/a?b=1&amp;c=2\">le site</a>";
        // Only the caption survives; the address is dropped together with its tags.
        QTest::newRow("non-web link stays text")
            << "[URL=file:///etc/passwd]fichier[/URL] [URL=javascript:alert(1)]x[/URL]"
            << "fichier x";
        // A quote would end the href attribute early, so the link is given up and its caption
        // kept.
        QTest::newRow("address with a quote is refused")
            << "[URL=https://example.org/\"onmouseover=\"x]a[/URL]"
            << "a";
        // The span is still written, without a style, so its closing tag has a partner.
        QTest::newRow("unknown colour") << "[COLOR=nosuch]a[/COLOR]" << "<span>a</span>";
        QTest::newRow("unclosed tags are closed") << "[B][I]a" << "<b><i>a</i></b>";
        QTest::newRow("stray closing tag dropped") << "a[/B]b" << "ab";
        // [/B] first closes the open I, then B. The b that follows is plain, and [/I] finds
        // nothing left to close.
        QTest::newRow("crossed tags close inner first") << "[B][I]a[/B]b[/I]" << "<b><i>a</i></b>b";
        // CR and LF together count as one break, not two.
        QTest::newRow("line breaks") << "a\r\nb\nc" << "a<br>b<br>c";
        QTest::newRow("unknown tag is text") << "[H1]t[/H1]" << "[H1]t[/H1]";
    }

    void toHtml()
    {
        QFETCH(QString, markup);
        QFETCH(QString, html);
        QCOMPARE(ui::richMarkupToHtml(markup), html);
    }

    void openableLinks_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("openable");
        QTest::newRow("https") << "https://example.org" << true;
        // The scheme is compared without regard to case.
        QTest::newRow("http upper case") << "HTTP://example.org/x" << true;
        QTest::newRow("file") << "file:///tmp/x" << false;
        QTest::newRow("mailto") << "mailto:a@b.c" << false;
        // The right scheme is not enough: with three slashes the host is empty.
        QTest::newRow("no host") << "https:///x" << false;
        QTest::newRow("relative") << "example.org" << false;
    }

    void openableLinks()
    {
        QFETCH(QString, address);
        QFETCH(bool, openable);
        QCOMPARE(ui::isOpenableLink(address), openable);
    }
};

// Neither function needs a window, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(TestRichMarkup)
#include "tst_richmarkup.moc"
