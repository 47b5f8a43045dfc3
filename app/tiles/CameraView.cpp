/*
 * Shows the own camera, fed by a capture that calls its handlers from any thread through a shared
 * Gate. refreshLayerImage chooses between the camera-off picture, a capture picture whose serial
 * is new, and VideoView's own refresh. shownForPictures_ stops a hidden tile from requesting
 * refreshes, and showEvent takes the latest picture on showing.
 */
#include "tiles/CameraView.h"

#include "platform/MainBundle.h"

CameraView::CameraView(const QRectF& frame, QWidget* parent) : VideoView(frame, parent) {
    setObjectName(QStringLiteral("cameraView"));
    setShowMic(true);
    setShowSpeaker(true);
    setShowCamera(true);
    setShowRecord(true);
    setStartedRecord(false);
}

CameraView::~CameraView() {
    detach();
}

// The handlers are unset first, then the gate is cleared under its mutex. This waits for any
// handler call in progress, which holds the lock while it calls the view.
void CameraView::detach() {
    if (capture_ != nullptr) {
        capture_->setMyVideoHandler(nullptr);
        capture_->setDisplayHandler(nullptr);
    }
    if (gate_ != nullptr) {
        const std::lock_guard<std::mutex> lock(gate_->mutex);
        gate_->view = nullptr;
    }
    gate_.reset();
    capture_ = nullptr;
}

void CameraView::setCapture(CameraCaptureSource* capture) {
    detach();
    capture_ = capture;
    // This starts from 0 so that any nonzero serial from the new capture counts as a new picture.
    captureSerial_ = 0;
    if (capture_ != nullptr) {
        gate_ = std::make_shared<Gate>();
        gate_->view = this;
        capture_->setMyVideoHandler([gate = gate_](const QImage& picture) {
            const std::lock_guard<std::mutex> lock(gate->mutex);
            if (gate->view != nullptr) {
                gate->view->onMyVideo(picture);
            }
        });
        capture_->setDisplayHandler([gate = gate_] {
            const std::lock_guard<std::mutex> lock(gate->mutex);
            if (gate->view != nullptr) {
                gate->view->queueRefresh();
            }
        });
        // Requests a first refresh, which only happens if the tile is shown.
        queueRefresh();
    }
}

void CameraView::queueRefresh() {
    if (shownForPictures_.load()) requestRefresh();
}

void CameraView::pictureCleared() {
    if (cameraOff_) {
        queueRefresh();
    }
}

void CameraView::recMyVideo(bool on) {
    if (capture_ != nullptr) {
        capture_->recMyVideo(on);
    }
    setStartedRecord(on);
}

void CameraView::setBgMode(int mode, const QImage& customImg) {
    if (capture_ != nullptr) {
        capture_->setBgMode(mode, customImg);
    }
}

const QImage& CameraView::cameraOffPicture() {
    // This is loaded once per process, and it stays a null image if the resource is missing.
    static const QImage picture = [] {
        const auto path =
            MainBundle::pathForResource(QStringLiteral("video_image_camera_off"), QStringLiteral("bmp"));
        return path ? QImage(*path).convertToFormat(QImage::Format_ARGB32) : QImage();
    }();
    return picture;
}

void CameraView::changeCameraStatus(bool on) {
    changeOptionStatus(VIDEO_OPTION_CAMERA, on);
    if (cameraOff_ == !on) return;
    cameraOff_ = !on;
    cameraOffShown_ = false;
    // The camera's next picture is shown, not one it kept from before.
    if (on && capture_ != nullptr) capture_->displayPicture(&captureSerial_);
    refreshLayerImage();
}

void CameraView::refreshLayerImage() {
    if (cameraOff_) {
        // Shown again after anything blanked the tile (the set-up of a new
        // conference view after a reconnect clears the tile's picture).
        if (!cameraOffShown_ || (displayedPicture().isNull() && !cameraOffPicture().isNull())) {
            cameraOffShown_ = true;
            showPicture(cameraOffPicture());
        }
        return;
    }
    if (capture_ != nullptr) {
        uint64_t serial = 0;
        QImage picture = capture_->displayPicture(&serial);
        // When the serial is unchanged the capture has nothing new, and VideoView's refresh
        // decides instead.
        if (serial != captureSerial_) {
            captureSerial_ = serial;
            showPicture(picture);
            return;
        }
    }
    VideoView::refreshLayerImage();
}

void CameraView::showEvent(QShowEvent* event) {
    VideoView::showEvent(event);
    // Pictures that came while hidden: the latest is taken now.
    shownForPictures_.store(true);
    refreshLayerImage();
}

void CameraView::hideEvent(QHideEvent* event) {
    // This is cleared before the base hide, so handler threads stop requesting refreshes for the
    // hidden tile.
    shownForPictures_.store(false);
    VideoView::hideEvent(event);
}
