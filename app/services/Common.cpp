/*
 * Shared helpers for the app: per-kind folders under the user's data location, hex colour parsing,
 * building and measuring chat text, storing strings and points in the user defaults, and looking
 * up the system proxy through libproxy. Two member flags shape later calls. setConnectMode(true)
 * makes loadingConnectType read the stored connect type instead of returning -1.
 * textBoxTimeStampStatus(true) drops the time stamp from appendingString. Neither method clears
 * its flag once it is set. Connect types are stored through DataSaveManager, and the proxy host
 * and port are each looked up anew on every call.
 */
#include "services/Common.h"

#include <proxy.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLocale>
#include <QStandardPaths>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <limits>

#include "platform/MainBundle.h"
#include "platform/StringFormat.h"
#include "platform/UserDefaults.h"
#include "services/DataSaveManager.h"

namespace {

// getCommonAppDirectory accepts indexes 0 through kDirectoryLog into this array.
const char* const kSubfolders[] = {"DocumentSharing", "TextBox", "Message", "ApplicationSharing", "Log"};

// Makes the folder when nothing exists at the path; true when a folder is there.
bool ensureFolder(const QString& path) {
    const QFileInfo info(path);
    if (info.exists()) {
        return info.isDir();
    }
    // QDir::mkdir creates only the last path level, so the parent must already exist.
    return QDir().mkdir(path);
}

// Returns the value of one hex digit in either case, or -1 for anything else; callers stop
// scanning at -1.
int commonHexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    return -1;
}

QFont systemFont(double pointSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(pointSize);
    return font;
}

// Builds a rich-text fragment: the name, with an optional locale short date and time in brackets,
// in a nameSize font, then two line breaks, then the message in a messageSize font.
QTextDocumentFragment chatText(const QString& name, const QString& message, bool needTimeStamp,
                               double nameSize, double messageSize) {
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat header;
    header.setFont(systemFont(nameSize));
    QString head = name;
    if (needTimeStamp) {
        const QLocale locale;
        const QDateTime now = QDateTime::currentDateTime();
        head += QStringLiteral(" [") + locale.toString(now.date(), QLocale::ShortFormat) + u' ' +
                locale.toString(now.time(), QLocale::ShortFormat) + u']';
    }
    cursor.insertText(head + QStringLiteral("\n\n"), header);
    QTextCharFormat body;
    body.setFont(systemFont(messageSize));
    cursor.insertText(message, body);
    return QTextDocumentFragment(&document);
}

// The first proxy of the system's answer for the address that names a host and a port.
std::pair<QString, int> systemProxyFor(const QString& url) {
    // Stays an empty host with port 0 when libproxy cannot be set up or offers no entry with both
    // a host and a port.
    std::pair<QString, int> result{QString(), 0};
    pxProxyFactory* factory = px_proxy_factory_new();
    if (factory == nullptr) {
        return result;
    }
    char** proxies = px_proxy_factory_get_proxies(factory, url.toUtf8().constData());
    for (char** p = proxies; p != nullptr && *p != nullptr; ++p) {
        const QUrl proxy(QString::fromUtf8(*p));
        if (!proxy.host().isEmpty() && proxy.port() > 0) {
            result = {proxy.host(), proxy.port()};
            break;
        }
    }
    // The array and the factory are both released on every path once the factory exists.
    if (proxies != nullptr) {
        px_proxy_factory_free_proxies(proxies);
    }
    px_proxy_factory_free(factory);
    return result;
}

}  // namespace

std::optional<QString> Common::getCommonAppDirectory(std::int64_t index) {
    // The XDG data folder itself may be missing on a fresh account.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // mkpath also succeeds when the folder already exists; an empty location means the platform
    // offers no data folder.
    if (base.isEmpty() || !QDir().mkpath(base)) {
        return std::nullopt;
    }
    const QString folder = base + u'/' + MainBundle::identifier();
    if (!ensureFolder(folder)) {
        return std::nullopt;
    }
    // Indexes outside 0..kDirectoryLog yield nothing, but only after the app folder itself has
    // been made.
    if (index < 0 || index > kDirectoryLog) {
        return std::nullopt;
    }
    const QString path = folder + u'/' + QLatin1String(kSubfolders[index]);
    if (!ensureFolder(path)) {
        return std::nullopt;
    }
    return path;
}

std::optional<QColor> Common::colorWithHexString(const QString& text, double alpha) {
    QStringView rest(text);
    // A leading '#' or its full-width form U+FF03 is dropped. Spaces are skipped only after it, so
    // " #FF0000" finds no digits and yields nothing.
    if (rest.startsWith(u'#') || rest.startsWith(QChar(0xFF03))) {
        rest = rest.mid(1);
    }
    qsizetype i = 0;
    while (i < rest.size() && rest[i].isSpace()) {
        ++i;
    }
    // A 0x or 0X prefix is skipped only when a hex digit follows it, so plain "0x" parses as the
    // single digit 0.
    if (i + 2 < rest.size() && rest[i] == u'0' && (rest[i + 1] == u'x' || rest[i + 1] == u'X') &&
        commonHexDigit(rest[i + 2]) >= 0) {
        i += 2;
    }
    std::uint64_t value = 0;
    bool any = false;
    for (; i < rest.size(); ++i) {
        const int digit = commonHexDigit(rest[i]);
        if (digit < 0) {
            break;
        }
        any = true;
        // Too many digits saturate, as the platform's scanner does.
        value = std::min<std::uint64_t>(value * 16 + digit, std::numeric_limits<std::uint32_t>::max());
    }
    if (!any) {
        return std::nullopt;
    }
    // Only the low 24 bits become RGB: "#FF8000" gives red 1.0, green 128/255 and blue 0, and a
    // saturated value gives white. Alpha comes straight from the argument.
    const auto rgb = static_cast<std::uint32_t>(value);
    return QColor::fromRgbF(static_cast<float>((rgb >> 16) & 0xFF) / 255.0f,
                            static_cast<float>((rgb >> 8) & 0xFF) / 255.0f, static_cast<float>(rgb & 0xFF) / 255.0f,
                            static_cast<float>(alpha));
}

// Gives the height of the text wrapped at width in the given font, with the margin zeroed so only
// the text lines count.
double Common::heightForMessageStr(const QString& text, const QFont& font, double width) {
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(font);
    document.setPlainText(text);
    document.setTextWidth(width);
    return document.size().height();
}

std::optional<QString> Common::standardDefaultsLoad(const QString& key) {
    return UserDefaults::standard().stringForKey(key);
}

QTextDocumentFragment Common::appendString(const QString& name, const QString& message, bool needTimeStamp) {
    // The name line is 9 points and the message uses the system's general font size.
    return chatText(name, message, needTimeStamp, 9, QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF());
}

void Common::standardDefaultsSave(const QString& key, const QVariant& value) {
    UserDefaults::standard().setObject(key, value);
}

void Common::standardDefaultsCGSave(const QString& name, QPointF value) {
    // A point is kept as two strings, name+"X" and name+"Y", each written with %f, which keeps six
    // decimals.
    UserDefaults::standard().setString(name + u'X', StringWithFormat(QStringLiteral("%f"), value.x()));
    UserDefaults::standard().setString(name + u'Y', StringWithFormat(QStringLiteral("%f"), value.y()));
}

QPointF Common::standardDefaultsCGLoad(const QString& name) {
    const auto x = UserDefaults::standard().stringForKey(name + u'X').value_or(QString());
    const auto y = UserDefaults::standard().stringForKey(name + u'Y').value_or(QString());
    // Coordinates pass through float, so values beyond float precision come back rounded.
    return {static_cast<float>(DoubleValue(x)), static_cast<float>(DoubleValue(y))};
}

void Common::setConnectMode(bool tunnelingAllowed) {
    if (tunnelingAllowed) {
        // A false argument leaves the flag as it was.
        mbConfigTunnelingY_ = true;
    }
}

// Returns -1 until setConnectMode(true) has been called, and the stored connect type after that.
int Common::loadingConnectType() { return mbConfigTunnelingY_ ? DataSaveManager().loadConnectType() : -1; }

void Common::saveConnectType(int type) { DataSaveManager().saveConnectType(type); }

// Host and port each run their own libproxy query, so asking for both means two lookups for the
// same address.
QString Common::loadingProxyStr(const QString& url) { return systemProxyFor(url).first; }

int Common::loadingProxyPort(const QString& url) { return systemProxyFor(url).second; }

void Common::textBoxTimeStampStatus(bool notNeeded) {
    if (notNeeded) {
        mbTextBoxTimeStampNotNeed_ = true;
    }
}

QTextDocumentFragment Common::appendingString(const QString& name, const QString& message) {
    // The time stamp is shown unless textBoxTimeStampStatus(true) was called; the name is 9 points
    // and the message 12.
    return chatText(name, message, !mbTextBoxTimeStampNotNeed_, 9, 12);
}
