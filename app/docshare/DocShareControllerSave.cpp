// Keeping what the document-sharing window shows: the page with its strokes
// saved as a picture, printed, and an uploaded document's PDF downloaded.
#include <QDateTime>
#include <QFileDialog>
#include <QMenu>
#include <QPrintDialog>
#include <QPointer>
#include <QPrinter>

#include "docshare/DSFileName.h"
#include "docshare/DSPagePicture.h"
#include "docshare/DSPagePrinter.h"
#include "docshare/DocShareController.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/SaveFolder.h"
#include "services/LogFileManager.h"
#include "ui/CommonAlert.h"

namespace {

// The dialogs are made on the heap: the window they belong to may close while
// they run and delete them with it.
std::optional<QString> askForFile(QWidget* parent, const QString& name, const QString& extension) {
    const QString filter = QStringLiteral("%1 (*.%2)").arg(extension.toUpper(), extension);
    const QPointer<QFileDialog> dialog = new QFileDialog(parent, LocalizedString("dfDOCSHARE_SAVE"), QString(), filter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(extension);
    dialog->selectFile(SaveFolder::proposedPath(name + QLatin1Char('.') + extension));
    const int answer = dialog->exec();
    if (!dialog) return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    delete dialog.data();
    if (answer != QDialog::Accepted || files.isEmpty()) return std::nullopt;
    SaveFolder::remember(files.first());
    return files.first();
}

bool askForPrinter(QWidget* parent, QPrinter& printer) {
    const QPointer<QPrintDialog> dialog = new QPrintDialog(&printer, parent);
    const int answer = dialog->exec();
    if (!dialog) return false;
    delete dialog.data();
    return answer == QDialog::Accepted;
}

// The document window closed while its page was being saved or printed: the
// controller is gone with it, so the user hears of it through a warning of
// its own.
void tellClosedMeanwhile(const char* logLine, const QString& message) {
    LogFileManager::write(QString::fromLatin1(logLine), 0, false);
    CommonAlert::sharedInstance().showWarningAlert(QStringLiteral("alert_id_docshare_closed_while_keeping"),
                                                   message, QRectF());
}

}  // namespace

QMenu* DocShareController::createFormatMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("docShareFormatMenu"));
    QAction* heading = menu->addAction(LocalizedString("dfDOCSHARE_SELECT_FORMAT"));
    heading->setData(0);
    heading->setEnabled(false);
    const char* formats[] = {"JPEG", "GIF", "TIFF", "PNG", "BMP"};
    for (int tag = 1; tag <= 5; ++tag) {
        QAction* action = menu->addAction(QString::fromLatin1(formats[tag - 1]));
        action->setData(tag);
        connect(action, &QAction::triggered, this, [this, tag] { selectFormat(tag); });
    }
    return menu;
}

void DocShareController::selectFormat(int tag) {
    if (tag < 1 || tag > 5) return;
    mSaveExtension = tag;
    saveDocumentInFileFormat();
}

QString DocShareController::getSaveFileName() const {
    return DSFileName::saveFileName(LocalizedString("dfMAINVIEW_MENUBTN_DOCSHARE"),
                                    QDateTime::currentDateTime());
}

QImage DocShareController::getWithDrawingRep(const QImage& page) const {
    if (!mDrawingView) return page;
    return DSPagePicture::combine(page, mDrawingView->renderStrokes());
}

QImage DocShareController::pagePicture() const {
    QImage page;
    if (mDispMode == 1) {
        const DSDocumentRef document = mDocShareData->getCurrentDocument();
        const auto path = document ? document->filePath() : std::nullopt;
        if (path) page = QImage(*path);
        // A page that is no picture file (a text page) is saved as shown.
        if (page.isNull()) page = mContentImage;
    } else if (webPageView_) {
        // The whole page, not only the part in view: the strokes lie over the whole page.
        page = webPageView_->documentPicture();
    }
    // The picture of a web page is null when the window closed while it was
    // made; this object is then gone and nothing of it may be used.
    if (page.isNull()) return page;
    return getWithDrawingRep(page);
}

bool DocShareController::saveDocumentInFileFormat() {
    const int format = int(mSaveExtension);
    const QString extension = DSPagePicture::extension(format);
    if (extension.isEmpty()) return false;
    // The panel and the picture of a web page wait in the event loop, where
    // the window may close (a stop, a logout) and delete this controller.
    const QPointer<DocShareController> alive(this);
    const SavePanel panel = savePanel_ ? savePanel_ : [this](const QString& name, const QString& ext) {
        return askForFile(root_ ? root_->window() : nullptr, name, ext);
    };
    const auto closed = [&alive] {
        if (!alive)
            tellClosedMeanwhile("[DocShare]The window closed before the page was saved.",
                                LocalizedString("dfDOCSHARE_SAVE_WINDOW_CLOSED"));
        return !alive;
    };
    const auto chosen = panel(getSaveFileName(), extension);
    if (closed() || !chosen) return false;
    const QImage picture = pagePicture();
    if (closed()) return false;
    QString error;
    std::optional<QByteArray> data;
    if (picture.isNull())
        error = QStringLiteral("no page picture");
    else if (!(data = DSPagePicture::encode(picture, format)))
        error = QStringLiteral("the picture could not be encoded");
    if (data && DSPagePicture::writeAtomically(*chosen, *data, &error)) {
        log("[DocShare]The page was saved.");
        return true;
    }
    LogFileManager::write(QStringLiteral("[DocShare]Failed to save the page."), 0, false);
    showErrorMessage(LocalizedFormat("dfDOCSHARE_SAVE_FAILED", *chosen, error));
    return false;
}

bool DocShareController::printCurrentDocument() {
    // As for saving, the window may close while the picture is made or the panel runs.
    const QPointer<DocShareController> alive(this);
    const auto closed = [&alive] {
        if (!alive)
            tellClosedMeanwhile("[DocShare]The window closed before the page was printed.",
                                LocalizedString("dfDOCSHARE_PRINT_WINDOW_CLOSED"));
        return !alive;
    };
    const QImage picture = pagePicture();
    if (closed() || picture.isNull()) return false;
    QPrinter printer(QPrinter::HighResolution);
    const PrintPanel panel = printPanel_ ? printPanel_ : [this](QPrinter& p) {
        return askForPrinter(root_ ? root_->window() : nullptr, p);
    };
    const bool chosen = panel(printer);
    if (closed() || !chosen) return false;
    return DSPagePrinter::print(picture, printer);
}

void DocShareController::downloadPdfFile(const QString& url) {
    const auto name =
        DSFileName::sanitise(DSFileName::pdfFileName(pdfNamePrefix(), QDateTime::currentDateTime()));
    const SavePanel panel = savePanel_ ? savePanel_ : [this](const QString& n, const QString& ext) {
        return askForFile(root_ ? root_->window() : nullptr, n, ext);
    };
    const QPointer<DocShareController> alive(this);
    const auto chosen = panel(name.value_or(QStringLiteral("document")), QStringLiteral("pdf"));
    if (!alive) {
        tellClosedMeanwhile("[DocShare]The window closed before the PDF was downloaded.",
                            LocalizedString("dfDOCSHARE_PDF_WINDOW_CLOSED"));
        return;
    }
    if (!chosen) return;
    const QString path = *chosen;
    pdfDownloader_.download(url, path, [this, path](bool ok, const QString& error) {
        if (ok) {
            log("[DocShare]The PDF was downloaded.");
            return;
        }
        LogFileManager::write(QStringLiteral("[DocShare]Failed to download the PDF."), 0, false);
        showErrorMessage(LocalizedFormat("dfDOCSHARE_PDF_DOWNLOAD_FAILED", path, error));
    });
}

void DocShareController::updatePDFDLBtn(const QString& path) {
    mainQueue().async(this, [this, path] {
        const qsizetype at = path.lastIndexOf(QStringLiteral("upload."));
        if (at < 0 || !downloadButton_) return;
        const QString type = path.mid(at + 7);
        static const QStringList pictures = {QStringLiteral("png"), QStringLiteral("gif"),
                                             QStringLiteral("tiff"), QStringLiteral("jpeg"),
                                             QStringLiteral("bmp")};
        downloadButton_->setEnabled(mIsEnabledSave && !pictures.contains(type) && !currentPdfUrl().isEmpty());
    });
}

QString DocShareController::currentPdfUrl() const {
    const DSDocumentRef document = mDocShareData ? mDocShareData->getCurrentDocument() : nullptr;
    const auto info = document ? document->documentInfo() : std::nullopt;
    return info ? info->value(QStringLiteral("PDFPath")).toString().trimmed() : QString();
}
