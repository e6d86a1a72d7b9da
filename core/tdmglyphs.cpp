/*
 * Draws toolbar images in code and hands them out by index as pixmaps or icons. An index goes to
 * draw, which paints on a 96 by 96 canvas where one unit of the 24 by 24 grid covers four pixels,
 * then shrinks the result to the size asked for. The switch in paint picks the shapes, and the
 * painter's pen, brush and font are state shared by the steps of one glyph. Nothing is cached, so
 * a request paints afresh, and an index that leaves the canvas empty yields a null image.
 */
#include "core/tdmglyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QColor Ink(0x33, 0x3d, 0x4a);
const QColor Blue(0x2f, 0x6f, 0xc0);
const QColor Green(0x2e, 0x9a, 0x4a);
const QColor Red(0xc8, 0x3a, 0x32);
const QColor Orange(0xe0, 0x8a, 0x1e);
const QColor Paper(0xfb, 0xfb, 0xf7);
const QColor Violet(0x7a, 0x4f, 0xb8);

// Painting in a 24 by 24 grid whatever the pixmap's size.
class Glyph
{
public:
    explicit Glyph(QPainter &p)
        : m_p(p)
    {
    }

    // The width is in grid units: 2.0 covers 8 pixels of the canvas. The pen stays set until
    // something changes it, and the composite helpers such as sheet or cylinder do, so a glyph
    // sets its own pen and brush again after calling one of them.
    void pen(const QColor &colour, qreal width = 2.0)
    {
        m_p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    void fill(const QColor &colour) { m_p.setBrush(colour); }
    void noFill() { m_p.setBrush(Qt::NoBrush); }
    void line(qreal x1, qreal y1, qreal x2, qreal y2)
    {
        m_p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    }
    // Corners are rounded by r grid units; the glyphs that need square corners call drawRect on
    // the painter instead.
    void rect(qreal x, qreal y, qreal w, qreal h, qreal r = 1.5)
    {
        m_p.drawRoundedRect(QRectF(x, y, w, h), r, r);
    }
    void ellipse(qreal cx, qreal cy, qreal rx, qreal ry)
    {
        m_p.drawEllipse(QPointF(cx, cy), rx, ry);
    }
    // A closed shape is joined back to its first point and filled with the current brush. An open
    // one is only stroked, so ticks and arrowheads need no noFill first.
    void poly(std::initializer_list<QPointF> points, bool closed = true)
    {
        const QPolygonF polygon(points);
        if (closed)
            m_p.drawPolygon(polygon);
        else
            m_p.drawPolyline(polygon);
    }
    // Qt counts arc angles in sixteenths of a degree, from three o'clock and counterclockwise for
    // positive values, hence the factor 16: 60 degrees is passed as 960.
    void arc(qreal cx, qreal cy, qreal r, int startDeg, int spanDeg)
    {
        m_p.drawArc(QRectF(cx - r, cy - r, 2 * r, 2 * r), startDeg * 16, spanDeg * 16);
    }
    // The pixel size is scaled with the grid, so 13 gives letters of 52 canvas pixels. The text
    // takes the pen's colour, not the brush's, and is centred in the box.
    void text(const QRectF &box, const QString &s, int pixelSize, bool bold = true)
    {
        QFont font = m_p.font();
        font.setPixelSize(pixelSize);
        font.setBold(bold);
        m_p.setFont(font);
        m_p.drawText(box, Qt::AlignCenter, s);
    }

    // A sheet of paper with a folded corner.
    void sheet(qreal x, qreal y, qreal w, qreal h)
    {
        pen(Ink, 1.5);
        fill(Paper);
        // The top right corner is cut 4 units along both edges: for sheet(3, 3, 12, 14) the cut
        // runs from (11, 3) to (15, 7).
        poly({{x, y}, {x + w - 4, y}, {x + w, y + 4}, {x + w, y + h}, {x, y + h}});
    }
    // At scale 1 the figure spans 7 units above and below cy and 5.5 to each side of cx. The head
    // is a circle; the shoulders are two mirrored curves that meet at (cx, cy), and closing the
    // path draws the base.
    void person(qreal cx, qreal cy, qreal scale, const QColor &colour)
    {
        pen(colour.darker(130), 1.2);
        fill(colour);
        ellipse(cx, cy - 4 * scale, 3 * scale, 3 * scale);
        QPainterPath body;
        body.moveTo(cx - 5.5 * scale, cy + 7 * scale);
        body.quadTo(cx - 5.5 * scale, cy, cx, cy);
        body.quadTo(cx + 5.5 * scale, cy, cx + 5.5 * scale, cy + 7 * scale);
        body.closeSubpath();
        m_p.drawPath(body);
    }
    void disc(qreal cx, qreal cy, qreal r)
    {
        pen(Ink, 1.3);
        fill(QColor(0xd8, 0xdf, 0xea));
        ellipse(cx, cy, r, r);
        fill(Blue);
        ellipse(cx, cy, r / 3, r / 3);
    }
    // (x, y) is the corner of the note's box, not its head: the stem stands at x + 5 and the head
    // hangs to its lower left, around (x + 2.5, y + 12).
    void note(qreal x, qreal y)
    {
        pen(Violet, 2);
        line(x + 5, y + 12, x + 5, y);
        line(x + 5, y, x + 11, y + 2);
        fill(Violet);
        ellipse(x + 2.5, y + 12, 2.8, 2.2);
    }
    // The order of the shapes makes the solid look: the body first, the bottom ellipse over its
    // lower edge, a patch over the seam, and the lighter lid last, over the body's upper edge.
    void cylinder(qreal x, qreal y, qreal w, qreal h, const QColor &colour)
    {
        pen(colour.darker(140), 1.4);
        fill(colour);
        QPainterPath side;
        side.addRect(QRectF(x, y + 2, w, h - 4));
        m_p.drawRect(QRectF(x, y + 2, w, h - 4));
        m_p.drawEllipse(QRectF(x, y + h - 5, w, 5));
        m_p.setPen(Qt::NoPen);
        // Without an outline, this strip hides the upper arc of the bottom ellipse, which would
        // otherwise cross the body. It is inset by 0.7 on each side so that the body's side
        // strokes remain visible.
        m_p.drawRect(QRectF(x + 0.7, y + h - 6, w - 1.4, 3));
        // The patch switched the pen off, so it is set again for the lid's outline.
        pen(colour.darker(140), 1.4);
        fill(colour.lighter(130));
        m_p.drawEllipse(QRectF(x, y, w, 5));
    }
    // y2 is the tip and must lie below y1, since the head's two strokes start 4 units above it. In
    // arrowUp the tip y2 lies above y1 and the strokes start below it.
    void arrowDown(qreal cx, qreal y1, qreal y2, const QColor &colour)
    {
        pen(colour, 2.2);
        line(cx, y1, cx, y2);
        poly({{cx - 4, y2 - 4}, {cx, y2}, {cx + 4, y2 - 4}}, false);
    }
    void arrowUp(qreal cx, qreal y1, qreal y2, const QColor &colour)
    {
        pen(colour, 2.2);
        line(cx, y1, cx, y2);
        poly({{cx - 4, y2 + 4}, {cx, y2}, {cx + 4, y2 + 4}}, false);
    }
    // s scales both the shape and the stroke. check(4, 6, 1.3) runs through (4, 12.5), (9.2, 17.7)
    // and (19.6, 6) with a pen 3.38 wide.
    void check(qreal x, qreal y, qreal s, const QColor &colour)
    {
        pen(colour, 2.6 * s);
        poly({{x, y + 5 * s}, {x + 4 * s, y + 9 * s}, {x + 12 * s, y}}, false);
    }
    void magnifier(qreal cx, qreal cy, qreal r)
    {
        pen(Ink, 2.2);
        fill(QColor(0xdc, 0xea, 0xf8));
        ellipse(cx, cy, r, r);
        pen(Ink, 3);
        // 0.7 is close to the cosine of 45 degrees, so the handle starts at the rim of the lens:
        // for centre 10 and radius 6 it runs diagonally from 14.2 to 20.2.
        line(cx + r * 0.7, cy + r * 0.7, cx + r * 1.7, cy + r * 1.7);
    }
    void gear(qreal cx, qreal cy, qreal r, const QColor &colour)
    {
        pen(colour, 3);
        for (int i = 0; i < 8; ++i) {
            // Each tooth is the same short line, turned about the gear's centre by a multiple of
            // 45 degrees. Save and restore keep the moves and turns from adding up from one tooth
            // to the next and from shifting the circles drawn afterwards.
            m_p.save();
            m_p.translate(cx, cy);
            m_p.rotate(i * 45);
            m_p.drawLine(QPointF(0, r - 1), QPointF(0, r + 2));
            m_p.restore();
        }
        pen(colour, 2.2);
        noFill();
        ellipse(cx, cy, r, r);
        ellipse(cx, cy, r / 3, r / 3);
    }
    void grid(qreal x, qreal y, qreal w, qreal h, const QColor &head)
    {
        pen(Ink, 1.3);
        fill(Paper);
        m_p.drawRect(QRectF(x, y, w, h));
        fill(head);
        m_p.drawRect(QRectF(x, y, w, 4));
        // The row line halves the part below the 4 unit heading: with y = 4 and h = 16 that part
        // runs from 8 to 20 and the line falls at 14.
        line(x, y + h / 2 + 2, x + w, y + h / 2 + 2);
        line(x + w / 2, y + 4, x + w / 2, y + h);
    }

private:
    QPainter &m_p;
};

// g wraps the same painter as p, so pens and brushes set through g also apply to shapes drawn
// through p. Later shapes cover earlier ones, which makes the order inside a case matter. An index
// without a case paints nothing, and draw then reports it as having no image.
void paint(int index, Glyph &g, QPainter &p)
{
    switch (index) {
    case TDMGlyphs::Validate:
        g.check(4, 6, 1.3, Green);
        break;
    case TDMGlyphs::Insert:
        g.pen(Green, 3.4);
        g.line(12, 4, 12, 20);
        g.line(4, 12, 20, 12);
        break;
    case TDMGlyphs::Edit:
        g.pen(Ink, 1.3);
        g.fill(Orange);
        g.poly({{5, 19}, {6, 14}, {16, 4}, {20, 8}, {10, 18}});
        g.fill(Ink);
        g.poly({{5, 19}, {6, 15.5}, {8.5, 18}});
        break;
    case TDMGlyphs::Delete:
        g.pen(Red, 3.2);
        g.line(6, 6, 18, 18);
        g.line(18, 6, 6, 18);
        break;
    case TDMGlyphs::Search:
        g.magnifier(10, 10, 6);
        break;
    case TDMGlyphs::Reset:
        g.pen(Blue, 2.4);
        g.noFill();
        // The arc starts at 60 degrees and turns counterclockwise to 340, leaving an 80 degree gap
        // on the right. Its start, near (15.5, 5.9), lies under the arrowhead drawn next.
        g.arc(12, 12, 7, 60, 280);
        g.fill(Blue);
        g.poly({{15, 1.5}, {20, 6.5}, {13, 8.5}});
        break;
    case TDMGlyphs::CustomizeColumns:
        g.grid(3, 4, 18, 16, Blue);
        g.pen(Orange, 2.4);
        // x = 12 is the grid's own column line (3 + 18 / 2), so the orange stroke covers it and
        // sticks out above and below the table.
        g.line(12, 2, 12, 22);
        break;
    case TDMGlyphs::ClientCertificate:
        g.cylinder(3, 3, 13, 17, QColor(0x9a, 0xb8, 0xde));
        g.pen(Orange.darker(130), 1.2);
        g.fill(QColor(0xf2, 0xc2, 0x3a));
        g.ellipse(17, 15, 4, 4);
        g.fill(Red);
        g.poly({{14.5, 18}, {13.5, 23}, {16, 21.5}, {17.5, 23}, {17.5, 19}});
        break;
    case TDMGlyphs::Duplicate:
        g.sheet(3, 3, 12, 14);
        g.sheet(9, 7, 12, 14);
        break;
    case TDMGlyphs::SaveLayout:
    // Both indexes share the floppy disk; only Backup adds the arrow, which has to come last to
    // lie on the label.
    case TDMGlyphs::Backup: {
        g.pen(Ink, 1.3);
        g.fill(Blue);
        g.rect(3, 3, 18, 18, 2);
        g.fill(Paper);
        p.drawRect(QRectF(7, 3.5, 10, 6));
        g.fill(QColor(0xdc, 0xe4, 0xee));
        p.drawRect(QRectF(6, 13, 12, 8));
        if (index == TDMGlyphs::Backup)
            g.arrowDown(12, 13.5, 20, Green);
        break;
    }
    case TDMGlyphs::Database:
        g.cylinder(5, 3, 14, 18, QColor(0x9a, 0xb8, 0xde));
        break;
    case TDMGlyphs::Load:
        g.pen(Orange.darker(140), 1.3);
        g.fill(QColor(0xf4, 0xc5, 0x5c));
        g.poly({{2, 6}, {9, 6}, {11, 8}, {20, 8}, {20, 19}, {2, 19}});
        g.fill(QColor(0xf9, 0xdc, 0x8e));
        // The front flap is drawn over the back of the folder and leans to the right, which makes
        // the folder look open.
        g.poly({{2, 19}, {5, 11}, {23, 11}, {20, 19}});
        break;
    case TDMGlyphs::ExportToWorkbook:
        g.grid(2, 3, 15, 16, Green);
        g.pen(Green.darker(120), 2.4);
        g.line(13, 17, 21, 17);
        g.poly({{18, 14}, {21, 17}, {18, 20}}, false);
        break;
    case TDMGlyphs::OptimizeWidths:
        g.pen(Ink, 1.4);
        g.line(3, 4, 3, 20);
        g.line(21, 4, 21, 20);
        g.pen(Blue, 2.2);
        g.line(6, 12, 18, 12);
        g.poly({{9, 9}, {6, 12}, {9, 15}}, false);
        g.poly({{15, 9}, {18, 12}, {15, 15}}, false);
        break;
    case TDMGlyphs::Dormant: {
        g.pen(Blue.darker(130), 1.3);
        g.fill(QColor(0xf2, 0xd7, 0x6b));
        QPainterPath moon;
        moon.addEllipse(QPointF(10, 13), 8, 8);
        QPainterPath bite;
        bite.addEllipse(QPointF(15, 9), 7, 7);
        // The crescent is a true difference of two circles. Painting a second circle over the
        // first would not do, as the background must stay transparent.
        p.drawPath(moon.subtracted(bite));
        g.pen(Blue, 1.4);
        g.text(QRectF(12, 1, 12, 10), QStringLiteral("z"), 9);
        break;
    }
    case TDMGlyphs::People:
        g.person(8, 12, 0.9, QColor(0x8f, 0xb4, 0xe6));
        // Drawn second and larger, this figure overlaps the first and stands in front of it.
        g.person(15, 11, 1.1, Blue);
        break;
    case TDMGlyphs::Directory:
        g.pen(Ink, 1.3);
        g.fill(QColor(0xc9, 0x8a, 0x4b));
        g.rect(4, 2, 16, 20, 1.5);
        g.fill(Paper);
        p.drawRect(QRectF(7, 4, 11, 16));
        g.person(12.5, 12, 0.65, Blue);
        break;
    case TDMGlyphs::Artist:
        g.person(10, 12, 1.05, Violet);
        g.note(14, 3);
        break;
    case TDMGlyphs::Contract:
        g.sheet(4, 2, 15, 20);
        g.pen(QColor(0x99, 0x99, 0x99), 1.2);
        // Gives three lines of text, at 7, 10 and 13, leaving the foot of the sheet for the
        // signature stroke.
        for (int y = 7; y <= 13; y += 3)
            g.line(7, y, 16, y);
        g.pen(Blue, 1.5);
        g.poly({{7, 18}, {9, 16}, {11, 19}, {13, 16}, {16, 18}}, false);
        break;
    case TDMGlyphs::Title:
        g.note(5, 4);
        g.note(11, 6);
        break;
    case TDMGlyphs::Support:
        g.disc(12, 12, 9);
        break;
    case TDMGlyphs::Project:
        g.pen(Ink, 1.3);
        g.fill(QColor(0xf4, 0xc5, 0x5c));
        g.poly({{2, 6}, {9, 6}, {11, 8}, {22, 8}, {22, 20}, {2, 20}});
        g.disc(12, 14, 4.5);
        break;
    case TDMGlyphs::Campaign:
        g.pen(Ink, 1.3);
        g.fill(Orange);
        g.poly({{3, 10}, {14, 4}, {14, 20}, {3, 14}});
        g.fill(Paper);
        g.rect(14, 8, 4, 8, 1);
        g.pen(Orange, 1.6);
        g.line(19, 8, 22, 6);
        g.line(19, 16, 22, 18);
        break;
    case TDMGlyphs::Mapping:
        g.pen(Blue, 2.2);
        g.line(3, 8, 19, 8);
        g.poly({{16, 5}, {19, 8}, {16, 11}}, false);
        g.pen(Green, 2.2);
        g.line(21, 16, 5, 16);
        g.poly({{8, 13}, {5, 16}, {8, 19}}, false);
        break;
    case TDMGlyphs::Country:
        g.pen(Blue.darker(120), 1.5);
        g.fill(QColor(0xc8, 0xe0, 0xf7));
        g.ellipse(12, 12, 9, 9);
        g.noFill();
        g.ellipse(12, 12, 4, 9);
        g.line(3, 12, 21, 12);
        break;
    case TDMGlyphs::Import:
        g.grid(3, 9, 18, 12, Green);
        g.arrowDown(12, 1, 11, Blue);
        break;
    case TDMGlyphs::ImportList:
        g.sheet(4, 2, 16, 20);
        g.pen(Blue, 1.8);
        // Gives three entries, at 7, 12 and 17, each a short bullet stroke followed by its text
        // stroke.
        for (int y = 7; y <= 17; y += 5) {
            g.line(7, y, 9, y);
            g.line(11, y, 17, y);
        }
        break;
    case TDMGlyphs::Sales:
        g.pen(Ink, 1.3);
        g.fill(Green);
        // The three bars share the baseline y = 21, so a change of a bar's top needs the opposite
        // change of its height: 13 + 8, 8 + 13, 4 + 17.
        p.drawRect(QRectF(4, 13, 4, 8));
        p.drawRect(QRectF(10, 8, 4, 13));
        p.drawRect(QRectF(16, 4, 4, 17));
        break;
    case TDMGlyphs::Statements:
        g.sheet(4, 2, 16, 20);
        g.pen(Green.darker(120), 1.3);
        g.text(QRectF(4, 6, 16, 14), QStringLiteral("€"), 13);
        break;
    case TDMGlyphs::Tasks:
        g.pen(Ink, 1.5);
        g.fill(Paper);
        g.ellipse(12, 12, 9, 9);
        g.pen(Blue, 2.2);
        g.line(12, 12, 12, 6);
        g.line(12, 12, 16, 14);
        break;
    case TDMGlyphs::Configuration:
        g.gear(12, 12, 6.5, QColor(0x5a, 0x67, 0x78));
        break;
    case TDMGlyphs::Quit:
        g.pen(Ink, 1.4);
        g.fill(QColor(0xc9, 0x8a, 0x4b));
        p.drawRect(QRectF(4, 3, 10, 18));
        g.pen(Red, 2.4);
        g.line(11, 12, 21, 12);
        g.poly({{18, 9}, {21, 12}, {18, 15}}, false);
        break;
    case TDMGlyphs::Tabs:
        g.pen(Ink, 1.3);
        g.fill(QColor(0xdc, 0xe4, 0xee));
        g.rect(2, 8, 20, 13, 1);
        g.fill(Blue);
        // This tab is one unit taller than the other and reaches 9, past the page's top edge at 8,
        // so it covers that edge and looks like the selected one.
        g.rect(2, 4, 7, 5, 1);
        g.fill(QColor(0xb4, 0xc4, 0xd8));
        g.rect(9, 4, 7, 4, 1);
        break;
    case TDMGlyphs::Check:
        g.cylinder(3, 3, 13, 17, QColor(0x9a, 0xb8, 0xde));
        g.check(11, 12, 0.9, Green);
        break;
    case TDMGlyphs::Console:
        g.pen(Ink, 1.3);
        g.fill(QColor(0x2b, 0x30, 0x38));
        g.rect(2, 4, 20, 16, 2);
        g.pen(QColor(0x8e, 0xe0, 0x8e), 1.8);
        g.poly({{6, 9}, {9, 12}, {6, 15}}, false);
        g.line(11, 15, 17, 15);
        break;
    case TDMGlyphs::Language:
        g.pen(Ink, 1.3);
        g.fill(QColor(0xdc, 0xea, 0xf8));
        g.rect(2, 3, 14, 11, 2);
        g.fill(QColor(0xfd, 0xe7, 0xb6));
        g.rect(8, 10, 14, 11, 2);
        g.pen(Ink, 1);
        // The letters come after both boxes, as the second box overlaps the first and would cover
        // part of its text area. Each text box repeats the rectangle of its own frame.
        g.text(QRectF(2, 3, 14, 11), QStringLiteral("A"), 9);
        g.text(QRectF(8, 10, 14, 11), QStringLiteral("é"), 9);
        break;
    case TDMGlyphs::Cleanup:
        g.pen(QColor(0x8a, 0x5a, 0x2b), 2.2);
        g.line(18, 2, 11, 13);
        g.pen(Ink, 1.2);
        g.fill(Orange);
        g.poly({{7, 12}, {14, 15}, {11, 22}, {3, 19}});
        break;
    case TDMGlyphs::Sequences:
        g.pen(Ink, 1.2);
        for (int i = 0; i < 3; ++i) {
            g.fill(i == 1 ? Orange : QColor(0xdc, 0xe4, 0xee));
            // The boxes start at 2, 9 and 16; the digits below use the same rectangles, so both
            // must be moved together.
            g.rect(2 + i * 7, 7, 6, 10, 1);
        }
        g.pen(Ink, 1);
        g.text(QRectF(2, 7, 6, 10), QStringLiteral("1"), 8);
        g.text(QRectF(9, 7, 6, 10), QStringLiteral("2"), 8);
        g.text(QRectF(16, 7, 6, 10), QStringLiteral("3"), 8);
        break;
    case TDMGlyphs::Restore:
        g.cylinder(5, 8, 14, 14, QColor(0x9a, 0xb8, 0xde));
        g.arrowUp(12, 9, 1.5, Green);
        break;
    case TDMGlyphs::BulkImport:
        g.cylinder(12, 6, 10, 15, QColor(0x9a, 0xb8, 0xde));
        g.grid(2, 3, 10, 10, Green);
        g.pen(Blue, 2);
        g.line(7, 16, 11, 16);
        break;
    case TDMGlyphs::Translations:
        g.sheet(5, 2, 14, 20);
        g.pen(Blue, 1);
        g.text(QRectF(5, 5, 14, 7), QStringLiteral("fr"), 7);
        g.text(QRectF(5, 13, 14, 7), QStringLiteral("en"), 7);
        break;
    case TDMGlyphs::Ticket:
        g.pen(Ink, 1.3);
        g.fill(QColor(0xf2, 0xd7, 0x6b));
        g.rect(3, 5, 18, 14, 2);
        g.pen(Red, 2.4);
        g.line(12, 8, 12, 13);
        // The line is only 0.2 long, but the round caps of the 2.4 wide pen turn it into the dot
        // of the exclamation mark.
        g.line(12, 16, 12, 16.2);
        break;
    case TDMGlyphs::Report:
        g.sheet(4, 2, 16, 20);
        g.pen(QColor(0x99, 0x99, 0x99), 1.2);
        // Gives four lines, at 7, 10, 13 and 16.
        for (int y = 7; y <= 17; y += 3)
            g.line(7, y, 17, y);
        break;
    case TDMGlyphs::Test:
        g.pen(Ink, 1.3);
        g.fill(QColor(0xc8, 0xe0, 0xf7));
        g.poly({{9, 3}, {15, 3}, {14, 4}, {14, 10}, {20, 20}, {4, 20}, {10, 10}, {10, 4}});
        g.fill(Green);
        g.poly({{7, 16}, {17, 16}, {19.5, 19.5}, {4.5, 19.5}});
        break;
    case TDMGlyphs::Version:
        g.pen(Blue.darker(120), 1.4);
        g.fill(QColor(0xc8, 0xe0, 0xf7));
        g.ellipse(12, 12, 9, 9);
        g.pen(Blue.darker(140), 1.2);
        g.text(QRectF(3, 3, 18, 18), QStringLiteral("i"), 13);
        break;
    default:
        break;
    }
}

} // namespace

// Built on the first call and kept until the program ends. The object holds no data, as draw is
// static and works without it.
TDMGlyphs &TDMGlyphs::instance()
{
    static TDMGlyphs glyphs;
    return glyphs;
}

// Paints the whole glyph to find the answer, so it costs as much as fetching the image.
bool TDMGlyphs::hasImage(int index) const
{
    return !draw(index, SmallSize).isNull();
}

// Needs a running QGuiApplication, as it builds a QPixmap. Indexes outside 0 to Count - 1 are
// turned away before anything is allocated; gaps inside the range are found by looking at the
// painted pixels.
QPixmap TDMGlyphs::draw(int index, int size)
{
    if (index < 0 || index >= Count)
        return {};
    // Four times the large size on each side, so that the reduction smooths the edges. The factor
    // must match the scale given to the painter below, or the grid would no longer fill the
    // canvas.
    QImage image(LargeSize * 4, LargeSize * 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    bool painted = false;
    {
        // The inner block destroys the painter, and so ends the painting, before the pixels are
        // read and the image is scaled.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(4, 4);
        Glyph g(p);
        paint(index, g, p);
    }
    // An index without a glyph leaves the image empty.
    for (int y = 0; y < image.height() && !painted; ++y) {
        // The format stores one 32-bit ARGB value per pixel, which is what allows a line to be
        // read as QRgb. One pixel that is not fully transparent is enough, and the outer loop then
        // stops too.
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 0) {
                painted = true;
                break;
            }
        }
    }
    if (!painted)
        return {};
    // Drawn large and scaled down: the small images are the large ones made smaller.
    return QPixmap::fromImage(
        image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

QIcon TDMGlyphs::ilLarge(int index) const
{
    const QPixmap pixmap = draw(index, LargeSize);
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

// Reduces the 24 pixel image rather than the canvas, so the small icon is made from the very
// pixels that ilLarge shows.
QIcon TDMGlyphs::ilGeneral(int index) const
{
    const QPixmap large = draw(index, LargeSize);
    if (large.isNull())
        return {};
    return QIcon(
        large.scaled(SmallSize, SmallSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// Qt picks the pixmap that suits the size a widget asks for. Both come from one painting, the
// small one reduced from the large as in ilGeneral.
QIcon TDMGlyphs::icon(int index) const
{
    QIcon both;
    const QPixmap large = draw(index, LargeSize);
    if (large.isNull())
        return both;
    both.addPixmap(large);
    both.addPixmap(
        large.scaled(SmallSize, SmallSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return both;
}
