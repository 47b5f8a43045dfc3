/*
 * Reads manual and auto-configuration proxy settings from the environment, and asks libproxy which
 * proxies serve a given address. copySystemProxySettings passes each environment value through
 * readVariable. copyProxiesForURL sends the address to the process's single libproxy factory and
 * converts each answer text with entryFromProxyText. pacRunnerInstalled looks for a script-running
 * plugin in the folders libproxy loads from.
 */
#include "platform/SystemProxy.h"

#include <proxy.h>

#include <QDir>
#include <QUrl>
#include <cstdlib>

namespace {

// The lowercase name wins; the uppercase one is read only when the lowercase one is unset or
// empty. The result is trimmed, and it is empty when neither is set.
QString environment(const char* lower, const char* upper) {
    const char* v = std::getenv(lower);
    if (!v || !*v) v = std::getenv(upper);
    return v ? QString::fromLocal8Bit(v).trimmed() : QString();
}

// One factory for the process, never freed: libproxy serialises its use, keeps
// the fetched script between calls, and tearing a factory down while its PAC
// runner's (JavaScriptCore) threads are about crashes now and then.
pxProxyFactory* sharedFactory() {
    static pxProxyFactory* factory = px_proxy_factory_new();
    return factory;
}

}  // namespace

void SystemProxy::readVariable(const QString& value, bool& enable, QString& host, int& port, bool& autoConfig,
                               QString& scriptUrl) {
    if (value.isEmpty()) return;
    // The prefix is matched without regard to case and its four characters are dropped, leaving
    // the script address in scriptUrl; enable, host and port are left untouched.
    if (value.startsWith(u"pac+", Qt::CaseInsensitive)) {
        autoConfig = true;
        scriptUrl = value.mid(4);
        return;
    }
    // A value without "://" gets an http scheme, so a bare host:port parses with its host in
    // place.
    const QUrl url(value.contains(u"://") ? value : QStringLiteral("http://") + value);
    if (!url.isValid() || url.host().isEmpty()) return;
    enable = true;
    host = url.host();
    // Without an explicit port, https gives 443 and every other scheme gives 80.
    port = url.port(url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? 443 : 80);
}

SystemProxySettings SystemProxy::copySystemProxySettings() {
    SystemProxySettings s;
    readVariable(environment("http_proxy", "HTTP_PROXY"), s.HTTPEnable, s.HTTPProxy, s.HTTPPort,
                 s.proxyAutoConfigEnable, s.proxyAutoConfigURLString);
    // Both variables write the same auto-configuration fields, so when both carry "pac+" the HTTPS
    // script address is the one kept.
    readVariable(environment("https_proxy", "HTTPS_PROXY"), s.HTTPSEnable, s.HTTPSProxy, s.HTTPSPort,
                 s.proxyAutoConfigEnable, s.proxyAutoConfigURLString);
    return s;
}

SystemProxyEntry SystemProxy::entryFromProxyText(const QString& text) {
    SystemProxyEntry entry;
    const QUrl url(text);
    const QString scheme = url.scheme().toLower();
    if (scheme == u"direct" || text.isEmpty()) {
        entry.type = kProxyTypeNone;
        return entry;
    }
    entry.type = scheme.toUpper();
    if (!url.host().isEmpty()) entry.host = url.host();
    if (url.port() > 0) entry.port = url.port();
    return entry;
}

std::optional<std::vector<SystemProxyEntry>> SystemProxy::copyProxiesForURL(const QString& targetUrl,
                                                                            QString* error) {
    pxProxyFactory* factory = sharedFactory();
    // sharedFactory creates its factory once, so a null factory here stays null for the rest of
    // the process.
    if (!factory) {
        if (error) *error = QStringLiteral("libproxy is not available");
        return std::nullopt;
    }
    char** answers = px_proxy_factory_get_proxies(factory, targetUrl.toUtf8().constData());
    if (!answers) {
        if (error) *error = QStringLiteral("no proxy information for %1").arg(targetUrl);
        return std::nullopt;
    }
    std::vector<SystemProxyEntry> entries;
    // libproxy returns a null-terminated array of texts; each text is converted before the array
    // goes back to libproxy to be freed.
    for (char** p = answers; *p; ++p) entries.push_back(entryFromProxyText(QString::fromUtf8(*p)));
    px_proxy_factory_free_proxies(answers);
    return entries;
}

bool SystemProxy::pacRunnerInstalled() {
    // libproxy loads its plugins from the folder PX_MODULE_PATH names, else
    // from <libdir>/libproxy/<version>/modules.
    const QString named = QString::fromLocal8Bit(qgetenv("PX_MODULE_PATH"));
    // When PX_MODULE_PATH is set, only that folder is searched, with no fallback to the fixed
    // roots.
    if (!named.isEmpty())
        return !QDir(named).entryList({QStringLiteral("pacrunner_*.so")}, QDir::Files).isEmpty();
    const QStringList roots = {QStringLiteral("/usr/lib/x86_64-linux-gnu/libproxy"),
                               QStringLiteral("/usr/lib/aarch64-linux-gnu/libproxy"),
                               QStringLiteral("/usr/lib/libproxy"), QStringLiteral("/usr/lib64/libproxy")};
    for (const QString& root : roots) {
        // Each version folder under each root is checked in turn; the first one that holds a
        // pacrunner plugin answers true.
        for (const QString& version : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QDir modules(root + u'/' + version + QStringLiteral("/modules"));
            if (!modules.entryList({QStringLiteral("pacrunner_*.so")}, QDir::Files).isEmpty()) return true;
        }
    }
    return false;
}
