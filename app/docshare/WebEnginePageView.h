// The web view of the document-sharing window on the system's web engine.
#pragma once

#include <QPointer>
#include <QSizeF>
#include <memory>
#include <optional>

#include "docshare/WebPageView.h"

class QWebEngineView;
class DSWebEnginePage;

class WebEnginePageView : public WebPageView {
public:
    WebEnginePageView();
    ~WebEnginePageView() override;

    static WebPageViewFactory factory();

    QWidget* widget() override;
    void setDelegate(WebPageViewDelegate* delegate) override;
    void load(const QString& url) override;
    void stopLoading() override;
    void reload() override;
    void reloadFromOrigin() override;
    QSizeF documentSize() const override;
    void setDocumentWidth(double width) override;
    QPointF visibleOrigin() const override;
    void scrollToPoint(const QPointF& point) override;
    QString url() const override;
    // Waits while the page is scrolled through and photographed; the
    // delegate hears of none of these scrolls. Null when the view went away
    // meanwhile (this object may then be gone too).
    QImage documentPicture() override;
    // Runs a script in the page and waits for it (user input waits too): its
    // result as text, or nothing when it failed, gave no result or the page
    // went away first.
    std::optional<QString> stringByEvaluatingJavaScriptFromString(const QString& script);

private:
    void applyDocumentWidth();

    double documentWidth_ = 0;
    bool capturing_ = false;  // documentPicture scrolls the page
    QPointer<QWebEngineView> view_;
    DSWebEnginePage* page_ = nullptr;
    WebPageViewDelegate* delegate_ = nullptr;
};
