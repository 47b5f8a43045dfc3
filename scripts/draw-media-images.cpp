// Draws the video tiles' images (option buttons, status marks, meter icons, pin)
// and the chat windows' toolbar pictures
// into app/resources/images. Build and run by hand when an image changes:
//   g++ -std=c++20 -fPIC scripts/draw-media-images.cpp -o /tmp/draw $(pkg-config --cflags --libs Qt6Gui)
//   QT_QPA_PLATFORM=offscreen /tmp/draw app/resources/images
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>

// Paints one square image of size by size pixels on a transparent, antialiased canvas and writes
// it as dir/name.png. It passes the size on as a double, so every drawing function scales its
// coordinates by s and the same drawing serves 28, 32, 40 and 64 pixel images.
static void save(const QString& dir, const QString& name, int size, std::function<void(QPainter&, double)> draw) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, size);
    // The painter is ended before the save so that all painting has reached the image when it is
    // written out.
    p.end();
    img.save(dir + "/" + name + ".png");
}

// A microphone: a filled rounded capsule, an open holder arc below it, then a stem and a base. At
// s = 64 the round-capped pen is 4.48 pixels wide.
static void mic(QPainter& p, double s, QColor c) {
    p.setPen(QPen(c, s * 0.07, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(c);
    p.drawRoundedRect(QRectF(s * 0.37, s * 0.12, s * 0.26, s * 0.46), s * 0.13, s * 0.13);
    p.setBrush(Qt::NoBrush);
    // Qt arc angles are in sixteenths of a degree, counted counterclockwise from three o'clock;
    // starting at 180° and sweeping 180° draws only the lower half, which is the holder under the
    // capsule.
    p.drawArc(QRectF(s * 0.25, s * 0.3, s * 0.5, s * 0.42), 180 * 16, 180 * 16);
    p.drawLine(QPointF(s * 0.5, s * 0.72), QPointF(s * 0.5, s * 0.86));
    p.drawLine(QPointF(s * 0.36, s * 0.86), QPointF(s * 0.64, s * 0.86));
}
// A loudspeaker drawn as one filled six-point path (the box and the cone). When waves is set, two
// arcs are added to the right of the cone.
static void speaker(QPainter& p, double s, QColor c, bool waves) {
    QPainterPath path;
    path.moveTo(s * 0.14, s * 0.38); path.lineTo(s * 0.3, s * 0.38); path.lineTo(s * 0.5, s * 0.2);
    path.lineTo(s * 0.5, s * 0.8); path.lineTo(s * 0.3, s * 0.62); path.lineTo(s * 0.14, s * 0.62); path.closeSubpath();
    p.setPen(Qt::NoPen); p.setBrush(c); p.drawPath(path);
    if (waves) {
        p.setPen(QPen(c, s * 0.07, Qt::SolidLine, Qt::RoundCap)); p.setBrush(Qt::NoBrush);
        // Each arc starts at -60° and sweeps 120°, so it is centred on three o'clock and bulges to
        // the right; the second, larger rectangle gives the outer wave.
        p.drawArc(QRectF(s * 0.38, s * 0.32, s * 0.24, s * 0.36), -60 * 16, 120 * 16);
        p.drawArc(QRectF(s * 0.32, s * 0.2, s * 0.44, s * 0.6), -60 * 16, 120 * 16);
    }
}
// A camera: a rounded body with a triangle whose point touches the body's right edge at mid height
// and which widens to the right.
static void camera(QPainter& p, double s, QColor c) {
    p.setPen(Qt::NoPen); p.setBrush(c);
    p.drawRoundedRect(QRectF(s * 0.1, s * 0.3, s * 0.55, s * 0.4), s * 0.06, s * 0.06);
    QPainterPath t; t.moveTo(s * 0.65, s * 0.5); t.lineTo(s * 0.9, s * 0.32); t.lineTo(s * 0.9, s * 0.68); t.closeSubpath();
    p.drawPath(t);
}
// The strike-through for the "off" images. Its colour is fixed red and is independent of the
// icon's colour, so the dark and the white icons get the same mark.
static void slash(QPainter& p, double s) {
    p.setPen(QPen(QColor(220, 30, 30), s * 0.09, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s * 0.15, s * 0.85), QPointF(s * 0.85, s * 0.15));
}

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString d = argv[1];
    // Dark grey serves the 64 pixel button images; white serves the 40 pixel speaker and
    // microphone marks.
    const QColor dark(60, 60, 60), white(255, 255, 255);
    save(d, "micon2", 64, [&](QPainter& p, double s) { mic(p, s, dark); });
    // Each "off" image redraws the matching "on" drawing and then lays the slash over it, so both
    // images of a pair share their geometry.
    save(d, "micoff2", 64, [&](QPainter& p, double s) { mic(p, s, dark); slash(p, s); });
    save(d, "tool_speaker_on", 64, [&](QPainter& p, double s) { speaker(p, s, dark, true); });
    save(d, "tool_speaker_off", 64, [&](QPainter& p, double s) { speaker(p, s, dark, false); slash(p, s); });
    save(d, "cameraon2", 64, [&](QPainter& p, double s) { camera(p, s, dark); });
    save(d, "cameraoff2", 64, [&](QPainter& p, double s) { camera(p, s, dark); slash(p, s); });
    save(d, "rec", 64, [&](QPainter& p, double s) {
        p.setPen(Qt::NoPen); p.setBrush(QColor(220, 30, 30)); p.drawEllipse(QRectF(s * 0.25, s * 0.25, s * 0.5, s * 0.5)); });
    save(d, "recstop", 64, [&](QPainter& p, double s) {
        p.setPen(Qt::NoPen); p.setBrush(dark); p.drawRect(QRectF(s * 0.28, s * 0.28, s * 0.44, s * 0.44)); });
    // Returns a drawer that captures fill by value, so each drawer it hands out keeps its own
    // colour after mark has returned. The drawer paints a filled circle inside a white ring of
    // 0.08 s.
    auto mark = [&](QColor fill) {
        return [fill](QPainter& p, double s) {
            p.setPen(QPen(QColor(255, 255, 255), s * 0.08)); p.setBrush(fill);
            p.drawEllipse(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84)); };
    };
    save(d, "video_mark_normal", 28, mark(QColor(40, 170, 60)));
    // A five-pointed star drawn with ten points. They alternate between the outer radius 0.48 s
    // and the inner radius 0.22 s, are spaced 36° apart and start straight up. At s = 28 the first
    // point is (14, 14 - 13.44 + 0.84) = (14, 1.4); the 0.03 s shift lowers the whole star.
    save(d, "video_mark_special", 28, [&](QPainter& p, double s) {
        QPainterPath star;
        for (int i = 0; i < 10; ++i) {
            const double r = (i % 2 ? 0.22 : 0.48) * s, a = -M_PI / 2 + i * M_PI / 5;
            const QPointF pt(s / 2 + r * std::cos(a), s / 2 + r * std::sin(a) + s * 0.03);
            // The first point opens the path and every later one extends it.
            i ? star.lineTo(pt) : star.moveTo(pt);
        }
        star.closeSubpath();
        p.setPen(QPen(QColor(120, 80, 0), s * 0.05)); p.setBrush(QColor(250, 190, 20)); p.drawPath(star); });
    // The grey version of the round mark with a red cross drawn over it.
    save(d, "video_mark_invalid", 28, [&](QPainter& p, double s) {
        mark(QColor(150, 150, 150))(p, s);
        p.setPen(QPen(QColor(200, 20, 20), s * 0.12, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s * 0.3, s * 0.3), QPointF(s * 0.7, s * 0.7));
        p.drawLine(QPointF(s * 0.7, s * 0.3), QPointF(s * 0.3, s * 0.7)); });
    save(d, "video_spk_active", 40, [&](QPainter& p, double s) { speaker(p, s, QColor(80, 220, 90), true); });
    save(d, "video_spk_default", 40, [&](QPainter& p, double s) { speaker(p, s, white, true); });
    save(d, "video_spk_off", 40, [&](QPainter& p, double s) { speaker(p, s, white, false); slash(p, s); });
    save(d, "video_mic_off", 40, [&](QPainter& p, double s) { mic(p, s, white); slash(p, s); });
    // Returns the drawer for the pin images. Translating to the centre, rotating and translating
    // back turns the pin about the image centre: upright and red when on, tilted by 45° and grey
    // when off.
    auto pin = [&](bool on) {
        return [on](QPainter& p, double s) {
            p.translate(s / 2, s / 2); p.rotate(on ? 0 : 45); p.translate(-s / 2, -s / 2);
            const QColor c = on ? QColor(200, 40, 40) : QColor(110, 110, 110);
            p.setPen(Qt::NoPen); p.setBrush(c);
            // Head, neck and crossbar are filled in the pin's colour; the needle below them is
            // always a dark line.
            p.drawEllipse(QRectF(s * 0.3, s * 0.08, s * 0.4, s * 0.3));
            p.drawRect(QRectF(s * 0.4, s * 0.3, s * 0.2, s * 0.2));
            p.drawRect(QRectF(s * 0.24, s * 0.48, s * 0.52, s * 0.08));
            p.setPen(QPen(QColor(60, 60, 60), s * 0.06, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(s * 0.5, s * 0.56), QPointF(s * 0.5, s * 0.92)); };
    };
    save(d, "pin_on", 32, pin(true));
    save(d, "pin_off", 32, pin(false));
    // The chat windows' toolbar pictures.
    // A window pushed to the front: a window frame with a bold "!" in it.
    save(d, "forcedisplay", 64, [&](QPainter& p, double s) {
        // The frame is stroked only. A filled bar along its top edge marks the title bar, and the
        // "!" is a rounded bar with a dot beneath it.
        p.setPen(QPen(dark, s * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(s * 0.1, s * 0.14, s * 0.8, s * 0.72), s * 0.06, s * 0.06);
        p.setPen(Qt::NoPen);
        p.setBrush(dark);
        // The title bar has the frame's left, top and width, so it covers the frame's top stroke.
        p.drawRect(QRectF(s * 0.1, s * 0.14, s * 0.8, s * 0.14));
        p.drawRoundedRect(QRectF(s * 0.45, s * 0.36, s * 0.1, s * 0.28), s * 0.04, s * 0.04);
        p.drawEllipse(QPointF(s * 0.5, s * 0.74), s * 0.055, s * 0.055);
    });
    // Save: an arrow down into a tray.
    save(d, "save_textbox", 64, [&](QPainter& p, double s) {
        p.setPen(QPen(dark, s * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // The tray path is left open and unfilled, so its top stays open.
        QPainterPath tray;
        tray.moveTo(s * 0.14, s * 0.56);
        tray.lineTo(s * 0.14, s * 0.86);
        tray.lineTo(s * 0.86, s * 0.86);
        tray.lineTo(s * 0.86, s * 0.56);
        p.drawPath(tray);
        // The shaft ends at 0.6 s, inside the arrow head that spans 0.5 s to 0.74 s, so its round
        // cap is hidden under the head.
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
    save(d, "create_newmessage", 64, [&](QPainter& p, double s) {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(s * 0.1, s * 0.16, s * 0.8, s * 0.54), s * 0.14, s * 0.14);
        QPainterPath tail;
        tail.moveTo(s * 0.24, s * 0.62);
        tail.lineTo(s * 0.2, s * 0.86);
        tail.lineTo(s * 0.44, s * 0.66);
        tail.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(dark);
        // Uniting the bubble and the tail gives one outline, so they are filled as a single shape.
        p.drawPath(bubble.united(tail));
        // The plus is stroked in white over the dark fill.
        p.setPen(QPen(Qt::white, s * 0.08, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s * 0.5, s * 0.28), QPointF(s * 0.5, s * 0.58));
        p.drawLine(QPointF(s * 0.35, s * 0.43), QPointF(s * 0.65, s * 0.43));
    });
}
