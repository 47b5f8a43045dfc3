/*
 * Builds the save panel for one record-button press: a non-native save dialog whose own grid
 * layout gains an accessory row holding a file-type combo and, for the own tile, a target combo
 * and a note. The constructor fixes save mode and remembers the folder of each accepted path.
 * dispRecordingMenuPanel must run before every showing, since it rebuilds the accessory and the
 * RecordingChoices that drives its combos. getSavePath then reads the typed path and appends the
 * chosen type's extension.
 */
#include "recording/RecordingMenuPanel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

#include "platform/Localization.h"
#include "platform/SaveFolder.h"
#include "recording/RecordingRules.h"

namespace {

// Places a child by its bottom-up frame inside a parent of height h.
void place(QWidget* child, int h, int x, int y, int w, int height) {
    // Converts a bottom-up frame to Qt's top-down one: with h = 120, y = h - 40 = 80 and height
    // 30, the top edge lands at 120 - 80 - 30 = 10.
    child->setGeometry(x, h - y - height, w, height);
}

QLabel* titleLabel(QWidget* parent, const QString& text, const char* name) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAutoFillBackground(false);
    label->setFrameShape(QFrame::NoFrame);
    return label;
}

}  // namespace

RecordingMenuPanel::RecordingMenuPanel(QWidget* parent) : QFileDialog(parent) {
    setObjectName(QStringLiteral("recording_menu_panel"));
    // The accessory view needs the dialog's own widgets.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    // The panel appends the extension itself.
    setOption(QFileDialog::DontConfirmOverwrite, true);
    // The next panel starts where the user chose to record into.
    connect(this, &QDialog::accepted, this, [this] {
        // Only the first selected path is remembered, and only when the dialog is accepted.
        if (!selectedFiles().isEmpty()) SaveFolder::remember(selectedFiles().first());
    });
}

void RecordingMenuPanel::dispRecordingMenuPanel(const RecordingChoiceParams& params, QWidget* targetWindow) {
    if (targetWindow) {
        setParent(targetWindow, windowFlags());
        setWindowModality(Qt::WindowModal);
    }
    // Deleting the old accessory also deletes its target combo and note, so their QPointers turn
    // null; a press for another participant's tile therefore hands RecordingChoices null for both.
    delete accessory_;
    // 120 points tall for the own tile (type, target and note rows), 40 otherwise (type row only).
    const int h = accessoryHeight(params.isSelf);
    accessory_ = new QWidget(this);
    accessory_->setObjectName(QStringLiteral("id_rec_accessory"));
    accessory_->setFixedSize(kAccessoryWidth, h);

    QLabel* typeTitle = titleLabel(accessory_, LocalizedString("dfRECORD_FILETYPE"), "id_rec_filetype_title");
    // y = h - 40 puts the type row 10 points below the top in either height.
    place(typeTitle, h, 10, h - 40, 100, 30);
    auto* typeBtn = new QComboBox(accessory_);
    typeBtn->setObjectName(QStringLiteral("id_rec_filetype"));
    place(typeBtn, h, 110, h - 40, 270, 30);

    if (params.isSelf) {
        QLabel* targetTitle =
            titleLabel(accessory_, LocalizedString("dfRECORD_TARGET"), "id_rec_target_title");
        place(targetTitle, h, 10, h - 75, 100, 30);
        targetBtn_ = new QComboBox(accessory_);
        targetBtn_->setObjectName(QStringLiteral("id_rec_target"));
        place(targetBtn_, h, 110, h - 75, 270, 30);
        noteLbl_ = new QLabel(LocalizedString("dfRECORD_NOTE"), accessory_);
        noteLbl_->setObjectName(QStringLiteral("id_rec_note"));
        noteLbl_->setAlignment(Qt::AlignCenter);
        noteLbl_->setWordWrap(true);
        noteLbl_->setTextInteractionFlags(Qt::NoTextInteraction);
        // The note spans the full width along the bottom 30 points.
        place(noteLbl_, h, 0, 0, kAccessoryWidth, 30);
    }
    // The previous choices object was bound to the deleted combos, so a new one is made for the
    // new widgets.
    delete choices_;
    choices_ = new RecordingChoices(params, typeBtn, targetBtn_, noteLbl_, this);

    // With a grid layout the accessory is appended as a full-width row below the dialog's widgets;
    // with any other layout it is not added to one.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(accessory_, grid->rowCount(), 0, 1, grid->columnCount(), Qt::AlignLeft);

    setWindowTitle(QStringLiteral("%1(%2)").arg(LocalizedString("dfRECORD"), params.targetName));
    setLabelText(QFileDialog::Accept, LocalizedString("dfRECORD_KAISHI"));
    // In the user's home or the folder last used, not the process's working folder.
    selectFile(SaveFolder::proposedPath(
        Rec::defaultFileName(Rec::safeFileName(params.targetName, 200), QDateTime::currentDateTime())));
}

QString RecordingMenuPanel::getSavePath() const {
    const QStringList files = selectedFiles();
    // An empty selection yields an empty path with no extension appended.
    if (files.isEmpty() || files.first().isEmpty()) return QString();
    // The extension follows selectedFileType, which is 0 when no choices object exists.
    return files.first() + Rec::recordingExtension(selectedFileType());
}

