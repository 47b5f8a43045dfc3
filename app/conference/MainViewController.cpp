/*
 * Builds and runs a conference's video area: a lazily created top-level View holding grids of
 * participant tiles, laid out by room category (normal, seminar, many-meeting) and by the webinar
 * flag. view() creates the area on first use and runs viewDidLoad, which sizes it, builds the
 * client grid, sets up the own tile, applies the stored microphone and speaker settings and
 * registers for audio-device notifications. Participant events (addSpeaker, leaveSpeaker, schedule
 * and many-meeting speech calls) edit mVideoListArry and the grids on the main queue. Each edit
 * ends with rebuildRoutes, which copies the list into routes_ under routeMutex_. updateVideo and
 * updateAudioVolume, which may arrive on other threads, reach tiles only through routes_ and
 * pendingLevels_, never through the list itself.
 */
#include "conference/MainViewController.h"

#include <QEvent>
#include <QPalette>
#include <algorithm>
#include <cmath>

#include "conference/FullSizeView.h"
#include "conference/MVHeaderView.h"
#include "conference/ManyMtgArrangement.h"
#include "conference/PopupManyMtgMenu.h"
#include "media/AudioDeviceNotificator.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/UserDefaults.h"
#include "platform/View.h"
#include "platform/Window.h"
#include "ui/DummyView.h"

namespace {

// Identifiers given to the grids; kListAreaId names the seminar list area that resizeMainView
// looks up among the area's direct children.
const QString kClientViewId = QStringLiteral("aav_id_client");
const QString kSeminarSpeakerViewId = QStringLiteral("aav_id_seminar_spekaer");
const QString kListAreaId = QStringLiteral("dfID_listArea");
// Default frame for the own tile and for each new tile until its grid places it.
constexpr double kTileWidth = 320, kTileHeight = 240;
// Margin and spacing passed to every grid this controller creates.
constexpr int kGridMargin = 3, kGridInterval = 3;
// Height of the reconnect band, capped at the area's height when the area is lower.
constexpr double kReconnectNoticeHeight = 28;
// Volume used when no value is stored under a volume key.
constexpr float kDefaultVolume = 0.65f;

// A palette colour is only painted when autoFillBackground is on, so both steps are needed for a
// black area.
void setBlackBackground(QWidget* view) {
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, Qt::black);
    view->setPalette(palette);
}

// Starts viewDidAppear when the area is shown.
class AppearWatcher : public QObject {
public:
    // Parented to the watched view in loadView, so it is destroyed with that view. The filter
    // returns false so the Show event still reaches the view, and viewDidAppear's own flag makes
    // later Show events do nothing.
    AppearWatcher(MainViewController* controller, QObject* parent)
        : QObject(parent), controller_(controller) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) controller_->viewDidAppear();
        return false;
    }

private:
    MainViewController* controller_;
};

// The option buttons a tile offers (the sliders go with their buttons).
void showSpeakerButton(VideoView* view, bool on) {
    // The button and its slider are always switched together, so one never shows without the
    // other.
    view->setShowSpeaker(on);
    view->setShowSpeakerSlider(on);
}

}  // namespace

// Category-specific lists are created only for their category: the many-meeting speaker list
// exists only in many-meeting rooms and the seminar popup list only in seminar rooms, and later
// code tests or relies on that. The own tile gets the volumes passed in here;
// applyStoredDeviceState overwrites them with stored values in viewDidLoad.
MainViewController::MainViewController(const Params& params, QObject* parent)
    : QObject(parent),
      miRoomCategory(params.roomCategory),
      miMaxParticipants(params.maxParticipants),
      mOwnerUserIdStr(params.ownerUserId),
      mMyVideo(params.myVideoInfo),
      mIsWebinar(params.isWebinar),
      mWebinarDefaultViewSize(params.modeFullSize),
      mfSubNameSize(params.subNameSize),
      mfAllBarHeight(params.allBarHeight),
      mbRecordingFunc(params.isRecording),
      mbManyMtgRecOneUser(params.isManyMtgRecOneUser),
      initialMicVol_(params.micVol),
      initialSpeakerVol_(params.speakerVol) {
    mHeaderView = params.headerView;
    if (miRoomCategory == ROOM_CATEGORY_MANYMTG) mManySpeakerVideoListArry.emplace();
    if (miRoomCategory == ROOM_CATEGORY_SEMINAR) mPopupVideoSeminarSpeakerArry.emplace();
    if (mMyVideo != nullptr && mMyVideo->video() != nullptr) {
        VideoView* own = mMyVideo->video();
        own->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
        own->changeOptionLevel(VIDEO_OPTION_MIC, initialMicVol_);
        own->changeOptionLevel(VIDEO_OPTION_SPEAKER, initialSpeakerVol_);
    }
}

MainViewController::~MainViewController() {
    // Every popped-out tile goes back before the grids go.
    endPopupVideo(nullptr);
    {
        // No other thread reaches a tile from here on.
        const std::lock_guard<std::mutex> lock(routeMutex_);
        // With routes and pending levels emptied, a frame or level still arriving finds no route
        // and changes nothing.
        routes_.clear();
        pendingLevels_.clear();
    }
    // Stops device notifications from reaching a controller that is being destroyed.
    if (mAudioNotificator) mAudioNotificator->setDelegate(nullptr);
    if (mMyVideo != nullptr) {
        // The own tile's delegate is cleared only if it still points here, so another owner's
        // setting is left alone.
        if (mMyVideo->delegate() == this) mMyVideo->setDelegate(nullptr);
        // The own tile belongs to the window controller: it leaves our views.
        VideoView* own = mMyVideo->video();
        // Taking the own tile out of the area keeps the delete of view_ below from destroying it
        // along with the area's other children.
        if (own != nullptr && view_ != nullptr && view_->isAncestorOf(own)) own->setParent(nullptr);
    }
    closeOtherWindow();
    // The webinar panes' contents (document, whiteboard, shared screen or its
    // placeholder, text box) belong to their features and outlive this area:
    // the next login's area takes them. The participants' grid among them is ours.
    for (View* pane : {mLeftViewForWebinar.data(), mRightViewForWebinar.data(), mBottomViewForWebinar.data()})
        removeSubview(pane);
    // Grid delegates are cleared first, so no grid calls back into this controller while the views
    // are torn down.
    for (AutoAlignmentView* grid :
         {mClientView.data(), mSeminarSpeakerView.data(), mManyMtgSpeakerView.data()})
        if (grid != nullptr) grid->setDelegate(nullptr);
    // Only grids without a parent are deleted here; a grid that still has a parent goes with that
    // parent widget, for example with view_ below.
    if (mClientView != nullptr && mClientView->parentWidget() == nullptr) delete mClientView.data();
    if (mManyMtgSpeakerView != nullptr && mManyMtgSpeakerView->parentWidget() == nullptr)
        delete mManyMtgSpeakerView.data();
    // Deleting the area also deletes its child widgets and the AppearWatcher parented to it.
    delete view_.data();
}

// --- sizes ------------------------------------------------------------------

QSizeF MainViewController::calcMyVideoViewSize(int roomCategory, int maxParticipants, double screenWidth) {
    // Tile width is a fraction of the screen width that shrinks as the room grows, and height is
    // three quarters of the width (4:3). A seminar always counts as 70 participants. Example: a
    // 1920-wide screen with 6 participants gives 1920/10 = 192 by 144; a seminar gives 1920/16 =
    // 120 by 90.
    const int n = roomCategory == ROOM_CATEGORY_SEMINAR ? 70 : maxParticipants;
    const double sw = screenWidth;
    double w;
    if (n <= 3) {
        w = sw / 8;
    } else if (n <= 9) {
        w = sw / 10;
    } else if (n <= 29) {
        w = sw / 12;
    } else if (n <= 69) {
        w = sw / 14;
    } else if (n <= 99) {
        w = sw / 16;
    } else {
        w = sw / 18;
    }
    return QSizeF(w, 3 * w * 0.25);
}

// A seminar area is 6 tiles wide and 4.5 tiles high less 32. Other rooms are a grid of columns by
// rows of tile size plus 97 across and 20 down. Example: 12 participants on a 1920-wide screen
// gives w = 160, 5 columns and 3 rows, so 5*160+97 = 897 by 3*120+20 = 380. The 90-participant
// webinar default gives w = 120, 10 columns and 9 rows, so 1297 by 830.
QSizeF MainViewController::calcMainViewSize(int roomCategory, int maxParticipants, double screenWidth) {
    const double w = calcMyVideoViewSize(roomCategory, maxParticipants, screenWidth).width();
    if (roomCategory == ROOM_CATEGORY_SEMINAR) return QSizeF(6 * w, 4.5 * w - 32);
    const int n = maxParticipants;
    // Rounds the quotient up for positive values, e.g. ceilDiv(7, 2) = 4, so a partly filled last
    // row or column still counts.
    const auto ceilDiv = [](int a, int b) { return (a + b - 1) / b; };
    int columns, rows;
    if (n < 4) {
        // Below 4 participants the grid is a single row; with 0 participants the width is only the
        // 97 margin.
        columns = n, rows = 1;
    } else if (n <= 9) {
        columns = ceilDiv(n, 2), rows = 2;
    } else if (n <= 29) {
        columns = 5, rows = ceilDiv(n, 5);
    } else if (n <= 49) {
        columns = ceilDiv(n, 5), rows = 5;
    } else if (n <= 99) {
        columns = 10, rows = ceilDiv(n, 10);
    } else {
        columns = ceilDiv(n, 10), rows = 10;
    }
    return QSizeF(columns * w + 97, rows * 3 * w / 4 + 20);
}

// Both overloads measure against the main screen's width.
QSizeF MainViewController::calcMyVideoViewSize(int roomCategory, int maxParticipants) {
    return calcMyVideoViewSize(roomCategory, maxParticipants, Window::mainScreenFrame().width());
}

QSizeF MainViewController::calcMainViewSize(int roomCategory, int maxParticipants) {
    return calcMainViewSize(roomCategory, maxParticipants, Window::mainScreenFrame().width());
}

// --- view life cycle --------------------------------------------------------

View* MainViewController::view() {
    // The first call builds the area and runs viewDidLoad; later calls return the same view.
    if (view_ == nullptr) {
        loadView();
        viewDidLoad();
    }
    return view_;
}

void MainViewController::loadView() {
    if (view_ != nullptr) return;
    // Created with an empty frame; viewDidLoad gives it its real size. It has no parent, so the
    // destructor deletes it.
    view_ = new View(QRectF(0, 0, 0, 0), nullptr);
    view_->setObjectName(QStringLiteral("videoArea"));
    view_->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    // A webinar area keeps its own background; every other area is painted black.
    if (!mIsWebinar) setBlackBackground(view_);
    view_->installEventFilter(new AppearWatcher(this, view_));
}

void MainViewController::viewDidLoad() {
    // Arms viewDidAppear for the first Show of this area.
    isFirstPreview = true;
    QSizeF size;
    if (mIsWebinar) {
        // A webinar uses the size passed in once, or the 90-participant size when none was given,
        // and afterwards keeps the 90-participant size as its default.
        size = mWebinarDefaultViewSize.isNull() ? calcMainViewSize(ROOM_CATEGORY_MANYMTG, 90)
                                                : mWebinarDefaultViewSize;
        mWebinarDefaultViewSize = calcMainViewSize(ROOM_CATEGORY_MANYMTG, 90);
    } else {
        size = calcMainViewSize(miRoomCategory, miMaxParticipants);
    }
    // The frame must be set before the grid is built, because initVideoDispArea copies the area's
    // size into the grid.
    view_->setFrame(QRectF(QPointF(0, 0), size));
    initVideoDispArea();
    initVideoView();
    if (miRoomCategory == ROOM_CATEGORY_SEMINAR && !mIsWebinar) makeSeminarListBtn();
    applyStoredDeviceState();
    mAudioNotificator =
        std::make_unique<AudioDeviceNotificatorDispatcher>(&AudioDeviceNotificator::sharedNotificator());
    mAudioNotificator->setDelegate(this);
    // Set last, once the area, own tile and device state are in place; resetTiles clears it again.
    isInitialized_ = true;
}

// The client grid is created with the own tile and fills the whole area. In a webinar it is left
// without a parent. In a seminar it sits in a base view that is laid out for a list 0 wide. In a
// many-meeting room it gets a minimum tile size and the stored style, passed as both the old and
// the new style.
void MainViewController::initVideoDispArea() {
    const QRectF frame(QPointF(0, 0), view_->frame().size());
    VideoView* own = mMyVideo != nullptr ? mMyVideo->video() : nullptr;
    auto* client = new AutoAlignmentView(frame, true, own, nullptr);
    setBlackBackground(client);
    client->setDelegate(this);
    client->setMode(TILE_VIEW_MODE_FILL);
    client->setIdentifier(kClientViewId);
    client->setAlignRect(frame);
    client->setMergin(kGridMargin);
    client->setInterval(kGridInterval);
    mClientView = client;

    if (mIsWebinar) return;  // the webinar layout places it in a pane
    if (miRoomCategory == ROOM_CATEGORY_SEMINAR) {
        auto* base = new View(frame, nullptr);
        base->setObjectName(QStringLiteral("seminarBaseView"));
        base->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
        view_->addSubview(base);
        mSeminarBaseView = base;
        base->addSubview(client);
        adjustBaseViewForSeminarMode(0);
        return;
    }
    view_->addSubview(client);
    if (miRoomCategory == ROOM_CATEGORY_MANYMTG) {
        client->setMinItemSizeForManyMtg(QSizeF(40, 30));
        const int style = PopupManyMtgMenu::getManyMtgStyle();
        changeStyleManyMtgView(style, style);
    }
}

// The value is kept so that tiles made later by makeTile, and the own tile in initVideoView, take
// it as well; it is applied now to the own tile and to every listed tile.
void MainViewController::setVideoAccentThreshold(int level) {
    videoAccentThreshold_ = level;
    if (mMyVideo != nullptr && mMyVideo->video() != nullptr) mMyVideo->video()->setAudioMeterThreshold(level);
    for (VideoInfo* tile : mVideoListArry)
        if (tile != mMyVideo && tile->video() != nullptr) tile->video()->setAudioMeterThreshold(level);
}

// Does nothing without an own tile. The own tile gets the default frame, no status mark, a meter
// that follows the microphone state and the current accent settings. In a seminar outside a
// webinar, a user who is not the owner also gets the own tile placed for seminar listeners.
void MainViewController::initVideoView() {
    if (mMyVideo == nullptr || mMyVideo->video() == nullptr) return;
    VideoView* own = mMyVideo->video();
    View::setFrameOf(own, QRectF(0, 0, kTileWidth, kTileHeight));
    own->setDetail(mfSubNameSize);
    own->changeStatusMark(VIDEO_STATUS_MARK_NONE);
    own->changeAudioMeterStatus(mIsMicOn ? VIDEO_METER_DEFAULT : VIDEO_METER_MIC_OFF);
    own->setFrameAccentColor(videoFrameAccentColor_);
    own->setAudioMeterThreshold(videoAccentThreshold_);
    own->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    mMyVideo->setDelegate(this);
    // myUserId is empty until the own tile has a speaker bound, so that case counts as "not the
    // owner" here.
    if (miRoomCategory == ROOM_CATEGORY_SEMINAR && !mIsWebinar && myUserId() != mOwnerUserIdStr)
        addMyVideoViewForSeminar();
}

// The microphone starts on only outside many-meeting rooms and only when the stored setting is not
// 1; the speaker always starts on. Each volume is the stored float when its key exists, else 0.65.
// The audio engine is set first, then the own tile's controls are set to match.
void MainViewController::applyStoredDeviceState() {
    const UserDefaults& defaults = UserDefaults::standard();
    mIsMicOn = miRoomCategory != ROOM_CATEGORY_MANYMTG &&
               defaults.integerForKey(QStringLiteral("SettingView_micsetting")) != 1;
    mIsSpeakerOn = true;
    const auto volume = [&](const QString& key) {
        return defaults.objectForKey(key).isValid() ? defaults.floatForKey(key) : kDefaultVolume;
    };
    setAudioInputState(mIsMicOn);
    setAudioInputVolume(volume(QStringLiteral("KeyMicrophoneVolume")));
    setAudioOutputState(true);
    setAudioOutputVolume(volume(QStringLiteral("KeySpeakerVolume")));
    if (mMyVideo == nullptr || mMyVideo->video() == nullptr) return;
    VideoView* own = mMyVideo->video();
    own->changeOptionStatus(VIDEO_OPTION_MIC, mIsMicOn);
    own->changeOptionLevel(VIDEO_OPTION_MIC, volume(QStringLiteral("KeyMicrophoneVolume")));
    own->changeOptionLevel(VIDEO_OPTION_SPEAKER, volume(QStringLiteral("KeySpeakerVolume")));
    if (!mIsMicOn) own->changeAudioMeterStatus(VIDEO_METER_MIC_OFF);
}

void MainViewController::viewDidAppear() {
    // Only the first Show after viewDidLoad goes further.
    if (!isFirstPreview) return;
    isFirstPreview = false;
    if (delegate_ != nullptr) delegate_->finishedCreateView();
    // A webinar attendee who joins before the owner's tile exists sees the not-started view until
    // a speaker arrives.
    if (mIsWebinar && myUserId() != mOwnerUserIdStr && findTileByUserId(mOwnerUserIdStr) == nullptr) {
        makeNotStartWebinarView(true);
    }
}

// The area takes its parent's width but keeps its own height; each layout then follows the new
// bounds.
void MainViewController::resizeMainView() {
    if (view_ == nullptr) return;
    QWidget* super = view_->parentWidget();
    if (super != nullptr) {
        const QRectF frame = view_->frame();
        view_->setFrame(QRectF(frame.x(), frame.y(), super->width(), frame.height()));
    }
    const QRectF bounds = view_->bounds();
    if (miRoomCategory == ROOM_CATEGORY_SEMINAR && !mIsWebinar) {
        const QWidget* list = view_->findChild<QWidget*>(kListAreaId, Qt::FindDirectChildrenOnly);
        // The seminar base view leaves room for the list only while the list is visible, so a
        // hidden list gives the grids the full width.
        adjustBaseViewForSeminarMode(list != nullptr && list->isVisible() ? list->width() : 0);
        if (mHiddenVideoViewBtn != nullptr) setOriginHiddenBtn();
    } else if (miRoomCategory == ROOM_CATEGORY_NORMAL && !mIsWebinar && mClientView != nullptr) {
        // The grid fills the area: the bars above and below it are the
        // window's, so a grid as high as the window would hide its top row.
        mClientView->setFrame(bounds);
    } else if (miRoomCategory == ROOM_CATEGORY_MANYMTG) {
        // The divider styles keep the speakers' share; the others only follow the area.
        const int style = PopupManyMtgMenu::getManyMtgStyle();
        if (ManyMtgArrangement::shownStyle(style) <= ManyMtgArrangement::STYLE_RIGHT)
            changeStyleManyMtgView(style, style);
        else if (mManyMtgView != nullptr)
            View::setFrameOf(mManyMtgView, bounds);
    }
}

// A full reset: the own tile's picture is cleared as well.
void MainViewController::resetVideoArea() {
    resetTiles(false);
}

void MainViewController::resetVideoAreaForReconnect() {
    // While this flag is set, applyAudioLevel ignores every level.
    reconnecting_ = true;
    {
        // Levels measured before the loss light no meter afterwards.
        const std::lock_guard<std::mutex> lock(routeMutex_);
        pendingLevels_.clear();
    }
    resetTiles(true);
    showReconnectNotice();
}

// Tiles stay in the list but lose their speaker, and rebuildRoutes skips tiles without a speaker,
// so no frame or level reaches them until a speaker is bound again. isInitialized_ drops back to
// false and any popups are closed.
void MainViewController::resetTiles(bool keepOwnTile) {
    isInitialized_ = false;
    if (mIsWebinar) makeNotStartWebinarView(false);
    for (VideoInfo* tile : mVideoListArry) {
        VideoView* v = tile->video();
        // Nobody is speaking in a reset area: a speaking frame would outlive
        // its participant by the frame's hold time.
        if (v != nullptr) v->clearFrameAccent();
        if (keepOwnTile && tile == mMyVideo) continue;
        tile->setSpeakerInfo(nullptr);
        // The picture is cleared through the main queue, bound to the view.
        if (v != nullptr) mainQueue().async(v, [v] { v->clearLayerImage(); });
        // Many-meeting placeholder views are taken out of their grid.
        if (miRoomCategory == ROOM_CATEGORY_MANYMTG && tile->dummy() != nullptr)
            tile->dummy()->setParent(nullptr);
    }
    if (mMyVideo != nullptr && mMyVideo->video() != nullptr) {
        VideoView* own = mMyVideo->video();
        own->clearFrameAccent();
        // On reconnect the own picture stays; only its speaking frame is cleared.
        if (!keepOwnTile) mainQueue().async(own, [own] { own->clearLayerImage(); });
    }
    endPopupVideo(nullptr);
    rebuildRoutes();
}

void MainViewController::showReconnectNotice() {
    if (view_ == nullptr) return;
    // The notice is created once as a child of the area and reused on each reconnect; its text is
    // set again every time.
    if (reconnectNotice_ == nullptr) {
        auto* notice = new QLabel(view_);
        notice->setObjectName(QStringLiteral("reconnectNotice"));
        notice->setAlignment(Qt::AlignCenter);
        notice->setStyleSheet(QStringLiteral(
            "QLabel { background: rgb(64, 64, 64); color: white; font-weight: bold; padding: 2px; }"));
        reconnectNotice_ = notice;
    }
    reconnectNotice_->setText(LocalizedString("dfMAINVIEW_RECONNECT_LBL"));
    // A band along the top of the area, above the tiles.
    const QRectF bounds = view_->bounds();
    // Example: an area 600 high gets a band from y 572 to 600; an area only 20 high gets a band 20
    // high at y 0.
    const double height = std::min(kReconnectNoticeHeight, bounds.height());
    View::setFrameOf(reconnectNotice_, QRectF(0, bounds.height() - height, bounds.width(), height));
    // The band follows the area's width, and its margin on the low-y side stretches, so it keeps
    // its place along the same edge when the area is resized.
    View::setAutoresizingMaskOf(reconnectNotice_, ViewWidthSizable | ViewMinYMargin);
    reconnectNotice_->raise();
    reconnectNotice_->show();
}

VideoView* MainViewController::getRecordingTargetView(const QString& userId) const {
    // Returns null when no listed tile is bound to that user.
    VideoInfo* tile = findTileByUserId(userId);
    return tile != nullptr ? tile->video() : nullptr;
}

// --- participants -----------------------------------------------------------

QString MainViewController::myUserId() const {
    // Empty when there is no own tile or no speaker is bound to it yet.
    if (mMyVideo == nullptr) return QString();
    const SpeakerInfoRef own = mMyVideo->speaker();
    return own != nullptr ? own->userId() : QString();
}

// A speaker counts as own either by the self client number or by the same user id as the own
// tile's bound speaker.
bool MainViewController::isOwnParticipant(const SpeakerInfoRef& speaker) const {
    if (speaker == nullptr) return false;
    if (speaker->clientNo() == CLIENT_NO_SELF) return true;
    const SpeakerInfoRef own = mMyVideo != nullptr ? mMyVideo->speaker() : nullptr;
    return own != nullptr && own->userId() == speaker->userId();
}

// For the own tile: SPECIAL if this user is the owner, else INVALID. For another tile: NORMAL when
// this user is the owner; otherwise SPECIAL for the owner's tile and INVALID for everyone else.
int MainViewController::ownerMarkFor(const SpeakerInfoRef& speaker, bool own) const {
    const bool iAmOwner = myUserId() == mOwnerUserIdStr;
    if (own) return iAmOwner ? VIDEO_STATUS_MARK_SPECIAL : VIDEO_STATUS_MARK_INVALID;
    if (iAmOwner) return VIDEO_STATUS_MARK_NORMAL;
    return speaker != nullptr && speaker->userId() == mOwnerUserIdStr ? VIDEO_STATUS_MARK_SPECIAL
                                                                      : VIDEO_STATUS_MARK_INVALID;
}

// Returns the first bound tile with that user id, including the own tile and schedule
// placeholders; unbound tiles are skipped.
VideoInfo* MainViewController::findTileByUserId(const QString& userId) const {
    for (VideoInfo* tile : mVideoListArry) {
        const SpeakerInfoRef speaker = tile->speaker();
        if (speaker != nullptr && speaker->userId() == userId) return tile;
    }
    return nullptr;
}

// Unlike findTileByUserId, skips the own tile and schedule placeholders, so only another
// participant's live tile is found.
VideoInfo* MainViewController::liveTileOf(const QString& userId) const {
    for (VideoInfo* tile : mVideoListArry) {
        const SpeakerInfoRef speaker = tile->speaker();
        // A schedule's placeholder turns live through its own step.
        if (tile != mMyVideo && speaker != nullptr && speaker->userId() == userId &&
            speaker->clientNo() != CLIENT_NO_SCHEDULED)
            return tile;
    }
    return nullptr;
}

// The new tile takes the current accent colour and threshold, and its speaker slider starts at the
// speaker's stored volume. The speaker is not bound here; each caller binds it.
VideoInfo* MainViewController::makeTile(const SpeakerInfoRef& speaker) {
    auto* view = new VideoView(QRectF(0, 0, kTileWidth, kTileHeight));
    auto* tile = new VideoInfo(view, false, true, false, mbRecordingFunc, this);
    tile->setDelegate(this);
    view->setDetail(mfSubNameSize);
    view->setFrameAccentColor(videoFrameAccentColor_);
    view->setAudioMeterThreshold(videoAccentThreshold_);
    if (speaker != nullptr) view->changeOptionLevel(VIDEO_OPTION_SPEAKER, speaker->speakerVol());
    return tile;
}

// In a seminar outside a webinar, speakers other than the owner go to the speakers' grid and
// everyone else to the client grid. The speakers' grid may be null if it has not been made yet.
AutoAlignmentView* MainViewController::areaFor(const SpeakerInfoRef& speaker) const {
    if (miRoomCategory == ROOM_CATEGORY_SEMINAR && !mIsWebinar && speaker != nullptr &&
        speaker->userId() != mOwnerUserIdStr) {
        return mSeminarSpeakerView;
    }
    return mClientView;
}

// The mode is set on the view and on the tile's route under the lock, so updateVideo, which takes
// the mode from the route, sees the new value with the next frame.
void MainViewController::setTileAutoRecMode(VideoInfo* tile, int mode) {
    if (tile->video() != nullptr) tile->video()->setAutoRecMode(mode);
    const std::lock_guard<std::mutex> lock(routeMutex_);
    for (Route& route : routes_)
        if (route.tile == tile) route.autoRecMode = mode;
}

void MainViewController::addSpeakerForVideoList(const SpeakerInfoRef& speaker) {
    if (speaker == nullptr) return;
    // A seminar stops adding tiles once the list holds kMaxSeminarTiles.
    if (miRoomCategory == ROOM_CATEGORY_SEMINAR && int(mVideoListArry.size()) >= kMaxSeminarTiles) return;
    const bool own = isOwnParticipant(speaker);
    VideoInfo* tile;
    int meter;
    if (own) {
        tile = mMyVideo;
        // One widget cannot hold two slots of a grid.
        if (tile == nullptr || tile->video() == nullptr ||
            std::find(mVideoListArry.begin(), mVideoListArry.end(), tile) != mVideoListArry.end()) {
            return;
        }
        // The own meter follows the microphone; other tiles' meters follow the local speaker
        // state.
        meter = mIsMicOn ? VIDEO_METER_DEFAULT : VIDEO_METER_HIDDEN;
        tile->video()->changeOptionLevel(VIDEO_OPTION_SPEAKER, speaker->speakerVol());
    } else if (VideoInfo* known = liveTileOf(speaker->userId())) {
        // One tile per participant: a second announcement (the entry's list
        // and the speech event may both name him) binds the tile he has to
        // the newest entry, so that his pictures reach it by its number.
        known->setSpeakerInfo(speaker);
        // The route is rebuilt so that it carries the newest entry's client number.
        rebuildRoutes();
        return;
    } else {
        tile = makeTile(speaker);
        meter = mIsSpeakerOn ? VIDEO_METER_DEFAULT : VIDEO_METER_SPEAKER_OFF;
    }
    // Seminar and many-meeting tiles show no owner mark; other rooms mark by ownerMarkFor.
    const bool markless = miRoomCategory == ROOM_CATEGORY_SEMINAR || miRoomCategory == ROOM_CATEGORY_MANYMTG;
    VideoView* view = tile->video();
    view->changeStatusMark(markless ? VIDEO_STATUS_MARK_NONE : ownerMarkFor(speaker, own));
    view->changeAudioMeterStatus(meter);
    tile->setSpeakerInfo(speaker);
    if (miRoomCategory == ROOM_CATEGORY_MANYMTG) {
        // Buttons and meter come with many-meeting speech.
        view->changeAudioMeterStatus(VIDEO_METER_HIDDEN);
        view->setShowMic(false);
        view->setShowMicSlider(false);
        showSpeakerButton(view, false);
        view->setShowCamera(false);
        view->setShowRecord(false);
        view->setNeedsDisplay();
    }
    mVideoListArry.push_back(tile);
    // The route is built before the auto-recording mode is set, so setTileAutoRecMode can update
    // it. Many-meeting rooms set that mode only when speech starts.
    rebuildRoutes();
    if (mbRecordingFunc && !own && miRoomCategory != ROOM_CATEGORY_MANYMTG)
        setTileAutoRecMode(tile, delegate_ != nullptr ? delegate_->checkIsAutoRecVideo(speaker) : 0);
    changeElementAutoAlignment(tile, true, areaFor(speaker));
}

// The own tile stays bound and is kept; another participant's tile loses its picture and speaker
// and is deleted later. Popups and the many-meeting speaker slot are removed first. In a webinar,
// the owner leaving brings back the not-started view.
void MainViewController::leaveSpeakerForVideoList(const SpeakerInfoRef& speaker) {
    if (speaker == nullptr) return;
    VideoInfo* tile = findTileByUserId(speaker->userId());
    if (tile == nullptr) return;
    if (mIsWebinar && speaker->userId() == mOwnerUserIdStr) makeNotStartWebinarView(true);
    closePopupsOf(speaker->userId());
    if (mManySpeakerVideoListArry) {
        auto& many = *mManySpeakerVideoListArry;
        const auto it = std::find_if(many.begin(), many.end(), [&](VideoInfo* t) {
            const SpeakerInfoRef s = t->speaker();
            return s != nullptr && s->userId() == speaker->userId();
        });
        if (it != many.end()) {
            changeElementAutoAlignment(*it, false, mManyMtgSpeakerView);
            many.erase(it);
        }
    }
    const bool own = tile == mMyVideo;
    VideoView* view = tile->video();
    if (!own) {
        if (view != nullptr) view->clearLayerImage();
        tile->setSpeakerInfo(nullptr);
    }
    if (view != nullptr) {
        view->changeStatusMark(VIDEO_STATUS_MARK_NONE);
        view->changeAudioMeterStatus(VIDEO_METER_HIDDEN);
    }
    // Out of the routes before the tile goes.
    mVideoListArry.erase(std::find(mVideoListArry.begin(), mVideoListArry.end(), tile));
    rebuildRoutes();
    // The grid the tile sits in (the own user's may differ from the rule's
    // when the owner changed meanwhile).
    AutoAlignmentView* area = areaFor(speaker);
    if (view != nullptr && view->parentWidget() != area) {
        if (auto* holder = qobject_cast<AutoAlignmentView*>(view->parentWidget())) area = holder;
    }
    changeElementAutoAlignment(tile, false, area);
    // deleteLater leaves the tile alive until control returns to the event loop, after the grid
    // has let it go.
    if (!own) tile->deleteLater();
}

// Seminars take no schedule. Each scheduled user gets a tile showing the name from the schedule,
// with no meter, mark or speaker controls, placed in the client grid. Routes are rebuilt once,
// after the loop.
void MainViewController::setScheduleUserVideo(const std::vector<SpeakerInfoRef>& schedule) {
    if (miRoomCategory == ROOM_CATEGORY_SEMINAR) return;
    for (const SpeakerInfoRef& speaker : schedule) {
        if (speaker == nullptr) continue;
        VideoInfo* tile = makeTile(speaker);
        VideoView* view = tile->video();
        tile->setSpeakerInfo(speaker);
        view->changeStatusMark(VIDEO_STATUS_MARK_NONE);
        view->changeAudioMeterStatus(VIDEO_METER_HIDDEN);
        view->setIsShowAudioMeter(false);
        showSpeakerButton(view, false);
        view->setUserName(speaker->userName());
        view->changeOriginUserName(true);
        mVideoListArry.push_back(tile);
        changeElementAutoAlignment(tile, true, mClientView);
    }
    rebuildRoutes();
}

// On entry the placeholder is bound to the live speaker entry, gets its meter, controls, volume
// and owner mark, and drops the schedule name. Many-meeting rooms hide meter and speaker controls
// again until speech starts. On exit the picture is cleared and the schedule name and an empty
// mark come back. Routes are rebuilt so that frames follow the new binding.
void MainViewController::updateSpeakerForScheduleUser(const SpeakerInfoRef& speaker, bool isEnter) {
    if (speaker == nullptr) return;
    // Losing the floor closes the participant's popup window.
    if (!isEnter) {
        for (FullSizeView* popup : mPopupVideoListArry) {
            const SpeakerInfoRef shown = popup->videoInfo() ? popup->videoInfo()->speaker() : nullptr;
            if (shown != nullptr && shown->userId() == speaker->userId()) {
                endPopupVideo(popup);
                break;
            }
        }
    }
    VideoInfo* tile = findTileByUserId(speaker->userId());
    if (tile == nullptr || tile->video() == nullptr) return;
    VideoView* view = tile->video();
    view->setIsShowAudioMeter(isEnter);
    showSpeakerButton(view, isEnter);
    if (isEnter) {
        view->changeAudioMeterStatus(mIsSpeakerOn ? VIDEO_METER_DEFAULT : VIDEO_METER_SPEAKER_OFF);
        tile->setSpeakerInfo(speaker);
        view->changeOriginUserName(false);
        view->changeOptionLevel(VIDEO_OPTION_SPEAKER, speaker->speakerVol());
        if (miRoomCategory == ROOM_CATEGORY_MANYMTG) {
            view->setIsShowAudioMeter(false);
            showSpeakerButton(view, false);
            view->changeAudioMeterStatus(VIDEO_METER_HIDDEN);
        } else {
            view->changeStatusMark(ownerMarkFor(speaker, false));
        }
    } else {
        view->changeAudioMeterStatus(VIDEO_METER_HIDDEN);
        view->clearLayerImage();
        view->setUserName(speaker->userName());
        view->changeOriginUserName(true);
        view->changeStatusMark(VIDEO_STATUS_MARK_NONE);
    }
    view->setNeedsDisplay();
    rebuildRoutes();
}

void MainViewController::setSpeakerVideo(const std::vector<SpeakerInfoRef>& speakers) {
    // In a seminar outside a webinar, the first speaker other than the owner creates the speakers'
    // grid and, for a listener, also places the own tile.
    const bool seminar = miRoomCategory == ROOM_CATEGORY_SEMINAR && !mIsWebinar;
    for (const SpeakerInfoRef& speaker : speakers) {
        if (speaker == nullptr) continue;
        if (seminar && speaker->userId() != mOwnerUserIdStr && mSeminarSpeakerView == nullptr) {
            makeVideoAreaForSeminarSpeakers(true);
            if (myUserId() != mOwnerUserIdStr) addMyVideoViewForSeminar();
        }
        addSpeakerForVideoList(speaker);
        // For a webinar attendee, each arriving speaker removes the not-started view.
        if (mIsWebinar && myUserId() != mOwnerUserIdStr) makeNotStartWebinarView(false);
    }
}

void MainViewController::addSpeaker(const SpeakerInfoRef& speaker) {
    if (speaker == nullptr) return;
    if (miRoomCategory == ROOM_CATEGORY_SEMINAR && !mIsWebinar) {
        if (speaker->userId() != mOwnerUserIdStr && mSeminarSpeakerView == nullptr) {
            makeVideoAreaForSeminarSpeakers(true);
            if (myUserId() != mOwnerUserIdStr) addMyVideoViewForSeminar();
        }
        // The own floor: the own tile shows, and the seminar lists' buttons
        // follow at once, whichever list notice comes first (the granted
        // request leaves the waiting list before or after this).
        if (isOwnParticipant(speaker)) {
            if (mHiddenVideoViewBtn != nullptr) mHiddenVideoViewBtn->hide();
            hideMyVideo(false);
            if (mSpeakerListView != nullptr) mSpeakerListView->changeSpeechState(true);
            if (mWaitingListView != nullptr) mWaitingListView->becameSpeaker();
            // An own tile popped out as a listener goes out again as a
            // speaker, in the same place and size.
            const std::optional<QRectF> frame = ownPopupFrame(mPopupVideoListArry);
            if (frame) closePopupsOf(myUserId());
            // mIsSpeaker is set before the own tile is listed.
            mIsSpeaker = true;
            addSpeakerForVideoList(speaker);
            if (frame) reopenOwnPopup(*frame);
            return;
        }
    }
    addSpeakerForVideoList(speaker);
}

// Returns the frame of the first popup in the given list that shows the own tile, or nothing.
std::optional<QRectF> MainViewController::ownPopupFrame(const std::vector<FullSizeView*>& popups) const {
    for (FullSizeView* popup : popups)
        if (popup->videoInfo() != nullptr && popup->videoInfo() == mMyVideo) return popup->frame();
    return std::nullopt;
}

// Opens the own tile as a window popup and then gives it the saved frame; the list that findPopup
// reports is not used here.
void MainViewController::reopenOwnPopup(const QRectF& frame) {
    if (mHiddenVideoViewBtn != nullptr) mHiddenVideoViewBtn->hide();
    popupVideo(mMyVideo, POPUP_MODE_WINDOW);
    std::vector<FullSizeView*>* list = nullptr;
    if (FullSizeView* popup = findPopup(myUserId(), &list)) popup->setFrame(frame, true);
}

void MainViewController::leaveSpeaker(const SpeakerInfoRef& speaker) {
    if (speaker == nullptr) return;
    const bool seminar = miRoomCategory == ROOM_CATEGORY_SEMINAR && !mIsWebinar;
    // Only a seminar outside a webinar treats the own user's leaving separately.
    const bool own = seminar && isOwnParticipant(speaker);
    // The own speaker's popup is remembered before it closes with the floor.
    const std::optional<QRectF> frame =
        own && mPopupVideoSeminarSpeakerArry ? ownPopupFrame(*mPopupVideoSeminarSpeakerArry) : std::nullopt;
    leaveSpeakerForVideoList(speaker);
    if (seminar) {
        // When the last speaker other than the owner leaves, the speakers' grid is removed and the
        // client grid takes the full width again.
        if (speaker->userId() != mOwnerUserIdStr && mSeminarSpeakerView != nullptr &&
            mSeminarSpeakerView->itemCount() == 0) {
            makeVideoAreaForSeminarSpeakers(false);
        }
        if (own) {
            mIsSpeaker = false;
            if (mSpeakerListView != nullptr) mSpeakerListView->changeSpeechState(false);
            if (mWaitingListView != nullptr) mWaitingListView->cancelReserve();
            // Without an own popup, the own seminar popup is ended instead of reopened.
            if (!frame) {
                endPopupMyVideoForSeminar();
                return;
            }
            // Out again as a listener's popup, with the hide button off.
            reopenOwnPopup(*frame);
            if (mHiddenVideoViewBtn != nullptr) {
                mHiddenVideoViewBtn->setChecked(false);
                setImageHiddenVideoViewBtn();
            }
        }
    }
}

// Both directions do nothing when already in the wanted state. When made, the client grid keeps
// four fifths of the base width aligned right and the speakers' grid takes the rest aligned left.
// Example: a base 1000 wide gives a client grid 800 wide and a speakers' grid 200 wide starting at
// x + 800. When removed, the member is cleared first, then the grid loses its delegate and parent
// and is deleted later.
void MainViewController::makeVideoAreaForSeminarSpeakers(bool make) {
    if (mSeminarBaseView == nullptr || mClientView == nullptr) return;
    const QRectF base = mSeminarBaseView->bounds();
    const QRectF client = mClientView->frame();
    if (make) {
        if (mSeminarSpeakerView != nullptr) return;
        mClientView->setItemAlignMode(TILE_ALIGN_RIGHT);
        const double clientWidth = base.width() * 4 / 5;
        mClientView->setFrame(QRectF(client.x(), client.y(), clientWidth, client.height()));
        const QRectF rect(client.x() + clientWidth, client.y(), base.width() - clientWidth, client.height());
        VideoView* own = mMyVideo != nullptr ? mMyVideo->video() : nullptr;
        auto* area = new AutoAlignmentView(rect, false, own, nullptr);
        area->setIdentifier(kSeminarSpeakerViewId);
        setBlackBackground(area);
        area->setDelegate(this);
        area->setMode(TILE_VIEW_MODE_FILL);
        area->setAlignRect(rect);
        area->setMergin(kGridMargin);
        area->setInterval(kGridInterval);
        area->setItemAlignMode(TILE_ALIGN_LEFT);
        mSeminarBaseView->addSubview(area);
        mSeminarSpeakerView = area;
        updateChildViewSize();
    } else {
        if (mSeminarSpeakerView == nullptr) return;
        AutoAlignmentView* area = mSeminarSpeakerView;
        mSeminarSpeakerView = nullptr;
        area->setDelegate(nullptr);
        area->setParent(nullptr);
        area->deleteLater();
        mClientView->setItemAlignMode(TILE_ALIGN_CENTER);
        mClientView->setFrame(QRectF(client.x(), client.y(), base.width(), client.height()));
    }
}

void MainViewController::updateOwner(const QString& ownerId, bool isOwner) {
    // The owner id is always stored; with captainFree_ set, marks stay as they are.
    mOwnerUserIdStr = ownerId;
    if (captainFree_) return;
    // The owner's tile gets SPECIAL; other bound tiles get NORMAL when this user is the owner,
    // else INVALID. Unbound tiles are left alone, and so are schedule placeholders when
    // keepPlaceholders is true.
    const auto remark = [&](VideoInfo* tile, bool keepPlaceholders) {
        const SpeakerInfoRef speaker = tile->speaker();
        VideoView* view = tile->video();
        if (view == nullptr) return;
        if (speaker != nullptr && speaker->userId() == ownerId) {
            view->changeStatusMark(VIDEO_STATUS_MARK_SPECIAL);
        } else if (speaker != nullptr && !(keepPlaceholders && speaker->isScheduler() &&
                                           speaker->clientNo() == CLIENT_NO_SCHEDULED)) {
            view->changeStatusMark(isOwner ? VIDEO_STATUS_MARK_NORMAL : VIDEO_STATUS_MARK_INVALID);
        }
    };
    if (miRoomCategory == ROOM_CATEGORY_MANYMTG) {
        // Many-meeting rooms mark only tiles that are speaking; that list always exists in this
        // category.
        for (VideoInfo* tile : *mManySpeakerVideoListArry) remark(tile, false);
    } else {
        for (VideoInfo* tile : mVideoListArry) remark(tile, true);
    }
}

void MainViewController::setSpeakerListInManyMode(const std::vector<SpeakerInfoRef>& speakers) {
    for (const SpeakerInfoRef& speaker : speakers) startSpeechInManyMode(speaker);
}

// The own tile (bound with the self client number) gets microphone, speaker and camera buttons,
// plus the record button when recording is on. Other tiles get the speaker button, and the record
// button with an auto-recording mode only when both recording settings are on. The tile then goes
// into the many-meeting speakers' grid and is appended to the speaker list.
void MainViewController::startSpeechInManyMode(const SpeakerInfoRef& speaker) {
    if (speaker == nullptr || !mManySpeakerVideoListArry) return;
    VideoInfo* tile = findTileByUserId(speaker->userId());
    // Only a participant who already has a tile can start speaking.
    if (tile == nullptr || tile->video() == nullptr) return;
    // A start told again leaves the tile where the first one put it.
    auto& many = *mManySpeakerVideoListArry;
    if (std::find(many.begin(), many.end(), tile) != many.end()) return;
    VideoView* view = tile->video();
    const SpeakerInfoRef bound = tile->speaker();
    int meter, mark;
    if (bound != nullptr && bound->clientNo() == CLIENT_NO_SELF) {
        meter = mIsMicOn ? VIDEO_METER_DEFAULT : VIDEO_METER_MIC_OFF;
        view->setShowMic(true);
        view->setShowMicSlider(true);
        showSpeakerButton(view, true);
        view->setShowCamera(true);
        view->setShowRecord(mbRecordingFunc);
        mark = ownerMarkFor(bound, true);
    } else {
        meter = mIsSpeakerOn ? VIDEO_METER_DEFAULT : VIDEO_METER_SPEAKER_OFF;
        showSpeakerButton(view, true);
        if (mbManyMtgRecOneUser && mbRecordingFunc) {
            view->setShowRecord(true);
            setTileAutoRecMode(tile, delegate_ != nullptr ? delegate_->checkIsAutoRecVideo(bound) : 0);
        }
        mark = ownerMarkFor(bound, false);
    }
    view->changeStatusMark(mark);
    view->changeAudioMeterStatus(meter);
    view->setNeedsDisplay();
    changeElementAutoAlignment(tile, true, mManyMtgSpeakerView);
    many.push_back(tile);
}

// Undoes startSpeechInManyMode: buttons are hidden, the mark is cleared, and the tile leaves the
// speakers' grid and list. The own tile keeps its meter state; other tiles' meters are hidden.
void MainViewController::stopSpeechInManyMode(const SpeakerInfoRef& speaker) {
    if (speaker == nullptr || !mManySpeakerVideoListArry) return;
    auto& many = *mManySpeakerVideoListArry;
    const auto it = std::find_if(many.begin(), many.end(), [&](VideoInfo* t) {
        const SpeakerInfoRef s = t->speaker();
        return s != nullptr && s->userId() == speaker->userId();
    });
    if (it == many.end()) return;
    VideoInfo* tile = *it;
    if (VideoView* view = tile->video()) {
        const SpeakerInfoRef bound = tile->speaker();
        if (bound != nullptr && bound->clientNo() == CLIENT_NO_SELF) {
            view->setShowMic(false);
            view->setShowMicSlider(false);
            showSpeakerButton(view, false);
            view->setShowCamera(false);
            view->setShowRecord(false);
        } else {
            view->changeAudioMeterStatus(VIDEO_METER_HIDDEN);
            showSpeakerButton(view, false);
        }
        view->changeStatusMark(VIDEO_STATUS_MARK_NONE);
        view->setNeedsDisplay();
    }
    changeElementAutoAlignment(tile, false, mManyMtgSpeakerView);
    many.erase(it);
}

// --- frames and levels ------------------------------------------------------

void MainViewController::rebuildRoutes() {
    // The new list is built and swapped in under the lock, so another thread sees either the old
    // routes or the new ones. Tiles without a speaker or view get no route. Example: a view set to
    // mode 2 whose route mode a first frame has already taken to 0 gets 0 again, so recording
    // starts only once.
    std::vector<Route> routes;
    routes.reserve(mVideoListArry.size());
    const std::lock_guard<std::mutex> lock(routeMutex_);
    for (VideoInfo* tile : mVideoListArry) {
        Route route;
        route.speaker = tile->speaker();
        route.view = tile->video();
        route.tile = tile;
        if (route.speaker == nullptr || route.view == nullptr) continue;
        route.autoRecMode = route.view->autoRecMode();
        // A mode already taken by a frame stays taken.
        for (const Route& old : routes_)
            if (old.tile == tile) route.autoRecMode = old.autoRecMode;
        routes.push_back(std::move(route));
    }
    routes_ = std::move(routes);
}

// May run on any thread. The first route with the client number gets the frame under the lock. Its
// mode is swapped out, so only the first frame after a mode is set starts recording.
void MainViewController::updateVideo(int clientNo, const QImage& image, const QString&) {
    int mode = 0;
    QPointer<VideoInfo> tile;
    {
        const std::lock_guard<std::mutex> lock(routeMutex_);
        const auto it = std::find_if(routes_.begin(), routes_.end(),
                                     [&](const Route& r) { return r.speaker->clientNo() == clientNo; });
        if (it == routes_.end()) return;
        // The tile scales it for itself (latest wins) and repaints once it is taken.
        it->view->setLayerImage(image);
        std::swap(mode, it->autoRecMode);
        // A guarded pointer, so a tile deleted before the queued call runs arrives as null and is
        // skipped.
        tile = it->tile;
    }
    if (mode != 0) {
        // The frame's size is sent as the recording's width and height.
        const QSize pixels = image.size();
        if (mainQueue().isCurrent()) {
            startAutoRecording(tile, mode, pixels);
        } else {
            mainQueue().async(this, [this, tile, mode, pixels] { startAutoRecording(tile, mode, pixels); });
        }
    }
}

// Setting the view's mode to 0 keeps a later rebuildRoutes from arming the same tile again. The
// delegate receives the mode, the bound speaker and the frame size.
void MainViewController::startAutoRecording(VideoInfo* tile, int mode, QSize pixels) {
    if (tile == nullptr) return;
    if (tile->video() != nullptr) tile->video()->setAutoRecMode(0);
    if (delegate_ != nullptr)
        delegate_->onStartAutoSaveRecordingOfOtherVideo(mode, tile->speaker(), pixels.width(),
                                                        pixels.height());
}

// On the main queue the level is applied at once. Otherwise only the latest level per client is
// kept, and at most one flush is queued at a time. Example: levels 10 then 40 for client 5 and 7
// for client 6 before the flush runs lead to 40 and 7 being applied.
void MainViewController::updateAudioVolume(int clientNo, int level) {
    if (mainQueue().isCurrent()) {
        applyAudioLevel(clientNo, level);
        return;
    }
    const std::lock_guard<std::mutex> lock(routeMutex_);
    pendingLevels_[clientNo] = level;
    if (!levelFlushQueued_) {
        levelFlushQueued_ = true;
        mainQueue().async(this, [this] { flushAudioLevels(); });
    }
}

void MainViewController::flushAudioLevels() {
    std::map<int, int> levels;
    {
        const std::lock_guard<std::mutex> lock(routeMutex_);
        // Levels that arrive while these are applied go into a fresh map and queue a new flush,
        // because the flag is cleared in the same locked step.
        levels.swap(pendingLevels_);
        levelFlushQueued_ = false;
    }
    // Applied outside the lock, because applyAudioLevel takes the same mutex, and a std::mutex
    // cannot be locked twice by one thread.
    for (const auto& [clientNo, level] : levels) applyAudioLevel(clientNo, level);
}

// Nothing is applied while reconnecting_ is set. The self client number goes straight to the own
// tile without a route. Other levels go to the first routed tile with that client number, and its
// meter is changed outside the lock.
void MainViewController::applyAudioLevel(int clientNo, int level) {
    if (reconnecting_) return;
    if (clientNo == CLIENT_NO_SELF) {
        if (mMyVideo != nullptr && mMyVideo->video() != nullptr) mMyVideo->video()->changeAudioMeter(level);
        return;
    }
    VideoView* view = nullptr;
    {
        const std::lock_guard<std::mutex> lock(routeMutex_);
        for (const Route& r : routes_) {
            // A participant whose playback is muted here shows no level.
            if (r.speaker->clientNo() == clientNo && r.speaker->isSpeakerOn()) {
                view = r.view;
                break;
            }
        }
    }
    if (view != nullptr) view->changeAudioMeter(level);
}
