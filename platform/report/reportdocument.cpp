/*
 * Draws a laid-out report, whose pages are lists of drawing operations in millimetres, on a paged
 * device. The preview and writePdf both go through render, which works out the device's pixels per
 * millimetre and has renderPage draw each page, so screen, paper and PDF share one drawing path.
 * The same operations also give a page's texts in reading order.
 */
#include "platform/report/reportdocument.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>

namespace report {

namespace {

constexpr double MmPerInch = 25.4;
constexpr double FramePaddingMm = 0.8;

// At 300 dpi the scale is 300 / 25.4, about 11.81, so a width of 25.4 mm becomes 300 pixels.
QRectF toDevice(const QRectF &mm, double scale)
{
    return QRectF(mm.x() * scale, mm.y() * scale, mm.width() * scale, mm.height() * scale);
}

QString xmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

QByteArray Document::xmpMetadata(const QString &title, const QString &creator,
                                 const QString &subject)
{
    const QString xmp = QStringLiteral(
        "<?xpacket begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt></dc:title>\n"
        "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">%3</rdf:li></rdf:Alt>"
        "</dc:description>\n"
        "<xmp:CreatorTool>%2</xmp:CreatorTool>\n"
        "<pdf:Producer>%2</pdf:Producer>\n"
        "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>");
    // Escaping keeps characters such as & and < from breaking the XML. The single arg call matters
    // too: a "%2" inside the title is not taken for a placeholder.
    return xmp.arg(xmlEscaped(title), xmlEscaped(creator), xmlEscaped(subject)).toUtf8();
}

QStringList Document::pageTexts(int page) const
{
    QList<const Op *> texts;
    for (const Op &op : pages.value(page)) {
        if (op.kind == Op::Kind::Text && !op.text.isEmpty())
            texts.append(&op);
    }
    std::stable_sort(texts.begin(), texts.end(), [](const Op *a, const Op *b) {
        // Tops that differ by no more than 0.01 mm count as one line, so texts at 10.000 and
        // 10.005 are ordered by their left edges. Texts at the same position keep their drawing
        // order.
        if (qAbs(a->rect.top() - b->rect.top()) > 0.01)
            return a->rect.top() < b->rect.top();
        return a->rect.left() < b->rect.left();
    });
    QStringList result;
    for (const Op *op : texts)
        result.append(op->text);
    return result;
}

void Document::renderPage(QPainter &painter, int page, double pixelsPerMm) const
{
    QFont font(fontFamily);
    QPen pen(Qt::black);
    pen.setWidthF(0.2 * pixelsPerMm);
    painter.setPen(pen);
    // No real font size is negative, so the first text always sets the font; later ones do so only
    // when something changed.
    double currentSize = -1;
    bool currentBold = false, currentItalic = false, currentUnderline = false;
    for (const Op &op : pages.value(page)) {
        const QRectF rect = toDevice(op.rect, pixelsPerMm);
        switch (op.kind) {
        case Op::Kind::Text:
            if (op.fontSize != currentSize || op.bold != currentBold ||
                op.italic != currentItalic || op.underline != currentUnderline) {
                // Points are not multiplied by pixelsPerMm: Qt scales them by the device's
                // resolution itself.
                font.setPointSizeF(op.fontSize);
                font.setBold(op.bold);
                font.setItalic(op.italic);
                font.setUnderline(op.underline);
                painter.setFont(font);
                currentSize = op.fontSize;
                currentBold = op.bold;
                currentItalic = op.italic;
                currentUnderline = op.underline;
            }
        {
            if (op.fill.isValid())
                painter.fillRect(rect, op.fill);
            // Framed text keeps off its frame.
            const double pad = op.frame ? FramePaddingMm * pixelsPerMm : 0;
            // The padding is taken from the left and right only. Fill and frame still use the
            // whole cell, with the frame drawn last so that it lies on top.
            const QRectF inner = rect.adjusted(pad, 0, -pad, 0);
            // Measured with the painter's current font, so the font must already be set above.
            const QString text = op.elide ? painter.fontMetrics().elidedText(
                                                op.text, Qt::ElideRight, int(inner.width()))
                                          : op.text;
            painter.drawText(inner, int(op.align) | (op.wrap ? Qt::TextWordWrap : 0), text);
            if (op.frame)
                painter.drawRect(rect);
            break;
        }
        case Op::Kind::Check: {
            const double side = std::min(rect.width(), rect.height());
            // The box is a square of the shorter side, flush left and centred vertically: a cell
            // of 20 by 5 gets a 5 by 5 box at its left edge.
            const QRectF box(rect.left(), rect.center().y() - side / 2, side, side);
            painter.drawRect(box);
            if (op.checked) {
                painter.drawLine(box.topLeft(), box.bottomRight());
                painter.drawLine(box.topRight(), box.bottomLeft());
            }
            break;
        }
        case Op::Kind::Line:
            // The rectangle's diagonal is the line, so zero height gives a horizontal one and zero
            // width a vertical one.
            painter.drawLine(rect.topLeft(), rect.bottomRight());
            break;
        case Op::Kind::Rect:
            // Shading takes precedence over the operation's own fill and frame.
            if (op.shaded) {
                painter.fillRect(rect, QColor(225, 225, 225));
                break;
            }
            if (op.fill.isValid())
                painter.fillRect(rect, op.fill);
            // Without a fill the outline is drawn even if no frame is asked for, as nothing would
            // show otherwise.
            if (op.frame || !op.fill.isValid())
                painter.drawRect(rect);
            break;
        case Op::Kind::Picture:
            if (!op.image.isNull()) {
                // Keeps the proportions: a 400 by 200 image in a 100 by 100 space becomes 100 by
                // 50, placed at the top left.
                const QSizeF size = QSizeF(op.image.size()).scaled(rect.size(), Qt::KeepAspectRatio);
                const QRectF target(rect.left(), rect.top(), size.width(), size.height());
                painter.drawImage(target, op.image);
            }
            break;
        }
    }
}

void Document::render(QPagedPaintDevice &device) const
{
    QPainter painter(&device);
    const double scale = device.logicalDpiX() / MmPerInch;
    for (int page = 0; page < pageCount(); ++page) {
        // The device starts on its first page, so a new one is requested only between pages and no
        // blank page follows the last.
        if (page > 0)
            device.newPage();
        renderPage(painter, page, scale);
    }
}

bool Document::writePdf(const QString &path, QString *error) const
{
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure
    // leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    {
        // The inner scope destroys the writer before commit(), so it is finished with the file by
        // then.
        QPdfWriter writer(&file);
        writer.setResolution(300);
        writer.setTitle(title);
        writer.setCreator(creator);
        // The metadata set here replaces what the writer would generate itself, which is why title
        // and creator are passed again.
        if (!subject.isEmpty()) {
            // The writer keeps the subject in the document's XMP metadata.
            writer.setDocumentXmpMetadata(xmpMetadata(title, creator, subject));
        }
        writer.setPageLayout(QPageLayout(QPageSize(pageSize, QPageSize::Millimeter),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        render(writer);
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace report
