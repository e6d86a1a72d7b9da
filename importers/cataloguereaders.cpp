/*
 * Turns the four kinds of catalogue file into calls on one CatalogueImport. The tabular readers
 * match the header row against the regular expressions of their layout, giving the position of
 * each logical column, and then walk the data rows; the XML reader walks releases and their tracks
 * instead. For each release or track they obtain the support and title numbers and pass both to
 * LinkTitleSupport. Header refusals and unreadable files are dealt with before
 * PrepareCatalogueImport, so they leave no batch row. An interruption ends the loops but still
 * goes through FinishCatalogueImport and returns true.
 */
#include "importers/cataloguereaders.h"

#include "importers/catalogueimport.h"
#include "importers/firstsheet.h"
#include "importers/importprogress.h"
#include "importers/workbookcells.h"

#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"
#include "platform/workbook/readprofile.h"
#include "platform/workbook/workbook.h"
#include "platform/workbook/workbookerror.h"
#include "shared/rudid32.h"

#include <QFile>
#include <QStringDecoder>

#include <pugixml.hpp>

#include <cstring>
#include <iterator>
#include <stdexcept>

namespace {

const ui::ResourceString BadFormat("@ImportTitresBelieve.Err_BadFormat",
                                   "Ce fichier n'est pas au bon format, colonnes non trouvées : "
                                   "%1\r\ncontactez le support technique");
const ui::ResourceString XmlUnreadable("@ImportTitresBelieve.Err_XmlUnreadable",
                                       "Fichier XML illisible (%1, position %2)");
const ui::ResourceString FileUnreadable("@ImportTitresBelieve.Err_FileUnreadable",
                                        "Impossible de lire le fichier %1");

// One header rule. The column is an index into HeaderMatch::columns; a required column that is not
// found refuses the file, an optional one only changes how the rows are read.
struct Pattern
{
    int column;
    bool required;
    QRegularExpression expression;
};

using Col = CatalogueReaders::Column;

// The order of the list is kept, because matchHeader stops at the first expression that matches a
// header text.
QList<Pattern> makePatterns(
    std::initializer_list<std::tuple<int, bool, const char *>> list)
{
    QList<Pattern> patterns;
    for (const auto &[column, required, expression] : list)
        patterns.append({column, required, QRegularExpression(QString::fromUtf8(expression))});
    return patterns;
}

// The three lists are built once, on the first call, and handed out by reference. Matching is
// case-sensitive and anchored at both ends, so "Upc" or "UPC code" does not count as the UPC
// column.
const QList<Pattern> &patterns(CatalogueReaders::Layout layout)
{
    static const QList<Pattern> believeSheet = makePatterns({
        {Col::Upc, true, "^(UPC)$"},
        {Col::ReleaseTitle, true, "^(Title|Release name)$"},
        {Col::ReleaseArtist, true, "^(Artist|Release artist)$"},
        {Col::ReleaseLabel, true, "^(Label|Release label)$"},
        {Col::Isrc, true, "^(ISRC)$"},
        {Col::TrackArtist, true, "^(Track artist name|Track artist)$"},
        {Col::TrackTitle, true, "^(Track title|Track name)$"},
        {Col::TrackVersion, true, "^(Track version)$"},
        {Col::DisplayUpc, false, "^(Display UPC)$"},
        {Col::PhysicalIsrc, false, "^Physical ISRC$"},
        {Col::NumberOfTracks, false, "^(# Tracks)$"},
    });
    // The barcode's alternatives are grouped, so that the anchors hold for each of them.
    static const QList<Pattern> believeText = makePatterns({
        {Col::Upc, true, "^(UPC|DATA_ALBUM::CV_DIGITAL_UPC|D_ALBUM_DIGITAL_BARCODE_EX)$"},
        {Col::ReleaseTitle, true,
         "^(Title|Release name|DATA_ALBUM::D_ALBUM_TITLE_EN|D_ALBUM_TITLE_EX)$"},
        {Col::ReleaseArtist, true,
         "^(Artist|Release artist|DATA_ALBUM::SLU_ARTISTS_NAME_FULL|D_ALBUM_ARTIST_EX)$"},
        {Col::ReleaseLabel, true,
         "^(Label|Release label|DATA_ALBUM::LU_LABEL_NAME|D_TRACK_LABEL_EX)$"},
        {Col::Isrc, true, "^(ISRC|D_ISRC|D_TRACK_ISRC_EX)$"},
        {Col::TrackArtist, true, "^(Track artist name|Track artist|D_ARTIST|D_TRACK_ARTIST_EX)$"},
        {Col::TrackTitle, true, "^(Track title|Track name|D_COMPLETE_TITLE|D_TRACK_TITLE_EX)$"},
        {Col::TrackVersion, true, "^(Track version|DATA_TRACK::D_TRACK_VERSION|EMPTY_02)$"},
        {Col::DisplayUpc, false, "^(Display UPC|DATA_ALBUM::D_EAN_UPC)$"},
        {Col::PhysicalIsrc, false, "^Physical ISRC$"},
        {Col::NumberOfTracks, false,
         "^(# Tracks|DATA_ALBUM::D_TRACK_AMOUNT|D_ALBUM_TRACK_AMOUNT_EX)$"},
        {Col::AlbumReference, false, "^(D_ALBUM_CAT_NO_EX)$"},
    });
    // This layout has no rule for the track version, the physical ISRC or the album reference.
    // Their positions stay at -1 without being reported as missing, and ImportUniversalSheet does
    // not read them.
    static const QList<Pattern> universalSheet = makePatterns({
        {Col::Upc, true, "^RELEASES UPC$"},
        {Col::ReleaseTitle, true, "^RELEASES TITLE$"},
        {Col::ReleaseArtist, true, "^RELEASES ARTIST LIST$"},
        {Col::ReleaseLabel, true, "^RELEASES P NOTICE COMPANY NAME$"},
        {Col::Isrc, true, "^ISRC$"},
        {Col::TrackArtist, true, "^ARTIST$"},
        {Col::TrackTitle, true, "^RESOURCE TITLE$"},
        {Col::DisplayUpc, false, "^RELEASES UPC SUR 12D$"},
        {Col::NumberOfTracks, false, "^RELEASES TOTAL TRACKS$"},
    });
    switch (layout) {
    case CatalogueReaders::Layout::BelieveSheet: return believeSheet;
    case CatalogueReaders::Layout::BelieveText: return believeText;
    case CatalogueReaders::Layout::UniversalSheet: break;
    }
    return universalSheet;
}

// Both tables are parallel to the Column enumeration: a column added or moved there needs the same
// change in each, or the refusal message names the wrong column. The sheet layouts have no rule
// for AlbumReference, so its entry in sheetNames is not asked for.
QString columnName(CatalogueReaders::Layout layout, int column)
{
    static const char *const sheetNames[] = {
        "UPC",        "ReleaseTitle", "ReleaseArtist", "ReleaseLabel", "ISRC", "TrackTitle",
        "TrackArtist", "TrackVersion", "DisplayUPC",   "PhysicalISRC", "NumberOfTracks", ""};
    static const char *const textNames[] = {
        "UPC",        "ReleaseTitle", "ReleaseArtist", "Release label", "ISRC", "TrackTitle",
        "TrackArtist", "TrackVersion", "Display UPC",  "PhysicalISRC",  "NumberOfTracks",
        "Réf album"};
    return QString::fromUtf8(layout == CatalogueReaders::Layout::BelieveText ? textNames[column]
                                                                              : sheetNames[column]);
}

// The lines of a UTF-8 text file, without their line ends and without a trailing empty line.
QStringList readTextLines(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QString(FileUnreadable).arg(fileName).toStdString());
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(file.readAll());
    // A byte order mark left in place would become part of the first header text, and the anchored
    // expression for that column would no longer match.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // The pairs must go before the single carriage returns. In this order "a\r\nb" becomes two
    // lines; the other way round it would become "a\n\nb", with an empty line in between.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A file ending in a line break splits into one extra empty element, which is dropped. Only
    // one is removed, so further blank lines at the end remain as rows. An empty file gives an
    // empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A column beyond the fiftieth is seen neither in the header nor in the rows.
constexpr int TextFieldsRead = 50;

QStringList textFields(const QString &line)
{
    QStringList fields;
    fields.reserve(TextFieldsRead);
    // Fields are asked for from 1 and stored from 0, so field n lands at index n - 1. Every line
    // yields exactly fifty entries however short it is, which keeps any position found in the
    // header valid for every row.
    for (int n = 1; n <= TextFieldsRead; ++n)
        fields.append(icwq(line, n, QLatin1Char(';'), QLatin1Char('"')));
    return fields;
}

} // namespace

// Works in two passes: the header texts are first assigned to columns, then the columns are
// checked for gaps. It touches no run state, so it can be called before anything is prepared.
CatalogueReaders::HeaderMatch CatalogueReaders::matchHeader(Layout layout,
                                                            const QStringList &headers)
{
    HeaderMatch match;
    match.columns = QList<int>(ColumnCount, -1);
    const QList<Pattern> &list = patterns(layout);
    for (int i = 0; i < headers.size(); ++i) {
        for (const Pattern &pattern : list) {
            if (pattern.expression.match(headers.at(i)).hasMatch()) {
                // A later header overwrites an earlier one: with "UPC", "Title", "UPC" the UPC
                // column ends at position 2.
                match.columns[pattern.column] = i;
                break;
            }
        }
    }
    match.accepted = true;
    for (int column = 0; column < ColumnCount; ++column) {
        const auto it = std::find_if(list.begin(), list.end(),
                                     [column](const Pattern &p) { return p.column == column; });
        // Columns the layout has no rule for are passed over, as are those already found.
        if (it == list.end() || match.columns[column] >= 0)
            continue;
        // Optional columns are listed too, though they do not refuse the file by themselves. A
        // Believe workbook lacking both "ISRC" and "# Tracks" is refused because of the first, and
        // the message names both.
        match.missing.append(columnName(layout, column));
        if (it->required)
            match.accepted = false;
    }
    return match;
}

// Separators and spaces disappear, so "fr-z03-98-00212" becomes "FRZ039800212". Upper case comes
// before the filter, which would otherwise drop the small letters. A cell with nothing usable
// gives an empty text, which the tabular readers take as a row without a title.
QString CatalogueReaders::cleanIsrc(const QString &text)
{
    const QString upper = CatalogueImport::UnquoteCell(text).toUpper();
    QString clean;
    clean.reserve(upper.size());
    for (const QChar c : upper) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            clean.append(c);
    }
    return clean;
}

CatalogueReaders::CatalogueReaders(CatalogueImport &run, ImportProgress &progress,
                                   Notifier &notifier)
    : m_run(run)
    , m_progress(progress)
    , m_notifier(notifier)
{
}

// Returns true when the file must not be read, the opposite of match.accepted, and has then
// already shown the missing columns.
bool CatalogueReaders::refuse(Layout layout, const HeaderMatch &match)
{
    if (match.accepted)
        return false;
    const QString separator = layout == Layout::BelieveSheet ? QStringLiteral("\r\n")
                                                              : QStringLiteral(",");
    m_notifier.showError(QString(BadFormat).arg(match.missing.join(separator)));
    return true;
}

bool CatalogueReaders::ImportBelieveSheet(const QString &fileName)
{
    // Opening the workbook and checking row 0 come before the run is prepared, so a refused header
    // ends here with nothing to undo.
    const FirstSheet file(fileName, wb::ReadProfile::Kind::XlsRw);
    const HeaderMatch match = matchHeader(Layout::BelieveSheet, file.rowTexts(0));
    if (refuse(Layout::BelieveSheet, match))
        return false;
    const QList<int> &col = match.columns;
    const wb::Sheet &sheet = file.sheet();
    // An absent optional column has position -1 and reads as an empty text. Required columns are
    // known to be found once refuse() has let the file through.
    auto cell = [&sheet](int row, int column) {
        return column < 0 ? QString() : WorkbookCells::text(sheet, row, column);
    };
    const QString provider = QStringLiteral("BELIEVE");
    m_run.PrepareCatalogueImport(provider, fileName);
    m_progress.setRange(file.lastRow());
    // Row 0 holds the headers and lastRow() is itself read. The interruption is tested between
    // rows, so a row that was started is completed with its title, support and link.
    for (int row = 1; row <= file.lastRow() && !m_progress.interrupted(); ++row) {
        // Progress is refreshed on every tenth row only: with a last row of 25, the positions
        // shown are 10 and 20.
        if (row % 10 == 0) {
            m_progress.setPosition(row);
            m_progress.setCount(QString::number(row));
            m_progress.idle();
        }
        const QString isrc = cleanIsrc(cell(row, col[Isrc]));
        // The main ISRC stands in for the physical one only when the column is absent. When the
        // column exists and its cell is empty, the second code is empty. The display UPC follows
        // the same rule.
        const QString isrc2 = col[PhysicalIsrc] >= 0 ? cleanIsrc(cell(row, col[PhysicalIsrc]))
                                                     : isrc;
        const QString upc = CatalogueImport::UnquoteCell(cell(row, col[Upc]));
        const QString upc2 = col[DisplayUpc] >= 0
                                 ? CatalogueImport::UnquoteCell(cell(row, col[DisplayUpc]))
                                 : upc;
        int idtitre = 0;
        int idsupport = 0;
        // A title needs both codes, a support only the UPC. A row with a UPC and no ISRC therefore
        // still finds or creates its support.
        if (!upc.isEmpty() && !isrc.isEmpty())
            idtitre = m_run.FindOrCreateTitle(provider, isrc, isrc2, upc, upc2, QString(),
                                              cell(row, col[TrackTitle]),
                                              cell(row, col[TrackArtist]),
                                              cell(row, col[ReleaseLabel]),
                                              cell(row, col[TrackVersion]));
        if (!upc.isEmpty()) {
            const int tracks = col[NumberOfTracks] >= 0
                                   ? WorkbookCells::integer(sheet.cellAt(row, col[NumberOfTracks]))
                                   : 0;
            idsupport = m_run.FindOrCreateSupport(provider, upc, upc2, QString(),
                                                  cell(row, col[ReleaseTitle]),
                                                  cell(row, col[ReleaseArtist]),
                                                  cell(row, col[ReleaseLabel]), QString(), tracks);
        }
        // A number left at 0, because the row lacked a code or the lookup failed, makes this call
        // do nothing, so no test is needed here.
        m_run.LinkTitleSupport(idsupport, idtitre);
    }
    m_run.FinishCatalogueImport();
    return true;
}

bool CatalogueReaders::ImportBelieveExtendedSheet(const QString &fileName)
{
    const QStringList lines = readTextLines(fileName);
    // An empty file has no first line to split. It is given an empty header list, finds none of
    // the required columns and is refused like any other wrong file.
    const HeaderMatch match = matchHeader(Layout::BelieveText,
                                          lines.isEmpty() ? QStringList()
                                                          : textFields(lines.first()));
    if (refuse(Layout::BelieveText, match))
        return false;
    const QList<int> &col = match.columns;
    const QString provider = QStringLiteral("BELIEVE");
    m_run.PrepareCatalogueImport(provider, fileName);
    // The header line is not counted: 101 lines give a range of 100, which the last data line
    // reaches exactly.
    m_progress.setRange(int(lines.size()) - 1);
    for (int line = 1; line < lines.size() && !m_progress.interrupted(); ++line) {
        m_progress.setPosition(line);
        m_progress.setCount(QString::number(line));
        m_progress.idle();
        const QStringList fields = textFields(lines.at(line));
        // The header came from the same textFields(), so a found position is below fifty and lies
        // within this row's list.
        auto field = [&fields](int column) {
            return column < 0 ? QString() : fields.at(column);
        };
        const QString isrc = cleanIsrc(field(col[Isrc]));
        const QString isrc2 = col[PhysicalIsrc] >= 0 ? cleanIsrc(field(col[PhysicalIsrc])) : isrc;
        const QString upc = CatalogueImport::UnquoteCell(field(col[Upc]));
        // The album reference is optional; without its column this is empty and the UPC alone
        // decides whether the row describes a release.
        const QString reference = CatalogueImport::UnquoteCell(field(col[AlbumReference]));
        const QString upc2 = col[DisplayUpc] >= 0
                                 ? CatalogueImport::UnquoteCell(field(col[DisplayUpc]))
                                 : upc;
        int idtitre = 0;
        int idsupport = 0;
        // Unlike the workbook readers, this one accepts an album reference in place of the UPC. A
        // row with only a reference and an ISRC still gets its title, its support and the link
        // between them.
        const bool release = !upc.isEmpty() || !reference.isEmpty();
        if (release && !isrc.isEmpty())
            idtitre = m_run.FindOrCreateTitle(provider, isrc, isrc2, upc, upc2, QString(),
                                              field(col[TrackTitle]), field(col[TrackArtist]),
                                              field(col[ReleaseLabel]), field(col[TrackVersion]));
        if (release) {
            const int tracks = col[NumberOfTracks] >= 0
                                   ? StrToIntZero(field(col[NumberOfTracks]).trimmed())
                                   : 0;
            // The reference is passed to the support only; the title routine has no parameter for
            // it.
            idsupport = m_run.FindOrCreateSupport(provider, upc, upc2, QString(),
                                                  field(col[ReleaseTitle]),
                                                  field(col[ReleaseArtist]),
                                                  field(col[ReleaseLabel]), reference, tracks);
        }
        m_run.LinkTitleSupport(idsupport, idtitre);
    }
    m_run.FinishCatalogueImport();
    return true;
}

bool CatalogueReaders::ImportUniversalSheet(const QString &fileName)
{
    // Follows the same sequence as the Believe workbook reader, with its own header rules and with
    // progress refreshed on every row.
    const FirstSheet file(fileName, wb::ReadProfile::Kind::XlsRw);
    const HeaderMatch match = matchHeader(Layout::UniversalSheet, file.rowTexts(0));
    if (refuse(Layout::UniversalSheet, match))
        return false;
    const QList<int> &col = match.columns;
    const wb::Sheet &sheet = file.sheet();
    auto cell = [&sheet](int row, int column) {
        return column < 0 ? QString() : WorkbookCells::text(sheet, row, column);
    };
    const QString provider = QStringLiteral("UNIVERSAL");
    m_run.PrepareCatalogueImport(provider, fileName);
    m_progress.setRange(file.lastRow());
    for (int row = 1; row <= file.lastRow() && !m_progress.interrupted(); ++row) {
        m_progress.setPosition(row);
        m_progress.setCount(QString::number(row));
        m_progress.idle();
        const QString isrc = cleanIsrc(cell(row, col[Isrc]));
        const QString upc = CatalogueImport::UnquoteCell(cell(row, col[Upc]));
        const QString upc2 = col[DisplayUpc] >= 0
                                 ? CatalogueImport::UnquoteCell(cell(row, col[DisplayUpc]))
                                 : upc;
        int idtitre = 0;
        int idsupport = 0;
        // The format has one ISRC column, so the same code is given twice, and the version is
        // passed empty. The 12-digit barcode does reach the title routine here, although the
        // support call below leaves it out.
        if (!upc.isEmpty() && !isrc.isEmpty())
            idtitre = m_run.FindOrCreateTitle(provider, isrc, isrc, upc, upc2, QString(),
                                              cell(row, col[TrackTitle]),
                                              cell(row, col[TrackArtist]),
                                              cell(row, col[ReleaseLabel]), QString());
        if (!upc.isEmpty()) {
            QString artists = cell(row, col[ReleaseArtist]);
            // Every occurrence goes, not just a leading one: "Artist: A, Artist: B" becomes "A,
            // B".
            artists.remove(QStringLiteral("Artist: "));
            const int tracks = col[NumberOfTracks] >= 0
                                   ? WorkbookCells::integer(sheet.cellAt(row, col[NumberOfTracks]))
                                   : 0;
            // The 12-digit barcode column has no code type of its own in this format: it
            // is neither looked up nor recorded.
            idsupport = m_run.FindOrCreateSupport(provider, upc, QString(), QString(),
                                                  cell(row, col[ReleaseTitle]), artists,
                                                  cell(row, col[ReleaseLabel]), QString(), tracks);
        }
        m_run.LinkTitleSupport(idsupport, idtitre);
    }
    m_run.FinishCatalogueImport();
    return true;
}

bool CatalogueReaders::ImportIdolXml(const QString &fileName)
{
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_file(fileName.toLocal8Bit().constData());
    // A file that cannot be opened or parsed stops here, before the run is prepared. The offset
    // tells the user where the parser gave up.
    if (!parsed)
        throw std::runtime_error(QString(XmlUnreadable)
                                     .arg(QString::fromUtf8(parsed.description()))
                                     .arg(parsed.offset)
                                     .toStdString());
    // The root element is taken whatever its name; only its "release" children are read.
    const pugi::xml_node root = document.document_element();
    const QString provider = QStringLiteral("IDOL");
    m_run.PrepareCatalogueImport(provider, fileName);
    // All children of the root are counted, not just releases, since the position below advances
    // for each of them. With four children of which three are releases, the range is 3, the
    // position runs from 0 to 3 and the count ends at 3.
    const int count = int(std::distance(root.children().begin(), root.children().end()));
    m_progress.setRange(count - 1);
    // A missing child element or attribute gives an empty text rather than an error, so the calls
    // below need no tests for absent nodes.
    auto text = [](const pugi::xml_node &node, const char *name) {
        return QString::fromUtf8(node.child_value(name));
    };
    auto attribute = [](const pugi::xml_node &node, const char *name) {
        return QString::fromUtf8(node.attribute(name).value());
    };
    int index = 0;
    int releases = 0;
    for (pugi::xml_node release : root.children()) {
        if (m_progress.interrupted())
            break;
        // Advanced before the filter, so that skipped nodes still move the bar.
        m_progress.setPosition(index++);
        if (release.type() != pugi::node_element || std::strcmp(release.name(), "release") != 0)
            continue;
        m_progress.setCount(QString::number(++releases));
        m_progress.idle();
        const QString upc = text(release, "upc");
        const QString label = attribute(release, "label_id");
        // The support comes first because all tracks of the release are linked to it. It is looked
        // up by the UPC and the release's idol_id, without the test for an empty UPC that the
        // tabular readers make. The label is the label_id attribute, reused for every track below.
        const int idsupport = m_run.FindOrCreateSupport(
            provider, upc, QString(), attribute(release, "idol_id"), text(release, "title"),
            text(release, "artist"), label, QString(), -1);
        for (pugi::xml_node tracks : release.children("tracks")) {
            // Tested once for each "tracks" group, so a group that was begun is read to its end.
            // The test at the top of the release loop then stops the rest.
            if (m_progress.interrupted())
                break;
            for (pugi::xml_node track : tracks.children("track")) {
                m_progress.idle();
                // The track's own idol_id serves as the extra identifier, while the UPC is that of
                // the enclosing release.
                const int idtitre = m_run.FindOrCreateTitle(
                    provider, text(track, "isrc_code"), QString(), upc, QString(),
                    attribute(track, "idol_id"), text(track, "title"), text(track, "artist"),
                    label, QString());
                m_run.LinkTitleSupport(idsupport, idtitre);
            }
        }
    }
    // Reached after an interruption as well, so the run is closed the same way and the true result
    // lets the releases read so far be committed.
    m_run.FinishCatalogueImport();
    return true;
}
