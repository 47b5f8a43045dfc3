// Sharing a local file from the document-sharing window or view: the file
// dialog, the size limit, the conversion of office documents to PDF, the
// upload address, the progress window and the result of the upload.
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

#include "docshare/DocShareController.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/SaveFolder.h"
#include "services/Common.h"
#include "services/LogFileManager.h"

namespace {

// Pairs a file extension with the name of the script that converts such a file to PDF; several
// extensions share one script.
struct ConversionEntry {
    const char* extension;
    const char* script;
};
// Searched from the top by conversionScriptFor, which compares extensions exactly, so "DOCX" finds
// no entry and that file is uploaded without conversion.
const ConversionEntry kConversions[] = {
    {"pages", "changePDF_p"},  {"numbers", "changePDF_n"}, {"key", "changePDF_k"},
    {"xls", "changePDF_xls"},  {"xlsx", "changePDF_xls"},  {"doc", "changePDF_doc"},
    {"docx", "changePDF_doc"}, {"ppt", "changePDF_pptx"},  {"pptx", "changePDF_pptx"},
};

// The local path of a file address or path as the dialog and the steps pass it.
QString localPath(const QString& urlOrPath) {
    if (urlOrPath.startsWith(QStringLiteral("file://")))
        return QUrl::fromPercentEncoding(urlOrPath.mid(7).toUtf8());
    return urlOrPath;
}

}  // namespace

// Builds the dialog's name filter; only the types also in kConversions are converted, the rest
// (PDF, pictures, text) are uploaded as they are.
const QStringList& DocShareController::shareFileTypes() {
    static const QStringList kTypes{"xlsx", "xls",  "doc", "docx", "ppt", "pptx",  "pdf",     "gif",
                                    "jpg",  "jpeg", "png", "txt",  "rtf", "pages", "numbers", "key"};
    return kTypes;
}

// An empty or unlisted extension gives nothing, which shareFile takes as "upload directly".
std::optional<QString> DocShareController::conversionScriptFor(const QString& extension) {
    for (const ConversionEntry& c : kConversions)
        if (extension == QLatin1String(c.extension)) return QString::fromLatin1(c.script);
    return std::nullopt;
}

void DocShareController::shareFilesOnDevice() {
    QWidget* parent = focusRoot();
    // The view twin's dialog has no parent, so it is a window of its own rather than a sheet.
    auto* dialog = new QFileDialog(isViewTwin() ? nullptr : parent);
    dialog->setObjectName(QStringLiteral("docShareFileDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setDirectory(SaveFolder::startFolder());
    QStringList patterns;
    for (const QString& type : shareFileTypes()) patterns << QStringLiteral("*.") + type;
    dialog->setNameFilter(patterns.join(u' '));
    // The window's dialog is a sheet on it; the view's a window of its own.
    dialog->setWindowModality(isViewTwin() ? Qt::ApplicationModal : Qt::WindowModal);
    QPointer<DocShareController> self(this);
    // The controller may be gone when the user accepts, so the QPointer is checked before sharing;
    // the folder is remembered either way.
    connect(dialog, &QDialog::accepted, this, [self, dialog] {
        const QList<QUrl> urls = dialog->selectedUrls();
        if (!dialog->selectedFiles().isEmpty()) SaveFolder::remember(dialog->selectedFiles().first());
        // The address is passed fully encoded, which is why localPath decodes it again in each
        // later step.
        if (self && !urls.isEmpty()) self->shareFile(urls.first().toString(QUrl::FullyEncoded));
    });
    dialog->open();
}

void DocShareController::shareFile(const QString& fileUrl) {
    LogFileManager::write(QStringLiteral("[DocShare]Select file for upload(Path:%1).").arg(fileUrl), 3,
                          false);
    // A file that cannot be read counts as 0 bytes here and fails in the upload.
    const qint64 size = QFileInfo(localPath(fileUrl)).size();
    // The size is compared with mMaxUploadSize as stored; the alert is queued on the main queue
    // rather than shown from inside this call.
    if (size > mMaxUploadSize) {
        const qint64 limit = mMaxUploadSize;
        mainQueue().async(
            this, [this, limit] { showErrorMessage(LocalizedFormat("dfERROR_FILEEIZEOVER", limit)); });
        return;
    }
    // Each call replaces any earlier progress window, so the direct upload also ends with exactly
    // one shown.
    displayProgressIndicatorWindow();
    // The extension is what follows the last dot of the address, e.g. ".../report.docx" gives
    // "docx" and the script "changePDF_doc"; with no dot it is empty.
    const qsizetype dot = fileUrl.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : fileUrl.mid(dot + 1);
    if (conversionScriptFor(extension)) {
        convertToPdf({fileUrl, extension});
    } else {
        displayProgressIndicatorWindow();
        uploadDocument(fileUrl);
    }
}

void DocShareController::convertToPdf(const QStringList& urlAndExtension) {
    // Expects the address first and the extension second; any other list is ignored.
    if (urlAndExtension.size() < 2) return;
    const QString extension = urlAndExtension[1];
    LogFileManager::write(QStringLiteral("[DocShare]Convert to PDF(%1).").arg(extension), 2, false);
    const QString documentPath = localPath(urlAndExtension[0]);
    const auto scriptName = conversionScriptFor(extension);
    if (!scriptName) return;
    auto loaded = ConversionScript::load(*scriptName);
    if (!loaded) return;
    if (!loaded->script) {
        // A script that could not be made reports code "-1"; every later failure here reports
        // "-2".
        displayErrorMsgForConvertPDF(loaded->error.value_or(ScriptErrorInfo{-1, std::nullopt, QString()}),
                                     QStringLiteral("-1"));
        return;
    }
    const auto folder = Common::getCommonAppDirectory(Common::kDirectoryDocumentSharing);
    if (!folder) {
        displayErrorMsgForConvertPDF(ScriptErrorInfo{-120, std::nullopt, QString()}, QStringLiteral("-2"));
        return;
    }
    // One fixed output name in the application's document-sharing folder, so each conversion
    // overwrites the previous one.
    const QString pdfPath = *folder + QStringLiteral("/tmp_doc.pdf");
    // The PDF of an earlier document must never be taken for this one's.
    QFile::remove(pdfPath);
    // If the old PDF could not be removed, conversion stops rather than risk uploading it.
    if (QFileInfo::exists(pdfPath)) {
        displayErrorMsgForConvertPDF(ScriptErrorInfo{-2, std::nullopt, QString()}, QStringLiteral("-2"));
        return;
    }
    // Kept as a member so the script outlives this call while it converts asynchronously; a new
    // conversion drops the previous script.
    conversionScript_ = std::move(loaded->script);
    QPointer<DocShareController> self(this);
    conversionScript_->convertPdf(
        documentPath, pdfPath, [self, pdfPath](const std::optional<ScriptErrorInfo>& error) {
            if (!self) return;
            if (error) {
                self->displayErrorMsgForConvertPDF(*error, QStringLiteral("-2"));
                return;
            }
            const QFileInfo pdf(pdfPath);
            // A missing or zero-byte file counts as a failure even when the script reported no
            // error.
            if (!pdf.isFile() || pdf.size() == 0) {
                // The script said nothing but wrote nothing either.
                self->displayErrorMsgForConvertPDF(ScriptErrorInfo{-2, std::nullopt, QString()},
                                                   QStringLiteral("-2"));
                return;
            }
            // The progress window is made afresh before the converted PDF is uploaded.
            self->displayProgressIndicatorWindow();
            self->uploadDocument(pdfPath);
        });
}

void DocShareController::displayErrorMsgForConvertPDF(const ScriptErrorInfo& info, const QString& code) {
    // The alert title is the error number, with the application name after a comma when known,
    // e.g. "-2,App"; with none, just "-120".
    QString title = QString::number(info.number);
    if (info.applicationName) title += QStringLiteral(",") + *info.applicationName;
    // Only a non-empty message is logged; the alert and the closing of the progress window happen
    // in every case.
    if (!info.message.isEmpty())
        LogFileManager::write(
            QStringLiteral("[DocShare]Convert to PDF failed(%1): %2").arg(title, info.message), 0, false);
    showErrorMessage(LocalizedFormat("dfDOCSHARE_UPLOAD_FAIL", code), title);
    deleteProgressIndicatorWindow();
}

QString DocShareController::uploadBaseUrl(const QString& loginUrl) {
    QString a = loginUrl;
    const qsizetype scheme = a.indexOf(QStringLiteral("://"));
    const QString rest = scheme < 0 ? QString() : a.mid(scheme + 3);
    if (rest.contains(u'/') && !a.endsWith(u'/')) {
        const QString last = a.mid(a.lastIndexOf(u'/') + 1);
        if (last.contains(u'.') && last != QLatin1String("100.php")) a.chop(last.size());
    }
    // Chops eight characters, the slash and "100.php", bounded by the string's length.
    if (a.endsWith(QStringLiteral("100.php"))) a.chop(std::min<qsizetype>(8, a.size()));
    return a;
}

void DocShareController::uploadDocument(const QString& path) {
    LogFileManager::write(
        QStringLiteral("[DocShare]Upload file(%1).").arg(QFileInfo(localPath(path)).suffix()), 2, false);
    // The stored login address itself is replaced by its base, so later uploads start from the
    // reduced form.
    mLoginUrlStr = uploadBaseUrl(mLoginUrlStr);
    // A non-empty host address is used as it is; otherwise "/uploader/" is appended to the base.
    const QString address = mHostUrl.isEmpty() ? mLoginUrlStr + QStringLiteral("/uploader/") : mHostUrl;
    mFileDownloader->uploadFile(path, address);
}

void DocShareController::finishUpload(const std::optional<QString>& url, int status, int code,
                                      long httpStatus) {
    // The progress window goes on success and failure alike, queued to the main queue.
    mainQueue().async(this, [this] { deleteProgressIndicatorWindow(); });
    if (status != 0 || !url) {
        // Code 2 logs the HTTP status instead of the error code.
        LogFileManager::write(QStringLiteral("[DocShare]Failed to upload image(%1).")
                                  .arg(code == 2 ? qint64(httpStatus) : code),
                              0, false);
        showErrorMessage(LocalizedString("dfERROR_WEBACCESS_IMAGEGET1"));
        return;
    }
    log("[DocShare]Succeeded to upload image.");
    // The page number is set to 0 both before and after the new document is appended, so the new
    // document starts at its first page.
    mDocShareData->setCurrentPageNumber(0);
    auto document = std::make_shared<DSDocument>(*url);
    mDocShareData->appendCurrentDocument(document);
    mDocShareData->setCurrentPageNumber(0);
    // The view twin shares the web view's size; the window shares its own size.
    mDocShareData->setSharedSize(isViewTwin() ? webSharedSize() : currentSharedSize());
    mDocShareData->setZoomRange(scaleRange_);
    if (delegate_) delegate_->updateDocument(*url, 0);
    // A type 1 document has its first page picture downloaded; any other is loaded in the web
    // view.
    if (document->type() == 1)
        mFileDownloader->downloadImage(document, 0);
    else
        loadWebPage(true, *url, false);
}

void DocShareController::displayProgressIndicatorWindow() {
    // Closes any earlier progress window first, so at most one is held in
    // mProgressIndicatorWindow.
    deleteProgressIndicatorWindow();
    auto* w = new ProgressIndicatorWindow();
    mProgressIndicatorWindow = w;
    w->orderFrontRegardless();
    w->makeKeyAndOrderFront();
    QPointer<DocShareController> self(this);
    // The detail action reaches the controller only while it still exists.
    w->makeDetail([self] {
        if (self) self->cancelUploadFromProgressIndicatorWindow();
    });
    w->setLevel(ProgressIndicatorWindow::kLevel);
}

void DocShareController::cancelUploadFromProgressIndicatorWindow() {
    // Only the window goes: a conversion or upload under way runs to its end.
    deleteProgressIndicatorWindow();
}

void DocShareController::deleteProgressIndicatorWindow() {
    if (!mProgressIndicatorWindow) return;
    ProgressIndicatorWindow* w = mProgressIndicatorWindow;
    // Cleared before closing, so a call made while the window closes finds none and returns.
    mProgressIndicatorWindow = nullptr;
    w->closeWindow();
    w->deleteLater();
}
