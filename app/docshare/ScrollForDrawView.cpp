/*
 * A transparent, borderless scroll area that holds the document widget at the widget's own size.
 * It reports each scroll to its delegate as the top-left of the part of the document in view.
 */
#include "docshare/ScrollForDrawView.h"

#include <QScrollBar>

ScrollForDrawView::ScrollForDrawView(const QRectF& frame, QWidget* documentView, QWidget* parent)
    : QScrollArea(parent) {
    setObjectName(QStringLiteral("scrollForDrawView"));
    setGeometry(frame.toRect());
    // No border: the document lies exactly over the page beneath.
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setStyleSheet(QStringLiteral("QScrollArea#scrollForDrawView { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    setWidget(documentView);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { boundsDidChange(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { boundsDidChange(); });
}

QRectF ScrollForDrawView::documentVisibleRect() const {
    const QWidget* doc = widget();
    if (!doc) return QRectF();
    // The viewport at the scroll offset, clipped to the document. With an 800x600 document, a
    // 500x400 viewport and scroll position (400,300), the result is at (400,300) with size
    // 400x300.
    const QRectF view(QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()),
                      QSizeF(viewport()->size()));
    return view & QRectF(QPointF(0, 0), QSizeF(doc->size()));
}

void ScrollForDrawView::scrollToPoint(QPointF point) {
    horizontalScrollBar()->setValue(int(point.x()));
    verticalScrollBar()->setValue(int(point.y()));
}

void ScrollForDrawView::boundsDidChange() {
    const QRectF visible = documentVisibleRect();
    // Nothing is reported without a document, or when no part of it is in view.
    if (visible.isEmpty()) return;
    if (delegate_) delegate_->onScrollPoint(visible.topLeft());
}
