// Keeps every framed window of the program inside the work area of its
// screen, title bar and bottom edge included: when it first appears (the
// window manager may have put it partly below the screen) and when the code
// grows a window of fixed size (a window filled after it opened). Windows
// the user moves or resizes afterwards are left where the user puts them.
// Installed once on the application; main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <vector>

class QWidget;

class OnScreenWindows : public QObject {
    Q_OBJECT

public:
    explicit OnScreenWindows(QObject* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Moves `window` (a framed top-level window) so that its whole frame lies
    // in the work area of its screen.
    static void keepOnScreen(QWidget* window);

private:
    static bool placed(const QWidget* window);
    bool pending(const QWidget* window) const;
    void setPending(QWidget* window, bool on);

    // Windows shown but not yet framed and drawn: the window manager's
    // placement is still to come.
    std::vector<QPointer<QWidget>> pending_;
};
