/*
 * Builds one list of squiggles from two sources: the own stroke, from left-button mouse events,
 * and received strokes, from parsed messages. The list is kept in the layer's own coordinates
 * (widget coordinates divided by the zoom) and painted scaled back by the zoom. Each own point
 * also goes to the model, normalised against the content size. The delegate is asked to send once
 * the pending points exceed the threshold and again at release, and it is told the mean point of
 * each received stroke.
 */
#include "docshare/DSDrawingView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

#include "docshare/DSDrawGeometry.h"
#include "docshare/DocShareData.h"
#include "platform/MainBundle.h"

DSDrawingView::DSDrawingView(const QRectF& frame, DocShareData* data, int drawingMode, QWidget* parent)
    : QWidget(parent), data_(data), mode_(drawingMode) {
    setObjectName(QStringLiteral("drawingView"));
    setGeometry(frame.toRect());
    // The layer stays transparent, so the page beneath shows between the strokes.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    resetCursor();
}

void DSDrawingView::setZoomRate(double percent) {
    // A zero or negative rate is ignored, which keeps the division in ownPoint defined.
    if (percent <= 0) return;
    zoom_ = percent / 100.0;
    update();
}

void DSDrawingView::changeDrawingMode(int mode) {
    mode_ = mode;
    resetCursor();
}

void DSDrawingView::resetCursor() {
    const char* name = mode_ == Pen ? "pen_c" : mode_ == Eraser ? "era_c" : nullptr;
    // There is no cursor image unless the model allows drawing and the mode is pen or eraser; a
    // missing or unreadable resource also falls back to the default cursor.
    if (!data_ || !data_->isDrawable() || !name) {
        unsetCursor();
        return;
    }
    const auto path = MainBundle::pathForResource(QString::fromLatin1(name), QStringLiteral("png"));
    const QPixmap image = path ? QPixmap(*path) : QPixmap();
    if (image.isNull()) {
        unsetCursor();
        return;
    }
    // The hot spot sits at the pen's tip, 5 points in from the left at the top edge.
    setCursor(QCursor(image, 5, 0));
}

bool DSDrawingView::mayDraw() const {
    return data_ && (data_->hasOperationRight() || data_->isDrawable());
}

QPointF DSDrawingView::ownPoint(QPointF widgetPoint) const {
    // At 200 % the widget point (100, 50) becomes (50, 25).
    return widgetPoint / zoom_;
}

QPointF DSDrawingView::normalised(QPointF p) const {
    return DSDrawGeometry::normalisePoint(p, contentSize_, zoom_, QSizeF(size()));
}

void DSDrawingView::mouseDownAt(QPointF widgetPoint) {
    if (!mayDraw()) return;
    const QPointF p = ownPoint(widgetPoint);
    // A press to the left of or above the content starts no stroke and puts nothing into the
    // model.
    if (p.x() < 0 || p.y() < 0) {
        drawingStroke_ = false;
        return;
    }
    const QPointF n = normalised(p);
    // Any mode other than the pen paints white at the eraser width.
    QColor color = Qt::white;
    double width = data_->eraserWidth();
    if (mode_ == Pen) {
        color = QColor::fromRgbF(float(data_->penColorR()), float(data_->penColorG()),
                                 float(data_->penColorB()), 1.0f);
        width = data_->penWidth();
    }
    const UserInfoRef owner = data_->ownerInfo();
    strokes_.append(DSSquiggle(p, color, width, owner ? owner->userName() : QString()));
    drawingStroke_ = true;
    data_->addDrawPoint(n);
    lastPoint_ = n;
    update();
}

void DSDrawingView::mouseDraggedTo(QPointF widgetPoint) {
    if (!mayDraw()) return;
    const QPointF p = ownPoint(widgetPoint);
    const QPointF n = normalised(p);
    // A drag after a refused press has no stroke of its own to extend.
    if (drawingStroke_ && !strokes_.isEmpty()) strokes_.last().addPoint(p);
    data_->addDrawPoint(n);
    lastPoint_ = n;
    // Long drags are sent in pieces: once the model holds more unsent points than the threshold,
    // the delegate is asked to send them.
    if (data_->sendDrawPointCount() > DSDrawGeometry::kSendThreshold) send();
    update();
}

void DSDrawingView::mouseUpAt() {
    if (!mayDraw()) return;
    drawingStroke_ = false;
    send();
}

void DSDrawingView::send() {
    if (delegate_) delegate_->onDrawingData();
    // After each send lastPoint_ reads (-1, -1) until the next point is added; clear sets (0, 0)
    // instead.
    lastPoint_ = QPointF(-1, -1);
}

void DSDrawingView::drawData(const QVariantMap& entry) {
    const QList<QPointF> points = DSDrawGeometry::receivedPoints(entry);
    if (points.isEmpty()) return;  // nothing to draw and no mean to scroll to
    const double width = entry.value(QStringLiteral("Width")).toString().trimmed().toInt();
    const QStringList rgb = entry.value(QStringLiteral("Color")).toString().split(QLatin1Char(','));
    // Missing colour parts are 0 and each part is clamped, so "300, 20" gives (255, 20, 0); a
    // width that is no number gives 0.
    auto part = [&](int i) { return rgb.size() > i ? std::clamp(rgb[i].trimmed().toInt(), 0, 255) : 0; };
    const QColor color(part(0), part(1), part(2));
    const QString userName = entry.value(QStringLiteral("UserName")).toString();
    const QSizeF frame(size());
    QPointF sum;
    // The stroke starts at the first point, and the loop then adds every point again, the first
    // one included.
    DSSquiggle stroke(DSDrawGeometry::viewPoint(points.first(), contentSize_, zoom_, frame), color, width,
                      userName);
    for (const QPointF& n : points) {
        const QPointF p = DSDrawGeometry::viewPoint(n, contentSize_, zoom_, frame);
        stroke.addPoint(p);
        sum += p;
    }
    // Points (0, 0) and (10, 20) give (5, 10) as the point to scroll to.
    if (delegate_) delegate_->scrollByUpdate(sum / double(points.size()));
    strokes_.append(stroke);
    update();
}

void DSDrawingView::clear() {
    strokes_.clear();
    lastPoint_ = QPointF(0, 0);
    drawingStroke_ = false;
    update();
}

void DSDrawingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Strokes are stored in own coordinates; scaling by the zoom draws them back at widget
    // coordinates.
    painter.scale(zoom_, zoom_);
    for (const DSSquiggle& s : strokes_) s.draw(painter);
}

QImage DSDrawingView::renderStrokes() const {
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(zoom_, zoom_);
    for (const DSSquiggle& s : strokes_) s.draw(painter);
    return image;
}

void DSDrawingView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) mouseDownAt(event->position());
}

void DSDrawingView::mouseMoveEvent(QMouseEvent* event) {
    // A move event reports the held buttons rather than a changed one, so buttons() is tested
    // here.
    if (event->buttons() & Qt::LeftButton) mouseDraggedTo(event->position());
}

void DSDrawingView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) mouseUpAt();
}
