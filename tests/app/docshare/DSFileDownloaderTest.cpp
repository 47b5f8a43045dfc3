// Document upload and page download against the loopback web service: the
// upload's exact body, refusals, the page cache and its names, the waiting
// list, broken transfers that leave no file, and addresses that are not web
// addresses.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <condition_variable>

#include "docshare/DSFileDownloader.h"
#include "fixtures/WebServiceFixture.h"
#include "fixtures/app/AppTestSupport.h"
#include "platform/Dispatch.h"
#include "services/Common.h"

using quorix::test::WebReply;
using quorix::test::WebRequest;
using quorix::test::WebServiceFixture;

namespace {

// One delegate callback: which kind it was, the path or address reported, the page information
// (downloads only) and the status, code and HTTP triple.
struct Report {
    std::string what;
    std::optional<QString> path;
    std::optional<QVariantMap> info;
    int status, code;
    long http;
};

// Callbacks are appended in arrival order, so a count larger than expected shows a late extra
// report.
struct Recorder : DSFileDownloaderDelegate {
    std::vector<Report> reports;
    void finishUpload(const std::optional<QString>& url, int s, int c, long h) override {
        reports.push_back({"upload", url, std::nullopt, s, c, h});
    }
    void finishDownload(const std::optional<QString>& p, const std::optional<QVariantMap>& i, int s, int c,
                        long h) override {
        reports.push_back({"download", p, i, s, c, h});
    }
};

class DSFileDownloaderTest : public ::testing::Test {
protected:
    // The cache folder is read after the fixture's members are built; members are constructed in
    // declaration order (home, main, web, recorder, downloader) and destroyed in reverse, so the
    // downloader goes before the web service and the dispatcher.
    void SetUp() override {
        ensureQtApplication();
        ASSERT_TRUE(web.start());
        downloader.setDelegate(&recorder);
        cache = *Common::getCommonAppDirectory(Common::kDirectoryDocumentSharing);
    }
    QString url(const std::string& path) const {
        // Drops the path's leading slash before appending it to baseUrl().
        return QString::fromStdString(web.baseUrl() + path.substr(1));
    }
    // Runs the main queue until `count` reports have arrived (generous bound).
    bool waitReports(size_t count) {
        // Waits up to 30 seconds of wall time, each pass running pending main-queue work for at
        // most 200 ms, and returns false instead of hanging when the reports do not come.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (recorder.reports.size() < count && std::chrono::steady_clock::now() < deadline)
            main->waitAndRunPending(std::chrono::milliseconds(200));
        return recorder.reports.size() >= count;
    }
    // Lets anything still on its way arrive.
    void settle() {
        // About half a second of main-queue work, so a callback arriving after the expected one
        // would still be counted.
        for (int i = 0; i < 5; ++i) main->waitAndRunPending(std::chrono::milliseconds(100));
    }
    QStringList filesIn(const QString& dir) const {
        QStringList out;
        // Hidden files are listed too, so a leftover hidden temporary file would show.
        for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
            out << f.fileName();
        return out;
    }

    TemporaryHome home;
    ScopedManualDispatcher main;
    WebServiceFixture web;
    Recorder recorder;
    DSFileDownloader downloader;
    QString cache;
};

TEST_F(DSFileDownloaderTest, UploadSendsTheMultipartBodyByteForByte) {
    QTemporaryDir dir;
    const QString file = dir.filePath("slides.final.pdf");
    // The content holds a NUL, a 0xff byte, CRLFs and a trailing "--", so the body must carry the
    // file byte for byte; the length drops only the literal's terminator, not the embedded NUL.
    static const char kBytes[] = "%PDF-1.4\r\n\0\xff binary\r\n--";
    const QByteArray bytes(kBytes, sizeof kBytes - 1);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    web.setReply("/docshare/upload.php",
                 WebReply::text("http_post_file_succeeded:http://web.example/d/7/share.xml"));
    // The file is passed as a file: URL here and as a plain path in the failure cases; both are
    // uploaded.
    downloader.uploadFile(QUrl::fromLocalFile(file).toString(), url("/docshare/upload.php"));
    EXPECT_TRUE(downloader.isUploading());
    ASSERT_TRUE(waitReports(1));
    const Report& r = recorder.reports[0];
    EXPECT_EQ(r.what, "upload");
    // The reported address is the text after the "http_post_file_succeeded:" prefix of the reply.
    EXPECT_EQ(r.path, QString("http://web.example/d/7/share.xml"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.http, 200);
    EXPECT_FALSE(downloader.isUploading());

    const auto requests = web.requestsFor("/docshare/upload.php");
    ASSERT_EQ(requests.size(), 1u);
    const WebRequest& req = requests[0];
    EXPECT_EQ(req.method, "POST");
    EXPECT_FALSE(req.header("user-agent").empty());
    const std::string type = req.header("content-type");
    const std::string prefix = "multipart/form-data; boundary=";
    // A found position of 0 means the header starts with the prefix.
    ASSERT_EQ(type.rfind(prefix, 0), 0u) << type;
    const std::string boundary = type.substr(prefix.size());
    // The boundary is 60 characters, starting with 20 dashes, the rest from letters, digits, '-'
    // and '_'.
    ASSERT_EQ(boundary.size(), 60u);
    EXPECT_EQ(boundary.substr(0, 20), std::string(20, '-'));
    EXPECT_EQ(boundary.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"),
              std::string::npos);
    // The part always carries the field name file[] and the file name upload.pdf, whatever the
    // local file is called.
    const std::string expected =
        "--" + boundary + "\r\n" +
        "Content-Disposition: form-data; name=\"file[]\"; filename=\"upload.pdf\"\r\n" +
        "Content-Type: application/octet-stream\r\n\r\n" + bytes.toStdString() + "\r\n--" + boundary +
        "--\r\n";
    EXPECT_EQ(req.body, expected);
}

TEST_F(DSFileDownloaderTest, UploadFailuresReportTheirTriples) {
    QTemporaryDir dir;
    const QString file = dir.filePath("a.txt");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("hello");
    }
    web.setReply("/too-large", WebReply::binary("no", 413));
    web.setReply("/no-success", WebReply::text("http_post_file_failed:http://x/y"));
    web.setReply("/short", WebReply::text("http_post_file_succeeded:"));
    web.setReply("/closed", WebReply::closeWithoutReply());
    struct Case {
        const char* path;
        int status, code;
        long http;
    };
    const Case cases[] = {
        {"/too-large", 1, 2, 413}, {"/no-success", 1, 3, 0}, {"/short", 1, 3, 0}, {"/closed", 1, 3, 0}};
    for (const Case& c : cases) {
        recorder.reports.clear();
        downloader.uploadFile(file, url(c.path));
        ASSERT_TRUE(waitReports(1)) << c.path;
        settle();
        ASSERT_EQ(recorder.reports.size(), 1u) << c.path;  // nothing afterwards
        EXPECT_FALSE(recorder.reports[0].path);
        EXPECT_EQ(recorder.reports[0].status, c.status) << c.path;
        EXPECT_EQ(recorder.reports[0].code, c.code) << c.path;
        EXPECT_EQ(recorder.reports[0].http, c.http) << c.path;
    }
    recorder.reports.clear();
    downloader.uploadFile(dir.filePath("missing.pdf"), url("/too-large"));
    // A missing local file is reported as (1, 1) before uploadFile returns, without running the
    // queue.
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].status, 1);
    EXPECT_EQ(recorder.reports[0].code, 1);
}

TEST_F(DSFileDownloaderTest, PagesAreCachedAndACacheHitMakesNoRequest) {
    web.setReply("/conv/doc42/img/page1.png", WebReply::binary("PNG-1"));
    const QVariantMap info{{"pagecnt", "1"}};
    downloader.downloadDocument(url("/conv/doc42/img/page1.png"), info);
    EXPECT_TRUE(downloader.isBusy());
    ASSERT_TRUE(waitReports(1));
    // The cache path keeps the segment after /conv/ as the folder and the last segment as the file
    // name; the img segment is dropped.
    const QString path = cache + "/doc42/page1.png";
    EXPECT_EQ(recorder.reports[0].path, path);
    EXPECT_EQ(recorder.reports[0].info, info);
    EXPECT_EQ(recorder.reports[0].status, 0);
    EXPECT_EQ(recorder.reports[0].http, 200);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "PNG-1");
    EXPECT_EQ(filesIn(cache + "/doc42"), QStringList{"page1.png"});  // no temporary file left

    web.clearRequests();
    downloader.downloadDocument(url("/conv/doc42/img/page1.png"), info);
    // A cache hit is reported during the call itself, with HTTP 0 and no request to the server.
    ASSERT_EQ(recorder.reports.size(), 2u);  // at once
    EXPECT_EQ(recorder.reports[1].path, path);
    EXPECT_EQ(recorder.reports[1].status, 0);
    EXPECT_EQ(recorder.reports[1].http, 0);
    EXPECT_TRUE(web.requests().empty());
    EXPECT_FALSE(downloader.isBusy());
}

TEST_F(DSFileDownloaderTest, TurningPagesDuringADownloadFetchesOnlyTheLastWaitingPage) {
    std::mutex mu;
    std::condition_variable cv;
    bool release = false;
    // The server holds page 1 until released, for at most 20 seconds, so the handler ends even if
    // the test fails first.
    web.setHandler("/conv/d/img/p1.png", [&](const WebRequest&) {
        std::unique_lock lock(mu);
        cv.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
        return WebReply::binary("one");
    });
    for (int i = 2; i <= 4; ++i)
        web.setReply("/conv/d/img/p" + std::to_string(i) + ".png",
                     WebReply::binary("page" + std::to_string(i)));
    downloader.downloadDocument(url("/conv/d/img/p1.png"), {});
    for (int i = 2; i <= 4; ++i)
        downloader.downloadDocument(url("/conv/d/img/p" + std::to_string(i) + ".png"), {});
    // The retry timer finds page 1 still running and waits again.
    main->advance(DSFileDownloader::kRetryFirst);
    EXPECT_TRUE(recorder.reports.empty());
    {
        std::lock_guard lock(mu);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(waitReports(1));
    EXPECT_EQ(recorder.reports[0].path, cache + "/d/p1.png");
    // One busy retry fetches only page 4, the last one asked for; pages 2 and 3 are never
    // requested, and a further retry finds nothing left to do.
    main->advance(DSFileDownloader::kRetryBusy);
    ASSERT_TRUE(waitReports(2));
    EXPECT_EQ(recorder.reports[1].path, cache + "/d/p4.png");
    settle();
    main->advance(DSFileDownloader::kRetryBusy);
    settle();
    EXPECT_EQ(recorder.reports.size(), 2u);
    std::vector<std::string> paths;
    for (const WebRequest& r : web.requests()) paths.push_back(r.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/conv/d/img/p1.png", "/conv/d/img/p4.png"}));
}

TEST_F(DSFileDownloaderTest, RefusedOrBrokenPageReportsFailureAndLeavesNoFile) {
    // The refused range starts at exactly 400 and ends at 599.
    web.setReply("/conv/d/img/bad.png", WebReply::binary("bad request", 400));
    web.setReply("/conv/d/img/missing.png", WebReply::binary("gone", 404));
    web.setReply("/conv/d/img/last.png", WebReply::binary("odd", 599));
    web.setReply("/conv/d/img/reset.png", WebReply::resetMidBody(std::string(256 * 1024, 'x')));
    struct Case {
        const char* path;
        long http;
    };
    // Codes 400, 404 and 599 and a reset in mid-body each report (2, 2) with the HTTP number, 0
    // for the reset, no path, the page information still passed back, and no file in the folder.
    for (const Case& c : {Case{"/conv/d/img/bad.png", 400}, Case{"/conv/d/img/missing.png", 404},
                          Case{"/conv/d/img/last.png", 599}, Case{"/conv/d/img/reset.png", 0}}) {
        recorder.reports.clear();
        downloader.downloadDocument(url(c.path), {{"pagecnt", "2"}});
        ASSERT_TRUE(waitReports(1)) << c.path;
        settle();
        ASSERT_EQ(recorder.reports.size(), 1u) << c.path;
        EXPECT_FALSE(recorder.reports[0].path);
        EXPECT_EQ(recorder.reports[0].status, 2) << c.path;
        EXPECT_EQ(recorder.reports[0].code, 2) << c.path;
        EXPECT_EQ(recorder.reports[0].http, c.http) << c.path;
        EXPECT_TRUE(recorder.reports[0].info);
        EXPECT_TRUE(filesIn(cache + "/d").isEmpty()) << filesIn(cache + "/d").join(",").toStdString();
    }
    // Asked again, the page is fetched again (nothing counts as cached).
    web.setReply("/conv/d/img/reset.png", WebReply::binary("whole"));
    recorder.reports.clear();
    downloader.downloadDocument(url("/conv/d/img/reset.png"), {});
    ASSERT_TRUE(waitReports(1));
    EXPECT_EQ(recorder.reports[0].status, 0);
    EXPECT_EQ(recorder.reports[0].http, 200);
}

TEST_F(DSFileDownloaderTest, CacheNamesStayInsideTheCache) {
    const QString root = QDir(cache).canonicalPath();
    // Addresses with "..", percent-encoded dots and slashes, a NUL, and no /conv/ or img segment;
    // each must map to a folder inside the cache root that is also the parent of the file, and the
    // file name is never "." or "..".
    const char* paths[] = {
        "/a/../../../x/p.png",
        "/conv/..%2F..%2Fevil/img/p.png",
        "/conv/%2E%2E/img/%2E%2E",
        "/conv/d/img/..%2F..%2Fp.png",
        "/p.png",
        "/img/p.png",
        "/conv/d%00x/img/p.png",
    };
    for (const char* p : paths) {
        const auto path = downloader.cachePath(url(p));
        ASSERT_TRUE(path) << p;
        const QString dir = downloader.createDownloadDirectory(url(p)).value_or(QString());
        ASSERT_FALSE(dir.isEmpty()) << p;
        EXPECT_TRUE(QDir(dir).canonicalPath().startsWith(root + "/")) << p << " -> " << dir.toStdString();
        EXPECT_EQ(QFileInfo(*path).absolutePath(), dir) << p;
        const QString name = QFileInfo(*path).fileName();
        EXPECT_NE(name, "..") << p;
        EXPECT_NE(name, ".") << p;
    }
    // A page whose name would climb out is fetched and kept inside.
    web.setReply("/conv/d/img/..%2F..%2Fp.png", WebReply::binary("inside"));
    downloader.downloadDocument(url("/conv/d/img/..%2F..%2Fp.png"), {});
    ASSERT_TRUE(waitReports(1));
    ASSERT_TRUE(recorder.reports[0].path);
    // The page climbing out by its encoded name ends up under the root's d folder, and no p.png
    // appears in the cache or above it.
    EXPECT_TRUE(QFileInfo(*recorder.reports[0].path).canonicalFilePath().startsWith(root + "/d/"));
    EXPECT_FALSE(QFileInfo::exists(cache + "/p.png"));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(cache).absolutePath() + "/p.png"));
}

TEST_F(DSFileDownloaderTest, OnlyWebAddressesAreFetched) {
    QTemporaryDir dir;
    QFile secret(dir.filePath("secret.xml"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write(WebServiceFixture::shareFileXml({"http://h/a/b/c.png"}).c_str());
    secret.close();
    const QString fileUrl = QUrl::fromLocalFile(secret.fileName()).toString();
    // A file: address is refused during the call as (2, 1), with no path.
    downloader.downloadDocument(fileUrl, {});
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].status, 2);
    EXPECT_EQ(recorder.reports[0].code, 1);
    EXPECT_FALSE(recorder.reports[0].path);
    // A share file named by a file address is not read either.
    downloader.downloadImage(std::make_shared<DSDocument>(fileUrl), 0);
    ASSERT_TRUE(waitReports(2));
    EXPECT_EQ(recorder.reports[1].status, 1);
    EXPECT_FALSE(recorder.reports[1].info);
}

TEST_F(DSFileDownloaderTest, ShareFileIsReadThenThePage) {
    web.setReply("/conv/d/share.xml",
                 WebReply::xml(WebServiceFixture::shareFileXml(
                     {url("/conv/d/img/p0.png").toStdString(), url("/conv/d/img/p1.png").toStdString()})));
    web.setReply("/conv/d/img/p1.png", WebReply::binary("P1"));
    web.setReply("/conv/e/share.xml", WebReply::xml(WebServiceFixture::shareFileXml({}, "12")));
    web.setReply("/conv/f/share.xml", WebReply::xml(WebServiceFixture::malformedXml()));
    auto doc = std::make_shared<DSDocument>(url("/conv/d/share.xml"));
    // The document made from a share.xml address is of type 1.
    ASSERT_EQ(doc->type(), 1);
    downloader.downloadImage(doc, 1);
    ASSERT_TRUE(waitReports(1));
    const Report& r = recorder.reports[0];
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.path, cache + "/d/p1.png");
    ASSERT_TRUE(r.info);
    // The page count comes from the share file, which lists two pages.
    EXPECT_EQ(r.info->value("pagecnt"), "2");
    // The share file request carries no user-agent header, unlike the upload.
    EXPECT_TRUE(web.requestsFor("/conv/d/share.xml")[0].header("user-agent").empty());
    // With the information kept in the document the share file is not read again.
    doc->updateDocument(r.path, r.info);
    web.clearRequests();
    downloader.downloadImage(doc, 1);
    ASSERT_EQ(recorder.reports.size(), 2u);
    EXPECT_TRUE(web.requests().empty());

    // A share file with an error number, and one that is not well-formed.
    downloader.downloadImage(std::make_shared<DSDocument>(url("/conv/e/share.xml")), 0);
    ASSERT_TRUE(waitReports(3));
    EXPECT_EQ(recorder.reports[2].status, 2);  // parsed, but names no page: no cache folder
    downloader.downloadImage(std::make_shared<DSDocument>(url("/conv/f/share.xml")), 0);
    ASSERT_TRUE(waitReports(4));
    EXPECT_EQ(recorder.reports[3].status, 1);
    EXPECT_FALSE(recorder.reports[3].info);
}

TEST_F(DSFileDownloaderTest, ShareFileThatNeverArrivesFailsAfterItsTimeOut) {
    web.setReply("/conv/s/share.xml", WebReply::stall());
    downloader.downloadImage(std::make_shared<DSDocument>(url("/conv/s/share.xml")), 0);
    settle();
    EXPECT_TRUE(recorder.reports.empty());  // the main thread was never blocked, nothing reported yet
    // The share file time-out runs on the manual dispatcher's clock, so only this advance can end
    // the stalled read.
    main->advance(DSFileDownloader::kShareFileTimeout);
    ASSERT_TRUE(waitReports(1));
    EXPECT_EQ(recorder.reports[0].status, 1);
    // A timed-out share file reports (1, 0).
    EXPECT_EQ(recorder.reports[0].code, 0);
}

TEST_F(DSFileDownloaderTest, CancelDropsTheRunningDownloadQuietly) {
    web.setReply("/conv/c/img/slow.png", WebReply::stall());
    web.setReply("/conv/c/img/next.png", WebReply::binary("N"));
    downloader.downloadDocument(url("/conv/c/img/slow.png"), {});
    // Cancelling stops the stalled transfer; the loop then waits, for at most 20 seconds, until
    // the downloader is no longer busy.
    downloader.cancel();
    // The stalled transfer ends on its cancel; nothing is reported for it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (downloader.isBusy() && std::chrono::steady_clock::now() < deadline)
        main->waitAndRunPending(std::chrono::milliseconds(100));
    EXPECT_FALSE(downloader.isBusy());
    EXPECT_TRUE(recorder.reports.empty());
    EXPECT_TRUE(filesIn(cache + "/c").isEmpty());
    // After a cancel the downloader accepts a new page and fetches it normally.
    downloader.downloadDocument(url("/conv/c/img/next.png"), {});
    ASSERT_TRUE(waitReports(1));
    EXPECT_EQ(recorder.reports[0].status, 0);
    EXPECT_EQ(recorder.reports[0].path, cache + "/c/next.png");
}

// Two page requests of one document in quick succession (the follower
// told of a new document, then of its page): the share file is read for
// each, and the reads may come back in any order. The later request's page
// is the one reported; the earlier read, come back last, reports nothing,
// not even its failure.
TEST_F(DSFileDownloaderTest, AShareFileReadOvertakenByALaterPageRequestIsDropped) {
    web.setReply("/conv/o/share.xml", WebReply::stall());
    web.setReply("/conv/o/img/p0.png", WebReply::binary("P0"));
    web.setReply("/conv/o/img/p1.png", WebReply::binary("P1"));
    auto doc = std::make_shared<DSDocument>(url("/conv/o/share.xml"));
    downloader.downloadImage(doc, 1);
    // The second request is made only once the server has seen the first read, so both reads are
    // in flight together.
    ASSERT_TRUE(waitUntil([&] { return web.requestsFor("/conv/o/share.xml").size() == 1; },
                          std::chrono::seconds(30)));
    // The stalled first read keeps stalling; only the later read gets this share file.
    web.setReply("/conv/o/share.xml",
                 WebReply::xml(WebServiceFixture::shareFileXml(
                     {url("/conv/o/img/p0.png").toStdString(), url("/conv/o/img/p1.png").toStdString()})));
    downloader.downloadImage(doc, 0);
    ASSERT_TRUE(waitReports(1));
    EXPECT_EQ(recorder.reports[0].status, 0);
    EXPECT_EQ(recorder.reports[0].path, cache + "/o/p0.png");
    // The first read gives up at its time-out.
    main->advance(DSFileDownloader::kShareFileTimeout);
    settle();
    main->advance(DSFileDownloader::kRetryBusy);
    settle();
    EXPECT_EQ(recorder.reports.size(), 1u);
    // The overtaken read, for page 1, neither reports nor fetches its page after timing out.
    EXPECT_TRUE(web.requestsFor("/conv/o/img/p1.png").empty());
}

// The window cancels the running page when the operator stops loading, and
// asks for the next page at once: that request waits for the cancelled
// transfer to end, then runs.
TEST_F(DSFileDownloaderTest, APageAskedForJustAfterACancelIsStillDownloaded) {
    web.setReply("/conv/k/img/slow.png", WebReply::stall());
    web.setReply("/conv/k/img/next.png", WebReply::binary("N"));
    downloader.downloadDocument(url("/conv/k/img/slow.png"), {});
    downloader.cancel();
    // Asked for while the cancelled transfer is still ending, this page waits rather than
    // starting.
    downloader.downloadDocument(url("/conv/k/img/next.png"), {});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (downloader.isBusy() && std::chrono::steady_clock::now() < deadline)
        main->waitAndRunPending(std::chrono::milliseconds(100));
    EXPECT_TRUE(recorder.reports.empty());
    // Once the cancelled transfer has ended, the first retry starts the waiting page.
    main->advance(DSFileDownloader::kRetryFirst);
    ASSERT_TRUE(waitReports(1));
    EXPECT_EQ(recorder.reports[0].status, 0);
    EXPECT_EQ(recorder.reports[0].path, cache + "/k/next.png");
}

}  // namespace
