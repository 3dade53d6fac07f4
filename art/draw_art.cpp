// Draws every picture the program shows and writes them as PNG files into the folder given as
// the only argument: each at its size (name.png) and at twice its size for dense screens
// (name@2x.png), and the program's icon at the sizes desktops ask for (icons/tenmado-N.png). The
// bar's title zones, its highlights and the gaze bounds rely on exact pixel places, so the layout
// is checked after drawing and a misplaced picture fails the run.

#include <QColor>
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The sixteen-colour palette the pictures keep to, plus the two greys the bar itself uses.
const QColor black(0, 0, 0);
const QColor white(255, 255, 255);
const QColor buttonFace(192, 192, 192);
const QColor shadow(128, 128, 128);
const QColor red(255, 0, 0);
const QColor darkRed(128, 0, 0);
const QColor blue(0, 0, 255);
const QColor navy(0, 0, 128);
const QColor yellow(255, 255, 0);
const QColor olive(128, 128, 0);
const QColor green(0, 255, 0);
const QColor cyan(0, 255, 255);
const QColor barGrey(204, 204, 204);
const QColor highlightGrey(208, 208, 208);

const QString pGothic = QStringLiteral("ＭＳ Ｐゴシック");
const QString gothic = QStringLiteral("ＭＳ ゴシック");

// Collects the layout checks that failed, so a misplaced picture never goes out quietly.
struct Report {
    int failures = 0;
    void expect(bool ok, const QString& what) {
        if (!ok) {
            ++failures;
            std::fprintf(stderr, "draw_art: %s\n", qPrintable(what));
        }
    }
};

// How many pixels of the file make one pixel of the picture; the pictures are drawn in the
// pixels of their own size and come out sharp at any scale: lines and fills cover whole
// pixels, lettering and round shapes are drawn at the file's resolution.
double scale = 1;

QImage canvas(int width, int height, QImage::Format format) {
    return QImage(int(std::lround(width * scale)), int(std::lround(height * scale)), format);
}

void scaled(QPainter& p) {
    p.scale(scale, scale);
}

void dot(QPainter& p, int x, int y) {
    p.fillRect(QRect(x, y, 1, 1), p.pen().color());
}

// A line along a row or a column, both ends included.
void line(QPainter& p, QPoint from, QPoint to) {
    p.fillRect(QRect(from, to).normalized(), p.pen().color());
}
void line(QPainter& p, int x0, int y0, int x1, int y1) {
    line(p, QPoint(x0, y0), QPoint(x1, y1));
}

// The outline of a rectangle, one pixel wide, on its outermost pixels.
void outline(QPainter& p, const QRect& r) {
    line(p, r.topLeft(), r.topRight());
    line(p, r.bottomLeft(), r.bottomRight());
    line(p, r.topLeft(), r.bottomLeft());
    line(p, r.topRight(), r.bottomRight());
}

void installFontSubstitutes() {
    QFont::insertSubstitutions(pGothic,
                               {QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")});
    QFont::insertSubstitutions(gothic, {QStringLiteral("IPAGothic"), QStringLiteral("IPAPGothic")});
}

// Small lettering on grey: unsmoothed, fully hinted outlines keep it crisp at these sizes.
QFont crispFont(int pixelSize, const QString& family = pGothic) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// The pixels text really covers when drawn with its pen at (0, 0) on the baseline; advances and
// bearings alone do not say where a glyph's first and last inked columns fall.
QRect inkOf(const QFont& font, const QString& text) {
    const QFontMetrics metrics(font);
    const int pad = metrics.height();
    QImage scratch(metrics.horizontalAdvance(text) + 2 * pad, 3 * pad, QImage::Format_ARGB32);
    scratch.fill(Qt::transparent);
    QPainter painter(&scratch);
    painter.setFont(font);
    painter.setPen(black);
    painter.drawText(pad, 2 * pad, text);
    painter.end();
    QRect ink;
    for (int y = 0; y < scratch.height(); ++y) {
        for (int x = 0; x < scratch.width(); ++x) {
            if (qAlpha(scratch.pixel(x, y)) != 0) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink.translated(-pad, -2 * pad);
}

void drawText(QPainter& p, QPoint pen, const QString& text, const QFont& font,
              const QColor& colour) {
    p.setFont(font);
    p.setPen(colour);
    p.drawText(pen, text);
}

// Centres the ink rather than the advance box, so every glyph sits in the middle to the pixel.
void drawTextCentred(QPainter& p, const QRect& box, const QString& text, const QFont& font,
                     const QColor& colour) {
    const QRect ink = inkOf(font, text);
    const QPoint pen(box.left() + (box.width() - ink.width()) / 2 - ink.left(),
                     box.top() + (box.height() - ink.height()) / 2 - ink.top());
    drawText(p, pen, text, font, colour);
}

// ---- Menu titles ----------------------------------------------------------------------------

struct Title {
    QString text;
    int inkLeft; // first and last bar columns the lettering covers
    int inkRight;
    QString highlightFile;
    int highlightLeft; // where the highlight picture lies on the bar
    int highlightWidth;
};

const std::array<Title, 5> titles{{
    {QStringLiteral("ファイル"), 43, 88, QStringLiteral("hl_file.png"), 41, 48},
    {QStringLiteral("編集"), 103, 125, QStringLiteral("hl_edit.png"), 98, 29},
    {QStringLiteral("表示"), 140, 162, QStringLiteral("hl_view.png"), 134, 31},
    {QStringLiteral("特別"), 174, 196, QStringLiteral("hl_special.png"), 170, 31},
    {QStringLiteral("ヘルプ"), 208, 243, QStringLiteral("hl_help.png"), 203, 45},
}};

const int titleBaseline = 14;

// Full-width letters of the fixed-pitch Gothic give the titles their natural widths.
QFont titleFont() {
    return crispFont(12, gothic);
}

// Pen positions on the bar for each character of a title: the font's own spacing, widened or
// narrowed evenly between the characters so that the ink fills exactly the title's columns.
std::vector<int> titlePens(const Title& title) {
    const QFont font = titleFont();
    const QFontMetrics metrics(font);
    const int count = static_cast<int>(title.text.size());
    std::vector<int> pens(count, 0);
    for (int i = 1; i < count; ++i) {
        pens[i] = pens[i - 1] + metrics.horizontalAdvance(title.text[i - 1]);
    }
    const int first = inkOf(font, title.text.left(1)).left();
    const int last = pens[count - 1] + inkOf(font, title.text.right(1)).right();
    const int spare = (title.inkRight - title.inkLeft) - (last - first);
    for (int i = 0; i < count; ++i) {
        const int stretch =
            count > 1 ? static_cast<int>(std::lround(1.0 * spare * i / (count - 1))) : 0;
        pens[i] += title.inkLeft - first + stretch;
    }
    return pens;
}

// The one place a title is laid out: the bar and the highlights both draw through it, the
// highlights shifted by their own left edge, so the blue copy lands on the black original.
void drawTitle(QPainter& p, const Title& title, int pictureLeft, const QColor& colour) {
    const std::vector<int> pens = titlePens(title);
    for (int i = 0; i < static_cast<int>(pens.size()); ++i) {
        drawText(p, QPoint(pens[i] - pictureLeft, titleBaseline), title.text.mid(i, 1), titleFont(),
                 colour);
    }
}

// ---- Pixel pictures -------------------------------------------------------------------------

using Grid = std::vector<std::string_view>;
using Palette = std::map<char, QColor>;

const Palette sixteen{{'K', black},  {'W', white},   {'G', buttonFace}, {'D', shadow},
                      {'R', red},    {'r', darkRed}, {'B', blue},       {'b', navy},
                      {'Y', yellow}, {'y', olive},   {'N', green},      {'C', cyan}};

// Paints a picture written as rows of palette keys; '.' leaves the pixel as it was.
void paintGrid(QPainter& p, QPoint at, const Grid& grid, const Palette& palette) {
    for (int y = 0; y < static_cast<int>(grid.size()); ++y) {
        for (int x = 0; x < static_cast<int>(grid[y].size()); ++x) {
            if (grid[y][x] != '.') {
                p.setPen(palette.at(grid[y][x]));
                dot(p, at.x() + x, at.y() + y);
            }
        }
    }
}

QSize gridSize(const Grid& grid) {
    return {static_cast<int>(grid.front().size()), static_cast<int>(grid.size())};
}

void paintGridCentred(QPainter& p, const QRect& box, const Grid& grid, const Palette& palette) {
    const QSize size = gridSize(grid);
    paintGrid(p,
              box.topLeft() +
                  QPoint((box.width() - size.width()) / 2, (box.height() - size.height()) / 2),
              grid, palette);
}

// Both take a place in the picture's own pixels, anywhere between pixel centres.
using Shape = std::function<bool(double x, double y)>;
using Shade = std::function<QColor(double x, double y)>;

struct Ellipse {
    double cx, cy, rx, ry;
    bool contains(double x, double y) const {
        const double u = (x - cx) / rx;
        const double v = (y - cy) / ry;
        return u * u + v * v <= 1.0;
    }
    Shape shape() const {
        return [*this](double x, double y) { return contains(x, y); };
    }
};

// The outline is one pixel of the picture wide, and never thinner than one of the file.
bool onOutline(const Shape& inside, double x, double y, double width = 1) {
    return inside(x, y) && (!inside(x - width, y) || !inside(x + width, y) ||
                            !inside(x, y - width) || !inside(x, y + width));
}

// Fills a shape with its shading inside a black outline: the hard edge of an icon drawn in
// sixteen colours, with no smoothing to fringe it on whatever lies behind. Every pixel of the
// file is decided at its own centre, so a larger file shows a rounder shape.
void paintShape(QImage& image, const QRect& area, const Shape& inside, const Shade& shade) {
    const double width = std::max(1.0, 1.0 / scale);
    const QRect pixels(
        QPoint(int(std::floor(area.left() * scale)), int(std::floor(area.top() * scale))),
        QPoint(int(std::ceil((area.right() + 1) * scale)) - 1,
               int(std::ceil((area.bottom() + 1) * scale)) - 1));
    for (int py = std::max(0, pixels.top()); py <= std::min(image.height() - 1, pixels.bottom());
         ++py) {
        for (int px = std::max(0, pixels.left()); px <= std::min(image.width() - 1, pixels.right());
             ++px) {
            const double x = (px + 0.5) / scale - 0.5;
            const double y = (py + 0.5) / scale - 0.5;
            if (inside(x, y))
                image.setPixelColor(px, py, onOutline(inside, x, y, width) ? black : shade(x, y));
        }
    }
}

// ---- Bevels, frames and stripes -------------------------------------------------------------

// Nested one-pixel rings, outermost first; the bottom and right run the full length, so their
// colour wins the two far corners.
void bevel(QPainter& p, QRect r, const std::vector<QColor>& topLeft,
           const std::vector<QColor>& bottomRight) {
    for (std::size_t i = 0; i < topLeft.size(); ++i) {
        p.setPen(topLeft[i]);
        line(p, r.topLeft(), r.topRight());
        line(p, r.topLeft(), r.bottomLeft());
        p.setPen(bottomRight[i]);
        line(p, r.bottomLeft(), r.bottomRight());
        line(p, r.topRight(), r.bottomRight());
        r.adjust(1, 1, -1, -1);
    }
}

void raisedBevel(QPainter& p, const QRect& r) {
    bevel(p, r, {white, buttonFace}, {black, shadow});
}
void thinRaisedBevel(QPainter& p, const QRect& r) {
    bevel(p, r, {white}, {shadow});
}
void thinSunkenBevel(QPainter& p, const QRect& r) {
    bevel(p, r, {shadow}, {white});
}

// A window edge: black all round with a raised white and grey rim inside.
void windowFrame(QPainter& p, const QRect& r) {
    bevel(p, r, {black, white}, {black, shadow});
}

// Fine engraved lines, each dark one lit by a white one below it.
void stripes(QPainter& p, const QRect& r) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
        p.setPen((y - r.top()) % 2 == 0 ? shadow : white);
        line(p, r.left(), y, r.right(), y);
    }
}

// The rounded screen corner the bar shows: black outside a quarter circle at a top corner.
// step is +1 for the left corner (counting from x = edge rightwards) and -1 for the right one.
void roundTopCorner(QImage& image, int edge, int step) {
    const int radius = 6;
    const int pixels = int(std::lround(radius * scale));
    const int first =
        step > 0 ? int(std::lround(edge * scale)) : int(std::lround((edge + 1) * scale)) - 1;
    for (int y = 0; y < pixels; ++y) {
        for (int i = 0; i < pixels; ++i) {
            const double u = radius - (i + 0.5) / scale;
            const double v = radius - (y + 0.5) / scale;
            if (u * u + v * v > radius * radius) {
                image.setPixelColor(first + step * i, y, black);
            }
        }
    }
}

// ---- Dialog title bars ----------------------------------------------------------------------

// Both dialogs are this wide on screen; the boxes sit where their click zones lie: the close box
// under the zone at the left end, the two boxes under the zone from x 440 to 480.
const int dialogWidth = 478;
const QRect titleBarArea(2, 2, dialogWidth - 4, 18);
const QRect closeBox(9, 5, 11, 11);
const QRect shadeBox(446, 5, 11, 11);
const QRect zoomBox(461, 5, 11, 11);

void titleBox(QPainter& p, const QRect& box) {
    p.fillRect(box, barGrey);
    bevel(p, box, {black, white}, {black, shadow});
}

// The window frame's top rows and its title bar: stripes on both sides of the centred caption,
// broken around the boxes.
void paintTitleBar(QPainter& p, int windowHeight, const QString& caption) {
    windowFrame(p, QRect(0, 0, dialogWidth, windowHeight));
    p.fillRect(titleBarArea, barGrey);
    p.setPen(shadow);
    line(p, 2, 20, dialogWidth - 3, 20);
    p.setPen(black);
    line(p, 1, 21, dialogWidth - 2, 21);

    const QFont font = crispFont(12);
    const QRect ink = inkOf(font, caption);
    const QPoint pen((dialogWidth - ink.width()) / 2 - ink.left(), 15);
    stripes(p, QRect(4, closeBox.top(), dialogWidth - 8, closeBox.height()));
    for (const QRect& box : {closeBox, shadeBox, zoomBox}) {
        p.fillRect(box.adjusted(-2, 0, 2, 0), barGrey);
        titleBox(p, box);
    }
    p.fillRect(QRect(pen.x() + ink.left() - 6, closeBox.top(), ink.width() + 12, closeBox.height()),
               barGrey);
    drawText(p, pen, caption, font, black);

    p.setPen(black);
    outline(p, QRect(shadeBox.x() + 3, shadeBox.y() + 4, 5, 3));
    outline(p, QRect(zoomBox.x() + 3, zoomBox.y() + 3, 5, 5));
}

// ---- The bar --------------------------------------------------------------------------------

const Grid skylightLogo{
    "...KKKKKK...", "..KCCCCCCK..", ".KCCCYYCCCK.", "KCCCYYYYCCCK", "KCCCYYYYCCCK", "KKKKKKKKKKKK",
    "KBBBBKKNNNNK", "KBBBBKKNNNNK", "KBBBBKKNNNNK", "KBBBBKKNNNNK", "KBBBBKKNNNNK", "KKKKKKKKKKKK",
};

const Grid pencilIcon{
    "............KK..", "...........KRRK.", "..........KRRRrK", ".........KWRRrrK",
    "........KWGGrrK.", ".......KWYGDDK..", "......KWYYyDK...", ".....KWYYyyK....",
    "....KWYYyyK.....", "...KWYYyyK......", "..KWYYyyK.......", ".KWYYyyK........",
    ".KWWGGK.........", "KWWWGK..........", "KKWGK...........", "KKKK............",
};

const Grid balloonIcon{
    "................", "....KKKKKKKK....", "..KKRRRRRRRRKK..", ".KRRRRRRRRRRRRK.",
    ".KRRRRRRRRRRRRK.", "KRRRWWRRWWRRWWRK", "KRRRWWRRWWRRWWRK", "KRRRRRRRRRRRRRRK",
    ".KRRRRRRRRRRRRK.", ".KRRRRRRRRRRRRK.", "..KKRRRRRRRRKK..", "....KRRKKKKK....",
    "....KRK.........", "...KRK..........", "...KK...........", "................",
};

// L, M and S are the lit, middle and shaded tones; each use of the face picks its own colours.
const Grid smallFace{
    "......KKKK......", "....KKLLMMKK....", "...KLLMMMMMMK...", "..KLLMMMMMMMMK..",
    ".KLLMKKMMKKMMSK.", ".KLMMKKMMKKMMSK.", "KLLMMKKMMKKMMSSK", "KLMMMMMMMMMMMSSK",
    "KMMMMMMMMMMMSSSK", "KMMKMMMMMMMMKSSK", ".KMMKMMMMMMKSSK.", ".KMMMKKKKKKSSSK.",
    "..KMMMMMSSSSSK..", "...KMMSSSSSSK...", "....KKSSSSKK....", "......KKKK......",
};

Palette faceTones(const QColor& lit, const QColor& middle, const QColor& shaded) {
    return {{'K', black}, {'L', lit}, {'M', middle}, {'S', shaded}};
}

QImage leftArtwork() {
    const int width = 545;
    QImage image = canvas(width, 21, QImage::Format_RGB32);
    image.fill(barGrey);
    QPainter p(&image);
    scaled(p);
    paintGrid(p, {18, 4}, skylightLogo, sixteen);
    for (const Title& title : titles) {
        drawTitle(p, title, 0, black);
    }
    p.setPen(black);
    line(p, 0, 19, width - 1, 19);
    p.setPen(white);
    line(p, 0, 20, width - 1, 20);
    p.end();
    roundTopCorner(image, 0, 1);
    return image;
}

QImage rightArtwork() {
    const int width = 745;
    QImage image = canvas(width, 20, QImage::Format_RGB32);
    image.fill(barGrey);
    QPainter p(&image);
    scaled(p);
    paintGrid(p, {658, 2}, pencilIcon, sixteen);
    paintGrid(p, {688, 2}, balloonIcon, sixteen);
    paintGrid(p, {718, 2}, smallFace, faceTones(blue, blue, navy));
    p.setPen(black);
    line(p, 0, 19, width - 1, 19);
    p.end();
    roundTopCorner(image, width - 1, -1);
    return image;
}

QImage highlight(const Title& title) {
    QImage image = canvas(title.highlightWidth, 23, QImage::Format_RGB32);
    image.fill(highlightGrey);
    QPainter p(&image);
    scaled(p);
    const int right = title.highlightWidth - 1;
    p.setPen(white);
    line(p, 0, 0, right, 0);
    p.fillRect(0, 20, title.highlightWidth, 3, white);
    p.setPen(black);
    line(p, 0, 19, right, 19);
    drawTitle(p, title, title.highlightLeft, blue);
    return image;
}

// ---- Icons ----------------------------------------------------------------------------------

QImage transparentImage(int width, int height) {
    QImage image = canvas(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// A round grey face lit from the upper left, with oval eyes and a smile.
QImage faceIcon() {
    QImage image = transparentImage(32, 32);
    const double c = 15.5;
    const Ellipse head{c, c, 15.7, 15.7};
    const std::array<Ellipse, 2> eyes{{{c - 5.5, c - 3.5, 2.2, 3.6}, {c + 5.5, c - 3.5, 2.2, 3.6}}};
    const auto smile = [c](double x, double y) {
        const double d = std::hypot(x - c, y - (c - 2));
        return std::abs(d - 10) <= 0.9 && y > c + 3 && std::abs(x - c) < 8;
    };
    const auto shade = [&](double x, double y) {
        if (eyes[0].contains(x, y) || eyes[1].contains(x, y) || smile(x, y)) {
            return black;
        }
        const double towardsShadow = (x - c) + (y - c);
        return towardsShadow < -14 ? white : towardsShadow < 8.5 ? buttonFace : shadow;
    };
    paintShape(image, QRect(0, 0, 32, 32), head.shape(), shade);
    return image;
}

QImage smallFaceIcon() {
    QImage image = transparentImage(16, 16);
    QPainter p(&image);
    scaled(p);
    paintGrid(p, {0, 0}, smallFace, faceTones(white, buttonFace, shadow));
    return image;
}

// ---- Gaze eyes ------------------------------------------------------------------------------

// The pair spans x 1-29 and y 2-15, the two ovals sharing their middle column.
const std::array<Ellipse, 2> eyeOvals{{{8, 8.5, 7.5, 7.0}, {22, 8.5, 7.5, 7.0}}};

struct Gaze {
    std::array<QPoint, 2> pupils; // centre of each eye's pupil
};

// Frame by frame, the way the eyes look: cross-eyed down, then from hard left round the bottom
// to hard right.
const std::array<Gaze, 10> gazes{{
    {{{{10, 11}, {20, 11}}}},
    {{{{4, 8}, {18, 8}}}},
    {{{{4, 10}, {18, 10}}}},
    {{{{5, 11}, {19, 11}}}},
    {{{{7, 12}, {21, 12}}}},
    {{{{8, 12}, {22, 12}}}},
    {{{{9, 12}, {23, 12}}}},
    {{{{11, 11}, {25, 11}}}},
    {{{{12, 10}, {26, 10}}}},
    {{{{12, 8}, {26, 8}}}},
}};

// A pupil five pixels across with its corners cut, the roundest disc at that size.
bool inPupil(QPoint centre, double x, double y) {
    const double dx = std::abs(x - centre.x());
    const double dy = std::abs(y - centre.y());
    return dx <= 2 && dy <= 2 && dx + dy < 4;
}

QImage gazeFrame(const Gaze& gaze) {
    QImage image = transparentImage(32, 32);
    for (int eye = 0; eye < 2; ++eye) {
        const QPoint pupil = gaze.pupils[eye];
        paintShape(image, QRect(0, 0, 32, 32), eyeOvals[eye].shape(),
                   [pupil](double x, double y) { return inPupil(pupil, x, y) ? black : white; });
    }
    return image;
}

// ---- Dialog pictures ------------------------------------------------------------------------

// A red stop sign with a white cross, 32 pixels across, shaded at its lower right rim.
void paintStopIcon(QImage& image, QPoint topLeft) {
    const double cx = topLeft.x() + 15.5;
    const double cy = topLeft.y() + 15.5;
    const Ellipse disc{cx, cy, 15.7, 15.7};
    const auto shade = [cx, cy](double x, double y) {
        const double u = x - cx;
        const double v = y - cy;
        const bool cross = (std::abs(u - v) <= 1.0 || std::abs(u + v) <= 1.0) && std::abs(u) < 8 &&
                           std::abs(v) < 8;
        return cross ? white : u + v > 16 ? darkRed : red;
    };
    paintShape(image, QRect(topLeft, QSize(32, 32)), disc.shape(), shade);
}

// A default push button: the black ring of the default, a raised face and a centred caption.
void paintButton(QPainter& p, const QRect& r, const QString& caption) {
    p.fillRect(r, buttonFace);
    bevel(p, r, {black, white}, {black, black});
    bevel(p, r.adjusted(2, 2, -2, -2), {buttonFace}, {shadow});
    drawTextCentred(p, r, caption, crispFont(12), black);
}

QImage makersPagePicture() {
    QImage image = canvas(dialogWidth, 125, QImage::Format_RGB32);
    image.fill(buttonFace);
    paintStopIcon(image, {14, 34});
    QPainter p(&image);
    scaled(p);
    paintTitleBar(p, 125, QStringLiteral("Tenmado"));
    const QFont font = crispFont(12);
    drawText(p, {60, 47}, QStringLiteral("このプログラムは不正な処理を行ったのではありません"),
             font, black);
    drawText(p, {60, 67}, QStringLiteral("プログラムの製造元に行ってみましょう"), font, black);
    paintButton(p, QRect(392, 32, 73, 25), QStringLiteral("閉じる(C)"));
    return image;
}

QImage registrationTitlePicture() {
    QImage image = canvas(483, 23, QImage::Format_RGB32);
    image.fill(buttonFace);
    QPainter p(&image);
    scaled(p);
    // The dialog is 129 pixels high; only the top of its frame falls in this picture.
    paintTitleBar(p, 129, QStringLiteral("Tenmado"));
    return image;
}

// ---- Input-method palette -------------------------------------------------------------------

const Grid keyboardIcon{
    "KKKKKKKKKKKKKKKK", "KWWWWWWWWWWWWWWK", "KWKWKWKWKWKWKWDK",
    "KWWWWWWWWWWWWWDK", "KWWKWKWKWKWKWWDK", "KWWWWWWWWWWWWWDK",
    "KWWWKKKKKKKKWWDK", "KWDDDDDDDDDDDDDK", "KKKKKKKKKKKKKKKK",
};

const Grid bookIcon{
    ".KKKKKKKKKK", "KbBBBBBBBBK", "KbBBBBBBBBK", "KbBBWWWWBBK", "KbBBBBBBBBK", "KbBBBBBBBBK",
    "KbBBBBBBBBK", "KbBBBBBBBBK", "KbKKKKKKKKK", "KbWWWWWWWWK", ".KKKKKKKKKK",
};

const Grid listIcon{
    "KKKKKKKKKKKK", "KWWWWWWWWWWK", "KWKWKKKKKKWK", "KWWWWWWWWWWK", "KWKWKKKKKKWK", "KWWWWWWWWWWK",
    "KWKWKKKKKKWK", "KWWWWWWWWWWK", "KWKWKKKKKKWK", "KWWWWWWWWWWK", "KKKKKKKKKKKK",
};

const Grid questionIcon{
    "..KKKK...", ".KBBBBK..", "KBBKKBBK.", "KKK.KBBK.", "....KBBK.", "...KBBK..", "..KBBK...",
    "..KKKK...", ".........", "..KKKK...", "..KBBK...", "..KBBK...", "..KKKK...",
};

// A latched button shows a dither of white and face grey.
void paintLatchedButton(QPainter& p, const QRect& r) {
    for (int y = r.top() + 1; y < r.bottom(); ++y) {
        for (int x = r.left() + 1; x < r.right(); ++x) {
            p.setPen((x + y) % 2 == 0 ? white : buttonFace);
            dot(p, x, y);
        }
    }
    thinSunkenBevel(p, r);
}

QImage palettePicture() {
    QImage image = canvas(125, 46, QImage::Format_RGB32);
    image.fill(buttonFace);
    QPainter p(&image);
    scaled(p);
    raisedBevel(p, QRect(0, 0, 125, 46));
    for (int x : {3, 6}) {
        thinRaisedBevel(p, QRect(x, 3, 2, 40));
    }
    const QStringList modes{QStringLiteral("あ"), QStringLiteral("カ"), QStringLiteral("Ａ"),
                            QStringLiteral("ｶ"),  QStringLiteral("A"),  QStringLiteral("般")};
    const int left = 9;
    const int span = 114;
    for (int i = 0; i < modes.size(); ++i) {
        const QRect button(left + 19 * i, 2, 19, 21);
        if (i == 0) {
            paintLatchedButton(p, button);
        } else {
            thinRaisedBevel(p, button);
        }
        drawTextCentred(p, button.translated(i == 0 ? 1 : 0, i == 0 ? 1 : 0), modes[i],
                        crispFont(12), black);
    }
    const std::array<const Grid*, 4> tools{&keyboardIcon, &bookIcon, &listIcon, &questionIcon};
    for (int i = 0; i < 4; ++i) {
        const int x0 = left + span * i / 4;
        const QRect button(x0, 23, left + span * (i + 1) / 4 - x0, 21);
        thinRaisedBevel(p, button);
        paintGridCentred(p, button, *tools[i], sixteen);
    }
    return image;
}

// ---- Checks ---------------------------------------------------------------------------------

// Every column in [from, to] with a pixel other than the background, over the given rows, must
// belong to one of the spans, and each span must start and end with such a column.
void expectInkSpans(Report& report, const QImage& image, const QString& name, int top, int bottom,
                    const QColor& background, const std::vector<std::pair<int, int>>& spans) {
    const auto inked = [&](int x) {
        for (int y = top; y <= bottom; ++y) {
            if (image.pixelColor(x, y) != background) {
                return true;
            }
        }
        return false;
    };
    for (const auto& [first, last] : spans) {
        report.expect(
            inked(first) && inked(last),
            QStringLiteral("%1: ink does not reach columns %2-%3").arg(name).arg(first).arg(last));
    }
    for (int x = 8; x < image.width() - 8; ++x) {
        bool inside = false;
        for (const auto& [first, last] : spans) {
            inside = inside || (x >= first && x <= last);
        }
        report.expect(inside || !inked(x),
                      QStringLiteral("%1: stray ink in column %2").arg(name).arg(x));
    }
}

void checkBar(Report& report, const QImage& left, const QImage& right) {
    std::vector<std::pair<int, int>> spans{{18, 29}};
    for (const Title& title : titles) {
        spans.emplace_back(title.inkLeft, title.inkRight);
    }
    expectInkSpans(report, left, QStringLiteral("image1"), 0, 18, barGrey, spans);
    expectInkSpans(report, right, QStringLiteral("image2"), 0, 18, barGrey,
                   {{658, 673}, {688, 703}, {718, 733}});
}

void checkHighlight(Report& report, const QImage& image, const Title& title) {
    expectInkSpans(report, image, title.highlightFile, 1, 18, highlightGrey,
                   {{title.inkLeft - title.highlightLeft, title.inkRight - title.highlightLeft}});
}

void checkGaze(Report& report, const QImage& image, const Gaze& gaze, int frame) {
    QRect opaque;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                opaque |= QRect(x, y, 1, 1);
            }
        }
    }
    report.expect(opaque == QRect(QPoint(1, 2), QPoint(29, 15)),
                  QStringLiteral("gaze%1: eyes do not span x 1-29, y 2-15").arg(frame));
    for (int eye = 0; eye < 2; ++eye) {
        const Shape oval = eyeOvals[eye].shape();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                report.expect(!inPupil(gaze.pupils[eye], x, y) ||
                                  (oval(x, y) && !onOutline(oval, x, y)),
                              QStringLiteral("gaze%1: pupil leaves its eye at %2,%3")
                                  .arg(frame)
                                  .arg(x)
                                  .arg(y));
            }
        }
    }
}

// ---- Output ---------------------------------------------------------------------------------

void save(Report& report, const QDir& folder, const QString& name, const QImage& image) {
    QString file = name;
    if (scale != 1)
        file.insert(file.lastIndexOf(QLatin1Char('.')), QStringLiteral("@%1x").arg(scale));
    report.expect(image.save(folder.filePath(file), "PNG"),
                  QStringLiteral("cannot write %1").arg(folder.filePath(file)));
}

// The layout is checked in the pictures' own pixels; the larger ones are drawn from the same
// places.
void drawAll(Report& report, const QDir& folder) {
    const bool check = scale == 1;
    const QImage left = leftArtwork();
    const QImage right = rightArtwork();
    if (check)
        checkBar(report, left, right);
    save(report, folder, QStringLiteral("image1.png"), left);
    save(report, folder, QStringLiteral("image2.png"), right);
    for (const Title& title : titles) {
        const QImage image = highlight(title);
        if (check)
            checkHighlight(report, image, title);
        save(report, folder, title.highlightFile, image);
    }
    for (int frame = 0; frame < static_cast<int>(gazes.size()); ++frame) {
        const QImage image = gazeFrame(gazes[frame]);
        if (check)
            checkGaze(report, image, gazes[frame], frame);
        save(report, folder, QStringLiteral("gaze%1.png").arg(frame), image);
    }
    save(report, folder, QStringLiteral("face.png"), faceIcon());
    save(report, folder, QStringLiteral("face16.png"), smallFaceIcon());
    save(report, folder, QStringLiteral("form6_title.png"), registrationTitlePicture());
    save(report, folder, QStringLiteral("form4.png"), makersPagePicture());
    save(report, folder, QStringLiteral("form3.png"), palettePicture());
}

// The program's icon for menus and launchers: the tray's face, its small picture at 16 pixels
// and the round one drawn afresh at every larger size.
void drawIcons(Report& report, const QDir& folder) {
    if (!folder.exists(QStringLiteral("icons")))
        folder.mkdir(QStringLiteral("icons"));
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        scale = size / 32.0;
        QImage icon = faceIcon();
        if (size == 16) {
            scale = 1;
            icon = smallFaceIcon();
        }
        const QString file = folder.filePath(QStringLiteral("icons/tenmado-%1.png").arg(size));
        report.expect(icon.size() == QSize(size, size) && icon.save(file, "PNG"),
                      QStringLiteral("cannot write %1").arg(file));
    }
    scale = 1;
}

} // namespace

int main(int argc, char** argv) {
    // Drawing needs fonts but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_art <folder for the pictures>\n");
        return 2;
    }
    installFontSubstitutes();
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.exists()) {
        std::fprintf(stderr, "draw_art: no folder %s\n", argv[1]);
        return 2;
    }
    Report report;
    for (const double each : {1.0, 2.0}) {
        scale = each;
        drawAll(report, folder);
    }
    scale = 1;
    drawIcons(report, folder);
    return report.failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
