/*
 * Builds and drives the remote-settings overview window: a table of every participant's settings
 * in one of three views, plus a side area of popups that request one change for several ticked
 * participants at once. windowDidLoad creates all widgets once. updateStgList then picks the
 * columns, reloadData refills the rows from a snapshot of the model, and setBulkChangeMenuAreaItem
 * places the popups at the distances bulkLayoutFor derives from the hide flags. The selection in
 * mSelectedUserArry ties the checkboxes, the change button and the request together, while
 * generation counters let only the latest pending timer act.
 */
#include "remotestg/RemoteStgAllWindowController.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <utility>

#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/StringFormat.h"
#include "remotestg/RemoteStgKeys.h"
#include "remotestg/RemoteStgOneWindowController.h"

namespace {

using W = RemoteStgAllWindowController;

// Every popup's first entry; a popup still showing it leaves that setting as it is, and the
// request skips it.
const QString kNoChange = QStringLiteral("---");
const QString kCheck = QStringLiteral("id_remotestg_all_table_check");
const QString kUser = QStringLiteral("id_remotestg_all_table_user");
const QString kOs = QStringLiteral("id_remotestg_all_table_os");

// Static description of one table column: its identifier, which is also stored in the header
// item's UserRole, a fixed width, and the localisation key of its title.
struct Column {
    const char* id;
    int width;  // 0: a sixth of the table
    const char* titleKey;
};
const Column kCommon[] = {{"id_remotestg_all_table_user", 0, "dfREMOTESTG_ALL_TITLE_USER"},
                          {"id_remotestg_all_table_os", 0, "dfREMOTESTG_ALL_TITLE_OS"}};
// Columns per view, indexed by display mode (0 camera, 1 speaker, 2 microphone); they follow the
// common user and OS columns.
const std::vector<Column> kViews[3] = {
    {{"id_remotestg_all_table_camera_onoff", 56, "dfREMOTESTG_ALL_TITLE_CAMERA_ONOFF"},
     {"id_remotestg_all_table_framerate", 56, "dfREMOTESTG_ALL_TITLE_FRAME_RATE"},
     {"id_remotestg_all_table_video", 84, "dfREMOTESTG_ALL_TITLE_VIDEO_SIZE"},
     {"id_remotestg_all_table_camera_dev", 120, "dfREMOTESTG_ALL_TITLE_CAMERA_DEVICE"}},
    {{"id_remotestg_all_table_spk_onoff", 56, "dfREMOTESTG_ALL_TITLE_SPEAKER_ONOFF"},
     {"id_remotestg_all_table_spk_vol", 56, "dfREMOTESTG_ALL_TITLE_SPEAKER_VOLUME"},
     {"id_remotestg_all_table_spk_dev", 120, "dfREMOTESTG_ALL_TITLE_SPEAKER_DEVICE"}},
    {{"id_remotestg_all_table_mic_onoff", 56, "dfREMOTESTG_ALL_TITLE_MIC_ONOFF"},
     {"id_remotestg_all_table_mic_vol", 56, "dfREMOTESTG_ALL_TITLE_MIC_VOLUME"},
     {"id_remotestg_all_table_mic_dev", 120, "dfREMOTESTG_ALL_TITLE_MIC_DEVICE"}},
};

// Looks a column up by identifier across the common and view columns. The check column is in
// neither, so it yields null and gets the default width and no title.
const Column* findColumn(const QString& id) {
    for (const Column& c : kCommon)
        if (id == QLatin1String(c.id)) return &c;
    for (const auto& view : kViews)
        for (const Column& c : view)
            if (id == QLatin1String(c.id)) return &c;
    return nullptr;
}

// Numeric cell text where zero or below shows as an empty cell, e.g. 15 gives "15" and 0 gives
// nothing.
QString positive(int v) {
    return v > 0 ? StringWithFormat("%d", v) : QString();
}

// Only exactly 1 reads ON; 0, -1 or any other value reads OFF.
QString onOff(int v) {
    return v == 1 ? QStringLiteral("ON") : QStringLiteral("OFF");
}

// The popups: object-name stem, label key, hide flag, change key.
struct PopupSpec {
    const char* name;
    const char* labelKey;
    RemoteStgFlgInfo::Field hide;
    const char* key;
};
// Indexed by the Popup enum, so the order must match CameraOnOff through MicOnOff; each hide
// member is read through a pointer-to-member on the hide flags.
const PopupSpec kPopups[W::kPopupCount] = {
    {"cameraOnOff", "dfREMOTESTG_ALERT_ITEM_LOCAL_VIEW", &RemoteStgFlgInfo::bCamOnOff, kRemoteStgCamOnOff},
    {"frameRate", "dfREMOTESTG_ALERT_ITEM_FRAME_RATE", &RemoteStgFlgInfo::bFps, kRemoteStgFps},
    {"videoSize", "dfREMOTESTG_ALERT_ITEM_VIDEO_SIZE", &RemoteStgFlgInfo::bReso, kRemoteStgReso},
    {"speakerOnOff", "dfREMOTESTG_ALERT_ITEM_SPEAKER_ONOFF", &RemoteStgFlgInfo::bSpkOnOff,
     kRemoteStgSpkOnOff},
    {"micOnOff", "dfREMOTESTG_ALERT_ITEM_MIC_ONOFF", &RemoteStgFlgInfo::bMicOnOff, kRemoteStgMicOnOff},
};

}  // namespace

W::BulkLayout W::bulkLayoutFor(const RemoteStgFlgInfo& hide) {
    BulkLayout l;
    // d is the bottom-edge distance of the next camera popup. The first sits 72 down, below the
    // title and its line, and each shown one adds 36, so with nothing hidden the camera popups
    // land at 72, 108 and 144.
    double d = 72;
    std::optional<double> last;
    for (Popup p : {CameraOnOff, FrameRate, VideoSize}) {
        if (hide.*kPopups[p].hide) continue;
        l.popup[p] = d;
        last = d;
        d += 36;
    }
    double c = 0;
    // The camera title and line appear only if at least one camera popup is shown. The speaker
    // block then starts 28 below the last one, e.g. c = 144 + 28 = 172; otherwise it starts at 0.
    if (last) {
        l.cameraTitle = 4;
        l.cameraTitleLine = 28;
        c = *last + 28;
    }
    // The speaker title and line are placed whatever the speaker flag says; only the speaker popup
    // follows bSpkOnOff.
    l.speakerTitle = c + 4;
    l.speakerTitleLine = c + 28;
    const bool speakerShown = !hide.bSpkOnOff;
    if (speakerShown) l.popup[SpeakerOnOff] = c + 72;
    // p is how far the speaker block reaches: 108 with its popup and 72 without. Continuing the
    // example, the mic title sits at 172 + 108 + 4 = 284, its line at 308 and its popup at 352.
    const double p = speakerShown ? 108 : 72;
    if (!hide.bMicOnOff) {
        l.micTitle = c + p + 4;
        l.micTitleLine = c + p + 28;
        l.popup[MicOnOff] = c + p + 72;
    }
    return l;
}

QStringList W::columnIdsFor(int dispMode, bool withCheck) {
    QStringList ids;
    // The check column comes first, and only when the bulk area is shown; a mode outside 0 to 2
    // leaves just the check and common columns.
    if (withCheck) ids << kCheck;
    for (const Column& c : kCommon) ids << QString::fromLatin1(c.id);
    if (dispMode >= 0 && dispMode <= 2)
        for (const Column& c : kViews[dispMode]) ids << QString::fromLatin1(c.id);
    return ids;
}

std::optional<QString> W::cellText(const QString& id, const RemoteStgUserInfo& e) {
    const RemoteStgParamInfo& p = e.paramInfo;
    auto is = [&](const char* name) { return id == QLatin1String(name); };
    // A missing user record gives an empty name rather than no cell.
    if (id == kUser) return e.userInfo ? e.userInfo->userName() : QString();
    if (id == kOs) return p.osName.value_or(QString());
    if (is("id_remotestg_all_table_camera_onoff")) return onOff(p.cameraOnOff);
    if (is("id_remotestg_all_table_framerate")) return positive(p.fps);
    // Both sides zero means an empty cell. Otherwise, e.g., 1280 by 720 reads "1280 * 720", the
    // same form the video-size popup uses.
    if (is("id_remotestg_all_table_video"))
        return p.resolution.width() == 0 && p.resolution.height() == 0
                   ? QString()
                   : StringWithFormat("%d * %d", int(p.resolution.width()), int(p.resolution.height()));
    if (is("id_remotestg_all_table_camera_dev")) return p.cameraDevice.value_or(QString());
    if (is("id_remotestg_all_table_spk_onoff")) return onOff(p.speakerOnOff);
    if (is("id_remotestg_all_table_spk_vol")) return positive(p.speakerVolume);
    if (is("id_remotestg_all_table_spk_dev")) return p.speakerDevice.value_or(QString());
    if (is("id_remotestg_all_table_mic_onoff")) return onOff(p.micOnOff);
    if (is("id_remotestg_all_table_mic_vol")) return positive(p.micVolume);
    if (is("id_remotestg_all_table_mic_dev")) return p.micDevice.value_or(QString());
    // Any other identifier, including the check column's, has no text, and reloadData then leaves
    // that cell without an item.
    return std::nullopt;
}

W::RemoteStgAllWindowController(const UserInfoRef& myInfo, RemoteStgInfo* stgInfo,
                                const RemoteStgFlgInfo& hideFlg,
                                RemoteStgAllWindowControllerDelegate* delegate, QWidget* parent)
    : QWidget(parent, Qt::Window),
      myInfo_(myInfo),
      mStgInfo(stgInfo),
      mAllDlgHideFlg(hideFlg),
      delegate_(delegate) {
    setObjectName(QStringLiteral("RemoteStgAllWindow"));
    // All widgets exist once this returns. The notificator is attached last, so a notice can only
    // reach a window whose table is already built.
    windowDidLoad();
}

W::~RemoteStgAllWindowController() {
    // Detaches this window from the dispatcher before its members go away; closeEvent may already
    // have detached and reset it.
    if (mNotificator) mNotificator->setDelegate(nullptr);
}

void W::windowDidLoad() {
    setWindowTitle(LocalizedString("dfREMOTESTG_MENU_ITEM_ALL"));
    setAutoFillBackground(true);
    viewGroup_ = new QButtonGroup(this);
    viewGroup_->setExclusive(true);
    static const char* const kViewNames[] = {"itemButtonCamera", "itemButtonSpeaker", "itemButtonMic"};
    static const char* const kViewTitles[] = {"dfREMOTESTG_AREA_CAMERA", "dfREMOTESTG_AREA_SPEAKER",
                                              "dfREMOTESTG_AREA_MIC"};
    // The three view buttons form an exclusive group with ids 0 to 2, the same numbers as the
    // display mode.
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(LocalizedStringForKey(QString::fromLatin1(kViewTitles[i])), this);
        b->setObjectName(QString::fromLatin1(kViewNames[i]));
        b->setCheckable(true);
        b->setGeometry(20 + i * 110, 14, 104, 28);
        viewGroup_->addButton(b, i);
        viewButtons_[size_t(i)] = b;
        connect(b, &QPushButton::clicked, this, [this, i] { onSelectItem(i); });
    }

    allSettingList_ = new QTableWidget(this);
    allSettingList_->setObjectName(QStringLiteral("allSettingList"));
    // The table spans the narrow window width, so widening the window for the bulk area leaves the
    // table where it is.
    allSettingList_->setGeometry(20, int(kLineFromTop), kWidthHidden - 40, kHeight - int(kLineFromTop) - 56);
    // Rows are read-only and selected whole; a double-click opens that row's participant.
    allSettingList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    allSettingList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    allSettingList_->setSelectionMode(QAbstractItemView::SingleSelection);
    allSettingList_->verticalHeader()->hide();
    allSettingList_->verticalHeader()->setDefaultSectionSize(24);
    allSettingList_->horizontalHeader()->setStretchLastSection(true);
    connect(allSettingList_, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { onStgListDoubleClick(row); });

    dispBulkMenuButton_ = new QPushButton(this);
    dispBulkMenuButton_->setObjectName(QStringLiteral("dispBulkMenuButton"));
    dispBulkMenuButton_->setGeometry(20, kHeight - 44, 200, 30);
    connect(dispBulkMenuButton_, &QPushButton::clicked, this, [this] { onClickDispBulkMenuButton(); });
    updateInfoButton_ = new QPushButton(LocalizedString("dfREMOTESTG_UPDATE_BUTTON"), this);
    updateInfoButton_->setObjectName(QStringLiteral("updateInfoButton"));
    updateInfoButton_->setGeometry(kWidthHidden - 170, kHeight - 44, 150, 30);
    connect(updateInfoButton_, &QPushButton::clicked, this, [this] { onClickUpdateButton(); });

    // The bulk area starts just right of the narrow width and can be seen only when the window is
    // widened to kWidthShown.
    bulkChangeMenuArea_ = new QWidget(this);
    bulkChangeMenuArea_->setObjectName(QStringLiteral("bulkChangeMenuArea"));
    bulkChangeMenuArea_->setGeometry(kWidthHidden, 0, kWidthShown - kWidthHidden, kHeight);
    allUserCheckButton_ = new QCheckBox(LocalizedString("dfREMOTESTG_ALL_CHECK_ALL"), bulkChangeMenuArea_);
    allUserCheckButton_->setObjectName(QStringLiteral("allUserCheckButton"));
    allUserCheckButton_->setGeometry(10, 8, 250, 24);
    connect(allUserCheckButton_, &QCheckBox::clicked, this,
            [this](bool on) { onClickAllUserCheckButton(on); });
    static const char* const kGroupNames[] = {"camera", "speaker", "mic"};
    static const char* const kGroupTitles[] = {"dfREMOTESTG_AREA_CAMERA", "dfREMOTESTG_AREA_SPEAKER",
                                               "dfREMOTESTG_AREA_MIC"};
    for (int g = 0; g < 3; ++g) {
        groupTitles_[size_t(g)] =
            new QLabel(LocalizedStringForKey(QString::fromLatin1(kGroupTitles[g])), bulkChangeMenuArea_);
        groupTitles_[size_t(g)]->setObjectName(QString::fromLatin1(kGroupNames[g]) + QStringLiteral("Title"));
        groupLines_[size_t(g)] = new QFrame(bulkChangeMenuArea_);
        groupLines_[size_t(g)]->setObjectName(QString::fromLatin1(kGroupNames[g]) +
                                              QStringLiteral("TitleLine"));
        groupLines_[size_t(g)]->setFrameShape(QFrame::HLine);
    }
    // Each popup and its label take their names from kPopups; geometry and entries are set later
    // by setBulkChangeMenuAreaItem. Any activation rechecks whether a change can be requested.
    for (int p = 0; p < kPopupCount; ++p) {
        popupLabels_[size_t(p)] =
            new QLabel(LocalizedStringForKey(QString::fromLatin1(kPopups[p].labelKey)), bulkChangeMenuArea_);
        popupLabels_[size_t(p)]->setObjectName(QString::fromLatin1(kPopups[p].name) + QStringLiteral("Lbl"));
        popups_[size_t(p)] = new QComboBox(bulkChangeMenuArea_);
        popups_[size_t(p)]->setObjectName(QString::fromLatin1(kPopups[p].name) + QStringLiteral("List"));
        connect(popups_[size_t(p)], &QComboBox::activated, this, [this] { onStgItemAction(); });
    }
    requestChangeButton_ = new QPushButton(LocalizedString("dfREMOTESTG_CHANGE_BUTTON"), bulkChangeMenuArea_);
    requestChangeButton_->setObjectName(QStringLiteral("requestChangeButton"));
    requestChangeButton_->setGeometry(10, kHeight - 44, 150, 30);
    connect(requestChangeButton_, &QPushButton::clicked, this, [this] { onClickRequestButton(); });

    // Initial state: mode 0 is checked, the table is built, the popups are filled, and the bulk
    // area is shown or hidden per mbDispBulkMenuArea, which rebuilds the table a second time.
    viewButtons_[size_t(mDispMode)]->setChecked(true);
    updateStgList(mDispMode);
    setBulkChangeMenuAreaItem();
    changeDispBulkChangeMenuArea(mbDispBulkMenuArea);

    mNotificator =
        std::make_unique<RemoteStgNotificatorDispatcher>(RemoteStgNotificator::sharedNotificator());
    mNotificator->setDelegate(this);
}

void W::updateStgList(int dispMode) {
    // Columns depend on both the mode and whether the bulk area, and with it the check column, is
    // shown.
    columnIds_ = columnIdsFor(dispMode, mbDispBulkMenuArea);
    // clear drops the headers, items and cell widgets, so every header is recreated below.
    allSettingList_->clear();
    allSettingList_->setColumnCount(int(columnIds_.size()));
    const int tableWidth = allSettingList_->width();
    for (int i = 0; i < columnIds_.size(); ++i) {
        auto* header = new QTableWidgetItem();
        header->setData(Qt::UserRole, columnIds_[i]);
        int width = 20;
        if (const Column* c = findColumn(columnIds_[i])) {
            header->setText(LocalizedStringForKey(QString::fromLatin1(c->titleKey)));
            // Width 0 means a sixth of the current table width, so at 698 pixels the user and OS
            // columns get 116. Columns without an entry, the check column included, keep 20.
            width = c->width > 0 ? c->width : tableWidth / 6;
        }
        allSettingList_->setHorizontalHeaderItem(i, header);
        // Never narrower than its title in this font: a cut title says nothing.
        allSettingList_->setColumnWidth(
            i, std::max(width, allSettingList_->horizontalHeader()->sectionSizeHint(i)));
    }
    reloadData();
}

void W::reloadData() {
    // rows_ is a copy of the model's settings, so the row indexes used by double-click and
    // check-all match what is on screen until the next reload. Without a model the table is empty.
    rows_ = mStgInfo ? mStgInfo->settings() : std::vector<RemoteStgUserInfo>{};
    allSettingList_->clearContents();
    allSettingList_->setRowCount(int(rows_.size()));
    for (int row = 0; row < int(rows_.size()); ++row) {
        const RemoteStgUserInfo& e = rows_[size_t(row)];
        const QString id = e.userId();
        // The local user's row gets a pale yellow background, and ticked rows get blue text.
        const bool mine = myInfo_ && myInfo_->userId() == id;
        const bool selected = mSelectedUserArry.contains(id);
        for (int col = 0; col < columnIds_.size(); ++col) {
            // The check cell is a checkbox widget named by user id. Its click carries that id
            // rather than a row number, so it still targets the right user after the rows are
            // rebuilt.
            if (columnIds_[col] == kCheck) {
                auto* check = new QCheckBox();
                check->setObjectName(id);
                check->setChecked(selected);
                connect(check, &QCheckBox::clicked, this,
                        [this, id](bool on) { onClickUserCheckBtn(id, on); });
                allSettingList_->setCellWidget(row, col, check);
                continue;
            }
            const std::optional<QString> text = cellText(columnIds_[col], e);
            if (!text) continue;
            auto* item = new QTableWidgetItem(*text);
            if (selected) item->setForeground(QColor(Qt::blue));
            if (mine) item->setBackground(QColor::fromRgbF(1, 1, 0.7f));
            allSettingList_->setItem(row, col, item);
        }
    }
}

void W::setBulkChangeMenuAreaItem() {
    const BulkLayout l = bulkLayoutFor(mAllDlgHideFlg);
    auto place = [](QWidget* w, std::optional<double> d, int x, int width, int height) {
        // place hides a widget whose distance is none and otherwise turns the distance into a top
        // edge: top = 54 + d - height. The camera on/off popup at d = 72 with height 24 therefore
        // sits at 102.
        w->setVisible(d.has_value());
        if (d) w->setGeometry(x, int(kLineFromTop + *d - height), width, height);
    };
    place(groupTitles_[0], l.cameraTitle, 10, 250, 20);
    place(groupLines_[0], l.cameraTitleLine, 10, 260, 2);
    place(groupTitles_[1], l.speakerTitle, 10, 250, 20);
    place(groupLines_[1], l.speakerTitleLine, 10, 260, 2);
    place(groupTitles_[2], l.micTitle, 10, 250, 20);
    place(groupLines_[2], l.micTitleLine, 10, 260, 2);
    for (int p = 0; p < kPopupCount; ++p) {
        QComboBox* popup = popups_[size_t(p)];
        // Entries are rebuilt from scratch, so a frame-rate or video-size list the delegate has
        // changed appears the next time this runs.
        popup->clear();
        popup->addItem(kNoChange);  // a hidden popup holds "no change" alone
        place(popupLabels_[size_t(p)], l.popup[size_t(p)], 20, 110, 24);
        place(popup, l.popup[size_t(p)], 134, 130, 24);
        if (!l.popup[size_t(p)]) continue;
        // Frame rates are used as the delegate's strings, and video sizes are formatted "w * h"
        // and parsed back on request. The switches offer ON and OFF.
        if (p == FrameRate) {
            if (delegate_) popup->addItems(delegate_->getStrFrameRateList());
        } else if (p == VideoSize) {
            if (delegate_)
                for (const QSize& s : delegate_->getStrVideoSizeList())
                    popup->addItem(StringWithFormat("%d * %d", s.width(), s.height()));
        } else {
            popup->addItems({QStringLiteral("ON"), QStringLiteral("OFF")});
        }
        popup->setCurrentIndex(0);
    }
}

void W::changeDispBulkChangeMenuArea(bool show) {
    // The toggle button stays off while the window resizes and the table is rebuilt, then is
    // re-enabled.
    dispBulkMenuButton_->setEnabled(false);
    bulkChangeMenuArea_->setVisible(show);
    setFixedSize(show ? kWidthShown : kWidthHidden, kHeight);
    dispBulkMenuButton_->setText(show ? LocalizedString("dfREMOTESTG_ALL_SETTINGS_HIDE_MENU")
                                      : LocalizedString("dfREMOTESTG_ALL_SETTINGS_DISP_MENU"));
    // Hiding the area drops the selection, since the check column vanishes with it.
    if (!show) mSelectedUserArry.clear();
    updateStgList(mDispMode);
    allUserCheckButton_->setChecked(false);
    dispBulkMenuButton_->setEnabled(true);
    // Whatever was chosen, the request stays disabled until the user ticks someone and picks a
    // value again.
    requestChangeButton_->setEnabled(false);
}

void W::updateChangeButton() {
    bool chosen = false;
    // A popup counts only if it shows something other than "---"; hidden popups hold only "---"
    // and never count.
    for (QComboBox* p : popups_) chosen = chosen || (p->currentIndex() >= 0 && p->currentText() != kNoChange);
    requestChangeButton_->setEnabled(!mSelectedUserArry.isEmpty() && chosen);
}

void W::startUpdateBtnTimer() {
    // Each call bumps the generation, so an earlier pending timer finds a stale value and does
    // nothing. With calls at 0 s and 3 s, the button comes back at 8 s, not at 5 s.
    ++waitGeneration_;
    waiting_ = true;
    const int generation = waitGeneration_;
    mainQueue().after(std::chrono::milliseconds(kWaitMs), this, [this, generation] {
        if (generation != waitGeneration_) return;
        waiting_ = false;
        updateInfoButton_->setEnabled(true);
    });
}

// ---- Actions ----

void W::onSelectItem(int dispMode) {
    // The mode is read from whichever button the exclusive group left checked; the passed index is
    // not used.
    for (int i = 0; i < 3; ++i) {
        if (!viewButtons_[size_t(i)]->isChecked()) continue;
        mDispMode = i;
        break;
    }
    (void)dispMode;
    updateStgList(mDispMode);
}

void W::onClickUpdateButton() {
    // The update button stays disabled for kWaitMs after the request, limiting how often a full
    // refresh can be asked for.
    updateInfoButton_->setEnabled(false);
    if (delegate_) delegate_->sendRemoteStgUpdateReqAll();
    startUpdateBtnTimer();
}

void W::onClickDispBulkMenuButton() {
    mbDispBulkMenuArea = !mbDispBulkMenuArea;
    changeDispBulkChangeMenuArea(mbDispBulkMenuArea);
}

void W::onClickAllUserCheckButton(bool on) {
    // Ticking selects every row in the current rows_ snapshot, and unticking clears them; the
    // reload redraws each row's checkbox and colour.
    allUserCheckButton_->setChecked(on);
    mSelectedUserArry.clear();
    if (on)
        for (const RemoteStgUserInfo& e : rows_) mSelectedUserArry << e.userId();
    reloadData();
    updateChangeButton();
}

void W::onClickUserCheckBtn(const QString& userId, bool on) {
    // A user no longer in the model leaves the selection unchanged, and the contains check ignores
    // a duplicate tick.
    if (mStgInfo && mStgInfo->getUserInfo(userId)) {
        if (on && !mSelectedUserArry.contains(userId)) mSelectedUserArry << userId;
        if (!on) mSelectedUserArry.removeAll(userId);
        reloadData();
    }
    updateChangeButton();
}

void W::onStgItemAction() {
    updateChangeButton();
}

void W::onClickRequestButton() {
    RemoteStgItems items;
    // Builds one item per shown popup whose value is not "---", in Popup order, and resets each
    // such popup to "---" afterwards.
    for (int p = 0; p < kPopupCount; ++p) {
        QComboBox* popup = popups_[size_t(p)];
        if (mAllDlgHideFlg.*kPopups[p].hide) continue;  // hidden popups are never touched
        const QString chosen = popup->currentText();
        if (popup->currentIndex() < 0 || chosen == kNoChange) continue;
        const QString key = QString::fromLatin1(kPopups[p].key);
        if (p == FrameRate) {
            items.emplace_back(key, chosen);
        } else if (p == VideoSize) {
            // The "w * h" text is split on '*', and the value is rebuilt as width*height without
            // spaces from the IntValue of each piece.
            const QStringList pieces = chosen.trimmed().split(u'*');
            items.emplace_back(
                key, StringWithFormat("%d*%d", IntValue(pieces.value(0)), IntValue(pieces.value(1))));
        } else {
            // Switches are sent as "1" for ON and "0" for OFF.
            items.emplace_back(key,
                               chosen == QStringLiteral("ON") ? QStringLiteral("1") : QStringLiteral("0"));
        }
        popup->setCurrentIndex(0);
    }
    // Sent only with at least one item, one selected user and a delegate. Otherwise nothing goes
    // out, but the window still resets below.
    if (!items.empty() && !mSelectedUserArry.isEmpty() && delegate_) {
        delegate_->sendRemoteStgChangeReqAll(mSelectedUserArry, items);
        // Only the latest request's recipients are awaited; those of an earlier request are
        // dropped along with its timer.
        awaitingChange_.clear();
        // Named now: a participant who leaves meanwhile is still named.
        for (const QString& userId : mSelectedUserArry) {
            const std::optional<RemoteStgUserInfo> entry =
                mStgInfo ? mStgInfo->getUserInfo(userId) : std::nullopt;
            awaitingChange_[userId] = entry && entry->userInfo ? entry->userInfo->userName() : userId;
        }
        // After kChangeAnswerMs, every recipient still in awaitingChange_ is told there was no
        // answer. A newer request bumps changeGeneration_ and silences this timer, and
        // std::exchange empties the map so nobody is told twice.
        const int generation = ++changeGeneration_;
        mainQueue().after(std::chrono::milliseconds(RemoteStgOneWindowController::kChangeAnswerMs), this,
                          [this, generation] {
                              if (generation != changeGeneration_) return;
                              for (const auto& [userId, name] : std::exchange(awaitingChange_, {}))
                                  RemoteStgOneWindowController::tellChangeOutcome(
                                      userId, LocalizedFormat("dfREMOTESTG_CHANGE_NO_ANSWER", name));
                          });
    }
    // Whether or not anything was sent, the update button waits kWaitMs, and the selection and
    // check-all are cleared.
    updateInfoButton_->setEnabled(false);
    startUpdateBtnTimer();
    requestChangeButton_->setEnabled(false);
    allUserCheckButton_->setChecked(false);
    mSelectedUserArry.clear();
    reloadData();
}

void W::respondedChangeReq(const QString& userId, bool success) {
    const auto it = awaitingChange_.find(userId);
    // Answers from users who are not awaited, such as ones already timed out, are ignored. Erasing
    // the entry keeps the timeout from reporting the same user again.
    if (it == awaitingChange_.end()) return;
    const QString name = it->second;
    awaitingChange_.erase(it);
    // An accepted change shows in the rows; a refusal would show nothing.
    if (!success)
        RemoteStgOneWindowController::tellChangeOutcome(userId,
                                                        LocalizedFormat("dfREMOTESTG_CHANGE_REFUSED", name));
}

void W::onStgListDoubleClick(int row) {
    // The index refers to the rows_ snapshot, so a row outside it is ignored.
    if (row < 0 || row >= int(rows_.size())) return;
    if (delegate_) delegate_->showRemoteStgOneWindow(rows_[size_t(row)].userInfo);
}

// ---- Notices ----

void W::didChangeUserInfo(const QString&, const RemoteStgUserInfo&) {
    // Both notices rebuild every row from the model rather than patching a single one.
    reloadData();
}

void W::didChangeRemoteStgInfo(RemoteStgInfo*) {
    reloadData();
}

void W::closeEvent(QCloseEvent* event) {
    // closed_ makes the teardown run once even if several close events arrive. Resetting
    // mNotificator stops further notices before the delegate is told.
    if (!closed_) {
        closed_ = true;
        if (mNotificator) mNotificator->setDelegate(nullptr);
        mNotificator.reset();
        if (delegate_) delegate_->onCloseRemoteStgAllWindow(this);
    }
    QWidget::closeEvent(event);
}
