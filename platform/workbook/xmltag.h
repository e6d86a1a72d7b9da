#pragma once

#include <QByteArray>

namespace wb {

// One tag of an XML part, found by byte offsets so that a patch can copy every byte around it
// unchanged. Comments, processing instructions and CDATA sections are stepped over; attribute
// values may hold ">" and either quote.
struct XmlTag
{
    enum Kind { Start, End, Empty };

    qsizetype begin = -1; // offset of "<"
    qsizetype end = -1;   // offset after ">"
    Kind kind = Start;
    QByteArray qualifiedName;

    bool isNull() const { return begin < 0; }
    QByteArray localName() const;
    // "x:" for x:row, empty without a prefix.
    QByteArray prefix() const;
    bool is(const char *local) const { return localName() == local; }
    bool opens(const char *local) const { return kind != End && is(local); }
    bool closes(const char *local) const { return kind == End && is(local); }

    // The raw value of an attribute by its local name; false when it is absent.
    bool attribute(const QByteArray &xml, const char *local, QByteArray *value) const;

    // The first tag at or after `from`; a null tag when there is none. Raises WorkbookError
    // (Damaged) on a tag left open.
    static XmlTag next(const QByteArray &xml, qsizetype from, const char *partName);
    // The offset after the end of the element that `start` opens (its own end for an empty
    // element), elements of the same name nested inside counted.
    static qsizetype elementEnd(const QByteArray &xml, const XmlTag &start, const char *partName);

    // The text of a start or empty tag with one attribute set (replaced, or added at its end).
    static QByteArray withAttribute(const QByteArray &tagText, const QByteArray &name,
                                    const QByteArray &value);
};

} // namespace wb
