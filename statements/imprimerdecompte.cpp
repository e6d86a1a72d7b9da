/*
 * Builds the royalty statement of one beneficiary for one company and sends it to a preview, a
 * printer or a PDF. load() does the reading and fills a Data record with tables, variables and
 * pictures; prepare() hands these to the report engine together with the compiled-in layout and
 * its functions; writePdf() and operator() both go through prepare(). load() also leaves title,
 * subject and path in members, which therefore describe the last statement prepared. The tmp
 * tables of the calculation are read here, not filled, so the calculation has to come first.
 */
#include "statements/imprimerdecompte.h"

#include "statements/statementtotals.h"

#include "core/translations.h"
#include "shared/rudid32.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/result.h"
#include "platform/notifier/notifier.h"
#include "platform/report/previewdialog.h"
#include "platform/report/reportengine.h"
#include "platform/report/reportlayout.h"
#include "platform/value/datetext.h"
#include "platform/value/numbertext.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QDir>
#include <QRegularExpression>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPrintDialog>
#include <QPrinter>
#include <QRandomGenerator>
#include <QValueAxis>

#include <cmath>

namespace {

const QString Context = QStringLiteral("Statement");

// The layout of the statement, compiled in.
const QString LayoutFile = QStringLiteral(":/reports/statement.xml");

// The mode is plain text. Besides this value load() knows "Compact"; anything else gives the
// detailed statement without draft marks. A draft takes the detailed form too, since the mode
// cannot be both.
bool isDraft(const QString &mode)
{
    return mode == QStringLiteral("Brouillon");
}

// A null amount becomes a zero Currency and not an empty Variant, so a table cell filled from here
// holds a number.
Variant money(const db::Result &r, int row, const char *column)
{
    const int c = r.column(QString::fromLatin1(column));
    return r.isNull(row, c) ? Variant(Currency()) : Variant(r.toCurrency(row, c));
}

// The same rule as money() for amounts that are calculated with here: null counts as zero.
Currency cur(const db::Result &r, int row, const char *column)
{
    const int c = r.column(QString::fromLatin1(column));
    return r.isNull(row, c) ? Currency() : r.toCurrency(row, c);
}

// Null reads as zero. Where the two differ the caller must ask isNull() itself, as load() does for
// baseprix, prix and prixu.
double num(const db::Result &r, int row, const char *column)
{
    const int c = r.column(QString::fromLatin1(column));
    return r.isNull(row, c) ? 0.0 : r.toDouble(row, c);
}

QString txt(const db::Result &r, int row, const char *column)
{
    return r.text(row, r.column(QString::fromLatin1(column)));
}

// Null reads as false, and the null test comes first so that toBool() is not called on a null
// cell.
bool flag(const db::Result &r, int row, const char *column)
{
    const int c = r.column(QString::fromLatin1(column));
    return !r.isNull(row, c) && r.toBool(row, c);
}

// The columns of a result by name, each looked up once: the sale lines are read cell by
// cell, and a lookup by name compares the names one by one.
class Columns
{
public:
    explicit Columns(const db::Result &result)
        : m_result(result)
    {
    }
    // The key is the address of the literal, not its text. The same name written in two places may
    // have two addresses, which costs a second lookup but finds the same column. Pass string
    // literals only: a reused buffer would return the column of its earlier text.
    int operator()(const char *name)
    {
        const auto found = m_columns.constFind(name);
        if (found != m_columns.constEnd())
            return *found;
        return *m_columns.insert(name, m_result.column(QString::fromLatin1(name)));
    }

private:
    // Held by reference, so the result must outlive this object.
    const db::Result &m_result;
    QHash<const char *, int> m_columns;
};

// This overload and the two below take a column number, normally one found through Columns, and
// keep the null rules of the versions that take a name.
double num(const db::Result &r, int row, int c)
{
    return r.isNull(row, c) ? 0.0 : r.toDouble(row, c);
}

QString txt(const db::Result &r, int row, int c)
{
    return r.text(row, c);
}

bool flag(const db::Result &r, int row, int c)
{
    return !r.isNull(row, c) && r.toBool(row, c);
}

Variant b(bool value)
{
    return Variant(value);
}

Variant t(const QString &value)
{
    return Variant(value);
}

// The rows of the detailed statement: the detailed form, one row per piece.
const char DetailedLines[] =
    "SELECT v.idtmpven, v.idcontrat, v.idprojet, v.uniqueobjectid, d.nom AS nomdistributeur, "
    "v.provenance, v.typedistrib, v.pays, v.datevente, COALESCE(v.isstream, false) AS isstream, "
    "COALESCE(v.issynchro, false) AS issynchro, v.libellecanal, v.baseprix, v.coeff, v.taux, "
    "v.prixu, v.prix, v.qte, v.qteinitiale, COALESCE(v.qteiszero, false) AS qteiszero, "
    "CASE WHEN v.qteiszero THEN 0 ELSE v.qte END AS qtenotignored, v.montant, v.brutad, "
    "v.retours, COALESCE(v.pubindicator, false) AS pubindicator, v.refsupport, v.typesupport, "
    "v.nomsupport, v.titles, v.prorata, v.ajustsup, v.numpalier, v.cumulventes, v.debug, "
    "v.idtypedistributeur, false AS ignorequantities, "
    "p.nom AS proj_nom, p.interprete AS proj_interprete, p.titles AS proj_titles "
    "FROM tmpven v LEFT JOIN tmpprojets p ON p.idcontrat = v.idcontrat "
    "AND p.idprojet IS NOT DISTINCT FROM v.idprojet "
    "LEFT JOIN distributeurs d ON d.iddistributeur = v.iddistributeur "
    "WHERE v.idcontrat = ANY (:contrats) &hide0percent &hide0amount "
    "ORDER BY v.idcontrat, p.nom DESC NULLS LAST, v.uniqueobjectid, v.typedistrib, v.idtmpven";

// The compact form: lines merged on what they print; a synchronisation keeps its own row.
const char CompactLines[] =
    "WITH l AS (SELECT v.*, d.nom AS nomdistributeur, "
    "COALESCE(td.ignorequantities, false) AS ignorequantities, "
    "CASE WHEN v.baseprix = 4 THEN v.coeff WHEN v.baseprix IN (0, 1, 3, 6) THEN v.prixu END "
    "AS unitprice, CASE WHEN v.baseprix = 4 THEN v.prix END AS fixedprice, "
    "CASE WHEN v.issynchro THEN v.idtmpven ELSE 0 END AS syncuniqueid, "
    "p.nom AS proj_nom, p.interprete AS proj_interprete, p.titles AS proj_titles "
    "FROM tmpven v LEFT JOIN tmpprojets p ON p.idcontrat = v.idcontrat "
    "AND p.idprojet IS NOT DISTINCT FROM v.idprojet "
    "LEFT JOIN distributeurs d ON d.iddistributeur = v.iddistributeur "
    "LEFT JOIN typesdistributeurs td ON td.idtypedistributeur = v.idtypedistributeur "
    "WHERE v.idcontrat = ANY (:contrats) &hide0percent &hide0amount) "
    "SELECT min(idtmpven) AS idtmpven, idcontrat, idprojet, uniqueobjectid, nomdistributeur, "
    "CASE WHEN bool_or(issynchro) THEN min(provenance) ELSE COALESCE(nomdistributeur, '') || "
    "' - ' || COALESCE(string_agg(DISTINCT pays, ','), '?" "?') END AS provenance, typedistrib, "
    "NULL::text AS pays, NULL::date AS datevente, COALESCE(isstream, false) AS isstream, "
    "COALESCE(issynchro, false) AS issynchro, libellecanal, baseprix, NULL::numeric AS coeff, "
    "taux, unitprice AS prixu, fixedprice AS prix, sum(qte) AS qte, NULL::numeric AS qteinitiale, "
    "COALESCE(qteiszero, false) AS qteiszero, sum(CASE WHEN NOT ignorequantities AND NOT "
    "COALESCE(qteiszero, false) THEN qte ELSE 0 END) AS qtenotignored, sum(montant) AS montant, "
    "sum(brutad) AS brutad, sum(retours) AS retours, COALESCE(pubindicator, false) AS "
    "pubindicator, refsupport, typesupport, nomsupport, titles, prorata, ajustsup, numpalier, "
    "NULL::numeric AS cumulventes, NULL::text AS debug, idtypedistributeur, ignorequantities, "
    "proj_nom, proj_interprete, proj_titles "
    "FROM l GROUP BY idcontrat, idprojet, uniqueobjectid, nomdistributeur, typedistrib, taux, "
    "isstream, issynchro, pubindicator, refsupport, typesupport, nomsupport, libellecanal, "
    "titles, prorata, ajustsup, baseprix, unitprice, numpalier, fixedprice, poidspays, "
    "syncuniqueid, ignorequantities, sign(qte), idtypedistributeur, qteiszero, proj_nom, "
    "proj_interprete, proj_titles "
    "ORDER BY idcontrat, proj_nom &desc NULLS LAST, uniqueobjectid, typedistrib, "
    "nomdistributeur, isstream, poidspays DESC, numpalier";

} // namespace

// All that one statement needs, filled by load() and read by prepare(). The engine receives the
// addresses of the tables, so the record must stay alive and in place until the engine has run.
struct ImprimerDecompte::Data
{
    bool english = false;
    bool compact = true;
    bool draft = false;
    bool only2digits = false;
    FormatSettings format;
    report::TableSource benef;
    report::TableSource contracts;
    report::TableSource reserves;
    report::TableSource carry;
    report::TableSource payments;
    // The steps from the gross to the net: taxes, levies, net movements and totals. The sale lines
    // are in `detail`.
    report::TableSource lines;
    report::TableSource projects;
    report::TableSource periods;
    report::TableSource ctrs;
    // Captions, sale lines, notes and footers of the detailed statement in one table, in printing
    // order within a contract. The `kind` column tells them apart, and idcontrat links them to the
    // rows of `ctrs`.
    report::TableSource detail;
    QHash<QString, QString> variables;
    // Images by name. The `benef` row refers to the company's pictures by these names, not by
    // their bytes.
    QHash<QString, QImage> pictures;
    QString company;
    QString artist;
    QString beneficiary;
};

ImprimerDecompte::ImprimerDecompte(db::Connection &connection, Translations &translations,
                                   Notifier &notifier)
    : m_connection(connection)
    , m_translations(translations)
    , m_notifier(notifier)
{
}

ImprimerDecompte::~ImprimerDecompte() = default;

// Report functions.

Currency ImprimerDecompte::arrondis(const Variant &value)
{
    // Null or empty counts as zero, so the result is an amount for such input too.
    return RoundCurrency2(Currency::fromDouble(value.isNullOrEmpty() ? 0.0 : value.toDouble()));
}

QString ImprimerDecompte::escape(const Variant &value)
{
    // Doubles each single quote, so "L'air" becomes "L''air".
    QString text = value.isNullOrEmpty() ? QString() : value.toString();
    return text.replace(QLatin1Char('\''), QStringLiteral("''"));
}

bool ImprimerDecompte::fileExists(const Variant &value)
{
    return !value.isNullOrEmpty() && QFileInfo::exists(value.toString());
}

QString ImprimerDecompte::fcurr(double value, const FormatSettings &settings)
{
    return FloatToStrF(value, FloatFormat::Currency, 15, 2, settings);
}

QString ImprimerDecompte::fcurrpm(double value, const FormatSettings &settings)
{
    // The sign is written apart from the amount, which is then formatted without its own: 12.5
    // starts with "+ " and -12.5 with "- ", both followed by the text for 12.5. Zero gets no sign.
    const QString sign = value > 0 ? QStringLiteral("+ ") : value < 0 ? QStringLiteral("- ")
                                                                      : QString();
    return sign + fcurr(std::fabs(value), settings);
}

FormatSettings ImprimerDecompte::statementFormat(bool english)
{
    // Dates day first in both languages (an English statement went out as yyyy-mm-dd); the
    // separators and the currency's place follow the language.
    FormatSettings fs = FormatSettings::french();
    // The currency's text comes from the application's current settings, not from the language.
    // With the sign written ¤, 1234.5 gives "1 234,50 ¤" in French and "¤ 1,234.50" in English.
    fs.currencyString = FormatSettings::current().currencyString;
    fs.currencyDecimals = 2;
    if (english) {
        fs.thousandSeparator = u',';
        fs.decimalSeparator = u'.';
        fs.currencyFormat = 2; // "¤ 1"
        fs.negCurrFormat = 9;  // "-¤ 1"
    } else {
        fs.thousandSeparator = u' ';
        fs.decimalSeparator = u',';
        fs.currencyFormat = 3; // "1 ¤"
        fs.negCurrFormat = 8;  // "-1 ¤"
    }
    return fs;
}

QString ImprimerDecompte::fileName(const QString &company, QDate dateMax, const QString &artist,
                                   const QString &beneficiary, int idbenef, bool draft)
{
    // For 31 March 2024 and beneficiary 12 the name holds "20240331" and ends in "[12]"; the
    // number keeps apart two beneficiaries of the same name. CleanFileName runs last, so it also
    // covers the names put in and the draft prefix.
    QString name = QStringLiteral("%nomsoc% - %datefin% - %nomartiste% - %nombenef% [%idbenef%]");
    name.replace(QStringLiteral("%nomsoc%"), company);
    name.replace(QStringLiteral("%datefin%"), dateMax.toString(QStringLiteral("yyyyMMdd")));
    name.replace(QStringLiteral("%nomartiste%"), artist);
    name.replace(QStringLiteral("%nombenef%"), beneficiary);
    name.replace(QStringLiteral("%idbenef%"), QString::number(idbenef));
    if (draft)
        name.prepend(QStringLiteral("[br] "));
    return CleanFileName(name);
}

QString ImprimerDecompte::translate(const QString &token, bool english)
{
    // Two language codes are asked for: "en" for an English statement and "lo" for any other.
    return m_translations.TranslateText(english ? QStringLiteral("en") : QStringLiteral("lo"),
                                        Context, token);
}

void ImprimerDecompte::registerFunctions(report::Engine &engine, const Data &data)
{
    // Copied, because the functions are stored in the engine and called later, during run(). They
    // also capture `this` for TRANSLATE, so this object must still exist at that point.
    const FormatSettings format = data.format;
    const bool english = data.english;
    // A missing argument reads as null, so a call with too few arguments takes the same path as
    // one on a null field.
    auto arg = [](const QList<Variant> &args, int i) {
        return i < args.size() ? args.at(i) : Variant::null();
    };
    engine.setFunction(QStringLiteral("ARRONDIS"), [arg](const QList<Variant> &args) {
        // The rounded amount goes back as text in the invariant format, whatever the language of
        // the statement.
        return CurrToStr(arrondis(arg(args, 0)), FormatSettings::invariant());
    });
    engine.setFunction(QStringLiteral("ESCAPE"),
                       [arg](const QList<Variant> &args) { return escape(arg(args, 0)); });
    engine.setFunction(QStringLiteral("TRANSLATE"), [this, arg, english](const QList<Variant> &args) {
        return translate(arg(args, 0).toString(), english);
    });
    engine.setFunction(QStringLiteral("FILEEXISTS"), [arg](const QList<Variant> &args) {
        // Report functions return text here, so the answer is "1" or "0", like the on/off
        // variables that load() sets.
        return fileExists(arg(args, 0)) ? QStringLiteral("1") : QStringLiteral("0");
    });
    // Null or empty becomes zero for FCURR and FCURRPM, which then print a zero amount. MONEY
    // below differs: for the same input it returns an empty text.
    auto value = [arg](const QList<Variant> &args) {
        const Variant v = arg(args, 0);
        return v.isNullOrEmpty() ? 0.0 : v.toDouble();
    };
    engine.setFunction(QStringLiteral("FCURR"), [value, format](const QList<Variant> &args) {
        return fcurr(value(args), format);
    });
    engine.setFunction(QStringLiteral("FCURRPM"), [value, format](const QList<Variant> &args) {
        return fcurrpm(value(args), format);
    });
    // Amounts of the detailed statement: 4 decimals unless the configuration asks for 2.
    const int decimals = data.only2digits ? 2 : 4;
    engine.setFunction(QStringLiteral("MONEY"), [arg, format, decimals](const QList<Variant> &args) {
        const Variant v = arg(args, 0);
        if (v.isNullOrEmpty())
            return QString();
        return FloatToStrF(v.toDouble(), FloatFormat::Currency, 15, decimals, format);
    });
}

namespace {

// The mechanical-rights bases of one object: the rows of qSDRM whose uniqueobjectid is `uid`.
struct SdrmBases
{
    // load() fills these by position from the sums of its query, so the order of the fields
    // matters.
    double fr = 0, etr = 0, frSpecial = 0, etrSpecial = 0;
};

SdrmBases FilterSDRMByUOID(const QHash<QString, SdrmBases> &qSDRM, const QString &uid)
{
    // An object that is not in the table gives four zeros, and closeObject then prints no
    // mechanical rights for it.
    return qSDRM.value(uid);
}

// Sets the order of the cells in each detail row. addDetail looks its cells up by these names, so
// a key that is not listed here is dropped without notice.
const QStringList DetailColumns = {
    "idcontrat", "kind",  "label", "source", "dt",    "country", "channel", "flags",
    "units",     "base",  "price", "rate",   "amount", "ppd",    "prorata", "adjust",
    "debugtext", "total", "reserves"};

} // namespace

// Reads the whole statement in an order that matters. The beneficiary's row gives the language,
// which the later texts and amounts are built with. The input of StatementTotals is complete only
// after the contracts, the net amounts and the net movements, and the category sums must exist
// before the charts. A missing configuration, beneficiary or company throws before `data` is
// touched.
void ImprimerDecompte::load(Data &data, int idsoc, int idbenef, int dowepay,
                            const QString &orderNumber)
{
    // The configuration row.
    const db::Result cfg = m_connection.exec(db::Query(
        "SELECT COALESCE(only2digits, false) AS only2digits, COALESCE(hidepprsummary, false) "
        "AS hidepprsummary, COALESCE(voirnetimposable, false) AS voirnetimposable, "
        "COALESCE(hidedateonstatement, false) AS hidedateonstatement, "
        "COALESCE(stmt_reverseorderforprojects, false) AS reverseprojects, "
        "COALESCE(tauxtva, 0) AS tauxtva, COALESCE(tauxgsdrm, 0) AS tauxgsdrm, "
        "COALESCE(tauxpdetail, 0) AS tauxpdetail, COALESCE(cotissalarialefretranger, 0) AS "
        "cotissal, COALESCE(cotispatronalefretranger, 0) AS cotispat, "
        "COALESCE(decpreluniquesolidarite, 0) AS pus, COALESCE(deccsgi, 0) AS deccsgi, "
        "COALESCE(decasscsgi, 0) AS decasscsgi, COALESCE(deccsgni, 0) AS deccsgni, "
        "COALESCE(decasscsgni, 0) AS decasscsgni, COALESCE(decrds, 0) AS decrds, "
        "COALESCE(decassrds, 0) AS decassrds, msgseuil, msgseuil_en, msgdecetrangers, "
        "msgdecetrangers_en, msgdecsocietes, msgdecsocietes_en, msgdecautres, msgdecautres_en, "
        "msgpolitesse, msgpolitesse_en, idcategorieanalytique_stream AS catstream, "
        "idcategorieanalytique_synchro AS catsynchro FROM config LIMIT 1"));
    // The configuration is read from row 0 all through this method, so an empty table has to stop
    // here.
    if (cfg.rowCount() == 0)
        throw std::runtime_error("Configuration absente : la table Config est vide.");

    // The beneficiary and the company, with the server's net amounts.
    db::Query benefQuery(
        "SELECT b.idbeneficiaire, b.nom AS nombenef, "
        "COALESCE(NULLIF(a.postalrecipient, ''), a.fullname, b.nom) AS nom, a.address, "
        "b.adr1 AS badr1, b.adr2 AS badr2, b.adr3 AS badr3, "
        "COALESCE(a.isforeign, false) AS isetranger, "
        "COALESCE(a.wantsenglish, b.enanglais, false) AS enanglais, "
        "COALESCE(a.intracommunityvatnumber, b.numtvaintracomm) AS numtvaintracomm, "
        "COALESCE(a.socialsecuritynumber, b.numsecu) AS numsecu, "
        "COALESCE(a.iscompany, false) AS issociete, b.numerocomptable, b.objetdecompte, "
        "COALESCE(b.calcchargessociales, false) AS calcchargessociales, "
        "COALESCE(b.calctva, false) AS calctva, ar.nom AS nomartiste, s.nom AS nomsociete, "
        "s.adr1, s.adr2, s.cp, s.ville, s.imgtop, s.imgbottom, "
        "COALESCE(s.seuildereglementlocal, 0) AS seuillocal, "
        "COALESCE(s.seuildereglementetranger, 0) AS seuiletranger, "
        "COALESCE(s.seuilsurbrut, false) AS seuilsurbrut, n.csgi, n.csgni, n.rds, n.prelsoc, "
        "n.capssolidarite, n.capsrsa, n.preluniquesolidarite, n.withholdingtax, n.tva "
        "FROM beneficiaires b JOIN societes s ON s.idsociete = :idsoc "
        "LEFT JOIN public.annuaire a ON a.idannuaire = b.idannuaire_main "
        "LEFT JOIN artists ar ON ar.idad = b.idad "
        "LEFT JOIN calculate_net_mirvo() n ON n.idbeneficiaire = b.idbeneficiaire "
        "AND n.idsoc = s.idsociete WHERE b.idbeneficiaire = :idbenef");
    benefQuery.bind(QStringLiteral("idsoc"), idsoc).bind(QStringLiteral("idbenef"), idbenef);
    const db::Result br = m_connection.exec(benefQuery);
    // The company is joined strictly and the rest loosely. No row therefore means an unknown
    // beneficiary or company, while a missing artist, directory entry or net calculation gives
    // nulls, which num(), cur() and flag() read as zero or false.
    if (br.rowCount() == 0)
        throw std::runtime_error(
            QStringLiteral("Bénéficiaire %1 ou société %2 introuvable.").arg(idbenef).arg(idsoc)
                .toStdString());
    data.english = flag(br, 0, "enanglais");
    // Must be set before the formatting lambdas below are used, since they read `data.format`
    // through the reference `fs`.
    data.format = statementFormat(data.english);
    data.compact = m_options.mode == QStringLiteral("Compact");
    data.draft = isDraft(m_options.mode);
    data.only2digits = flag(cfg, 0, "only2digits");
    data.company = txt(br, 0, "nomsociete");
    data.artist = txt(br, 0, "nomartiste");
    data.beneficiary = txt(br, 0, "nombenef");
    const bool english = data.english;
    const FormatSettings &fs = data.format;
    auto tr = [this, english](const QString &token) { return translate(token, english); };
    auto fc = [&fs](Currency value) { return fcurr(value.toDouble(), fs); };
    auto fpm = [&fs](Currency value) { return fcurrpm(value.toDouble(), fs); };
    auto pct = [&fs](double value) { return FormatFloat(QStringLiteral("##0.00"), value, fs); };
    // Each message has a twin column ending in "_en": "msgseuil" is read from "msgseuil_en" for an
    // English statement. An empty English text is not replaced by the French one.
    auto msg = [&cfg, english](const char *column) {
        const QString en = QString::fromLatin1(column) + QStringLiteral("_en");
        return english ? cfg.text(0, cfg.column(en))
                       : cfg.text(0, cfg.column(QString::fromLatin1(column)));
    };

    // Company pictures, when it has them.
    for (const char *name : {"imgtop", "imgbottom"}) {
        const int c = br.column(QString::fromLatin1(name));
        if (!br.isNull(0, c)) {
            // Bytes that Qt cannot decode give a null image. It is not stored, and the `benef` row
            // then names no picture.
            const QImage image = QImage::fromData(br.toBytes(0, c));
            if (!image.isNull())
                data.pictures.insert(QString::fromLatin1(name), image);
        }
    }

    // The contract rows, children merged into their parent.
    db::Query contractsQuery(
        "SELECT x.*, (SELECT min(l.sortorder) FROM liencontratbenef l WHERE l.idcontrat = "
        "x.idcontrat AND l.idbeneficiaire = :idbenef) AS sortorder FROM (SELECT COALESCE(c.idcontratparent, t.idcontrat) AS idcontrat, "
        "COALESCE(max(pc.nomexterne), max(pc.numero)) AS numctr, sum(t.droits) AS droits, "
        "sum(t.benefshare) AS benefshare, sum(t.soldepre) AS soldepre, sum(t.mvts) AS mvts, "
        "sum(t.solde) AS solde, sum(t.nsolde) AS nsolde, sum(t.brut) AS brut, sum(t.res) AS res, "
        "sum(t.ret) AS ret, sum(t.sdrm) AS sdrm, max(t.retenuesource) AS retenuesource, "
        "max(t.partn) FILTER (WHERE c.idcontratparent IS NULL) AS partn, "
        "max(t.partd) FILTER (WHERE c.idcontratparent IS NULL) AS partd, "
        "COALESCE(NULLIF(left(max(t.lettrage), 1), ''), '_') AS lettre "
        "FROM tmpbenef t LEFT JOIN contrats c ON c.idcontrat = t.idcontrat "
        "LEFT JOIN contrats pc ON pc.idcontrat = COALESCE(c.idcontratparent, t.idcontrat) "
        "WHERE t.idbeneficiaire = :idbenef AND t.idsoc = :idsoc GROUP BY 1) x "
        "ORDER BY x.lettre <> '*', x.lettre, sortorder NULLS LAST, x.numctr");
    // Rows are grouped on the parent contract where there is one, so a child's amounts add into
    // its parent's row. The share comes from rows without a parent alone, because the children's
    // fractions are no part of it. A blank `lettrage` becomes "_". False sorts before true, so the
    // "*" group comes first.
    contractsQuery.bind(QStringLiteral("idsoc"), idsoc).bind(QStringLiteral("idbenef"), idbenef);
    const db::Result cr = m_connection.exec(contractsQuery);
    data.contracts = report::TableSource(
        {"numctr", "droits", "share", "benefshare", "soldepre", "mvts", "solde", "lettre",
         "carried", "due", "shade", "ret", "sdrm", "resnet", "res"});
    data.reserves = report::TableSource({"numctr", "ret", "sdrm", "net", "res"});
    // Filled in stages: balances and withholding rate in the loop below, then flags, rates and net
    // amounts, and last the net movements. compute() must not be called before the last stage.
    StatementTotals::Input in;
    QString previousLetter;
    bool shade = true;
    for (int r = 0; r < cr.rowCount(); ++r) {
        const Currency nsolde = cur(cr, r, "nsolde");
        in.balances.append(nsolde);
        const QString letter = txt(cr, r, "lettre");
        // The shade flips when the letter changes, so neighbouring contracts with one letter form
        // a band. The query gives no empty letter, so the first row always differs from the empty
        // previousLetter: letters *, *, A, B give false, false, true, false.
        if (letter != previousLetter)
            shade = !shade;
        previousLetter = letter;
        // Whole numbers print without decimals, so 1 and 2 give "1/2", while up to six decimals
        // are kept for other shares.
        const QString share = FormatFloat(QStringLiteral("0.######"), num(cr, r, "partn")) +
                              QStringLiteral("/") +
                              FormatFloat(QStringLiteral("0.######"), num(cr, r, "partd"));
        // The three parts are rounded before the net is formed from them, so the printed figures
        // add up to the cent: res 30.00, ret 10.00 and sdrm 5.00 give a net of 15.00. Rounding the
        // net separately could leave it a cent off.
        const Currency ret = arrondis(money(cr, r, "ret"));
        const Currency sdrm = arrondis(money(cr, r, "sdrm"));
        const Currency res = arrondis(money(cr, r, "res"));
        // The cells follow the column order given above. A balance goes to one of two columns: -20
        // gives `carried` -20 and `due` 0, while 20 gives `carried` 0 and `due` 20. `ret` and
        // `sdrm` are stored negated, as deductions, and `res` as it is.
        data.contracts.addRow({t(txt(cr, r, "numctr")), money(cr, r, "droits"), t(share),
                               money(cr, r, "benefshare"), money(cr, r, "soldepre"),
                               money(cr, r, "mvts"), money(cr, r, "solde"), t(letter),
                               Variant(nsolde < Currency() ? nsolde : Currency()),
                               Variant(nsolde > Currency() ? nsolde : Currency()), b(shade),
                               Variant(-ret), Variant(-sdrm), Variant(res - ret - sdrm), Variant(res)});
        data.reserves.addRow({t(txt(cr, r, "numctr")), t(fpm(-ret)), t(fpm(-sdrm)),
                              t(fpm(res - ret - sdrm)), t(fpm(res))});
        // One rate serves the whole statement: the highest among the contracts, whatever their
        // order.
        in.withholdingRate = std::max(in.withholdingRate, num(cr, r, "retenuesource"));
    }

    // The net function's amounts and the flags.
    in.dowepay = dowepay;
    in.isForeign = flag(br, 0, "isetranger");
    in.isCompany = flag(br, 0, "issociete");
    in.calcVat = flag(br, 0, "calctva");
    in.calcLevies = flag(br, 0, "calcchargessociales");
    // Foreign and local beneficiaries have separate thresholds on the company's row; a null one
    // counts as zero.
    in.threshold = Currency::fromDouble(num(br, 0, in.isForeign ? "seuiletranger" : "seuillocal"));
    in.thresholdOnGross = flag(br, 0, "seuilsurbrut");
    in.vatRate = num(cfg, 0, "tauxtva");
    in.foreignEmployeeRate = num(cfg, 0, "cotissal");
    in.foreignEmployerRate = num(cfg, 0, "cotispat");
    in.uniqueSolidarityRate = num(cfg, 0, "pus");
    in.showTaxableNet = flag(cfg, 0, "voirnetimposable");
    in.csgi = cur(br, 0, "csgi");
    in.csgni = cur(br, 0, "csgni");
    in.rds = cur(br, 0, "rds");
    in.prelsoc = cur(br, 0, "prelsoc");
    in.capssolidarite = cur(br, 0, "capssolidarite");
    in.capsrsa = cur(br, 0, "capsrsa");
    in.preluniquesolidarite = cur(br, 0, "preluniquesolidarite");
    in.withholdingtax = cur(br, 0, "withholdingtax");
    in.tva = cur(br, 0, "tva");

    // Movements of the run's own window of each contract, not the closure date of now: a
    // closure in the same batch does not make them vanish.
    auto movements = [&](bool net) {
        // `net` splits the movements into two lists without overlap, a null isnet counting as
        // false. Those that are not net fill the payments table, and the net ones go to
        // StatementTotals. Both ends of the contract's window are included.
        db::Query q(
            "SELECT m.dateetat, m.libelle, m.montant, COALESCE(m.hidectrnameonstatement, false) "
            "AS hidectr, COALESCE(c.nomexterne, c.numero) AS nomctr FROM mvtsfin m "
            "JOIN contrats c ON c.idcontrat = m.idcontrat "
            "JOIN tmpctr t ON t.idcontrat = m.idcontrat "
            "WHERE m.idbeneficiaire = :idbenef AND t.idsociete = :idsoc "
            "AND COALESCE(c.isactive, true) AND m.dateetat BETWEEN t.datedebutdecompte "
            "AND t.datefindecompte AND COALESCE(m.isnet, false) = :isnet "
            "ORDER BY m.dateetat, m.idmvtfin");
        q.bind(QStringLiteral("idbenef"), idbenef)
            .bind(QStringLiteral("idsoc"), idsoc)
            .bind(QStringLiteral("isnet"), net);
        return m_connection.exec(q);
    };
    const db::Result mv = movements(false);
    data.payments = report::TableSource({"dt", "label", "amount"});
    Currency paymentsTotal;
    for (int r = 0; r < mv.rowCount(); ++r) {
        paymentsTotal += Currency::fromDouble(num(mv, r, "montant"));
        // The contract's name is put before the wording, as in "C12 - Avance", unless the movement
        // asks for it to be hidden.
        const QString label = flag(mv, r, "hidectr")
                                  ? txt(mv, r, "libelle")
                                  : txt(mv, r, "nomctr") + QStringLiteral(" - ") + txt(mv, r, "libelle");
        data.payments.addRow({t(DateToStr(mv.toDateTime(r, mv.column(u"dateetat")), fs)), t(label),
                              t(fc(Currency::fromDouble(num(mv, r, "montant"))))});
    }
    const db::Result nets = movements(true);
    for (int r = 0; r < nets.rowCount(); ++r)
        in.netMovements.append({nets.toDateTime(r, nets.column(u"dateetat")), txt(nets, r, "libelle"),
                                arrondis(Variant(num(nets, r, "montant")))});

    // The result holds amounts, line kinds and a message kind. Wording and formatting are added
    // below, in the statement's language.
    const StatementTotals::Output out = StatementTotals::compute(in);
    data.carry = report::TableSource({"label", "amount"});
    // A zero amount adds no row, so this table holds two rows, one or none.
    if (out.toCarry != Currency())
        data.carry.addRow({t(tr(QStringLiteral("Solde à reporter"))), t(fc(out.toCarry))});
    if (out.toPay != Currency())
        data.carry.addRow({t(tr(QStringLiteral("Solde à mettre en paiement"))), t(fc(out.toPay))});

    data.lines = report::TableSource({"label", "amount", "bold", "dt"});
    const double rcsgi = num(cfg, 0, "deccsgi"), bcsgi = num(cfg, 0, "decasscsgi");
    const double rcsgni = num(cfg, 0, "deccsgni"), bcsgni = num(cfg, 0, "decasscsgni");
    const double rrds = num(cfg, 0, "decrds"), brds = num(cfg, 0, "decassrds");
    // Puts the rate and the share of the base it applies to after the name. In French a rate of
    // 9.2 on a base of 98.25 gives "(9,20 % / 98,25 %)".
    auto levy = [&](const QString &token, double rate, double base) {
        return tr(token) + QStringLiteral(" (") + pct(rate) + QStringLiteral(" % / ") + pct(base) +
               QStringLiteral(" %)");
    };
    using K = StatementTotals::LineKind;
    for (const StatementTotals::Line &line : out.lines) {
        QString label;
        // Signed by default, as a step that adds or deducts. The cases for amounts, subtotals and
        // totals replace it with the plain form.
        QString amount = fpm(line.amount);
        bool bold = false;
        QString date;
        // There is no default case: a kind added to LineKind would come out with an empty label
        // and a signed amount, so it needs its own case here.
        switch (line.kind) {
        case K::AmountBeforeTax:
            label = tr(QStringLiteral("Montant HT"));
            amount = fc(line.amount);
            break;
        case K::Vat:
            label = tr(QStringLiteral("VAT")) + QLatin1Char(' ') +
                    (in.isCompany ? QStringLiteral("20,0 %") : pct(line.rate) + QStringLiteral(" %"));
            break;
        case K::Withholding:
            label = tr(QStringLiteral("Withholding tax")) + QLatin1Char(' ') + pct(line.rate) +
                    QStringLiteral(" %");
            break;
        case K::Subtotal:
            label = tr(QStringLiteral("Subtotal"));
            amount = fc(line.amount);
            break;
        case K::GrossAmount:
            label = tr(QStringLiteral("Gross amount"));
            amount = fc(line.amount);
            bold = true;
            break;
        case K::Csg:
            label = levy(QStringLiteral("CSG"), rcsgi, bcsgi);
            break;
        case K::CsgDeductible:
            label = levy(QStringLiteral("CSG déductible"), rcsgni, bcsgni);
            break;
        case K::Rds:
            label = levy(QStringLiteral("RDS"), rrds, brds);
            break;
        case K::UniqueSolidarity:
            label = tr(QStringLiteral("Prélèvement unique de solidarité")) + QLatin1Char(' ') +
                    pct(line.rate) + QStringLiteral(" %");
            break;
        case K::SocialLevy:
            label = tr(QStringLiteral("Prélèvement social"));
            break;
        case K::SolidarityContribution:
            label = tr(QStringLiteral("Contribution additionnelle solidarité"));
            break;
        case K::RsaContribution:
            label = tr(QStringLiteral("Contribution additionnelle RSA"));
            break;
        case K::ForeignEmployee:
            label = tr(QStringLiteral("Cotisations salariales (maladie) : ")) + pct(line.rate) +
                    QStringLiteral(" %");
            break;
        case K::ForeignEmployer:
            label = tr(QStringLiteral("Cotisations patronales (maladie) : ")) + pct(line.rate) +
                    QStringLiteral(" %");
            break;
        case K::NetSubtotal:
            label = tr(QStringLiteral("Sous-total net"));
            amount = fc(line.amount);
            break;
        case K::NetMovement:
            // The movement's own wording, which is not translated. This is also the one kind that
            // fills the `dt` column.
            label = line.text;
            date = DateToStr(line.date, fs);
            break;
        case K::TotalNet:
            label = tr(QStringLiteral("Total net"));
            amount = fc(line.amount);
            bold = true;
            break;
        case K::TaxableNet:
            label = tr(QStringLiteral("Net imposable"));
            amount = fc(line.amount);
            break;
        }
        data.lines.addRow({t(label), t(amount), b(bold), t(date)});
    }
    QString message;
    // At most one message is printed, and with None the cell stays empty. msg() picks the
    // language.
    switch (out.message) {
    case StatementTotals::Message::None: break;
    case StatementTotals::Message::Threshold: message = msg("msgseuil"); break;
    case StatementTotals::Message::Foreign: message = msg("msgdecetrangers"); break;
    case StatementTotals::Message::Company: message = msg("msgdecsocietes"); break;
    case StatementTotals::Message::Other: message = msg("msgdecautres"); break;
    }

    // Reserves and SDRM summary, when the beneficiary has any and the configuration shows it.
    db::Query pprQuery("SELECT COUNT(*) AS cnt FROM tmpbenef WHERE (ret<>0 OR res<>0 OR sdrm<>0) "
                       "AND idbeneficiaire=:idbenef");
    pprQuery.bind(QStringLiteral("idbenef"), idbenef);
    const bool showPpr = m_connection.exec(pprQuery).toInt64(0, 0) > 0 && !flag(cfg, 0, "hidepprsummary");
    // The rows were already built along with the contracts. Putting an empty table in their place
    // keeps the source known to the engine but gives it no rows.
    if (!showPpr)
        data.reserves = report::TableSource({"numctr", "ret", "sdrm", "net", "res"});

    // The header row.
    QStringList address;
    const QString directoryAddress = txt(br, 0, "address");
    // The directory's address, split at its line feeds, replaces the beneficiary's three address
    // fields. The two are not mixed, and the empty fields among the three are skipped.
    if (!directoryAddress.isEmpty())
        address = directoryAddress.split(QLatin1Char('\n'));
    else
        for (const char *c : {"badr1", "badr2", "badr3"})
            if (!txt(br, 0, c).isEmpty())
                address << txt(br, 0, c);
    const QString subtitle = english ? m_options.subtitleEn : m_options.subtitle;
    QString date = m_options.statementDate;
    // Only the header's date gets this prefix. The variable `datedecompte` keeps the text as it
    // was entered.
    if (!date.isEmpty() && !english)
        date = QStringLiteral("Le ") + date;
    data.benef = report::TableSource(
        {"nom", "address", "soustitre", "datedecompte", "numsecu", "numerocomptable",
         "numtvaintracomm", "nomsociete", "adrsociete", "imgtop", "imgbottom", "total",
         "message", "objetdecompte", "msgpolitesse", "numbondecommande", "ordertext"});
    // Parts without a visible character are filtered out, so a company with no second address line
    // leaves no gap. Trimming removes the stray space when the postal code or the town is missing.
    const QString companyAddress = QStringList({txt(br, 0, "adr1"), txt(br, 0, "adr2"),
                                                (txt(br, 0, "cp") + QLatin1Char(' ') +
                                                 txt(br, 0, "ville")).trimmed()})
                                       .filter(QRegularExpression(QStringLiteral("\\S")))
                                       .join(QLatin1Char('\n'));
    // The cells follow the column order above. A picture's cell holds its name when an image was
    // stored under it, and is empty otherwise.
    data.benef.addRow({t(txt(br, 0, "nom")), t(address.join(QLatin1Char('\n'))), t(subtitle), t(date),
                       t(txt(br, 0, "numsecu")), t(txt(br, 0, "numerocomptable")),
                       t(txt(br, 0, "numtvaintracomm")), t(data.company), t(companyAddress),
                       t(data.pictures.contains(QStringLiteral("imgtop")) ? QStringLiteral("imgtop") : QString()),
                       t(data.pictures.contains(QStringLiteral("imgbottom")) ? QStringLiteral("imgbottom") : QString()),
                       t(fc(out.due)), t(message), t(txt(br, 0, "objetdecompte")),
                       t(msg("msgpolitesse")), t(orderNumber),
                       t(orderNumber.isEmpty() ? QString()
                                               : tr(QStringLiteral("Bon de commande n°")) +
                                                     QLatin1Char(' ') + orderNumber)});

    // Variables of the layout.
    data.variables = {
        {QStringLiteral("compactmode"), data.compact ? "1" : "0"},
        {QStringLiteral("showsummary"), m_options.showSummary ? "1" : "0"},
        {QStringLiteral("debug"), data.draft ? "1" : "0"},
        {QStringLiteral("masquerlignesatauxzero"), m_options.hideZeroRate ? "1" : "0"},
        {QStringLiteral("viewperiods"), m_options.viewPeriods ? "1" : "0"},
        {QStringLiteral("only2digits"), data.only2digits ? "1" : "0"},
        {QStringLiteral("soustitre"), subtitle},
        {QStringLiteral("datedecompte"), m_options.statementDate},
        {QStringLiteral("numbondecommande"), orderNumber},
        {QStringLiteral("dowepay"), QString::number(dowepay)},
        {QStringLiteral("showPPRsummary"), showPpr ? "1" : "0"},
        {QStringLiteral("nombenef"), txt(br, 0, "nom")},
        {QStringLiteral("paymentstotal"), fc(paymentsTotal)},
        // The width of the source column of the detailed statement: the compact layout has
        // neither date nor country, the configuration may hide the date.
        {QStringLiteral("sourcecolumn"), data.compact ? QStringLiteral("50")
                                         : flag(cfg, 0, "hidedateonstatement") ? QStringLiteral("36")
                                                                               : QStringLiteral("22")},
    };

    // Analytic categories per project.
    db::Query catQuery(
        "WITH l AS (SELECT v.idprojet, v.id, v.idcontrat, v.taux, v.montant, v.brutad, "
        "COALESCE(v.qteiszero, false) AS qteiszero, v.qte, "
        "COALESCE(td.ignorequantities, false) AS ign, "
        "CASE WHEN v.isstream THEN cfg.idcategorieanalytique_stream "
        "WHEN v.issynchro THEN cfg.idcategorieanalytique_synchro "
        "ELSE COALESCE(td.idcategorieanalytique, tdd.idcategorieanalytique, 0) END AS cat "
        "FROM tmpven v CROSS JOIN (SELECT * FROM config LIMIT 1) cfg "
        "LEFT JOIN typesdistributeurs td ON td.idtypedistributeur = v.idtypedistributeur "
        "LEFT JOIN distributeurs d ON d.iddistributeur = v.iddistributeur "
        "LEFT JOIN typesdistributeurs tdd ON tdd.idtypedistributeur = d.idtypedistributeur "
        "WHERE v.idcontrat IN (SELECT idcontrat FROM tmpbenef WHERE idbeneficiaire = :idbenef "
        "AND idsoc = :idsoc) &hide0percent &hide0amount), "
        // A sale taken by several of the beneficiary's contracts counts its units once: the
        // number of its contracts is counted over a window of its lines (a join of the lines
        // with their own counts made the query quadratic).
        "k AS (SELECT l.*, COALESCE(taux, 0) <> 0 AND NOT ign AS counted, row_number() OVER "
        "(PARTITION BY id, idcontrat, COALESCE(taux, 0) <> 0 AND NOT ign) AS rn FROM l), "
        "c AS (SELECT k.*, CASE WHEN id IS NULL THEN 0 ELSE count(*) FILTER (WHERE counted "
        "AND rn = 1) OVER (PARTITION BY id) END AS nb FROM k) "
        "SELECT COALESCE(p.nom, '') AS projet, COALESCE(l.cat, 0) AS cat, "
        "sum(CASE WHEN l.ign OR l.qteiszero THEN 0 ELSE round(l.qte / COALESCE(NULLIF(l.nb, 0), "
        "1)) END) AS qte, sum(l.brutad) AS montant FROM c l "
        "LEFT JOIN (SELECT DISTINCT idprojet, nom FROM tmpprojets) p "
        "ON p.idprojet IS NOT DISTINCT FROM l.idprojet GROUP BY 1, 2 ORDER BY 1, 2");
    // Units are split among the contracts that share a sale: 10 units under two contracts give two
    // lines of 10 with nb = 2, so each counts 5 and the sum is 10 again. Lines with a zero rate or
    // an ignored type do not raise nb. A line without an id has nb = 0, which NULLIF turns into a
    // divisor of 1.
    catQuery.bind(QStringLiteral("idsoc"), idsoc).bind(QStringLiteral("idbenef"), idbenef);
    // The same two switches are applied to the sale lines further down, so change both places
    // together. An empty fragment takes the macro out and leaves the query unfiltered.
    catQuery.setMacro(QStringLiteral("hide0percent"),
                      m_options.hideZeroRate ? db::SqlFragment("AND COALESCE(v.taux,0)<>0")
                                             : db::SqlFragment());
    catQuery.setMacro(QStringLiteral("hide0amount"),
                      m_options.hideZeroAmount ? db::SqlFragment("AND COALESCE(v.brutad,0)<>0")
                                               : db::SqlFragment());
    const db::Result cat = m_connection.exec(catQuery);
    QStringList projectNames;
    QHash<QString, QList<double>> units, amounts;
    for (int r = 0; r < cat.rowCount(); ++r) {
        const QString name = txt(cat, r, "projet");
        // A QHash keeps no order, so projectNames records that of the query. Rows are keyed by
        // name alone, so projects with the same name share one row.
        if (!units.contains(name)) {
            projectNames << name;
            units[name] = QList<double>(5, 0.0);
            amounts[name] = QList<double>(5, 0.0);
        }
        // Keeps the index inside the lists of five: a category above 4 counts under 4, and a
        // negative one under 0.
        const int c = std::clamp(int(num(cat, r, "cat")), 0, 4);
        units[name][c] += num(cat, r, "qte");
        amounts[name][c] += num(cat, r, "montant");
    }
    QStringList projectColumns = {"projet"};
    // Category 0 is placed last. The loop that fills the rows below uses the same list, and the
    // two must stay alike or the cells land under the wrong headings.
    for (int c : {1, 2, 3, 4, 0}) {
        projectColumns << QStringLiteral("qte_ca%1").arg(c) << QStringLiteral("montant_ca%1").arg(c);
    }
    projectColumns << "total";
    data.projects = report::TableSource(projectColumns);
    QList<double> categorySums(5, 0.0);
    QList<double> projectSums;
    for (const QString &name : projectNames) {
        // A project without a name is shown as "-"; lines whose project is not found arrive here
        // with an empty name.
        QList<Variant> row = {t(name.isEmpty() ? QStringLiteral("-") : name)};
        double total = 0;
        for (int c : {1, 2, 3, 4, 0}) {
            row << Variant(units[name][c]) << Variant(amounts[name][c]);
            total += amounts[name][c];
            categorySums[c] += amounts[name][c];
        }
        row << Variant(total);
        // Stays parallel to projectNames, because projectChart() pairs the two lists by position.
        projectSums << total;
        data.projects.addRow(row);
    }
    double grand = 0;
    for (double v : categorySums)
        grand += v;
    // Shares of the grand total: sums of 30 and 90 give 25 and 75 percent. A total of zero or less
    // gives an empty text, which also avoids dividing by zero.
    for (int c : {1, 2, 3, 4, 0})
        data.variables.insert(QStringLiteral("pct%1").arg(c),
                              grand > 0 ? pct(100.0 * categorySums[c] / grand) + QStringLiteral(" %")
                                        : QString());
    if (m_options.showSummary) {
        QStringList captions;
        // Captions are indexed by category number, 0 to 4, as categoryChart() expects, and not in
        // the column order used above.
        for (int c = 0; c <= 4; ++c)
            captions << tr(c == 0 ? QStringLiteral("AnalyticCategoryOther")
                                  : QStringLiteral("AnalyticCategory%1").arg(c));
        data.pictures.insert(QStringLiteral("PicAnalyseCategorie"),
                             categoryChart(tr(QStringLiteral("Positive income distribution")),
                                           categorySums, captions));
        data.pictures.insert(QStringLiteral("PicAnalyseProjet"),
                             projectChart(projectNames, projectSums));
    }

    // Periods per distributor.
    db::Query periodsQuery(
        "SELECT nom, string_agg(m, ', ' ORDER BY d) AS periodes FROM (SELECT DISTINCT "
        "COALESCE(di.nom, '') AS nom, date_trunc('month', v.datevente) AS d, "
        "extract(month FROM v.datevente)::int || '-' || extract(year FROM v.datevente)::int AS m "
        "FROM tmpven v LEFT JOIN distributeurs di ON di.iddistributeur = v.iddistributeur "
        "WHERE v.datevente IS NOT NULL AND v.idcontrat IN (SELECT idcontrat FROM tmpbenef "
        "WHERE idbeneficiaire = :idbenef AND idsoc = :idsoc)) x GROUP BY nom ORDER BY nom");
    // Gives each distributor's distinct sale months as one text, such as "12-2023, 1-2024". They
    // are sorted by date, since sorting the text would put "1-2024" first.
    periodsQuery.bind(QStringLiteral("idsoc"), idsoc).bind(QStringLiteral("idbenef"), idbenef);
    const db::Result pr = m_connection.exec(periodsQuery);
    data.periods = report::TableSource({"distributeur", "periodes"});
    for (int r = 0; r < pr.rowCount(); ++r)
        data.periods.addRow({t(txt(pr, r, "nom")), t(txt(pr, r, "periodes"))});

    // The detailed statement: contracts, then their lines.
    db::Query ctrQuery(
        "SELECT t.idcontrat, t.nom, t.memocontrat, t.pctretours, t.pctretourssupcourts, t.brut, "
        "t.retours, t.ppr, t.totalsdrm, t.tauxsdrmfr, t.tauxsdrmetr, t.tauxsdrmfr_special, "
        "t.tauxsdrmetr_special, c.libelleprovisions, "
        "(SELECT min(l.sortorder) FROM liencontratbenef l WHERE l.idcontrat = t.idcontrat "
        "AND l.idbeneficiaire = :idbenef) AS sortorder FROM tmpctr t "
        "JOIN contrats c ON c.idcontrat = t.idcontrat WHERE t.idsociete = :idsoc "
        "AND COALESCE(c.isactive, true) AND t.idcontrat IN (SELECT idcontrat FROM tmpbenef "
        "WHERE idbeneficiaire = :idbenef) ORDER BY sortorder NULLS LAST, t.nom");
    ctrQuery.bind(QStringLiteral("idsoc"), idsoc).bind(QStringLiteral("idbenef"), idbenef);
    const db::Result ct = m_connection.exec(ctrQuery);
    // Parallel to the rows of `ct`: entry r is the contract of row r. The same list is bound as an
    // array to the two queries below.
    QList<int> contractKeys;
    for (int r = 0; r < ct.rowCount(); ++r)
        contractKeys << ct.toInt(r, ct.column(u"idcontrat"));

    // Mechanical-rights bases per object (qSDRM).
    db::Query sdrmQuery(
        "SELECT uniqueobjectid, sum(assiettesdrm_fr) AS fr, sum(assiettesdrm_etr) AS etr, "
        "sum(assiettesdrm_fr_special) AS frs, sum(assiettesdrm_etr_special) AS etrs "
        "FROM tmpven WHERE idcontrat = ANY (:contrats) GROUP BY uniqueobjectid");
    sdrmQuery.bind(QStringLiteral("contrats"), contractKeys);
    const db::Result sr = m_connection.exec(sdrmQuery);
    // Read once for the contracts of the statement, so that closing an object takes a lookup and
    // not a query.
    QHash<QString, SdrmBases> qSDRM;
    for (int r = 0; r < sr.rowCount(); ++r)
        qSDRM.insert(txt(sr, r, "uniqueobjectid"),
                     {num(sr, r, "fr"), num(sr, r, "etr"), num(sr, r, "frs"), num(sr, r, "etrs")});

    // Both forms return the columns read below under the same names, and one that a form does not
    // have comes back as null, such as the date and the country in the compact form. Compact rows
    // are also grouped by the sign of the quantity: sales of 10 and returns of -3 stay two rows
    // and are not netted to 7.
    db::Query linesQuery(data.compact ? CompactLines : DetailedLines);
    linesQuery.bind(QStringLiteral("contrats"), contractKeys);
    linesQuery.setMacro(QStringLiteral("hide0percent"),
                        m_options.hideZeroRate ? db::SqlFragment("AND COALESCE(v.taux,0)<>0")
                                               : db::SqlFragment());
    linesQuery.setMacro(QStringLiteral("hide0amount"),
                        m_options.hideZeroAmount ? db::SqlFragment("AND COALESCE(v.brutad,0)<>0")
                                                 : db::SqlFragment());
    // Only the compact query holds the `&desc` macro; the project order of the detailed one is
    // fixed in its text.
    if (data.compact)
        linesQuery.setMacro(QStringLiteral("desc"), flag(cfg, 0, "reverseprojects")
                                                        ? db::SqlFragment("DESC")
                                                        : db::SqlFragment());
    const db::Result ln = m_connection.exec(linesQuery);
    const double tauxgsdrm = num(cfg, 0, "tauxgsdrm");
    const double tauxpdetail = num(cfg, 0, "tauxpdetail");
    // Follows the same two or four decimals as the report function MONEY, so amounts formatted
    // here match those formatted by the layout.
    auto m4 = [&fs, &data](double value) {
        return FloatToStrF(value, FloatFormat::Currency, 15, data.only2digits ? 2 : 4, fs);
    };
    // Units may be fractions: at most two decimals are shown, and none for a whole number.
    auto units2 = [&fs](double value) { return FormatFloat(QStringLiteral("#,##0.##"), value, fs); };

    data.ctrs = report::TableSource(
        {"idcontrat", "nom", "memo", "subtotal", "reserveslabel", "reserves", "released",
         "sdrmtotal", "total", "hasreserves", "hasreleased", "hassdrm", "ppr"});
    data.detail = report::TableSource(DetailColumns);
    auto addDetail = [&data](int idcontrat, const QString &kind, QHash<QString, QString> cells) {
        // Cells that are not given stay empty, so each kind of row passes just what it prints.
        // idcontrat is kept as a number and the other cells are text.
        QList<Variant> row;
        for (const QString &column : DetailColumns) {
            if (column == QLatin1String("idcontrat"))
                row << Variant(idcontrat);
            else if (column == QLatin1String("kind"))
                row << Variant(kind);
            else
                row << Variant(cells.value(column));
        }
        data.detail.addRow(row);
    };

    int line = 0;
    Columns lc(ln);
    for (int r = 0; r < ct.rowCount(); ++r) {
        const int idcontrat = contractKeys.at(r);
        const double pctRet = num(ct, r, "pctretours");
        const double pctRetShort = num(ct, r, "pctretourssupcourts");
        // One rate is shown when both are equal, otherwise the two side by side: 25 and 25 give
        // "(25,00 %)" in French, 25 and 10 give "(25% / 10%)".
        const QString libellePpr =
            pctRet == pctRetShort
                ? QStringLiteral("(") + pct(pctRet) + QStringLiteral(" %)")
                : QStringLiteral("(") + FloatToStr(pctRet, fs) + QStringLiteral("% / ") +
                      FloatToStr(pctRetShort, fs) + QStringLiteral("%)");
        // These rates, the tokens below and the bases in closeObject are matched by position:
        // France, abroad, France special, abroad special. Reordering one list means reordering all
        // three.
        const double rates[4] = {num(ct, r, "tauxsdrmfr"), num(ct, r, "tauxsdrmetr"),
                                 num(ct, r, "tauxsdrmfr_special"), num(ct, r, "tauxsdrmetr_special")};
        const QString sdrmTokens[4] = {QStringLiteral("Cotisation SDRM France"),
                                       QStringLiteral("Cotisation SDRM Etranger"),
                                       QStringLiteral("Cotisation SDRM France spécial"),
                                       QStringLiteral("Cotisation SDRM Étranger spécial")};
        // Lines of this contract, by project then object.
        QString project, object;
        // The flags tell whether something is open, since the texts cannot: `project` and `object`
        // start empty, and an empty object id is a possible value.
        bool projectOpen = false, objectOpen = false;
        double projUnits = 0, projAmount = 0, projReserves = 0, projSdrm = 0;
        double objUnits = 0, objAmount = 0, objReserves = 0;
        int objLines = 0;
        auto closeObject = [&]() {
            // With nothing open this does nothing, so it can be called for a contract that has no
            // lines.
            if (!objectOpen)
                return;
            // Its footer when it sums several lines, or counted units with a French or
            // foreign rate.
            if (objLines > 1 || (objUnits > 0 && (rates[0] > 0 || rates[1] > 0)))
                addDetail(idcontrat, QStringLiteral("objfoot"),
                          {{"units", units2(objUnits)}, {"amount", m4(objAmount)}});
            // Reserves are printed negated, as a deduction, and even when the object had too few
            // lines for a footer.
            if (objReserves != 0)
                addDetail(idcontrat, QStringLiteral("note"),
                          {{"label", tr(QStringLiteral("Reserves held"))},
                           {"amount", m4(-objReserves)}});
            // Mechanical rights of every object with a positive base and rate, whatever its
            // number of lines or units.
            const SdrmBases bases = FilterSDRMByUOID(qSDRM, object);
            const double values[4] = {bases.fr, bases.etr, bases.frSpecial, bases.etrSpecial};
            for (int k = 0; k < 4; ++k) {
                // Each of the four bases gives its own row when both base and rate are positive. A
                // base of 1000 at 8 percent gives 80, printed as -80.
                if (values[k] > 0 && rates[k] > 0) {
                    const double contribution =
                        Currency::fromDouble(values[k] * rates[k] / 100.0).toDouble();
                    // The printed row uses this same value, already passed through Currency, so
                    // the project's total adds up what its objects show.
                    projSdrm += contribution;
                    addDetail(idcontrat, QStringLiteral("sdrm"),
                              {{"label", tr(sdrmTokens[k])},
                               {"base", m4(values[k]) + QStringLiteral(" x ") + pct(rates[k]) +
                                            QStringLiteral(" %")},
                               {"amount", m4(-contribution)}});
                }
            }
            objectOpen = false;
        };
        auto closeProject = [&]() {
            // The object goes first, because closing it adds its mechanical rights to projSdrm,
            // which is printed below. The other way round the last object would be missing from
            // the project's total.
            closeObject();
            if (!projectOpen)
                return;
            addDetail(idcontrat, QStringLiteral("projfoot"),
                      {{"units", units2(projUnits)}, {"amount", m4(projAmount)}});
            if (projReserves != 0)
                addDetail(idcontrat, QStringLiteral("projnote"),
                          {{"label", tr(QStringLiteral("Reserves held")) + QLatin1Char(' ') + libellePpr},
                           {"amount", m4(-projReserves)}});
            // Reserves are tested for any value other than zero, but this sum can only grow from
            // zero, as contributions come from positive bases and rates.
            if (projSdrm > 0)
                addDetail(idcontrat, QStringLiteral("projnote"),
                          {{"label", tr(QStringLiteral("Total cotisations SDRM"))},
                           {"amount", m4(-projSdrm)}});
            projectOpen = false;
        };
        for (; line < ln.rowCount() && ln.toInt(line, lc("idcontrat")) == idcontrat; ++line) {
            // The null character keeps name and number apart: without it the name "A1" with number
            // 2 and the name "A" with number 12 would give the same key. Two projects of the same
            // name still get separate sections.
            const QString proj = txt(ln, line, lc("proj_nom")) + QChar(0) + txt(ln, line, lc("idprojet"));
            if (!projectOpen || proj != project) {
                // Closes the object as well, so an object that comes back in the next project gets
                // a new caption and its own sums.
                closeProject();
                project = proj;
                projectOpen = true;
                projUnits = projAmount = projReserves = projSdrm = 0;
                QString caption = tr(QStringLiteral("Project")) + QStringLiteral(" : ") +
                                  txt(ln, line, lc("proj_nom"));
                if (!txt(ln, line, lc("proj_interprete")).isEmpty())
                    caption += QStringLiteral(" - ") + txt(ln, line, lc("proj_interprete"));
                addDetail(idcontrat, QStringLiteral("project"), {{"label", caption}});
                addDetail(idcontrat, QStringLiteral("heading"), {});
            }
            const QString uid = txt(ln, line, lc("uniqueobjectid"));
            // The flag covers a first line whose object id is empty: it equals the initial
            // `object`, and the caption would otherwise not be printed.
            if (!objectOpen || uid != object) {
                closeObject();
                object = uid;
                objectOpen = true;
                objUnits = objAmount = objReserves = 0;
                objLines = 0;
                QString caption = txt(ln, line, lc("refsupport")) + QStringLiteral(" (") +
                                  txt(ln, line, lc("typesupport")) + QStringLiteral(") ") +
                                  txt(ln, line, lc("nomsupport"));
                if (!txt(ln, line, lc("titles")).isEmpty())
                    caption += QStringLiteral(" : ") + txt(ln, line, lc("titles"));
                addDetail(idcontrat, QStringLiteral("object"), {{"label", caption}});
            }
            const double taux = num(ln, line, lc("taux"));
            const double brutad = num(ln, line, lc("brutad"));
            const double qte = num(ln, line, lc("qte"));
            const bool ignored = flag(ln, line, lc("ignorequantities")) || flag(ln, line, lc("qteiszero"));
            const int idtd = int(num(ln, line, lc("idtypedistributeur")));
            // Lines with an idtypedistributeur of 43 to 50 stay out of the unit sums, yet their
            // own row still prints its units, because showUnits below does not test for them.
            if (!ignored && !(idtd >= 43 && idtd <= 50)) {
                objUnits += num(ln, line, lc("qtenotignored"));
                projUnits += num(ln, line, lc("qtenotignored"));
            }
            ++objLines;
            objAmount += brutad;
            projAmount += brutad;
            objReserves += num(ln, line, lc("retours"));
            projReserves += num(ln, line, lc("retours"));
            // Comes after the sums on purpose: a rate of 0.005 passes the query's test for a
            // non-zero rate, and its line is not printed but still counts in the footers. Moving
            // this test up would change the totals.
            if (taux < 0.01 && m_options.hideZeroRate)
                continue;
            const bool synchro = flag(ln, line, lc("issynchro"));
            const int base = int(num(ln, line, lc("baseprix")));
            // num() turns a null base into 0, which is a valid base with a visible price. This
            // flag keeps the two apart.
            const bool baseNull = ln.isNull(line, lc("baseprix"));
            double price = num(ln, line, lc("prixu"));
            bool showPrice = true;
            // A compact row shows a unit price for bases 0, 1 and 3 only. Bases 1 and 3 are first
            // multiplied by their configured factor: a price of 10 with a factor of 0.5 gives 5.
            if (data.compact) {
                if (base == 1)
                    price *= tauxgsdrm;
                else if (base == 3)
                    price *= tauxpdetail;
                else if (base != 0 || baseNull)
                    showPrice = false;
            } else {
                // The detailed form works base 2 out from the line itself: an amount of 120 over
                // an initial quantity of 40 gives 3. A zero quantity skips the division and keeps
                // prixu.
                if (base == 1)
                    price *= tauxgsdrm;
                else if (base == 3)
                    price *= tauxpdetail;
                else if (base == 2 && num(ln, line, lc("qteinitiale")) != 0)
                    price = num(ln, line, lc("montant")) / num(ln, line, lc("qteinitiale"));
                // A synchronisation shows no unit price here; its amount goes to the `ppd` cell
                // below.
                if (synchro)
                    showPrice = false;
            }
            // Without a stored price there is nothing to show and the zero from num() must not be
            // printed. Base 2 in the detailed form is let through, as its price is calculated
            // above.
            if (ln.isNull(line, lc("prixu")) && !(base == 2 && !data.compact))
                showPrice = false;
            QString rate;
            // For base 4 the cell holds an amount of money taken from `prix`, empty when null; for
            // the others it holds the percentage.
            if (base == 4)
                rate = ln.isNull(line, lc("prix")) ? QString()
                                                           : fcurr(num(ln, line, lc("prix")), fs);
            else
                rate = FormatFloat(QStringLiteral("0.00"), taux, fs) + QStringLiteral(" %");
            QString ppd;
            // These lines show their total amount in `ppd` and not a unit price. Except for a
            // synchronisation, it takes the sign of the line's gross: an amount of 50 with a gross
            // of -4 shows -50. A zero gross leaves the sign alone.
            if (synchro || base == 2 || base == 5 || base == 8) {
                double net = num(ln, line, lc("montant"));
                if (!synchro)
                    net = std::copysign(std::fabs(net), brutad == 0 ? net : brutad);
                ppd = m4(net);
            } else {
                ppd = m4(price);
            }
            QStringList flags;
            // The first tier is not marked, and a null tier reads as zero; tier 2 gives "P2".
            if (num(ln, line, lc("numpalier")) > 1)
                flags << QStringLiteral("P") + QString::number(int(num(ln, line, lc("numpalier"))));
            if (flag(ln, line, lc("pubindicator")))
                flags << QStringLiteral("Pub");
            if (flag(ln, line, lc("isstream")))
                flags << QStringLiteral("Stream");
            QString debugText;
            // Only drafts carry the calculation's trace; otherwise the cell stays empty.
            if (data.draft)
                debugText = txt(ln, line, lc("debug")) + QStringLiteral(" CumulEQ=") +
                            txt(ln, line, lc("cumulventes"));
            // A zero or ignored quantity prints as an empty cell, not as 0.
            const bool showUnits = qte != 0 && !ignored;
            addDetail(idcontrat, QStringLiteral("line"),
                      {{"source", txt(ln, line, lc("provenance"))},
                       {"dt", ln.isNull(line, lc("datevente"))
                                    ? QString()
                                    : DateToStr(ln.toDateTime(line, lc("datevente")), fs)},
                       {"country", txt(ln, line, lc("pays"))},
                       {"channel", txt(ln, line, lc("libellecanal"))},
                       {"flags", flags.join(QLatin1Char(' '))},
                       {"units", showUnits ? units2(qte) : QString()},
                       {"price", showPrice ? m4(price) : QString()},
                       {"rate", rate},
                       {"amount", m4(brutad)},
                       {"ppd", ppd},
                       {"prorata", txt(ln, line, lc("prorata"))},
                       {"adjust", num(ln, line, lc("ajustsup")) == 0
                                      ? QString()
                                      : FormatFloat(QStringLiteral("0.####"), num(ln, line, lc("ajustsup")), fs)},
                       {"debugtext", debugText}});
        }
        // No further line comes to close the last project, so without this call its footers and
        // those of its last object would be lost.
        closeProject();
        // The contract's footer: its total is the engine's `droits`, mechanical rights once.
        const Currency brut = cur(ct, r, "brut");
        const Currency retours = cur(ct, r, "retours");
        const Currency ppr = cur(ct, r, "ppr");
        const Currency totalsdrm = cur(ct, r, "totalsdrm");
        // The contract's own wording for its reserves wins over the translated default, and the
        // rates follow in both cases.
        const QString reservesLabel =
            (txt(ct, r, "libelleprovisions").isEmpty() ? tr(QStringLiteral("Reserves held"))
                                                       : txt(ct, r, "libelleprovisions")) +
            QLatin1Char(' ') + libellePpr;
        // The total is gross less reserves held, plus reserves released, less mechanical rights:
        // 1000 - 250 + 100 - 50 gives 800. Deductions are printed negated. The three flags say
        // which of these amounts the contract has, and the contract's number and memo appear in
        // drafts only.
        data.ctrs.addRow({Variant(idcontrat), t(txt(ct, r, "nom")),
                          t(data.draft ? QStringLiteral("[%1] ").arg(idcontrat) + txt(ct, r, "memocontrat")
                                       : QString()),
                          t(m4(brut.toDouble())), t(reservesLabel), t(m4(-retours.toDouble())),
                          t(m4(ppr.toDouble())), t(m4(-totalsdrm.toDouble())),
                          t(m4((brut - retours + ppr - totalsdrm).toDouble())),
                          b(retours != Currency()), b(ppr != Currency()), b(totalsdrm > Currency()),
                          Variant(ppr)});
    }

    // PDF information.
    m_subject = subtitle;
    m_title = tr(QStringLiteral("Royalty statement"));
    const QString folder = m_options.pdfFolder;
    // Set even when no PDF is asked for. writePdf() and operator() read it after prepare(), so it
    // must be filled before load() returns. An empty folder stands for the current directory of
    // the process.
    m_path = QDir(folder.isEmpty() ? QDir::currentPath() : folder)
                 .filePath(fileName(data.company, m_options.dateMax, data.artist, data.beneficiary,
                                    idbenef, data.draft) +
                           QStringLiteral(".pdf"));
}

report::Document ImprimerDecompte::prepare(int idsoc, int idbenef, int dowepay,
                                           const QString &orderNumber)
{
    // Lives until this method returns, which is after run(): the engine works on pointers to its
    // tables.
    Data data;
    load(data, idsoc, idbenef, dowepay, orderNumber);
    report::Engine engine(report::Layout::fromFile(LayoutFile));
    // Formats, functions, variables, pictures and sources are all given to the engine before
    // run(), which builds the document from them.
    engine.setFormatSettings(data.format);
    registerFunctions(engine, data);
    for (auto it = data.variables.cbegin(); it != data.variables.cend(); ++it)
        engine.setVariable(it.key(), it.value());
    for (auto it = data.pictures.cbegin(); it != data.pictures.cend(); ++it)
        engine.setPicture(it.key(), it.value());
    engine.setSource(QStringLiteral("benef"), &data.benef);
    engine.setSource(QStringLiteral("contracts"), &data.contracts);
    engine.setSource(QStringLiteral("reserves"), &data.reserves);
    engine.setSource(QStringLiteral("carry"), &data.carry);
    engine.setSource(QStringLiteral("payments"), &data.payments);
    engine.setSource(QStringLiteral("lines"), &data.lines);
    engine.setSource(QStringLiteral("projects"), &data.projects);
    engine.setSource(QStringLiteral("periods"), &data.periods);
    engine.setSource(QStringLiteral("ctrs"), &data.ctrs);
    engine.setSource(QStringLiteral("detail"), &data.detail);
    report::Document document = engine.run();
    document.title = m_title;
    document.subject = m_subject;
    document.creator = QStringLiteral("Mirvo ") + m_version;
    return document;
}

QString ImprimerDecompte::writePdf(int idsoc, int idbenef, int dowepay, const QString &orderNumber,
                                   QString *error)
{
    // Shows nothing and lets no std::exception through, unlike operator(). An empty result means
    // failure, and the reason goes to `error` when the caller passed a pointer. m_path is read
    // after prepare(), which sets it.
    try {
        const report::Document document = prepare(idsoc, idbenef, dowepay, orderNumber);
        QString reason;
        if (!document.writePdf(m_path, &reason)) {
            if (error)
                *error = m_path + QStringLiteral(" : ") + reason;
            return QString();
        }
        return m_path;
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return QString();
    }
}

QString ImprimerDecompte::operator()(int idsoc, int idbenef, int dowepay,
                                     const QString &orderNumber, const QString &actions)
{
    // One action is carried out per call, and the order of the tests ranks them: A, then I, then
    // the PDF. "AP" therefore opens a preview and writes no PDF. P, M and K do the same thing
    // here, and only they return a path. Without one of the five letters nothing is read from the
    // database.
    auto has = [&actions](char letter) { return actions.contains(QLatin1Char(letter)); };
    if (!has('A') && !has('I') && !has('P') && !has('M') && !has('K'))
        return QString();
    try {
        report::Document document = prepare(idsoc, idbenef, dowepay, orderNumber);
        if (has('A')) {
            // The document is moved into the dialog, so it cannot be used after this. The dialog
            // is not modal: this method returns while it is still open. It deletes itself on
            // closing when it has a parent.
            m_preview = new report::PreviewDialog(std::move(document), m_parent);
            m_preview->setAttribute(Qt::WA_DeleteOnClose, m_parent != nullptr);
            m_preview->setWindowTitle(m_title + QStringLiteral(" - ") + m_subject);
            m_preview->setModal(false);
            m_preview->show();
            return QString();
        }
        if (has('I')) {
            // A print function, when one is set, takes the place of both the dialog and the
            // printing.
            if (m_printer) {
                m_printer(document, m_parent);
            } else {
                QPrinter printer(QPrinter::HighResolution);
                printer.setDocName(m_title);
                QPrintDialog dialog(&printer, m_parent);
                // Cancelling the dialog is not an error: nothing is printed, and the result is the
                // same empty text as after printing.
                if (dialog.exec() == QDialog::Accepted)
                    document.render(printer);
            }
            return QString();
        }
        QString reason;
        if (!document.writePdf(m_path, &reason))
            throw std::runtime_error((m_path + QStringLiteral(" : ") + reason).toStdString());
        return m_path;
    } catch (const std::exception &e) {
        // Shown here and then thrown again, so the caller has to expect the exception although the
        // user has already been told.
        m_notifier.showError(QString::fromUtf8(e.what()));
        throw;
    }
}

// Charts, drawn into images in memory.

namespace {

// A font of that many pixels: the charts are drawn at about 7.5 pixels a millimetre of the
// page, so the screen's sizes would print illegibly small.
QFont chartFont(int pixels, bool bold = false)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

QImage ImprimerDecompte::categoryChart(const QString &title, const QList<double> &sums,
                                       const QStringList &captions)
{
    // Indexed by category number, like `sums` and `captions`.
    static const QColor colours[5] = {QColor(0x99, 0xF2, 0x9F), QColor(0x80, 0x80, 0xFF),
                                      QColor(0xFF, 0x80, 0xFF), QColor(0x35, 0xBD, 0xFF),
                                      QColor(0xFF, 0x6F, 0x6F)};
    QChart chart;
    chart.setTitle(title);
    chart.setTitleFont(chartFont(34, true));
    chart.setAnimationOptions(QChart::NoAnimation);
    auto *series = new QPieSeries;
    for (int c = 0; c < 5 && c < sums.size(); ++c) {
        // Only positive sums get a slice, since a pie cannot show a negative part. The colour goes
        // by category number, so a category left out does not shift the colours of the others.
        if (sums.at(c) > 0) {
            QPieSlice *slice = series->append(captions.value(c), sums.at(c));
            slice->setBrush(colours[c]);
            slice->setLabelVisible(true);
            slice->setLabelFont(chartFont(26));
        }
    }
    // The chart takes ownership of the series, which owns its slices, so nothing has to be deleted
    // here.
    chart.addSeries(series);
    chart.legend()->setAlignment(Qt::AlignRight);
    chart.legend()->setFont(chartFont(26));
    const QSize size(1400, 900);
    chart.resize(size);
    QGraphicsScene scene;
    scene.addItem(&chart);
    QImage image(size, QImage::Format_ARGB32);
    // The pixels of a new QImage are not initialised, so the background has to be filled before
    // anything is drawn.
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is returned.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Source and target have the same size, so one unit of the scene is one pixel and the font
        // sizes set above hold as given.
        scene.render(&painter, QRectF(QPointF(0, 0), size), QRectF(QPointF(0, 0), size));
    }
    // The chart is on the stack, while a scene deletes the items it still holds when it is
    // destroyed. Taking the chart out first prevents that deletion.
    scene.removeItem(&chart);
    return image;
}

QImage ImprimerDecompte::projectChart(const QStringList &projects, const QList<double> &amounts)
{
    QChart chart;
    chart.setAnimationOptions(QChart::NoAnimation);
    chart.setBackgroundRoundness(0);
    auto *series = new QBarSeries;
    // A fixed seed gives the same sequence of colours on each run, so a statement printed twice
    // looks the same.
    QRandomGenerator random(0x5eed);
    for (int i = 0; i < projects.size(); ++i) {
        auto *set = new QBarSet(projects.at(i).isEmpty() ? QStringLiteral("-") : projects.at(i));
        // Each project is a set of its own with a single value, which gives it its own colour and
        // legend entry. value(i) gives zero if `amounts` is shorter than `projects`.
        set->append(amounts.value(i));
        set->setColor(QColor::fromHsv(int(random.bounded(360)), 140, 230));
        set->setLabelFont(chartFont(24));
        set->setLabelColor(Qt::black);
        series->append(set);
    }
    series->setLabelsVisible(true);
    // "@value" is the placeholder Qt Charts replaces with the bar's value.
    series->setLabelsFormat(QStringLiteral("@value"));
    chart.addSeries(series);
    auto *axis = new QValueAxis;
    axis->setGridLinePen(QPen(Qt::gray, 1, Qt::DotLine));
    axis->setLabelFormat(QStringLiteral("%0.2f"));
    axis->setLabelsFont(chartFont(24));
    chart.addAxis(axis, Qt::AlignLeft);
    // The axis has to belong to the chart before a series can be attached to it, so this follows
    // addAxis() and addSeries().
    series->attachAxis(axis);
    chart.legend()->setAlignment(Qt::AlignBottom);
    chart.legend()->setFont(chartFont(26));
    const QSize size(1360, 990);
    chart.resize(size);
    QGraphicsScene scene;
    scene.addItem(&chart);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        scene.render(&painter, QRectF(QPointF(0, 0), size), QRectF(QPointF(0, 0), size));
    }
    // As in categoryChart(), the chart must leave the scene before the scene is destroyed.
    scene.removeItem(&chart);
    return image;
}
