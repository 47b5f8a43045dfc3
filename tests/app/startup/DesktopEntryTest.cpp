// scripts/install-desktop-entry.sh for a user of the test's own (private data
// and configuration folders): the entry it installs runs the given program
// for quorix:// links and names an icon that the desktop finds where it looks
// for an application's icon by name; a second run leaves one handler line.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

QString desktopEntryReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The keys of the [Desktop Entry] group.
QMap<QString, QString> desktopEntry(const QString& text) {
    QMap<QString, QString> keys;
    bool inGroup = false;
    for (const QString& raw : text.split('\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith('[')) {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (inGroup && eq > 0 && !line.startsWith('#')) keys.insert(line.left(eq), line.mid(eq + 1));
    }
    return keys;
}

// An icon name looked up as the desktop does for the user's own icons: the
// hicolor theme under the data folder, "<size>x<size>/apps/<name>.png" or a
// scalable one. Every file found, by path.
QStringList iconFiles(const QString& dataHome, const QString& name) {
    QStringList found;
    const QDir hicolor(dataHome + "/icons/hicolor");
    for (const QString& size : hicolor.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QString& ext : {QStringLiteral("png"), QStringLiteral("svg")}) {
            const QString path = hicolor.filePath(size + "/apps/" + name + "." + ext);
            if (QFileInfo::exists(path)) found << path;
        }
    }
    return found;
}

TEST(DesktopEntry, InstallsAnEntryThatRunsTheProgramWithAnIconTheDesktopFinds) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString program = home.filePath("bin/quorix");
    QDir().mkpath(home.filePath("bin"));
    QFile exe(program);
    ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    exe.close();

    const auto install = [&] {
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        run.setProcessEnvironment(env);
        run.start(QStringLiteral(QUORIX_SOURCE_DIR "/scripts/install-desktop-entry.sh"), {program});
        EXPECT_TRUE(run.waitForFinished(60000));
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    };
    install();

    const QMap<QString, QString> entry =
        desktopEntry(desktopEntryReadAll(home.filePath("data/applications/quorix.desktop")));
    ASSERT_FALSE(entry.isEmpty());
    EXPECT_EQ(entry.value("Type"), "Application");
    EXPECT_EQ(entry.value("Exec"), "\"" + program + "\" %u");
    EXPECT_EQ(entry.value("MimeType"), "x-scheme-handler/quorix;");

    const QString icon = entry.value("Icon");
    ASSERT_FALSE(icon.isEmpty()) << "the entry names no icon";
    QStringList files;
    if (QFileInfo(icon).isAbsolute()) {
        if (QFileInfo::exists(icon)) files << icon;
    } else {
        EXPECT_FALSE(icon.contains('/') || icon.contains('.')) << "an icon name has no folder or extension";
        files = iconFiles(home.filePath("data"), icon);
    }
    ASSERT_FALSE(files.isEmpty()) << "no icon named " << icon.toStdString();
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        if (!path.endsWith(".png")) continue;
        const QImage picture(path);
        ASSERT_FALSE(picture.isNull());
        // A sized folder holds pictures of its size.
        static const QRegularExpression sized(QStringLiteral("/(\\d+)x(\\d+)/apps/"));
        const QRegularExpressionMatch m = sized.match(path);
        if (m.hasMatch()) {
            EXPECT_EQ(picture.size(), QSize(m.captured(1).toInt(), m.captured(2).toInt()));
        }
        // The program's own window icon.
        EXPECT_EQ(picture.convertToFormat(QImage::Format_ARGB32),
                  QImage(QStringLiteral(QUORIX_SOURCE_DIR "/app/resources/images/quorix_app_icon.png"))
                      .convertToFormat(QImage::Format_ARGB32));
    }

    // Links of the scheme open with the entry, named once after a second run.
    install();
    const QString list = desktopEntryReadAll(home.filePath("config/mimeapps.list"));
    if (!list.isEmpty()) {
        EXPECT_EQ(list.count("x-scheme-handler/quorix=quorix.desktop"), 1) << list.toStdString();
    }
}

}  // namespace
