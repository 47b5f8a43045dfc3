// Keeping the shared page: the picture with its strokes in five formats, a
// failed save shown and not counted, printing to a PDF file, safe proposed
// names, the save dialog's starting folder, the PDF button after a page load and for a document without a PDF, and the PDF download from the
// loopback web service with its failures shown.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>

#include "DocShareWindowTestSupport.h"
#include "docshare/DSFileName.h"
#include "docshare/DSNotificator.h"
#include "docshare/DSPagePicture.h"
#include "docshare/DSPagePrinter.h"
#include "docshare/DocShareViewController.h"
#include "docshare/DocShareWindowController.h"
#include "fixtures/WebServiceFixture.h"
#include "fixtures/app/AppTestSupport.h"
#include "platform/SaveFolder.h"

using quorix::test::WebReply;
using quorix::test::WebServiceFixture;

namespace {

QMessageBox* sheetOn(QWidget* window) {
    // Returns the first visible message box among the window's children, or null if none is
    // showing.
    for (QMessageBox* box : window->findChildren<QMessageBox*>())
        if (box->isVisible()) return box;
    return nullptr;
}

// The page with a red stroke over its middle, as the drawing layer renders it at half size.
QImage halfSizeStrokes(QSize page) {
    // Half the page size in each direction, for example 100 by 60 for a 200 by 120 page. The red
    // band covers rows 27 to 33 and columns 10 to 89, which is rows 54 to 67 and columns 20 to 179
    // once scaled back to the page.
    QImage strokes(page / 2, QImage::Format_ARGB32_Premultiplied);
    strokes.fill(Qt::transparent);
    for (int y = strokes.height() / 2 - 3; y <= strokes.height() / 2 + 3; ++y)
        for (int x = 10; x < strokes.width() - 10; ++x) strokes.setPixelColor(x, y, Qt::red);
    return strokes;
}

bool near(QColor a, QColor b, int tolerance) {
    // Compares red, green and blue separately against one tolerance, and ignores alpha.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(DSPagePictureTest, AllFiveFormatsDecodeWithTheStrokesOverThePage) {
    ensureDocShareApplication();
    const QImage page = makePagePicture(200, 120, QColor(0, 153, 0));
    const QImage combined = DSPagePicture::combine(page, halfSizeStrokes(page.size()));
    // The table is indexed directly by the format value that the loop below takes from JPEG to
    // BMP. Each check adds 10 to the entry, so a format with 12 allows a difference of 22 per
    // channel.
    const int tolerance[] = {0, 12, 60, 0, 0, 0};  // JPEG is lossy; the GIF cube dithers
    for (int format = DSPagePicture::JPEG; format <= DSPagePicture::BMP; ++format) {
        const auto data = DSPagePicture::encode(combined, format);
        ASSERT_TRUE(data) << format;
        const QImage decoded = QImage::fromData(*data);
        ASSERT_FALSE(decoded.isNull()) << DSPagePicture::extension(format).toStdString();
        EXPECT_EQ(decoded.size(), page.size());
        const int t = tolerance[format];
        // The stroke, scaled to the page: its middle row is red ...
        EXPECT_TRUE(near(decoded.pixelColor(100, 60), Qt::red, t + 10)) << format;
        // ... the page stays green away from it and keeps its black corner.
        EXPECT_TRUE(near(decoded.pixelColor(100, 100), QColor(0, 153, 0), t + 10)) << format;
        EXPECT_TRUE(near(decoded.pixelColor(3, 3), Qt::black, t + 10)) << format;
    }
    // Format values 0 and 6 lie outside JPEG to BMP and give no data, and so does a null image.
    EXPECT_FALSE(DSPagePicture::encode(combined, 0));
    EXPECT_FALSE(DSPagePicture::encode(combined, 6));
    EXPECT_FALSE(DSPagePicture::encode(QImage(), DSPagePicture::PNG));
}

TEST(DSPagePictureTest, TheGifKeepsTransparencyAndDithersMixedColours) {
    ensureDocShareApplication();
    QImage image(64, 16, QImage::Format_ARGB32);
    // The first 8 pixels of row 0 are made fully transparent so the GIF's transparency can be
    // checked at (0, 0).
    image.fill(QColor(128, 128, 128));  // between two levels of the colour cube
    for (int x = 0; x < 8; ++x) image.setPixelColor(x, 0, Qt::transparent);
    const auto data = DSPagePicture::encodeGif(image);
    ASSERT_TRUE(data);
    const QImage decoded = QImage::fromData(*data, "GIF").convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.pixelColor(0, 0).alpha(), 0);
    // The mean of the dithered area is the colour asked for.
    long sum = 0;
    // Rows 4 to 15 stay away from the transparent pixels in row 0 and give 12 × 64 = 768 samples.
    // Their mean red must be within 6 of 128, even though single pixels are dithered to levels of
    // the colour cube.
    for (int y = 4; y < 16; ++y)
        for (int x = 0; x < 64; ++x) sum += decoded.pixelColor(x, y).red();
    EXPECT_NEAR(double(sum) / (12 * 64), 128.0, 6.0);
}

TEST(DSPagePictureTest, AWriteThatFailsLeavesNoFile) {
    QTemporaryDir dir;
    QString error;
    // The parent folder does not exist, so the write fails, fills in the error text, and leaves no
    // file at the target path.
    EXPECT_FALSE(DSPagePicture::writeAtomically(dir.filePath("missing/page.png"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("missing/page.png")));
    // Without an error pointer a successful write still works, and the file holds exactly the
    // bytes given.
    EXPECT_TRUE(DSPagePicture::writeAtomically(dir.filePath("page.png"), "abc"));
    QFile f(dir.filePath("page.png"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("abc"));
}

TEST(DSPagePrinterTest, PrintingToAPdfFileGivesOnePage) {
    ensureDocShareApplication();
    QTemporaryDir dir;
    const QString path = dir.filePath("page.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    const QImage page =
        DSPagePicture::combine(makePagePicture(800, 600, Qt::white), halfSizeStrokes({800, 600}));
    // The 800 by 600 page with its strokes is printed into the PDF file named on the printer.
    ASSERT_TRUE(DSPagePrinter::print(page, printer));
    QProcess info;
    // The external pdfinfo tool reads the page count back. The test waits up to 30 seconds for it
    // and expects exactly one page.
    info.start("pdfinfo", {path});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QRegularExpression("Pages:\\s+1\\n"))) << out.toStdString();
    // A null image is refused and reports false.
    EXPECT_FALSE(DSPagePrinter::print(QImage(), printer));
}

TEST(DSFileNameTest, NamesFromTheNetworkAreMadeSafe) {
    struct Case {
        QString in;
        std::optional<QString> out;
    } cases[] = {
        {"Alice", QString("Alice")},
        {"../../etc/passwd", QString(".._.._etc_passwd")},
        {QString("a") + QChar(u'\0') + "b", QString("a_b")},
        {".", std::nullopt},
        {"..", std::nullopt},
        {"", std::nullopt},
        {QString(300, QChar('x')), QString(255, QChar('x'))},
        // Cut inside a two-byte character: the whole character goes.
        {QString("x") + QString(200, QChar(0x00E9)), QString("x") + QString(127, QChar(0x00E9))},
    };
    for (const Case& c : cases) {
        // A slash or a NUL character becomes an underscore. ".", ".." and the empty name give no
        // name at all. A longer name is cut so that its UTF-8 form is at most 255 bytes, as
        // checked below for every result.
        const auto out = DSFileName::sanitise(c.in);
        EXPECT_EQ(out, c.out) << c.in.left(20).toStdString();
        if (out) {
            EXPECT_LE(out->toUtf8().size(), 255);
        }
    }
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
    // The save name adds an underscore and the time with dashes only. The PDF name puts a space
    // between the date and the time and colons inside the time.
    EXPECT_EQ(DSFileName::saveFileName("Doc", when), "Doc_2026-03-04-05-06-07");
    EXPECT_EQ(DSFileName::pdfFileName("Doc", when), "Doc_2026-03-04 05:06:07");
}

class DocShareSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test in the fixture needs the application, a usable temporary folder and a running
        // loopback web service.
        ensureDocShareApplication();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(web.start());
    }
    DocShareParams params(bool saveAllowed = true) {
        // Every controller built from these parameters points at the fixture's model, call log and
        // notificator, so those members must outlive it. Each test keeps its controller local,
        // which ensures this.
        DocShareParams p;
        p.rect = QRectF(100, 100, 800, 600);
        p.defaultUrl = "http://start.example/";
        p.dsData = &data;
        p.delegate = &manager;
        p.notificator = &notificator;
        p.isEnabledSave = saveAllowed;
        p.makeWebPageView = [] { return std::make_unique<FakeWebPageView>(); };
        return p;
    }
    // A page of a document that has a PDF (withPdf) or none.
    void showPage(DocShareController& c, QSize size, bool withPdf = true) {
        // The page is drawn as a solid green picture of the given size, saved in the temporary
        // folder, and given one page. With withPdf the info map gets a PDFPath on the loopback
        // service.
        const QString path = dir.filePath("shown.png");
        ASSERT_TRUE(makePagePicture(size.width(), size.height(), QColor(0, 153, 0)).save(path));
        QVariantMap info{{"pagecnt", "1"}};
        if (withPdf) info.insert("PDFPath", url("/doc.pdf"));
        auto doc = std::make_shared<DSDocument>("http://pages.example/conv/share.xml", path, info);
        data.addDocument(doc);
        // The new document is always the last one in the list, so its index is the size minus one.
        data.setCurrentFileNumber(std::int64_t(data.documents().size()) - 1);
        c.changeDispMode(1);
        c.fileImageView()->setDispMode(0);
        c.setImageItem(doc, 50);
    }
    QString url(const std::string& path) const {
        // The leading slash is dropped before the path is appended, so "/doc.pdf" becomes the
        // service's base URL followed by "doc.pdf".
        return QString::fromStdString(web.baseUrl()) + path.substr(1).c_str();
    }
    // The save panel answers this path and records what it was asked.
    void answer(DocShareController& c, const QString& path) {
        // Replaces the save dialog. Each call records the proposed name and extension in asked and
        // returns the given path, so a save never waits for a user.
        c.setSavePanel([this, path](const QString& name, const QString& ext) -> std::optional<QString> {
            asked.push_back({name, ext});
            return path;
        });
    }

    QTemporaryDir dir;
    WebServiceFixture web;
    DocShareData data;
    DSNotificator notificator;
    DocShareCallLog manager;
    std::vector<std::pair<QString, QString>> asked;
};

TEST_F(DocShareSaveTest, SavingWritesThePageWithStrokesOnlyWhileDrawing) {
    // Drawing has to be allowed and switched on in the model before changeDrawingMode creates the
    // drawing view.
    data.setIsDrawable(true);
    data.setIsDrawingOn(true);
    DocShareWindowController window(params());
    window.window()->resize(900, 700);
    window.showWindow();
    showPage(window, QSize(400, 200));
    window.changeDrawingMode(true);
    ASSERT_NE(window.drawingView(), nullptr);
    // A 9-pixel-wide red stroke across the page at y = 100, from x = 50 to x = 350.
    window.drawingView()->drawData(QVariantMap{
        {"Width", "9"}, {"Color", "255, 0, 0"}, {"Pos00000", "50, 100"}, {"Pos00001", "350, 100"}});

    const QString withStrokes = dir.filePath("with.png");
    answer(window, withStrokes);
    window.selectFormat(DSPagePicture::PNG);
    ASSERT_EQ(asked.size(), 1u);
    // The proposed name is the window's title part followed by an underscore and the time, and the
    // extension comes from the chosen format.
    EXPECT_TRUE(asked[0].first.startsWith("Document sharing_")) << asked[0].first.toStdString();
    EXPECT_EQ(asked[0].second, "png");
    const QImage saved(withStrokes);
    ASSERT_EQ(saved.size(), QSize(400, 200));
    // While drawing, the saved PNG keeps the page's own 400 by 200 size. It is red on the stroke
    // at (200, 100) and green below it at (200, 150).
    EXPECT_EQ(saved.pixelColor(200, 100), QColor(255, 0, 0));
    EXPECT_EQ(saved.pixelColor(200, 150), QColor(0, 153, 0));

    data.setIsDrawingOn(false);
    // With drawing switched off, the same point saved as TIFF is the page's green, so the strokes
    // are left out. The chosen format is also kept as the save extension.
    window.changeDrawingMode(false);
    const QString pageOnly = dir.filePath("page.tiff");
    answer(window, pageOnly);
    window.selectFormat(DSPagePicture::TIFF);
    EXPECT_EQ(asked.back().second, "tiff");
    EXPECT_EQ(window.saveExtension(), DSPagePicture::TIFF);
    const QImage plain(pageOnly);
    ASSERT_FALSE(plain.isNull());
    EXPECT_EQ(plain.pixelColor(200, 100), QColor(0, 153, 0));
}

// The real save dialog, answered by the user: it starts in the home folder
// (not the process's working folder), then in the folder last saved into,
// which a new run remembers.
TEST_F(DocShareSaveTest, TheSaveDialogStartsAtHomeThenInTheLastFolderUsed) {
    // The home folder is replaced for this test, so the starting folder can be compared with a
    // known path.
    TemporaryHome home;
    DocShareWindowController window(params());
    window.showWindow();
    showPage(window, QSize(400, 200));
    const QString elsewhere = dir.filePath("kept");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // The dialog is answered twice, once with each path, and the folder each opening started in is
    // recorded in answers.started.
    FileDialogAnswers answers({elsewhere + "/first.png", elsewhere + "/second.png"});
    window.selectFormat(DSPagePicture::PNG);
    window.selectFormat(DSPagePicture::PNG);
    const QStringList& started = answers.started;
    ASSERT_EQ(started.size(), 2);
    // The first save starts in the home folder and not in the working folder. The second starts in
    // the folder the first file went into.
    EXPECT_EQ(started[0], QDir(QDir::homePath()).absolutePath());
    EXPECT_NE(started[0], QDir::currentPath());
    EXPECT_EQ(started[1], QDir(elsewhere).absolutePath());
    EXPECT_TRUE(QFile::exists(elsewhere + "/first.png"));
    EXPECT_TRUE(QFile::exists(elsewhere + "/second.png"));
    // A folder that is gone gives way to home again.
    ASSERT_TRUE(QDir(elsewhere).removeRecursively());
    // Once that folder has been removed, the proposed path falls back to the home folder.
    EXPECT_EQ(QFileInfo(SaveFolder::proposedPath("x.png")).absolutePath(), QDir(QDir::homePath()).absolutePath());
}

TEST_F(DocShareSaveTest, AFailedSaveIsShownAndNotCountedAsSaved) {
    DocShareWindowController window(params());
    window.showWindow();
    showPage(window, QSize(200, 100));
    // The chosen folder does not exist, so writing the picture fails.
    answer(window, dir.filePath("no-such-folder/page.png"));
    EXPECT_FALSE(window.saveDocumentInFileFormat());
    // The error is shown as a message box on the window, which may appear after further events, so
    // the test polls for it.
    ASSERT_TRUE(processEventsUntil([&] { return sheetOn(window.window()) != nullptr; }));
    const QMessageBox* sheet = sheetOn(window.window());
    // The message names the folder that was missing, and no file was created.
    EXPECT_TRUE((sheet->text() + sheet->informativeText()).contains("no-such-folder"))
        << sheet->text().toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("no-such-folder/page.png")));
    sheetOn(window.window())->close();
    // The user cancelling is no failure and shows nothing.
    window.setSavePanel([](const QString&, const QString&) { return std::nullopt; });
    EXPECT_FALSE(window.saveDocumentInFileFormat());
}

TEST_F(DocShareSaveTest, TheFormatMenuOffersFiveFormatsUnderADisabledHeading) {
    DocShareWindowController window(params());
    QMenu* menu = window.createFormatMenu(window.window());
    QStringList titles;
    for (QAction* a : menu->actions()) titles << a->text();
    EXPECT_EQ(titles, QStringList({"Choose a format", "JPEG", "GIF", "TIFF", "PNG", "BMP"}));
    EXPECT_FALSE(menu->actions().at(0)->isEnabled());
    // Values 0 and 6 are outside the five formats and leave the save extension at 1.
    window.selectFormat(0);
    window.selectFormat(6);
    EXPECT_EQ(window.saveExtension(), 1);
    delete menu;
}

TEST_F(DocShareSaveTest, ThePdfButtonFollowsTheLoadedPath) {
    struct Case {
        bool saveAllowed;
        QString path;
        bool enabledBefore;
        bool enabledAfter;
    } cases[] = {
        {true, "/cache/doc/upload.png", true, false},         {true, "/cache/doc/upload.pdf", false, true},
        {true, "/cache/doc/upload.jpeg", true, false},        {true, "/cache/doc/upload.bmp", true, false},
        {true, "/cache/doc/page1.png", false, false},  // no "upload.": unchanged
        {true, "/cache/upload.png/upload.docx", false, true}, {false, "/cache/doc/upload.pdf", false, false},
    };
    auto document = std::make_shared<DSDocument>("http://pages.example/conv/share.xml", "",
                                                 QVariantMap{{"pagecnt", "1"}, {"PDFPath", url("/doc.pdf")}});
    data.addDocument(document);
    data.setCurrentFileNumber(std::int64_t(data.documents().size()) - 1);
    for (const Case& c : cases) {
        DocShareWindowController window(params(c.saveAllowed));
        window.downloadButton()->setEnabled(c.enabledBefore);
        window.updatePDFDLBtn(c.path);
        // The event loop runs for about 50 ms because the button can change through queued events,
        // and the condition is never met.
        processEventsUntil([] { return false; }, 50);
        EXPECT_EQ(window.downloadButton()->isEnabled(), c.enabledAfter) << c.path.toStdString();
    }
}

// A document shared without a PDF (the demo room's page pictures) offers no
// PDF: the button stays disabled through the tool bar's update and a loaded
// path, and a document with one enables it again.
TEST_F(DocShareSaveTest, ADocumentWithoutAPdfLeavesThePdfButtonDisabled) {
    DocShareWindowController window(params());
    window.showWindow();
    // This page is shown without a PDFPath in its info.
    showPage(window, QSize(400, 200), false);
    window.updateToolBar();
    EXPECT_FALSE(window.downloadButton()->isEnabled());
    // Even a loaded PDF path does not enable the button when the current document has no PDF.
    window.updatePDFDLBtn("/cache/doc/upload.pdf");
    processEventsUntil([] { return false; }, 50);
    EXPECT_FALSE(window.downloadButton()->isEnabled());
    answer(window, dir.filePath("none.pdf"));
    // A click on the disabled button does nothing, so no file name is asked for.
    window.downloadButton()->click();
    EXPECT_TRUE(asked.empty()) << "no file name is asked for";

    // The second page, which has a PDF, becomes the current document, and the next tool bar update
    // enables the button again.
    showPage(window, QSize(400, 200), true);
    window.updateToolBar();
    EXPECT_TRUE(window.downloadButton()->isEnabled());
}

TEST_F(DocShareSaveTest, ThePdfDownloadsFromTheWebServiceAndItsFailuresAreShown) {
    const std::string pdf = "%PDF-1.4\n% a document\n%%EOF\n";
    // Three replies on the loopback service: the PDF itself, a 404, and a request that never
    // answers.
    web.setReply("/doc.pdf", WebReply::binary(pdf));
    web.setReply("/missing.pdf", WebReply::binary("gone", 404));
    web.setReply("/stall.pdf", WebReply::stall());
    DocShareWindowController window(params());
    window.showWindow();
    // A timeout of 1.5 seconds lets the stalled download fail well inside the 20-second waits
    // below.
    window.pdfDownloader().setTimeout(std::chrono::milliseconds(1500));

    // A title from the network goes into the proposed name only made safe.
    window.window()->setWindowTitle("Document sharing (a/b)");
    const QString target = dir.filePath("doc.pdf");
    answer(window, target);
    window.downloadPdfFile(url("/doc.pdf"));
    ASSERT_EQ(asked.size(), 1u);
    // The slash in the title becomes an underscore in the proposed name, which ends in the usual
    // underscore and time.
    EXPECT_TRUE(asked[0].first.startsWith("Document sharing (a_b)_")) << asked[0].first.toStdString();
    EXPECT_EQ(asked[0].second, "pdf");
    // The download runs in the background, so the test waits until it finishes and then compares
    // the file's bytes with what was served.
    ASSERT_TRUE(processEventsUntil([&] { return !window.pdfDownloader().isRunning(); }, 20000));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), pdf);
    EXPECT_EQ(sheetOn(window.window()), nullptr);

    for (const char* failing : {"/missing.pdf", "/stall.pdf"}) {
        // failing + 1 skips the leading slash, which gives names such as "failed-missing.pdf" in
        // the temporary folder.
        const QString path = dir.filePath(QString("failed-%1").arg(failing + 1));
        answer(window, path);
        window.downloadPdfFile(url(failing));
        // Both the 404 and the timeout end in a message box, and neither leaves a file at the
        // chosen path.
        ASSERT_TRUE(processEventsUntil([&] { return sheetOn(window.window()) != nullptr; }, 20000))
            << failing;
        EXPECT_FALSE(QFile::exists(path)) << failing;
        sheetOn(window.window())->close();
        // The test waits until the closed box is gone, so the next pass finds only its own message
        // box.
        processEventsUntil([&] { return sheetOn(window.window()) == nullptr; });
    }
}

}  // namespace
