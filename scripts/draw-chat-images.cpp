// Draws the chat windows' toolbar images (force display and save of the text
// box, a new private conversation) into app/resources/images, in the style of
// the conference window's header images. Build and run by hand when an image changes:
//   g++ -std=c++20 -fPIC scripts/draw-chat-images.cpp -o /tmp/draw-chat $(pkg-config --cflags --libs Qt6Gui)
//   QT_QPA_PLATFORM=offscreen /tmp/draw-chat app/resources/images
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>

static void save(const QString& dir, const QString& name, std::function<void(QPainter&, double)> draw) {
    const int size = 64;
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, size);
    p.end();
    img.save(dir + "/" + name + ".png");
}

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString d = argv[1];
    const QColor dark(60, 60, 60);
    // A window pushed to the front: a window frame with a bold "!" in it.
    save(d, "forcedisplay", [&](QPainter& p, double s) {
        p.setPen(QPen(dark, s * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(s * 0.1, s * 0.14, s * 0.8, s * 0.72), s * 0.06, s * 0.06);
        p.setPen(Qt::NoPen);
        p.setBrush(dark);
        p.drawRect(QRectF(s * 0.1, s * 0.14, s * 0.8, s * 0.14));
        p.drawRoundedRect(QRectF(s * 0.45, s * 0.36, s * 0.1, s * 0.28), s * 0.04, s * 0.04);
        p.drawEllipse(QPointF(s * 0.5, s * 0.74), s * 0.055, s * 0.055);
    });
    // Save: an arrow down into a tray.
    save(d, "save_textbox", [&](QPainter& p, double s) {
        p.setPen(QPen(dark, s * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath tray;
        tray.moveTo(s * 0.14, s * 0.56);
        tray.lineTo(s * 0.14, s * 0.86);
        tray.lineTo(s * 0.86, s * 0.86);
        tray.lineTo(s * 0.86, s * 0.56);
        p.drawPath(tray);
        p.drawLine(QPointF(s * 0.5, s * 0.1), QPointF(s * 0.5, s * 0.6));
        p.setPen(Qt::NoPen);
        p.setBrush(dark);
        QPainterPath head;
        head.moveTo(s * 0.3, s * 0.5);
        head.lineTo(s * 0.7, s * 0.5);
        head.lineTo(s * 0.5, s * 0.74);
        head.closeSubpath();
        p.drawPath(head);
    });
    // A new conversation: the message bubble with a plus.
    save(d, "create_newmessage", [&](QPainter& p, double s) {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(s * 0.1, s * 0.16, s * 0.8, s * 0.54), s * 0.14, s * 0.14);
        QPainterPath tail;
        tail.moveTo(s * 0.24, s * 0.62);
        tail.lineTo(s * 0.2, s * 0.86);
        tail.lineTo(s * 0.44, s * 0.66);
        tail.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(dark);
        p.drawPath(bubble.united(tail));
        p.setPen(QPen(Qt::white, s * 0.08, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s * 0.5, s * 0.28), QPointF(s * 0.5, s * 0.58));
        p.drawLine(QPointF(s * 0.35, s * 0.43), QPointF(s * 0.65, s * 0.43));
    });
}
