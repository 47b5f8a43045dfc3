// The login of the end-to-end tests' own core: user A ("Name A", a
// participant) at a loopback conference server, with a room list of four.
#pragma once

#include "interface/QuorixCore.h"

inline QUORIX_LOGIN_ARGS UserALogin(int port) {
    QUORIX_LOGIN_ARGS a;
    a.userAgent = "UA/1";
    a.host = "127.0.0.1";
    a.port = port;
    a.userId = "user-a";
    a.password = "pw";
    a.userName = "Name A";
    a.userType = "S0";
    a.appVersion = "1.0";
    a.optionJson = R"({"roomlist_max":"4"})";
    return a;
}
