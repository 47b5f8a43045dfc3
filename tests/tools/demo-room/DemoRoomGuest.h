// The guest of a demo room's launch link as a core client (quorix_test_client)
// logs in: the link read by the client's own launch parser, the room's
// configuration asked of its web service as the client asks for it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "services/QuorixUtils.h"
#include "services/WebAccess.h"
#include "services/XMLparse.h"
#include "session/LoginManager.h"

namespace quorix::test {

// The room configuration from the web service of a link's fields, as the
// client asks for it (empty: no reply or a malformed one).
inline QVariantMap DemoRoomConfig(const QStringList& fields) {
    const QString base = LoginManager::requestBaseUrl(LoginManager::normalizedServerUrl(fields[6]));
    const auto reply = WebAccess::sendSynchronizedHTTPRequest(
        base + "client/common_xml.php?" +
        WebAccess::queryString({{"uid", fields[1]}, {"trid", fields[4]}, {"rid", fields[5]}, {"urlencode", "yes"}}));
    if (!reply) return {};
    QVariantMap config;
    std::optional<XMLparseError> error;
    XMLparse().parseXMLFile(reply, &error, config);
    return error ? QVariantMap() : config;
}

// The test client's login arguments for the guest of `link`; empty when the
// link or the room's configuration cannot be read.
inline std::vector<std::string> DemoRoomGuestArgs(const std::string& link) {
    const QStringList fields = QuorixUtils::ParseOpenUrlParameter(QString::fromStdString(link));
    if (fields.size() != 11) return {};
    const QVariantMap config = DemoRoomConfig(fields);
    if (config.isEmpty()) return {};
    const auto [host, port] = LoginManager::parseServerAddress(config.value("SERVERIP").toString());
    return {"host=" + host.toStdString(),
            "port=" + std::to_string(port),
            "user=" + fields[1].toStdString(),
            "password=" + fields[2].toStdString(),
            "name=" + fields[3].toStdString(),
            "top=" + fields[4].toStdString(),
            "room=" + fields[5].toStdString(),
            "option=" + config.value("OPTION_STR").toString().toStdString(),
            R"(support={"mode_opus":true})"};
}

}  // namespace quorix::test
