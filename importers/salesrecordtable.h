#pragma once

#include "platform/value/variant.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

// The sales records posted by the import engine during one run, before they go to the work
// table. A record keeps its numbers (integers, floats, Booleans and dates, as doubles) and its
// texts in fixed arrays with one bit per column for NULL, instead of a variant per cell, and
// is found again by its serial for the filters' reload and resave.
class SalesRecordTable
{
public:
    // The columns of a posted record: those of a sales line that the import fills, in the
    // order of the sales table.
    enum Column {
        idsupport, qte, montant, datevente, idpays, iddistributeur, idtitre, isstream, issynchro,
        ispub, idtypedistributeur, drm, codeclient, country_text, upc, isrc, tors,
        originalamount, rcode1, rcode1type, rcode2, rcode2type, rcode3, rcode3type, tcode1,
        tcode1type, title, releasetitle, artists, releaseartists, label, tmpzoneid, currency,
        source, ppd, originalppd, originalsource, dateorigin, ratepaid, linenumber,
        platform_text, offer_text,
        ColumnCount
    };
    enum class Kind { Integer, Float, Boolean, Date, Text };

    static QString columnName(int column);
    static Kind columnKind(int column);
    // The column of a name, -1 when there is none.
    static int columnOf(const QString &name);
    static QStringList columnNames();

    struct Record
    {
        int serial = 0;
        std::uint64_t nulls = ~std::uint64_t(0); // bit c set: column c is NULL
        std::array<double, ColumnCount> numbers{};
        std::vector<QString> texts; // one per text column, by textSlot()

        bool isNull(int column) const { return nulls & (std::uint64_t(1) << column); }
        void setNull(int column) { nulls |= std::uint64_t(1) << column; }
        Variant value(int column) const;
        void setValue(int column, const Variant &value);
        QString text(int column) const;
        // NULL or the empty text.
        bool isEmptyText(int column) const;
    };

    void clear();
    int count() const { return int(m_records.size()); }
    Record &append(int serial);
    Record &at(int index) { return m_records[std::size_t(index)]; }
    const Record &at(int index) const { return m_records[std::size_t(index)]; }
    // The record with this serial, or nullptr; the last one found is tried first.
    Record *findSerial(int serial);

private:
    std::vector<Record> m_records;
};
