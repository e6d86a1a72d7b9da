// The grid's rules without widgets, over real query results: filter operators and
// wildcards, sorting, totals, groups, the multi-selection, the focused key over a refresh
// and the incremental search.
#include "platform/grid/gridview.h"
#include "platform/grid/resultrowsource.h"
#include "tests/platform/grid/gridfixture.h"

#include <QSignalSpy>
#include <QtTest>

using namespace grid;

// addColumn() and QFETCH carry the operator through Qt's meta-type system, which must know the
// type before its first use. The macro has to stand at global scope, hence the full name.
Q_DECLARE_METATYPE(grid::FilterOperator)

class TestView : public QObject
{
    Q_OBJECT

    GridFixture m_fixture;

    // The idvente of each view row, in view order.
    static QList<int> ids(const GridView &view)
    {
        // Walks view positions and maps each to its source row, so the list shows filter, sort and
        // grouping in one go: rows filtered out are missing and the rest stand as displayed.
        QList<int> out;
        for (int v = 0; v < view.viewCount(); ++v)
            out.append(view.value(view.sourceRow(v), view.columnIndex(u"idvente")).toInt());
        return out;
    }

    // The view holds a plain pointer to the source, so the source is declared first and destroyed
    // last. Both live on the heap, so the pointer stays good when an Open is returned or moved.
    struct Open
    {
        std::unique_ptr<ResultRowSource> source;
        std::unique_ptr<GridView> view;
    };
    // Gives a test its own view over a fresh query, so filters, sorts and selections don't reach
    // the next test; only the table is shared. The argument is a whole SQL clause such as "WHERE
    // false".
    Open open(const QString &where = QString())
    {
        Open o;
        o.source = std::make_unique<ResultRowSource>(m_fixture.rows(where));
        o.view = std::make_unique<GridView>();
        o.view->setSource(o.source.get());
        // Needs the source to be set, as the columns come from its fields. Without them
        // columnIndex() would find nothing, not even for ids().
        o.view->createColumnsFromSource();
        // The key lets the view find the focused line again after a refresh, when row numbers may
        // have changed.
        o.view->setKeyField(QStringLiteral("idvente"));
        return o;
    }

private slots:
    void initTestCase()
    {
        REQUIRE_SERVER();
        m_fixture.start();
    }

    void filterOperators_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<FilterOperator>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<QList<int>>("expected");
        using Op = FilterOperator;
        QTest::newRow("= text ignores case") << "titre" << Op::Equal << "AUBE" << false << QList<int>{4};
        QTest::newRow("= text with case") << "titre" << Op::Equal << "AUBE" << true << QList<int>{};
        QTest::newRow("= with * wildcard") << "titre" << Op::Equal << "nuit*" << false << QList<int>{1, 2};
        QTest::newRow("* inside") << "titre" << Op::Equal << "n*e" << false << QList<int>{1, 2};
        QTest::newRow("* case sensitive") << "titre" << Op::Equal << "n*e" << true << QList<int>{2};
        QTest::newRow("<> text") << "distributeur" << Op::NotEqual << "believe" << false << QList<int>{3, 4, 6};
        QTest::newRow("contains") << "titre" << Op::Contains << "UB" << false << QList<int>{4, 6};
        QTest::newRow("contains accented, no case") << "titre" << Op::Contains << "été" << false << QList<int>{3};
        // É and é must count as the same letter, so ignoring case has to go beyond ASCII.
        QTest::newRow("contains accented capital") << "titre" << Op::Contains << "ÉTÉ" << false << QList<int>{3};
        // The parts around the star must occur in order, anywhere in the text: in "Nuit" the u
        // comes before the t.
        QTest::newRow("contains with *") << "titre" << Op::Contains << "u*t" << false << QList<int>{1, 2};
        QTest::newRow("not contains") << "titre" << Op::NotContains << "nuit" << false << QList<int>{3, 4, 5, 6};
        QTest::newRow("begins with") << "titre" << Op::BeginsWith << "aube" << false << QList<int>{4, 6};
        QTest::newRow("ends with") << "titre" << Op::EndsWith << "E" << false << QList<int>{1, 2, 4, 6};
        QTest::newRow("ends with, case") << "titre" << Op::EndsWith << "Aube" << true << QList<int>{4};
        QTest::newRow("empty: NULL or ''") << "note" << Op::IsEmpty << "" << false << QList<int>{1, 2};
        QTest::newRow("not empty") << "note" << Op::IsNotEmpty << "" << false << QList<int>{3, 4, 5, 6};
        QTest::newRow("a literal star in a value") << "note" << Op::Equal << "promo*" << false << QList<int>{3};
        QTest::newRow("= integer") << "qte" << Op::Equal << "7" << false << QList<int>{3};
        QTest::newRow("> integer, NULL left out") << "qte" << Op::Greater << "5" << false << QList<int>{1, 3, 5};
        QTest::newRow("<= integer") << "qte" << Op::LessOrEqual << "3" << false << QList<int>{2, 6};
        QTest::newRow("<> integer keeps NULL") << "qte" << Op::NotEqual << "10" << false << QList<int>{2, 3, 4, 5, 6};
        // A comma is read as the decimal sign, and the next case shows the point works too. Below
        // 5.5 are 0.3333, 5 and 1.
        QTest::newRow("< amount, French decimal") << "montant" << Op::Less << "5,5" << false << QList<int>{2, 5, 6};
        QTest::newRow(">= amount, point decimal") << "montant" << Op::GreaterOrEqual << "12.5" << false << QList<int>{1, 3};
        QTest::newRow("= float") << "prix" << Op::Equal << "0,25" << false << QList<int>{5};
        QTest::newRow("= date on a moment column: the whole day") << "datevente" << Op::Equal << "05/01/2024" << false << QList<int>{1, 6};
        QTest::newRow("< date") << "datevente" << Op::Less << "01/01/2024" << false << QList<int>{5};
        QTest::newRow(">= date") << "datevente" << Op::GreaterOrEqual << "06/01/2024" << false << QList<int>{2, 3};
        QTest::newRow("= boolean oui") << "stream" << Op::Equal << "oui" << false << QList<int>{1, 3, 5};
        QTest::newRow("= boolean 0") << "stream" << Op::Equal << "0" << false << QList<int>{2, 6};
        // A value that isn't a number matches no quantity; the condition isn't dropped, which
        // would show all lines.
        QTest::newRow("a number column read as text") << "qte" << Op::Equal << "x" << false << QList<int>{};
    }

    void filterOperators()
    {
        QFETCH(QString, field);
        QFETCH(FilterOperator, op);
        QFETCH(QString, value);
        QFETCH(bool, caseSensitive);
        QFETCH(QList<int>, expected);
        Open o = open();
        // Set before the filter, so the one evaluation checked below already uses the wanted case
        // rule.
        o.view->setCaseSensitive(caseSensitive);
        o.view->setColumnFilter(field, op, value);
        QCOMPARE(ids(*o.view), expected);
    }

    // The two flags tie the pattern to the start and end of the text; with both off it may match
    // anywhere.
    void textPatterns_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("start");
        QTest::addColumn<bool>("end");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matches");
        // The first a is followed by A, not b. The search must try again one character later
        // instead of giving up.
        QTest::newRow("second candidate") << "ab" << false << false << false << "aAB" << true;
        // The match begins at the last character, which a loop stopping one step early would miss.
        QTest::newRow("at the very end") << "b" << false << false << false << "aaB" << true;
        QTest::newRow("longer than the text") << "abc" << false << false << false << "ab" << false;
        QTest::newRow("case kept") << "ab" << false << false << true << "aAB" << false;
        // The head "1" has no upper or lower form, and its first occurrence at position 1 is a
        // false start; the match begins at position 2.
        QTest::newRow("non-letter head") << "1-2" << false << false << false << "x11-2" << true;
        QTest::newRow("parts in order") << "a*b*c" << true << true << false << "AxBxC" << true;
        // The c is found at the very end, so nothing is left in which to find the b.
        QTest::newRow("parts out of order") << "a*c*b" << true << true << false << "AxBxC" << false;
        // Filters keep accents apart, unlike sorting, which places É among the E's.
        QTest::newRow("accents are letters of their own") << "ete" << false << false << false << "Été" << false;
        // A star also stands for no characters at all, so even an empty text matches.
        QTest::newRow("only a star") << "*" << true << true << false << "" << true;
    }

    void textPatterns()
    {
        QFETCH(QString, pattern);
        QFETCH(bool, start);
        QFETCH(bool, end);
        QFETCH(bool, caseSensitive);
        QFETCH(QString, text);
        QFETCH(bool, matches);
        const TextPattern p(pattern, start, end, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
        const QByteArray utf8 = text.toUtf8();
        // The length is in bytes: "Été" has 3 characters but 5 bytes. Both calls must give the
        // same answer, whichever form the text is in.
        QCOMPARE(p.matchesUtf8(utf8.constData(), int(utf8.size())), matches);
        QCOMPARE(p.matches(text), matches);
    }

    void filtersCombineAndSwitchOff()
    {
        Open o = open();
        QSignalSpy changed(o.view.get(), &GridView::filterChanged);
        o.view->setColumnFilter(QStringLiteral("distributeur"), FilterOperator::Equal, QStringLiteral("Believe"));
        o.view->setColumnFilter(QStringLiteral("qte"), FilterOperator::Greater, QStringLiteral("5"));
        QCOMPARE(ids(*o.view), (QList<int>{1, 5}));
        QCOMPARE(o.view->filterText(),
                 QStringLiteral("[distributeur] égal à 'Believe' ET [qte] supérieur à '5'"));
        // A second condition on the same field replaces the first; an empty value removes it.
        o.view->setColumnFilter(QStringLiteral("qte"), FilterOperator::Less, QStringLiteral("5"));
        QCOMPARE(ids(*o.view), (QList<int>{2}));
        // Switching off shows all six lines but keeps the conditions, so hasFilter() stays true
        // and switching on needs no new input.
        o.view->setFilterActive(false);
        QCOMPARE(o.view->viewCount(), 6);
        QVERIFY(o.view->hasFilter());
        o.view->setFilterActive(true);
        o.view->clearColumnFilter(QStringLiteral("qte"));
        QCOMPARE(ids(*o.view), (QList<int>{1, 2, 5}));
        o.view->clearFilter();
        QCOMPARE(o.view->viewCount(), 6);
        // One signal per change: three conditions set, one switch off, one on, one condition
        // cleared, then the whole filter.
        QCOMPARE(changed.count(), 7);
    }

    void conditionOnAMissingFieldLetsNothingThrough()
    {
        Open o = open();
        // A condition whose field doesn't exist can't hold, so it hides all lines rather than
        // being ignored.
        o.view->setCodeFilter({FilterCondition{QStringLiteral("nosuchfield"), FilterOperator::Equal,
                                               QStringLiteral("1")}},
                              QStringLiteral("absent"));
        QCOMPARE(o.view->viewCount(), 0);
    }

    void refreshKeepsFocusedKeyAndFilters()
    {
        Open o = open();
        o.view->setColumnFilter(QStringLiteral("titre"), FilterOperator::Contains, QStringLiteral("u"));
        o.view->setCodeFilter({FilterCondition{QStringLiteral("qte"), FilterOperator::Greater,
                                               QStringLiteral("1")}},
                              QStringLiteral("Quantité > 1"));
        o.view->setSort({SortSpec{QStringLiteral("titre"), Qt::DescendingOrder}});
        QCOMPARE(ids(*o.view), (QList<int>{2, 1}));
        // The argument is a source row. In the view, which reads 2, 1, position 1 would be idvente
        // 1.
        o.view->setFocusedRow(1); // idvente 2
        QVERIFY(o.view->filterText().endsWith(QStringLiteral("ET Quantité > 1")));

        // The rows come again, in another order and with one more line.
        m_fixture.connection->exec(QStringLiteral(
            "INSERT INTO lignes VALUES (7, 'Nuitée', 'Idol', 9, 1, 1, now(), true, 'x')"));
        // In this result idvente 2 has moved from source row 1 to row 5, so keeping the row number
        // would focus another line. Filters and sort must apply to the new rows too.
        o.source->setResult(m_fixture.connection->exec(
            QStringLiteral("SELECT * FROM lignes ORDER BY idvente DESC")));
        // Deleted before the checks, because a failing check leaves the test at once and the extra
        // line would spoil later tests. The result already read still holds it.
        m_fixture.connection->exec(QStringLiteral("DELETE FROM lignes WHERE idvente = 7"));
        QCOMPARE(ids(*o.view), (QList<int>{7, 2, 1}));
        QCOMPARE(o.view->focusedValue(u"idvente").toInt(), 2);
        QCOMPARE(o.view->codeFilterText(), QStringLiteral("Quantité > 1"));

        // A key that is gone: the first row of the view.
        o.source->setResult(m_fixture.rows(QStringLiteral("WHERE idvente <> 2")));
        QCOMPARE(o.view->focusedValue(u"idvente").toInt(), 1);
        // No focused row in an empty view.
        o.source->setResult(m_fixture.rows(QStringLiteral("WHERE false")));
        QCOMPARE(o.view->focusedRow(), -1);
        QVERIFY(o.view->focusedValue(u"idvente").isNull());
    }

    void sorting_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("order");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("text ignores case and accents") << "titre" << int(Qt::AscendingOrder) << QList<int>{4, 6, 3, 1, 2, 5};
        QTest::newRow("text descending") << "titre" << int(Qt::DescendingOrder) << QList<int>{5, 2, 1, 3, 6, 4};
        // NULL counts as the smallest value: NULL, 1, 3, 7, 10, 20. Turning the order round
        // therefore puts it last, as in the next case.
        QTest::newRow("integer, NULL first") << "qte" << int(Qt::AscendingOrder) << QList<int>{4, 6, 2, 3, 1, 5};
        QTest::newRow("amount descending, NULL last") << "montant" << int(Qt::DescendingOrder) << QList<int>{3, 1, 5, 6, 2, 4};
        QTest::newRow("moments") << "datevente" << int(Qt::AscendingOrder) << QList<int>{4, 5, 6, 1, 2, 3};
        // The sort is stable: 1, 2 and 5 share a distributor and stay as they came, and so do 3
        // and 4.
        QTest::newRow("equal keys keep the source order") << "distributeur" << int(Qt::AscendingOrder) << QList<int>{1, 2, 5, 3, 4, 6};
    }

    void sorting()
    {
        QFETCH(QString, field);
        QFETCH(int, order);
        QFETCH(QList<int>, expected);
        Open o = open();
        o.view->setSort({SortSpec{field, Qt::SortOrder(order)}});
        QCOMPARE(ids(*o.view), expected);
    }

    void sortingOnSeveralKeys()
    {
        Open o = open();
        o.view->setSort({SortSpec{QStringLiteral("distributeur"), Qt::AscendingOrder},
                         SortSpec{QStringLiteral("qte"), Qt::DescendingOrder}});
        // The second key decides only between equal distributors: Believe gives 20, 10, 3 and the
        // next one 7, NULL, as NULL is last when descending.
        QCOMPARE(ids(*o.view), (QList<int>{5, 1, 2, 3, 4, 6}));
        // Texts longer than the compared prefix, equal over it.
        ResultRowSource long_(m_fixture.connection->exec(QStringLiteral(
            "SELECT * FROM (VALUES (1, 'Les jours heureux b'), (2, 'les jours heureux A'), "
            "(3, 'Les jours heureux'), (4, NULL)) AS t(idvente, titre)")));
        GridView view;
        view.setSource(&long_);
        view.createColumnsFromSource();
        view.setSort({SortSpec{QStringLiteral("titre"), Qt::AscendingOrder}});
        QCOMPARE(ids(view), (QList<int>{4, 3, 2, 1}));
        view.setSort({SortSpec{QStringLiteral("titre"), Qt::DescendingOrder}});
        QCOMPARE(ids(view), (QList<int>{1, 2, 3, 4}));
    }

    void totals_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("kind");
        // Here "where" is a distributor name for the column filter, not SQL; empty means no
        // filter.
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("expected");
        QTest::newRow("count leaves NULL out") << "qte" << int(TotalKind::Count) << "" << "5";
        QTest::newRow("sum of integers") << "qte" << int(TotalKind::Sum) << "" << "41";
        // 12.5 + 0.3333 + 100.0001 + 5 + 1 = 118.8334, with all four decimals kept.
        QTest::newRow("sum of amounts is exact") << "montant" << int(TotalKind::Sum) << "" << "118.8334";
        QTest::newRow("sum of floats") << "prix" << int(TotalKind::Sum) << "" << "16.8967";
        // The footer covers the rows in view: Believe has 10 + 3 + 20.
        QTest::newRow("sum over the filtered rows") << "qte" << int(TotalKind::Sum) << "Believe" << "33";
        QTest::newRow("no total") << "qte" << int(TotalKind::None) << "" << "";
    }

    void totals()
    {
        QFETCH(QString, field);
        QFETCH(int, kind);
        QFETCH(QString, where);
        QFETCH(QString, expected);
        Open o = open();
        if (!where.isEmpty())
            o.view->setColumnFilter(QStringLiteral("distributeur"), FilterOperator::Equal, where);
        const int column = o.view->columnIndex(field);
        o.view->setFooterTotal(column, TotalKind(kind));
        const Variant value = o.view->footerValue(column);
        // Invariant settings keep the decimal point whatever the user's locale. A missing total
        // becomes an empty text, which is what the last data row expects.
        QCOMPARE(value.isNull() ? QString() : value.toString(FormatSettings::invariant()), expected);
    }

    void footerTextUsesTheColumnFormat()
    {
        Open o = open();
        const int column = o.view->columnIndex(u"montant");
        o.view->columnRef(column).displayFormat = QStringLiteral("#,##0.00 €");
        // Writing through columnRef() doesn't notify the view; each change of format or NULL text
        // is followed by this call before a text is read.
        o.view->columnChanged(column);
        o.view->setFooterTotal(column, TotalKind::Sum);
        // The format rounds the text only: 118.8334 shows as 118,83.
        QCOMPARE(o.view->footerText(column), QStringLiteral("118,83 €"));
        QCOMPARE(o.view->displayText(0, column), QStringLiteral("12,50 €"));
        o.view->columnRef(column).nullText = QStringLiteral("-∞");
        o.view->columnChanged(column);
        // Source row 3 is idvente 4, whose amount is NULL, so its own text replaces the number
        // format.
        QCOMPARE(o.view->displayText(3, column), QStringLiteral("-∞"));
        const int date = o.view->columnIndex(u"datevente");
        // In this format mm is the month and nn the minutes.
        o.view->columnRef(date).displayFormat = QStringLiteral("dd/mm/yyyy hh:nn");
        o.view->columnChanged(date);
        QCOMPARE(o.view->displayText(0, date), QStringLiteral("05/01/2024 10:00"));
    }

    void groups()
    {
        Open o = open();
        o.view->setGroupFields({QStringLiteral("distributeur"), QStringLiteral("stream")});
        // The sort also sets the direction of a group level on the same field. The stream isn't in
        // it, so that level stays ascending, and idvente orders the lines inside the groups.
        o.view->setSort({SortSpec{QStringLiteral("distributeur"), Qt::DescendingOrder},
                         SortSpec{QStringLiteral("idvente"), Qt::DescendingOrder}});
        QCOMPARE(o.view->groupLevelCount(), 2);
        // Distributors descending; inside, NULL stream first, then false, then true.
        QCOMPARE(ids(*o.view), (QList<int>{6, 4, 3, 2, 5, 1}));
        // topGroups() and children hold indexes into this list. The references taken from it must
        // not be used once a filter has rebuilt the groups, so the checks after the filter ask the
        // view again.
        const auto &groups = o.view->groups();
        QCOMPARE(int(o.view->topGroups().size()), 3);
        const GroupNode &orchard = groups[size_t(o.view->topGroups()[0])];
        QCOMPARE(orchard.count, 1);
        const GroupNode &believe = groups[size_t(o.view->topGroups()[2])];
        QCOMPARE(believe.count, 3);
        QCOMPARE(int(believe.children.size()), 2);
        QCOMPARE(o.view->groupText(o.view->topGroups()[2]), QStringLiteral("distributeur : Believe (3)"));
        QCOMPARE(groups[size_t(believe.children[1])].count, 2);
        QCOMPARE(groups[size_t(believe.children[1])].first, 4);

        o.view->addGroupTotal(QStringLiteral("qte"), TotalKind::Sum);
        o.view->addGroupTotal(QStringLiteral("montant"), TotalKind::Count);
        const int qte = o.view->columnIndex(u"qte");
        const int montant = o.view->columnIndex(u"montant");
        // Totals work at both levels: 10 + 3 + 20 = 33 for the distributor, and 10 + 20 = 30 for
        // its "true" subgroup.
        QCOMPARE(o.view->groupValue(o.view->topGroups()[2], qte).toInt(), 33);
        QCOMPARE(o.view->groupValue(believe.children[1], qte).toInt(), 30);
        // The second distributor has two lines, but one amount is NULL and isn't counted.
        QCOMPARE(o.view->groupValue(o.view->topGroups()[1], montant).toInt(), 1);
        QVERIFY(o.view->groupValue(o.view->topGroups()[1], o.view->columnIndex(u"prix")).isNull());

        // A filter rebuilds the groups; the totals follow.
        o.view->setColumnFilter(QStringLiteral("qte"), FilterOperator::Greater, QStringLiteral("5"));
        QCOMPARE(int(o.view->topGroups().size()), 2);
        QCOMPARE(o.view->groupValue(o.view->topGroups()[1], qte).toInt(), 30);
        // Field names are matched without regard to case: "QTE" removes the total added as "qte".
        o.view->removeGroupTotals(QStringLiteral("QTE"));
        QVERIFY(o.view->groupValue(o.view->topGroups()[1], qte).isNull());
        // Ungrouped: a flat view again.
        o.view->setGroupFields({});
        QVERIFY(!o.view->isGrouped());
        QVERIFY(o.view->groups().empty());
    }

    void integerGroupTotals_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<bool>("totalsFirst");
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<QString>("expected"); // key:sum of qte:sum of montant per top group
        const QString flags = QStringLiteral("NULL:0.0000:0.0000;f:4.0000:1.3333;t:37.0000:117.5001");
        const QString wide =
            QStringLiteral("0:4.0000:1.3333;10000000000:37.0000:117.5001");
        QTest::newRow("flags, totals before the groups") << "stream" << false << true << false << flags;
        // Same expected text as the case above: the result must not depend on whether totals or
        // groups are set first.
        QTest::newRow("flags, totals after the groups") << "stream" << false << false << false << flags;
        QTest::newRow("flags descending: NULL last")
            << "stream" << true << true << false
            << "t:37.0000:117.5001;f:4.0000:1.3333;NULL:0.0000:0.0000";
        QTest::newRow("integers over the filtered rows")
            << "qte" << false << true << true
            << "NULL:0.0000:0.0000;1:1.0000:1.0000;7:7.0000:100.0001;20:20.0000:5.0000";
        QTest::newRow("keys far apart") << "big" << false << true << false << wide;
        QTest::newRow("keys far apart, descending")
            << "big" << true << true << false
            << "10000000000:37.0000:117.5001;0:4.0000:1.3333";
    }

    void integerGroupTotals()
    {
        QFETCH(QString, field);
        QFETCH(bool, descending);
        QFETCH(bool, totalsFirst);
        QFETCH(bool, filtered);
        QFETCH(QString, expected);
        // The extra key is 0 for even and 10000000000 for odd idvente: too large for 32 bits, and
        // too far apart for a table with one slot per possible key.
        ResultRowSource source(m_fixture.connection->exec(QStringLiteral(
            "SELECT *, (idvente % 2) * 10000000000 AS big FROM lignes ORDER BY idvente")));
        GridView view;
        view.setSource(&source);
        view.createColumnsFromSource();
        const QList<GroupTotal> totals{GroupTotal{QStringLiteral("qte"), TotalKind::Sum},
                                       GroupTotal{QStringLiteral("montant"), TotalKind::Sum}};
        if (filtered)
            view.setColumnFilter(QStringLiteral("note"), FilterOperator::IsNotEmpty, QString());
        if (totalsFirst)
            view.setGroupTotals(totals);
        // Set before the grouping on the same field, so the groups take their direction from it.
        view.setSort({SortSpec{field, descending ? Qt::DescendingOrder : Qt::AscendingOrder}});
        view.setGroupFields({field});
        if (!totalsFirst)
            view.setGroupTotals(totals);
        const int key = source.fieldIndex(field);
        QStringList out;
        for (int group : view.topGroups()) {
            // A group's "first" is a view position and has to be mapped to a source row before the
            // key can be read from the source.
            const int row = view.sourceRow(view.groups()[size_t(group)].first);
            out.append(QStringLiteral("%1:%2:%3")
                           .arg(source.isNull(row, key) ? QStringLiteral("NULL")
                                                        : source.text(row, key))
                           .arg(view.groupValue(group, view.columnIndex(u"qte")).toDouble(), 0,
                                'f', 4)
                           .arg(view.groupValue(group, view.columnIndex(u"montant")).toDouble(),
                                0, 'f', 4));
        }
        QCOMPARE(out.join(QLatin1Char(';')), expected);
        // Two levels: the first from the integer buckets, the second split inside them.
        view.setGroupFields({field, QStringLiteral("idvente")});
        int rows = 0;
        for (int group : view.topGroups()) {
            const GroupNode &node = view.groups()[size_t(group)];
            // idvente is unique, so each line forms its own subgroup and a group has as many
            // children as lines.
            QCOMPARE(int(node.children.size()), node.count);
            rows += node.count;
        }
        // The group counts must add up to the rows in view, so no line is lost or put in two
        // groups.
        QCOMPARE(rows, view.viewCount());
    }

    void selectionKeepsItsOrder()
    {
        Open o = open();
        QSignalSpy changed(o.view.get(), &GridView::selectionChanged);
        o.view->setRowSelected(4, true);
        o.view->setRowSelected(0, true);
        o.view->setRowSelected(2, true);
        o.view->setRowSelected(0, true); // already selected: nothing
        // Rows are listed in the order they were selected, not by position, and the repeated call
        // neither moves row 0 nor sends a signal.
        QCOMPARE(o.view->selectedRows(), (std::vector<int>{4, 0, 2}));
        QCOMPARE(changed.count(), 3);
        o.view->toggleRowSelected(0);
        QCOMPARE(o.view->selectedRows(), (std::vector<int>{4, 2}));
        QCOMPARE(o.view->allCheckState(), Qt::PartiallyChecked);

        // The header: every row the filter lets through.
        o.view->clearSelection();
        o.view->setColumnFilter(QStringLiteral("distributeur"), FilterOperator::Equal, QStringLiteral("Idol"));
        o.view->selectAll(true);
        // Source rows 2 and 3 are idvente 3 and 4. The header state below looks only at rows the
        // filter lets through, so two out of two counts as fully checked.
        QCOMPARE(o.view->selectedRows(), (std::vector<int>{2, 3}));
        QCOMPARE(o.view->allCheckState(), Qt::Checked);
        // Rows the filter hides leave the selection.
        o.view->setRowSelected(2, false);
        o.view->clearFilter();
        o.view->selectAll(true);
        o.view->setColumnFilter(QStringLiteral("qte"), FilterOperator::Greater, QStringLiteral("9"));
        // All six rows were selected before the filter; only those with quantities 10 and 20 pass
        // it, which are source rows 0 and 4.
        QCOMPARE(o.view->selectedRows(), (std::vector<int>{0, 4}));
    }

    void groupSelection()
    {
        Open o = open();
        o.view->setGroupFields({QStringLiteral("distributeur")});
        const int believe = o.view->topGroups()[0];
        o.view->setRowSelected(5, true);
        o.view->setGroupSelected(believe, true);
        // Selecting a group adds its rows behind what was already selected, so row 5 keeps its
        // place in front. Clearing the group later leaves row 5 alone.
        QCOMPARE(o.view->selectedRows(), (std::vector<int>{5, 0, 1, 4}));
        QCOMPARE(o.view->groupCheckState(believe), Qt::Checked);
        o.view->setRowSelected(1, false);
        QCOMPARE(o.view->groupCheckState(believe), Qt::PartiallyChecked);
        o.view->setGroupSelected(believe, false);
        QCOMPARE(o.view->selectedRows(), (std::vector<int>{5}));
    }

    void incrementalSearch_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("expected"); // idvente, 0 for none
        QTest::newRow("prefix without case") << "titre" << "NUIT" << 0 << 1;
        // The starting row is itself searched: view row 1 is idvente 2, which already matches.
        QTest::newRow("from a later row") << "titre" << "nuit" << 1 << 2;
        // Rows 3 to 5 don't match, so the search goes on from the top and finds row 0.
        QTest::newRow("wraps round") << "titre" << "nuit b" << 3 << 1;
        QTest::newRow("accented") << "titre" << "été" << 0 << 3;
        QTest::newRow("longer than the text") << "titre" << "aube claire et nette" << 0 << 0;
        // Numbers are searched by their text, so "100" finds 100.0001.
        QTest::newRow("numbers by their text") << "montant" << "100" << 0 << 3;
        QTest::newRow("none") << "titre" << "x" << 0 << 0;
    }

    void incrementalSearch()
    {
        QFETCH(QString, field);
        QFETCH(QString, prefix);
        QFETCH(int, from);
        QFETCH(int, expected);
        Open o = open();
        const int found = o.view->findIncremental(o.view->columnIndex(field), prefix, from);
        // The search returns a view position, negative when nothing matches. The position is
        // turned into an idvente, and 0, which no line has, stands for "none".
        QCOMPARE(found < 0 ? 0 : ids(*o.view)[found], expected);
    }

    void columnsFollowTheSource()
    {
        Open o = open();
        // Columns are found without regard to case.
        const int titre = o.view->columnIndex(u"TITRE");
        QVERIFY(titre >= 0);
        o.view->setColumnCaption(titre, QStringLiteral("Titre"));
        GridColumn old;
        old.fieldName = QStringLiteral("ancien");
        // Inserting at 0 shifts the other columns, so "titre" no longer holds the right index and
        // the checks below look it up by name. No source field is called "ancien", hence the -1.
        o.view->insertColumn(0, old);
        QCOMPARE(o.view->columnField(0), -1);
        // A refresh without the column: its field is -1, the caption stays.
        o.source->setResult(m_fixture.connection->exec(
            QStringLiteral("SELECT idvente, qte FROM lignes ORDER BY idvente")));
        QCOMPARE(o.view->columnField(o.view->columnIndex(u"titre")), -1);
        QCOMPARE(o.view->column(o.view->columnIndex(u"titre")).caption, QStringLiteral("Titre"));
        // Field numbers are worked out again from the new result, where qte is the second field.
        QCOMPARE(o.view->columnField(o.view->columnIndex(u"qte")), 1);
        QVERIFY(o.view->displayText(0, o.view->columnIndex(u"titre")).isEmpty());
        // Style columns never show.
        const int note = o.view->columnIndex(u"note");
        o.view->columnRef(note).neverShown = true;
        o.view->setColumnVisible(note, false);
        // neverShown wins over a direct request to show the column, so switching it off and on
        // leaves it hidden.
        o.view->setColumnVisible(note, true);
        QVERIFY(!o.view->column(note).visible);
    }
};

// A slot with a matching _data function runs once per data row. Each run calls open() or queries
// again, so the rows don't influence each other.
QTEST_MAIN(TestView)
#include "tst_view.moc"
