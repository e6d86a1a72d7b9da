#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QPainter;
class QPagedPaintDevice;

namespace report {

// One thing drawn on a page, placed in millimetres from the page's top left corner.
struct Op
{
    enum class Kind { Text, Check, Line, Rect, Picture };

    Kind kind = Kind::Text;
    QRectF rect;
    QString text;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool frame = false;
    bool wrap = false;
    bool elide = false;
    bool checked = false;
    bool shaded = false; // a Rect filled light grey
    QColor fill; // background; invalid: none
    double fontSize = 9;
    QImage image;
};

// An entry of the outline: a title and the page (from 0) it leads to.
struct OutlineEntry
{
    QString title;
    int page = 0;
    int level = 0;
    friend bool operator==(const OutlineEntry &, const OutlineEntry &) = default;
};

// A laid-out report: its pages, each a list of things to draw. It paints onto any paged
// device (a PDF writer, a printer) and holds no data of its own beyond the texts.
class Document
{
public:
    QSizeF pageSize; // millimetres
    QString fontFamily = QStringLiteral("DejaVu Sans");
    QString title;
    QList<QList<Op>> pages;
    QList<OutlineEntry> outline;
    // Written into the PDF's information: its creator ("Mirvo" unless set) and subject.
    QString creator = QStringLiteral("Mirvo");
    QString subject;

    int pageCount() const { return int(pages.size()); }
    // The texts of a page, from top to bottom and left to right.
    QStringList pageTexts(int page) const;

    // Paints one page on a painter whose device has that many pixels per millimetre.
    void renderPage(QPainter &painter, int page, double pixelsPerMm) const;
    // Paints every page on the device, a new page between two.
    void render(QPagedPaintDevice &device) const;
    // Writes the PDF beside the target and renames it over the target when complete; false
    // with the reason when it cannot.
    bool writePdf(const QString &path, QString *error = nullptr) const;

    // The XMP packet of a PDF with that title, creator and subject.
    static QByteArray xmpMetadata(const QString &title, const QString &creator,
                                  const QString &subject);
};

} // namespace report
