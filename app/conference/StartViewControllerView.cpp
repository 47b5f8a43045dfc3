// Building the conference view: window frame, header, video area, footer and
// the sizes of each room kind.
#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <algorithm>

#include "conference/FeatureWindowPlacement.h"
#include "conference/StartViewController.h"
#include "platform/MainBundle.h"
#include "platform/StringFormat.h"
#include "platform/View.h"
#include "services/QuorixUtils.h"

namespace {
// Footer strip height. The footer is placed at y 0 and the video area at y 25, with the header
// above the area at 25 plus the video height, so in the root view y grows from the footer toward
// the header.
constexpr double kViewFooterHeight = 25;
constexpr double kTitleBarAllowance = FeatureWindowPlacement::kTitleBarAllowance;
// Subtracted from a saved window frame's height to recover its video height, so a frame saved 760
// tall gives a video area 670 tall.
constexpr double kSavedHeightAllowance = 90;  // 25 + 32 + 5 + 28
constexpr double kWebinarMaximizedAllowance = 67;
// Lower limit on the window width in conferenceGeometry: a 400-wide video gives a 520-wide window.
constexpr double kSmallestWidth = 520;
// Room category checked in autoSaveRecording, which refuses camera-sized recording modes for it.
constexpr int kViewManyMtg = 2;

// Height of a menu bar held by the window's layout, taken from its size hint. It is 0 when the
// window, its layout or the menu bar is absent, so callers can add and subtract it
// unconditionally.
double menuBarHeight(const QWidget* window) {
    const QLayout* layout = window ? window->layout() : nullptr;
    return layout && layout->menuBar() ? layout->menuBar()->sizeHint().height() : 0;
}

// The leading decimal number of a version text ("10.12.6" reads 10.12).
double versionNumber(const QString& text) {
    const QStringList parts = text.split(u'.');
    QString number = parts.value(0);
    // Only the first two dot-separated parts are kept: "11" stays "11" and "10.15.7" becomes
    // "10.15".
    if (parts.size() > 1) number += u'.' + parts.value(1);
    return DoubleValue(number);
}
}  // namespace

double StartViewController::headerHeightForVersion(const QString& osVersion) {
    // Versions that read above 10.15 get the 42-point header. "11.2" reads 11.2 and gets 42, while
    // "10.15.7" reads 10.15, which is not above, and gets 37.
    return versionNumber(osVersion) > versionNumber(QStringLiteral("10.15")) ? 42 : 37;
}

// Returns the window frame, its width and the video height. For example, with no saved frame, an
// 800×600 video, header 37 and title allowance T give H = 662 + T. If the visible frame is at
// least that tall, the frame sits at the screen's x and at screen height minus H, 800 wide.
StartViewController::ConferenceGeometry StartViewController::conferenceGeometry(QSizeF videoSize,
                                                                                const QRectF& savedFrame,
                                                                                double headerHeight,
                                                                                const QRectF& screenFrame,
                                                                                const QRectF& visibleFrame) {
    // Only a default-constructed rect counts as no saved frame, so a saved position is used even
    // when the saved size is zero.
    const bool hasSaved = savedFrame != QRectF();
    double w = videoSize.width(), h = videoSize.height();
    // A zero saved size keeps the requested video size. Otherwise the saved width is used, and the
    // saved height minus 90: 1000×760 gives w 1000 and h 670.
    if (!savedFrame.size().isNull()) {
        w = savedFrame.width();
        h = savedFrame.height() - kSavedHeightAllowance;
    }
    const double H = h + headerHeight + kViewFooterHeight + kTitleBarAllowance;
    // When the visible frame is shorter than H, only the video height gives up the difference, so
    // h plus header, footer and title allowance equals the visible height. With visible 600 and H
    // 700, h is cut by 100.
    if (visibleFrame.height() < H) h -= H - visibleFrame.height();
    const double x = hasSaved ? savedFrame.x() : screenFrame.x();
    const double y = hasSaved ? savedFrame.y() : screenFrame.height() - H;
    // The width is raised to at least 520. The returned video height is h, possibly reduced above.
    const double W = std::max(kSmallestWidth, w);
    return {QRectF(x, y, W, H), W, h};
}

// The inverse of the frame createMainView sets: the menu bar taken out, the
// title bar counted as in the saved frame it reads.
QRectF StartViewController::windowFrameForLayout() const {
    if (!window_) return QRectF();
    const QRectF frame = window_->frame();
    const double menuBar = menuBarHeight(window_);
    // Undoes createMainView's adjustment. With a 20-point menu bar, a frame at y 50 and 700 tall
    // reads back as y 70 and 680 tall plus the title allowance.
    return QRectF(frame.x(), frame.y() + menuBar, frame.width(), frame.height() - menuBar + kTitleBarAllowance);
}

QSizeF StartViewController::calcMinWindowSize(int roomCategory, int maxParticipants, bool isWebinar,
                                              double headerMinWidth, double headerHeight,
                                              double titleBarHeight,
                                              const std::function<QSizeF(int, int)>& calcMainViewSize) {
    // A webinar's minimum is the main-view size for (2, 90), whatever the room category; the
    // header width is not counted.
    if (isWebinar) return calcMainViewSize(2, 90);
    const double m = headerMinWidth;
    // Categories 0 and 1 use the header's minimum width, with a fixed video strip of 60 or 360.
    // Title bar, header, footer and 6 more are added around the strip.
    if (roomCategory == 0) return QSizeF(m, titleBarHeight + headerHeight + 60 + kViewFooterHeight + 6);
    if (roomCategory == 1) return QSizeF(m, titleBarHeight + headerHeight + 360 + kViewFooterHeight + 6);
    const int n = maxParticipants;
    if (n < 110) {
        // Below 110 participants the size callback receives 30, 60 or 90: 45 participants give 30,
        // 75 give 60 and 100 give 90.
        const int k = n < 60 ? 30 : n < 90 ? 60 : 90;
        return QSizeF(m, calcMainViewSize(0, k).height());
    }
    // From 110 to 139 participants the width is a third wider than the header minimum (300 becomes
    // 400). From 140 on it is one and a half times the minimum (450).
    if (n <= 139) return QSizeF(m + m / 3, calcMainViewSize(0, 100).height());
    return QSizeF(m * 1.5, calcMainViewSize(2, 130).height());
}

// Reads six characters as three two-digit decimal percentages for red, green and blue, fully
// opaque: "995000" gives 0.99, 0.50 and 0.00. A missing key or any other length gives nothing, and
// a pair that is not a number or is negative counts as 0.
std::optional<QColor> StartViewController::speakingColor(const QVariantMap& confDict) {
    const QString key = QStringLiteral("MODE_SPEAKING_COLOR");
    if (!confDict.contains(key)) return std::nullopt;
    const QString text = confDict.value(key).toString();
    if (text.size() != 6) return std::nullopt;
    auto part = [&](int i) {
        bool ok = false;
        const int v = text.mid(i, 2).toInt(&ok, 10);
        return ok && v >= 0 ? v : 0;
    };
    QColor color;
    color.setRgbF(float(part(0) / 100.0), float(part(2) / 100.0), float(part(4) / 100.0), 1.0f);
    return color;
}

std::optional<int> StartViewController::speakThreshold(const QVariantMap& confDict) {
    const QString key = QStringLiteral("MODE_SPEAK_THRESH_OLD");
    if (!confDict.contains(key)) return std::nullopt;
    const int value = QuorixUtils::GetSystemEnvInteger(key, confDict, 0);
    // Only 1 to 99 counts as a threshold; 0 and anything above 99 give nothing.
    if (value < 1 || value > 99) return std::nullopt;
    return value;
}

std::optional<StartViewController::AutoRecording> StartViewController::autoSaveRecording(
    const AutoRecordingRoom& room) {
    if (!QuorixUtils::IsSystemEnableFunc(QStringLiteral("RECORDING"), room.confDict)) return std::nullopt;
    const int a = QuorixUtils::GetSystemEnvInteger(QStringLiteral("MODE_AUTO_SAVE_REC_ONLY_NORMALUSER"),
                                                   room.confDict, 0);
    const int b = QuorixUtils::GetSystemEnvInteger(QStringLiteral("MODE_AUTO_SAVE_REC"), room.confDict, 0);
    // The normal-user mode takes precedence when set: a value of 3 there with a MODE_AUTO_SAVE_REC
    // of 9 gives mode 3.
    const int mode = a != 0 ? a : b;
    if (mode == 0) return std::nullopt;
    // When the normal-user mode is in force, a user id starting with '/' gets no automatic
    // recording.
    if (a != 0 && room.myUserId.startsWith(u'/')) return std::nullopt;
    switch (mode) {
        case 2:
        case 3:
        case 6:
        case 7:
        case 11:
        case 12:
            return AutoRecording{mode, room.screenPixels.width(), room.screenPixels.height()};
        case 1:
        case 5:
        case 10:
            // Camera-sized modes 1, 5 and 10 are refused in category-2 rooms and in webinars. Mode
            // 9 records at camera size in every room.
            if (room.roomCategory == kViewManyMtg || room.isWebinar) return std::nullopt;
            return AutoRecording{mode, room.cameraSize.width(), room.cameraSize.height()};
        case 9:
            return AutoRecording{mode, room.cameraSize.width(), room.cameraSize.height()};
        default:
            return std::nullopt;
    }
}

void StartViewController::removeHeaderFooterAndVideoArea() {
    if (mMVHeaderView) {
        // The header loses its delegate before deletion, so it holds no pointer back to this
        // controller while it is destroyed.
        mMVHeaderView->setDelegate(nullptr);
        delete mMVHeaderView.data();
    }
    setVideoArea(nullptr);
    delete mMVFooterView.data();
}

// Builds the conference view in a fixed order: window frame first, then header, footer, title,
// minimum size and video area. The bars and the area are laid out in the frame just set. Pass
// removeEarlier when rebuilding, so the old bars and area are gone before new ones are added.
void StartViewController::createMainView(bool removeEarlier) {
    if (removeEarlier) removeHeaderFooterAndVideoArea();

    const QVariantMap conf = mLoginManager->configDataDict();
    const int category = mLoginManager->iRoomCategory();
    const int maxParticipants = mLoginManager->iMaxParticipant();
    // A webinar is room category 1 with MODE_WEBINAR set to "Y". Other category-1 rooms are sized
    // like ordinary rooms.
    const bool isWebinar = category == 1 && conf.value(QStringLiteral("MODE_WEBINAR")).toString() == u"Y";
    const bool maximized = QuorixUtils::IsSystemEnableFunc(QStringLiteral("MODE_WEBINAR_MAXIMIZED"), conf);
    const QRectF screen = Window::mainScreenFrame();
    const QRectF visible = Window::mainScreenVisibleFrame();

    QRectF saved;
    QSizeF video;
    if (isWebinar) {
        // The title bar is the desktop's; the frame we place is the content.
        video = maximized ? QSizeF(visible.width(), visible.height() - kWebinarMaximizedAllowance)
                          : services_.calcMainViewSize(2, 90);
    } else {
        // Only ordinary rooms reuse a saved frame; a webinar is always placed from the screen
        // frame.
        saved = services_.savedMainFrame();
        video = services_.calcMainViewSize(category, maxParticipants);
    }
    headerHeight_ = headerHeightForVersion(services_.osVersion());
    const ConferenceGeometry g = conferenceGeometry(video, saved, headerHeight_, screen, visible);
    const double W = g.windowFrame.width(), H = g.windowFrame.height(), h = g.videoHeight;

    // The window's title bar is drawn by the desktop outside this frame; a
    // menu bar in the window sits above the conference view and adds to it.
    const double menuBar = menuBarHeight(window_);
    window_->setFrame(
        QRectF(g.windowFrame.x(), g.windowFrame.y() - menuBar, W, H - kTitleBarAllowance + menuBar));
    // The root view takes the new size now, before the bars are placed in it.
    if (window_->layout()) window_->layout()->activate();

    const auto [micVol, spkVol] = currentVolumes();
    const bool owner = mLoginManager->ownerIdStr() == mLoginManager->myInfo()->userId();
    // The header sits on top of the video area: with h 600, its y is 625.
    auto* header = new MVHeaderView(QRectF(rootView_->frame().x(), kViewFooterHeight + h, W, headerHeight_),
                                    conf, owner, category, isWebinar, mLoginManager->myInfo(), micVol, spkVol,
                                    isSpeaker(), this, rootView_);
    header->setAutoresizingMask(ViewWidthSizable | ViewMinYMargin);
    rootView_->addSubview(header);
    mMVHeaderView = header;

    auto* footer = new MVFooterView(QRectF(0, 0, W, kViewFooterHeight), conf, category, isWebinar,
                                    mLoginManager->iConnectionType(), rootView_);
    footer->setAutoresizingMask(ViewWidthSizable | ViewMaxYMargin);
    rootView_->addSubview(footer);
    mMVFooterView = footer;
    // The title names the room, so the window can be told apart in the task bar.
    const QString room = conf.value(QStringLiteral("CLASSNAME")).toString().trimmed();
    // The room name is trimmed, so a blank name leaves the application name alone as the title.
    window_->setTitle(room.isEmpty() ? MainBundle::name()
                                     : StringWithFormat(QStringLiteral("%@ - %@"), room, MainBundle::name()));

    // Our minimum size is of the content, so no title bar is counted.
    QSizeF minSize = calcMinWindowSize(category, maxParticipants, isWebinar, header->minSizeWidth(),
                                       headerHeight_, 0, services_.calcMainViewSize);
    // A zero size from the calculation falls back to the content size just set: W by H minus the
    // title allowance.
    if (minSize.isNull()) minSize = QSizeF(W, H - kTitleBarAllowance);
    // The window's frame includes the menu bar, so the menu bar's height is added to the content
    // minimum.
    window_->setMinSize(minSize + QSizeF(0, menuBar));

    // A maximised webinar's video area starts at the whole size it got.
    webinarFullSize_ = maximized ? QSizeF(W, h) : QSizeF();
    setVideoArea(services_.makeVideoArea());
    QWidget* area = mMainViewController->view();
    area->setParent(rootView_);
    View::setAutoresizingMaskOf(area, ViewWidthSizable | ViewHeightSizable);
    // The area fills the gap between footer and header: y 25, height h.
    View::setFrameOf(area, QRectF(0, kViewFooterHeight, W, h));
    area->show();
}

