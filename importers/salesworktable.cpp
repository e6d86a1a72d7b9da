/*
 * Holds the sales lines of one import run in the session's temporary table and carries them from
 * bulk load to the permanent sales. PrepareTmpDb must come first: it builds the table and notes
 * the session number. transfer then fills the table by COPY, and the other methods filter, total
 * or rescale the lines in SQL. CommitSalesImport refuses to run once the session number has
 * changed, copies the lines into `ventes` under new `imports` rows, and drops the table. After
 * that a new PrepareTmpDb is needed before the next load.
 */
#include "importers/salesworktable.h"

#include "platform/db/connection.h"
#include "platform/db/copyloader.h"
#include "platform/db/dberror.h"
#include "platform/db/query.h"
#include "platform/db/result.h"
#include "platform/db/transaction.h"
#include "platform/ui/languagemanager.h"

#include <QFileInfo>

#include <stdexcept>

namespace {

const ui::ResourceString ZeroTotal(
    "@ImportVentes.Err_ZeroTotal",
    "Le total converti des ventes est nul : la contre-valeur ne peut pas être appliquée");
const ui::ResourceString SessionLost(
    "@ImportVentes.Err_SessionLost",
    "La connexion au serveur a été rétablie depuis le pré-import et les lignes lues sont "
    "perdues : relancez l'import");

// The columns copied from the work table into `ventes`, in the order of the sales table.
const char *const CommitColumns[] = {
    "idsupport", "qte", "montant", "datevente", "idpays", "iddistributeur", "idtitre",
    "idimport", "isstream", "issynchro", "ispub", "idtypedistributeur", "drm", "codeclient",
    "country_text", "upc", "isrc", "ref", "tors", "originalamount", "rcode1", "rcode1type",
    "rcode2", "rcode2type", "rcode3", "rcode3type", "tcode1", "tcode1type", "title",
    "releasetitle", "artists", "releaseartists", "label", "tmpzoneid", "currency", "source",
    "ppd", "originalppd", "originalsource", "idcode", "dateorigin", "ratepaid", "linenumber",
    "platform_text", "offer_text"};

// The rate of each line: its currency code without blanks, no code reading as the empty text.
const QString RateJoin = QStringLiteral(
    "LEFT JOIN currencyrates cr ON COALESCE(cr.currency,'')=COALESCE(TRIM(v.currency),'') ");

} // namespace

// The connection is kept by reference and must outlive this object. Until PrepareTmpDb has run,
// m_session is -1 and sessionIsCurrent() answers false.
SalesWorkTable::SalesWorkTable(db::Connection &connection)
    : m_connection(connection)
{
}

// The copied `idvente` is replaced by a serial of the temporary table's own, so lines are numbered
// in the order they are loaded. CommitSalesImport sorts on that number to keep the order of the
// files. INCLUDING DEFAULTS would otherwise bring along whatever default `idvente` has in
// `ventes`.
void SalesWorkTable::PrepareTmpDb()
{
    db::Transaction tx(m_connection);
    m_connection.exec(QStringLiteral("DROP TABLE IF EXISTS pg_temp.tmpventes"));
    // The columns, defaults and checks of the sales, without their indexes: the lines are
    // loaded, adjusted and read in whole passes, and each index would only slow those down.
    m_connection.exec(QStringLiteral(
        "CREATE TEMP TABLE tmpventes (LIKE ventes INCLUDING DEFAULTS INCLUDING CONSTRAINTS "
        "INCLUDING GENERATED INCLUDING STORAGE)"));
    m_connection.exec(QStringLiteral("ALTER TABLE pg_temp.tmpventes DROP idvente"));
    m_connection.exec(
        QStringLiteral("ALTER TABLE pg_temp.tmpventes ADD idvente SERIAL PRIMARY KEY"));
    tx.commit();
    // Noted only after the commit, so a preparation that throws does not mark the session as
    // holding a new table.
    m_session = m_connection.session();
}

// A temporary table dies with its session, so an open connection is not enough: after a
// reconnection the session number differs and the lines are gone. A negative m_session means that
// nothing was prepared or that the last run is already committed.
bool SalesWorkTable::sessionIsCurrent() const
{
    return m_session >= 0 && m_connection.isOpen() && m_connection.session() == m_session;
}

// The work table must exist at the first call, since the cast to regclass fails on an unknown
// name. The empty map stands for "not read yet", and CommitSalesImport empties it again along with
// the table.
const QMap<QString, int> &SalesWorkTable::widths()
{
    if (m_widths.isEmpty()) {
        // PostgreSQL stores the length of a VARCHAR(n) as n + 4, so a VARCHAR(60) has atttypmod 64
        // and gives 60. Types without a limit have -1 and are left out. Other types with a
        // modifier, such as NUMERIC, can get in with a meaningless width, which is harmless
        // because transfer applies widths to text columns only.
        const db::Result r = m_connection.exec(QStringLiteral(
            "SELECT attname::text, atttypmod - 4 FROM pg_attribute "
            "WHERE attrelid = 'pg_temp.tmpventes'::regclass AND attnum > 0 "
            "AND NOT attisdropped AND atttypmod > 4"));
        for (int i = 0; i < r.rowCount(); ++i)
            m_widths.insert(r.text(i, 0), r.toInt(i, 1));
    }
    return m_widths;
}

// Widths are looked up by name once per column, not once per cell; 0 means no limit. Cutting here
// matters because a single text that is too long would make the whole COPY fail.
qint64 SalesWorkTable::transfer(const SalesRecordTable &records,
                                const std::function<void(int)> &progress)
{
    const QMap<QString, int> &w = widths();
    std::array<int, SalesRecordTable::ColumnCount> width{};
    for (int c = 0; c < SalesRecordTable::ColumnCount; ++c)
        width[std::size_t(c)] = w.value(SalesRecordTable::columnName(c), 0);

    // Columns of `ventes` that a record does not have, such as `idimport`, `ref` and `idcode`, are
    // not in this list and take their defaults.
    db::CopyLoader loader(m_connection, QStringLiteral("tmpventes"),
                          SalesRecordTable::columnNames(), QStringLiteral("pg_temp"));
    // One row buffer serves all the lines. Both branches below assign the cell, so nothing of the
    // previous line is left in it.
    std::vector<Variant> row(SalesRecordTable::ColumnCount);
    const int n = records.count();
    int lastPercent = -1;
    for (int i = 0; i < n; ++i) {
        const SalesRecordTable::Record &r = records.at(i);
        for (int c = 0; c < SalesRecordTable::ColumnCount; ++c) {
            if (SalesRecordTable::columnKind(c) == SalesRecordTable::Kind::Text && !r.isNull(c)) {
                const QString t = r.text(c);
                const int max = width[std::size_t(c)];
                row[std::size_t(c)] = Variant(max > 0 && t.size() > max ? t.left(max) : t);
            } else {
                row[std::size_t(c)] = r.value(c);
            }
        }
        loader.addRow(row);
        // The product is computed in 64 bits because (i + 1) * 100 would overflow an int beyond
        // some 21 million lines. With no records the loop is not entered, so n is never 0 here.
        // The callback runs only when the whole percentage changes, at most 101 times per load.
        const int percent = int(qint64(i + 1) * 100 / n);
        if (progress && percent != lastPercent) {
            lastPercent = percent;
            progress(percent);
        }
    }
    return loader.finish();
}

// The origin must equal the whole `tmpzoneid` of the lines, file number included; a prefix removes
// nothing.
void SalesWorkTable::removeZone(const QString &origin)
{
    m_connection.exec(db::Query("DELETE FROM pg_temp.tmpventes WHERE tmpzoneid=:zav")
                          .bind(QStringLiteral("zav"), origin));
}

// One query gives two kinds of rows. A line whose `tmpzoneid` is '3|Ventes|0' counts once in the
// row of file 3, where zone is NULL, and once in the row of its zone, where filenum is NULL. NULLs
// sort last, so the file totals come before the zone totals. A zone must start with a number and a
// bar: otherwise the expression returns the text unchanged and the cast to INTEGER can fail.
QList<SalesWorkTable::Total> SalesWorkTable::totals() const
{
    const db::Result r = m_connection.exec(QStringLiteral(
        "SELECT REGEXP_REPLACE(tmpZoneId,'^(\\d+)\\|.*$','\\1','g')::INTEGER AS filenum, "
        "REGEXP_REPLACE(tmpZoneId,'^(\\d+\\|.*?\\|\\d+).*$','\\1','g') AS zone, "
        "ARRONDIS(sum(montant)) AS amount FROM pg_temp.tmpventes "
        "GROUP BY GROUPING SETS ((1),(2)) ORDER BY 1,2 "));
    QList<Total> out;
    for (int i = 0; i < r.rowCount(); ++i) {
        Total t;
        // -1 marks a zone's total, as the grouping by zone leaves the file number NULL.
        t.filenum = r.isNull(i, 0) ? -1 : r.toInt(i, 0);
        if (!r.isNull(i, 1))
            t.zone = r.text(i, 1);
        t.amount = r.isNull(i, 2) ? 0 : r.toDouble(i, 2);
        out.append(t);
    }
    return out;
}

SalesWorkTable::Synthesis SalesWorkTable::synthesis() const
{
    Synthesis s;
    const db::Result r = m_connection.exec(QStringLiteral(
        "SELECT   COUNT(*) FILTER (WHERE tors='T') AS nblignestitres "
        "\t,COUNT(*) FILTER (WHERE tors='S') AS nblignessupports "
        "\t,COUNT(*) FILTER (WHERE isstream) AS nblignesstreams "
        "\t,COUNT(*) FILTER (WHERE issynchro) AS nbsyncs "
        "\t,COUNT(DISTINCT isrc) FILTER (WHERE isrc IS NOT NULL) AS nbISRCuniques "
        "\t,COUNT(DISTINCT upc) FILTER (WHERE upc IS NOT NULL) AS nbUPCuniques "
        "\t,SUM(montant) AS totalnet \t,SUM(qte) AS totalqte FROM pg_temp.tmpventes;"));
    // The figures are read by position, so the order of the SELECT is part of the result. Index 6,
    // the net total, is the only one read as a double. On an empty table the counts are 0 but both
    // sums are NULL, which is passed on as an invalid QVariant.
    for (int c = 0; c < 8; ++c) {
        if (r.isNull(0, c))
            s.values.append(QVariant());
        else if (c == 6)
            s.values.append(r.toDouble(0, c));
        else
            s.values.append(r.toInt64(0, c));
    }
    // The left join keeps lines without a known distributor type; they are counted together under
    // a NULL label, sorted last.
    const db::Result d = m_connection.exec(QStringLiteral(
        "SELECT td.libelle, COUNT(tv.*) nb FROM pg_temp.tmpventes tv "
        "LEFT JOIN typesdistributeurs td USING(idtypedistributeur) GROUP BY 1 ORDER BY 1;"));
    for (int i = 0; i < d.rowCount(); ++i)
        s.perDealerType.append({d.text(i, 0), d.toInt64(i, 1)});
    return s;
}

// A line whose currency has no rate counts at 1: 100 at a rate of 0.9 plus 50 without a rate gives
// 140. An empty table gives 0, which callers must test before dividing. The join expects one rate
// per currency, as a second row for the same code would count its lines twice.
double SalesWorkTable::convertedTotal() const
{
    const db::Result r = m_connection.exec(
        QStringLiteral("SELECT COALESCE(SUM(originalamount * COALESCE(cr.rate,1)),0) AS total "
                       "FROM pg_temp.tmpventes v ") +
        RateJoin);
    return r.toDouble(0, 0);
}

// Amounts, prices and sources are computed from the `original...` columns, not from the results of
// an earlier pass, so calling this again with other settings does not pile up the factors.
void SalesWorkTable::ApplyUserAdjustments(const Adjustments &a)
{
    QString debut = a.sourceTemplate;
    QString fin;
    // Only the first star counts. "Web * 2" splits into "Web " and " 2", with the line's original
    // source put between them; without a star the template replaces the source.
    const qsizetype star = a.sourceTemplate.indexOf(QLatin1Char('*'));
    const bool withOriginal = star >= 0;
    if (withOriginal) {
        debut = a.sourceTemplate.left(star);
        fin = a.sourceTemplate.mid(star + 1);
    }
    double coeff = 1;
    const bool counter = a.counterValue != 0;
    if (counter) {
        // The coefficient spreads the counter-value over the lines in proportion: 900 for a
        // converted total of 1000 gives 0.9. The share is applied on top, so keeping 80 per cent
        // brings the sum of `montant` to 720. `ppd` takes the coefficient but neither the rate nor
        // the share.
        const double total = convertedTotal();
        if (total == 0)
            throw std::runtime_error(QString(ZeroTotal).toStdString());
        coeff = a.counterValue / total;
    }
    // One pass over the lines; each line's rate is that of its code as read, blanks trimmed.
    const QString rate = QStringLiteral(
        "COALESCE((SELECT cr.rate FROM currencyrates cr "
        "WHERE COALESCE(cr.currency,'')=COALESCE(TRIM(v.currency),'') LIMIT 1),1)");
    QString sql = QStringLiteral("UPDATE pg_temp.tmpventes v SET source=LEFT(");
    sql += withOriginal ? QStringLiteral("CAST(:debutsource AS TEXT)||v.originalsource||"
                                         "CAST(:finsource AS TEXT)")
                        : QStringLiteral("CAST(:debutsource AS TEXT)||CAST(:finsource AS TEXT)");
    sql += QStringLiteral(",60)");
    if (a.forceStream)
        sql += QStringLiteral(", isstream=true");
    sql += QStringLiteral(", currency=NULLIF(TRIM(v.currency),'')");
    sql += QStringLiteral(", ppd=v.originalppd*CAST(:coeff AS DOUBLE PRECISION)");
    sql += QStringLiteral(", montant=v.originalamount*") + rate +
           QStringLiteral("*CAST(:coeff AS DOUBLE PRECISION)");
    // The same test guards the bind further down; the two must change together, so that the
    // parameter is bound exactly when the statement names it.
    if (a.share != 100)
        sql += QStringLiteral("*(CAST(:tauxagarder AS DOUBLE PRECISION)/100)");
    db::Query q(sql);
    q.bind(QStringLiteral("debutsource"), debut).bind(QStringLiteral("finsource"), fin);
    q.bind(QStringLiteral("coeff"), coeff);
    if (a.share != 100)
        q.bind(QStringLiteral("tauxagarder"), a.share);
    m_connection.exec(q);
}

// Lines are grouped by the code as stored, while the rate is searched by the trimmed code. Lines
// without a code come first, with `currency` left unset, and a currency without a saved rate shows
// 1.
QList<SalesWorkTable::CurrencyGroup> SalesWorkTable::currencies() const
{
    const db::Result r = m_connection.exec(QStringLiteral(
        "SELECT tv.currency, COALESCE(c.rate,1) AS savedrate, "
        "COALESCE(c.description,'')::VARCHAR(100) AS description, "
        "sum(originalamount) as total FROM pg_temp.tmpventes tv "
        "LEFT JOIN currencyrates c ON COALESCE(c.currency,'')=COALESCE(TRIM(tv.currency),'') "
        "GROUP BY tv.currency,c.rate,c.description ORDER BY 1 NULLS FIRST"));
    QList<CurrencyGroup> out;
    for (int i = 0; i < r.rowCount(); ++i) {
        CurrencyGroup g;
        if (!r.isNull(i, 0))
            g.currency = r.text(i, 0);
        g.savedRate = r.toDouble(i, 1);
        g.description = r.text(i, 2);
        // The sum is NULL when no line of the group has an original amount.
        g.total = r.isNull(i, 3) ? 0 : r.toDouble(i, 3);
        out.append(g);
    }
    return out;
}

// No transaction is opened here: the rows are saved one by one, within the caller's transaction if
// there is one.
void SalesWorkTable::saveRates(const QList<CurrencyRow> &rows)
{
    for (const CurrencyRow &row : rows) {
        const db::Result found = m_connection.exec(
            db::Query("SELECT rate FROM currencyrates WHERE currency=:c")
                .bind(QStringLiteral("c"), row.currency));
        if (found.rowCount() == 0) {
            m_connection.exec(db::Query("INSERT INTO currencyrates (rate,currency) VALUES (:r,:c)")
                                  .bind(QStringLiteral("r"), row.newRate)
                                  .bind(QStringLiteral("c"), row.currency));
        } else {
            m_connection.exec(
                db::Query("UPDATE currencyrates SET rate=:r, description=:d WHERE currency=:c")
                    .bind(QStringLiteral("r"), row.newRate)
                    .bind(QStringLiteral("d"), row.description.isEmpty()
                                                   ? db::Param()
                                                   : db::Param(row.description))
                    .bind(QStringLiteral("c"), row.currency));
        }
    }
}

// Called from CommitSalesImport inside its transaction, so the batch row vanishes with the lines
// if a later step fails. RETURNING hands back the generated number that those lines will carry.
int SalesWorkTable::CreateSalesImport(const CommitOptions &o, const QString &fileName)
{
    const db::Result r = m_connection.exec(
        db::Query("INSERT INTO imports (type, dateimport, subtype, iddistributeur, filename, "
                  "datevente) VALUES ('VENTES', CURRENT_DATE, :subtype, :iddistributeur, "
                  ":filename, :datevente) RETURNING idimport")
            .bind(QStringLiteral("subtype"), o.filterName.left(30))
            .bind(QStringLiteral("iddistributeur"), o.iddistributeur)
            .bind(QStringLiteral("filename"), fileName.left(200))
            .bind(QStringLiteral("datevente"), db::Param::date(o.saleDate)));
    return r.toInt(0, 0);
}

QList<int> SalesWorkTable::CommitSalesImport(const CommitOptions &o)
{
    // Checked before anything is written, so a lost session gives a clear message instead of an
    // SQL error on a missing table.
    if (!sessionIsCurrent())
        throw std::runtime_error(QString(SessionLost).toStdString());
    db::Transaction tx(m_connection);
    // The lines go in in their order: enough memory for that sort to stay off the disk.
    m_connection.exec(QStringLiteral("SET LOCAL work_mem = '256MB'"));
    // `c` lists the target columns and `v` the matching expressions, position by position. They
    // differ only for the batch number and the distributor, which come from the options whatever
    // the lines were loaded with.
    QStringList c;
    QStringList v;
    for (const char *name : CommitColumns) {
        const QString n = QString::fromLatin1(name);
        c.append(n);
        if (n == QLatin1String("idimport"))
            v.append(QStringLiteral(":idimport"));
        else if (n == QLatin1String("iddistributeur"))
            v.append(QStringLiteral(":iddistributeur"));
        else
            v.append(n);
    }
    // In a merge the counter-value covers all the files together, so amounts are computed again
    // from the original ones: 5000 for a total of 4000 gives 1.25. A value of 0 counts as given
    // here, unlike in Adjustments. UPDATE ... FROM touches only lines that find a match, hence the
    // added NULL row for lines without currency.
    if (o.merge && o.globalCounterValue) {
        const double total = convertedTotal();
        if (total == 0)
            throw std::runtime_error(QString(ZeroTotal).toStdString());
        m_connection.exec(
            db::Query("UPDATE pg_temp.tmpventes v SET ppd=v.originalppd*:coeff, "
                      "montant=v.originalamount * COALESCE(cr.rate,1) * :coeff FROM ("
                      "   SELECT currency, rate FROM currencyrates  UNION   SELECT NULL,1 ) cr "
                      "WHERE COALESCE(cr.currency,'')=COALESCE(TRIM(v.currency),'') ")
                .bind(QStringLiteral("coeff"), *o.globalCounterValue / total));
    }
    const QString copy = QStringLiteral("INSERT INTO ventes (") + c.join(QLatin1Char(',')) +
                         QStringLiteral(")SELECT ") + v.join(QLatin1Char(',')) +
                         QStringLiteral(" FROM pg_temp.tmpventes ");
    QList<int> batches;
    // One batch per file. The bar in the pattern keeps file 1 from also taking the lines of file
    // 12. Lines of a file number absent from `files` are not copied and go away with the work
    // table.
    if (!o.merge) {
        for (const CommitFile &f : o.files) {
            const int id = CreateSalesImport(o, QFileInfo(f.path).fileName());
            batches.append(id);
            m_connection.exec(
                db::Query(copy +
                          QStringLiteral("WHERE tmpzoneid like CAST(:zid AS TEXT)||'|%' "
                                         "ORDER BY idvente"))
                    .bind(QStringLiteral("idimport"), id)
                    .bind(QStringLiteral("iddistributeur"), o.iddistributeur)
                    .bind(QStringLiteral("zid"), QString::number(f.filenumber)));
        }
    } else {
        // The merged batch is named after the focused file and the number of others: "mars.csv +
        // 2" for three files. An index out of range falls back to the first file, and the empty
        // list is tested beforehand because first() needs an element.
        const QString current =
            o.files.isEmpty() ? QString()
                              : QFileInfo(o.files.value(o.currentFile, o.files.first()).path)
                                    .fileName();
        const int id = CreateSalesImport(
            o, current + QStringLiteral(" + ") + QString::number(qMax(0, int(o.files.size()) - 1)));
        batches.append(id);
        m_connection.exec(db::Query(copy + QStringLiteral("ORDER BY idvente"))
                              .bind(QStringLiteral("idimport"), id)
                              .bind(QStringLiteral("iddistributeur"), o.iddistributeur));
    }
    // The drop belongs to the transaction, and the members are reset only after the commit. If any
    // step throws, the table, its session number and its widths are still there for another
    // attempt.
    m_connection.exec(QStringLiteral("DROP TABLE IF EXISTS pg_temp.tmpventes; "));
    tx.commit();
    m_session = -1;
    m_widths.clear();
    return batches;
}
