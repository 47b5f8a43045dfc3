// Draws the document window's tool images into app/resources/images: the pen,
// the eraser, fit to width and fit to window, each plain (dark grey) and
// chosen ("_select", blue), 24 x 24 like the pointer button's images. Build
// and run by hand when an image changes:
//   g++ -std=c++20 -fPIC scripts/draw-docshare-tool-images.cpp -o /tmp/draw-docshare $(pkg-config --cflags
//   --libs Qt6Gui) QT_QPA_PLATFORM=offscreen /tmp/draw-docshare app/resources/images
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>

static const QColor kPlain(0x3c, 0x3c, 0x3c);
static const QColor kChosen(0x1e, 0x78, 0xe6);

static void save(const QString& dir, const QString& name, std::function<void(QPainter&, QColor)> draw) {
    for (const bool chosen : {false, true}) {
        QImage img(24, 24, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p, chosen ? kChosen : kPlain);
        p.end();
        img.save(dir + "/" + name + (chosen ? "_select" : "") + ".png");
    }
}

// A pencil lying from the bottom left to the top right, its tip at the bottom left.
static void pen(QPainter& p, QColor c) {
    p.translate(12, 12);
    p.rotate(-45);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRect(QRectF(-4, -3, 12, 6));             // the body
    p.drawRoundedRect(QRectF(9, -3, 3, 6), 1, 1);  // the cap
    QPainterPath tip;
    tip.moveTo(-5, -3);
    tip.lineTo(-11, 0);
    tip.lineTo(-5, 3);
    tip.closeSubpath();
    p.drawPath(tip);
}

// A rubber block lying askew, its lower half outlined only.
static void eraser(QPainter& p, QColor c) {
    p.translate(12, 12);
    p.rotate(-35);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(-1, -5, 9, 10), 1.5, 1.5);
    p.setPen(QPen(c, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(-9, -5, 8.5, 10), 1.5, 1.5);
    p.resetTransform();
    p.drawLine(QPointF(4, 21), QPointF(20, 21));
}

// A two-headed arrow between two upright bars.
static void setwidth(QPainter& p, QColor c) {
    p.setPen(QPen(c, 2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(3, 5), QPointF(3, 19));
    p.drawLine(QPointF(21, 5), QPointF(21, 19));
    p.drawLine(QPointF(7, 12), QPointF(17, 12));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPainterPath heads;
    heads.moveTo(5, 12);
    heads.lineTo(10, 8);
    heads.lineTo(10, 16);
    heads.closeSubpath();
    heads.moveTo(19, 12);
    heads.lineTo(14, 8);
    heads.lineTo(14, 16);
    heads.closeSubpath();
    p.drawPath(heads);
}

// A frame with arrows pointing into its four corners.
static void setsize(QPainter& p, QColor c) {
    p.setPen(QPen(c, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(3, 3, 18, 18));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const QPointF corners[] = {{6, 6}, {18, 6}, {6, 18}, {18, 18}};
    for (const QPointF& corner : corners) {
        const double dx = corner.x() < 12 ? 1 : -1, dy = corner.y() < 12 ? 1 : -1;
        QPainterPath head;
        head.moveTo(corner);
        head.lineTo(corner + QPointF(5 * dx, 0));
        head.lineTo(corner + QPointF(0, 5 * dy));
        head.closeSubpath();
        p.drawPath(head);
        p.setPen(QPen(c, 1.6));
        p.drawLine(corner + QPointF(2 * dx, 2 * dy), QPointF(12, 12) - QPointF(2 * dx, 2 * dy));
        p.setPen(Qt::NoPen);
    }
}

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("app/resources/images");
    save(dir, "pen", pen);
    save(dir, "eraser", eraser);
    save(dir, "setwidth", setwidth);
    save(dir, "setsize", setsize);
    return 0;
}
