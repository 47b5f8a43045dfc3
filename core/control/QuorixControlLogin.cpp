// The login sequence with its two JSON texts, the logout, the runtime
// parameters and the small media operations of the function interface.
#include <json-c/json.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "audio/AudioPlayerThread.h"
#include "audio/AudioThreadTransferBuffer.h"
#include "audio/EchoCtrl.h"
#include "common/ThreadTransferBuffer.h"
#include "video/VideoThreadTransferBuffer.h"
#include "control/ControlUtil.h"
#include "control/QuorixControl.h"
#include "datamanager/ASDataManager.h"
#include "tessel/TS_Socket.h"

namespace {

// The text form of a JSON member (numbers as their text), percent-decoded;
// false when the member is absent.
bool MemberText(json_object* obj, const char* key, std::string& out, bool decode) {
    json_object* v = nullptr;
    if (!json_object_object_get_ex(obj, key, &v) || v == nullptr) return false;
    const char* text = json_object_get_string(v);
    out = text != nullptr ? text : "";
    if (decode) out = CQuorixControl::URLDecode(out);
    return true;
}

// The leading decimal number of a text, 0 when there is none.
long QuorixControlLoginLeadingNumber(const std::string& text) {
    return std::strtol(text.c_str(), nullptr, 10);
}

// A JSON object parsed from `text`, or null.
json_object* ParseObject(const char* text) {
    json_object* obj = json_tokener_parse(text);
    if (obj != nullptr && !json_object_is_type(obj, json_type_object)) {
        json_object_put(obj);
        return nullptr;
    }
    return obj;
}

}  // namespace

// Parses the room option text and copies the known members into the control's fields. Members that
// are absent leave their fields unchanged. Text that is null, unparsable or not a JSON object
// returns false and changes nothing.
bool CQuorixControl::SetLoginOptionJson(const char* json) {
    json_object* obj = json != nullptr ? ParseObject(json) : nullptr;
    if (obj == nullptr) {
        CLLog::writeFormat(kLogDbg, "Option parse error[%s].\n", json != nullptr ? json : "");
        return false;
    }
    std::string v;
    // Each member read here is percent-decoded before use, and a number given as text counts as
    // well.
    if (MemberText(obj, "roomlist_max", v, true)) {
        // The text comes from the room configuration: every slot costs a
        // decoder and a table entry, so the count is bounded.
        const long n = QuorixControlLoginLeadingNumber(v);
        // A negative count is ignored and a larger one is capped, so "500" becomes
        // MAX_PARTICIPANT_SLOTS. Text without leading digits parses to 0, which sets the maximum
        // to 0.
        if (n >= 0) m_nParticipantMax = uint32_t(std::min<long>(n, MAX_PARTICIPANT_SLOTS));
    }
    if (MemberText(obj, "roomlist_roomcategory", v, true)) {
        m_nRoomCategory = int32_t(QuorixControlLoginLeadingNumber(v));
        // Only the first character decides the mode, so "10" also marks a seminar. The two flags
        // are only ever set here, never cleared.
        if (!v.empty() && v[0] == '1') m_bSeminar = true;
        if (!v.empty() && v[0] == '2') m_bManyMtg = true;
    }
    if (MemberText(obj, "roomname", v, true)) CopyTextField(m_strRoomName, sizeof m_strRoomName, v.c_str());
    if (MemberText(obj, "owner", v, true)) CopyTextField(m_strRoomOwner, sizeof m_strRoomOwner, v.c_str());
    if (MemberText(obj, "userlist_type", v, true)) std::strncpy(m_strUserType, v.c_str(), 7);
    if (MemberText(obj, "userlist_name", v, true)) CopyTextField(m_strUserName, 48, v.c_str());
    json_object_put(obj);
    // A seminar room always ends with 50 slots, whatever roomlist_max said, because this runs
    // after all members are read.
    if (m_bSeminar) m_nParticipantMax = 50;
    return true;
}

// A null text is accepted quietly; only text that fails to parse is logged. The speaker count is
// reset before anything else so that a failed parse still leaves a defined value.
void CQuorixControl::SetSupportFuncJson(const char* json) {
    json_object* obj = json != nullptr ? ParseObject(json) : nullptr;
    if (json != nullptr && obj == nullptr)
        CLLog::writeFormat(kLogDbg, "SupportFunction parse error[%s].\n", json);
    std::string v;
    m_nManySpeaker = 0;
    // In a many-meeting room the speaker count defaults to 5 when the text or its member is
    // missing. Outside such a room it stays 0.
    if (m_bManyMtg)
        m_nManySpeaker = uint8_t(obj != nullptr && MemberText(obj, "many_speaker", v, false)
                                     ? QuorixControlLoginLeadingNumber(v)
                                     : 5);
    // With no object, the Opus settings from earlier calls stay as they were.
    if (obj == nullptr) return;
    json_object* mode = nullptr;
    if (json_object_object_get_ex(obj, "mode_opus", &mode)) m_bOpusMode = json_object_get_boolean(mode) != 0;
    if (MemberText(obj, "mode_opus_sampling_rate", v, false)) {
        const long n = QuorixControlLoginLeadingNumber(v);
        // Only the exact value 2147483647 is replaced, here by 48000; any other leading number is
        // taken as it stands.
        m_nOpusSamplingRate = n == 2147483647 ? 48000 : int32_t(n);
    }
    if (MemberText(obj, "mode_opus_bitrate", v, false)) {
        const long n = QuorixControlLoginLeadingNumber(v);
        m_nOpusBitrate = n == 2147483647 ? 32000 : int32_t(n);
    }
    json_object_put(obj);
}

int CQuorixControl::Login(const char* userAgent, const char* host, int port, int firstConnectType,
                          const char* proxyJson, const char* userId, const char* password,
                          const char* userName, const char* userType, int topRoomId, int roomId,
                          int /*version*/, const char* appVersion, bool camera, bool microphone,
                          bool /*wifi*/, int samplingRateCode, const char* supportFuncJson,
                          const char* optionJson) {
    static const char* const kFunc = "Login";
    CLLog::onFuncStart(kFunc);
    CLLog::write(kLogInf, "Trying to Login...");
    int result = 0;
    try {
        // -4 means already logged in. -9 means a required text is null or the port is outside 1 to
        // 65535. The proxy and support-function texts may be null.
        if (m_bLogin) throw -4;
        if (userAgent == nullptr || host == nullptr || userId == nullptr || password == nullptr ||
            userName == nullptr || userType == nullptr || appVersion == nullptr || optionJson == nullptr ||
            port < 1 || port > 65535)
            throw -9;
        m_bErrorReported = false;
        std::strncpy(m_strUserId, userId, sizeof m_strUserId - 1);
        std::strncpy(m_strPassword, password, sizeof m_strPassword - 1);
        std::strncpy(m_strUserName, userName, sizeof m_strUserName - 1);
        std::strncpy(m_strUserType, userType, sizeof m_strUserType - 1);
        m_bCamera = camera;
        m_bMic = microphone;
        m_nTopRoomId = topRoomId;
        m_nRoomId = roomId;
        // An out-of-range connection type falls back to a direct connection instead of failing.
        m_nConnectType = firstConnectType >= CONNECT_DIRECT && firstConnectType <= CONNECT_PROXY
                             ? firstConnectType
                             : CONNECT_DIRECT;

        // The result of the option parse is ignored, so bad option text does not stop the login;
        // the fields keep their earlier values.
        SetLoginOptionJson(optionJson);
        SetSupportFuncJson(supportFuncJson);

        m_nSamplingRateCode = samplingRateCode;
        // Only codes 1 and 3 set the GSM packet sizes and switch count. Any other code keeps the
        // previous values.
        if (samplingRateCode == 1) {
            m_nGsmPacketSize[0] = 4480;
            m_nGsmPacketSize[1] = 4160;
            m_nGsmSwitchCount = 200;
        } else if (samplingRateCode == 3) {
            m_nGsmPacketSize[0] = 8960;
            m_nGsmPacketSize[1] = 8640;
            m_nGsmSwitchCount = 180;
        }
        static const uint16_t kRates[] = {8000, 11025, 16000, 22050};
        // In Opus mode the room rate comes from the support-function text. Otherwise the code
        // indexes the table, so code 2 gives 16000, and any code outside 0 to 3 gives 32000.
        if (m_bOpusMode)
            m_nRoomRate = uint16_t(m_nOpusSamplingRate);
        else
            m_nRoomRate = samplingRateCode >= 0 && samplingRateCode <= 3 ? kRates[samplingRateCode] : 32000;
        // Playback starts at the room rate; SetDstAudioSampleRate can change it later.
        m_nOutputRate = m_nRoomRate;

        // The codecs and the participant table are created before any connection, so data that
        // arrives right after entering the room has somewhere to go.
        if (!CreateVideoCodec() || !CreateAudioCodec()) throw -3;
        CreateParticipantInfo();

        HTTPACCESS_PROXY_CONFIG proxy;
        proxy.proxyList = proxyJson;
        // The conference connection is entered before the other one. Any nonzero code is thrown as
        // the result and triggers the teardown.
        int code = ConfEnterRoom(host, uint32_t(port), userAgent, optionJson, &proxy);
        if (code != 0) throw code;
        code = VpexEnterRoom(m_strUserId, userAgent, &proxy);
        if (code != 0) throw code;
        if (!CreateDataBufferThread()) throw -3;
        // The flag is set before the stream thread starts, so media it handles is not dropped by
        // the logged-in check.
        m_bLogin = true;
        if (!CreateStreamThread()) throw -3;
        // A seminar asks for the reservation list at once after a successful login.
        if (m_bSeminar) ConfSend(CONF_SEND_RESERVE_LIST_REQ, nullptr, 0, 0);
    } catch (int code) {
        result = code;
        // A second login attempt (-4) must not tear down the session that is already running.
        // Every other failure undoes what was partly built.
        if (code != -4) TearDownLogin();
    } catch (const std::bad_alloc&) {
        // Memory for the codecs, the table or the threads could not be had:
        // the login fails like any other creation failure.
        CLLog::write(kLogErr, "Login failed: out of memory.");
        result = -3;
        TearDownLogin();
    } catch (const std::length_error&) {
        CLLog::write(kLogErr, "Login failed: out of memory.");
        result = -3;
        TearDownLogin();
    }
    CLLog::onLoginEnd(result);
    CLLog::onFuncEnd(kFunc);
    return result;
}

// Undoes a partial or complete login in dependency order. It is safe to call when only some parts
// were created, because each step checks or resets its own pointers.
void CQuorixControl::TearDownLogin() {
    // The flag is cleared and the gate closed first, so calls that take the gate refuse from then
    // on.
    m_bLogin = false;
    m_sessionGate.Close();
    // Sockets are closed and every connection thread joined before anything
    // those threads use is freed.
    VpexDisconnect();
    ConfDisconnect();
    // The stream thread is removed before the sockets it reads from are deleted.
    DeleteStreamThread();
    DeleteStream();
    DeleteDataBufferThread();
    DeleteVideoCodec();
    DeleteAudioCodec();
    DeleteParticipantInfo();
    // The keys are freed last, after every thread that could use them is gone.
    CloseAES();
}

bool CQuorixControl::Logout() {
    if (!m_bLogin) return false;
    // Returns false when not logged in, so a second logout does nothing.
    m_bLogin = false;  // from here on no sender sends and received media is dropped
    m_sessionGate.Close();
    VpexDisconnect();
    ConfDisconnect();
    CLLog::write(kLogInf, "Logout.\n");
    // The media transfer threads are joined before the codecs they deliver to
    // are freed, so no delivery that passed the logged-in check can reach a
    // deleted decoder.
    if (m_pVideoTransfer != nullptr) m_pVideoTransfer->Stop();
    if (m_pAudioTransfer != nullptr) m_pAudioTransfer->Stop();
    DeleteAudioCodec();
    DeleteVideoCodec();
    DeleteDataBufferThread();
    DeleteParticipantInfo();
    m_bCamera = false;
    m_bMic = false;
    m_bErrorReported = false;
    // The credentials are wiped so that the next Login starts from zeroed buffers and the password
    // does not linger.
    std::memset(m_strUserId, 0, sizeof m_strUserId);
    std::memset(m_strPassword, 0, sizeof m_strPassword);
    std::memset(m_strUserName, 0, sizeof m_strUserName);
    std::memset(m_strUserType, 0, sizeof m_strUserType);
    m_nTopRoomId = 0;
    m_nRoomId = 0;
    m_nConfCipherLevel = 0;
    m_nLastJitterTick = 0;
    return true;
}

bool CQuorixControl::CreateDataBufferThread() {
    // If the video buffer fails to start, the audio buffer is never started. Both objects stay
    // allocated until DeleteDataBufferThread, which the login teardown calls.
    m_pVideoTransfer = new CVideoThreadTransferBuffer(_OnBufferVideo, this);
    m_pVideoTransfer->setCutMethod(2);
    m_pAudioTransfer = new CAudioThreadTransferBuffer(_OnBufferAudio, this);
    return m_pVideoTransfer->Start() && m_pAudioTransfer->Start();
}

void CQuorixControl::DeleteDataBufferThread() {
    if (m_pVideoTransfer != nullptr) {
        m_pVideoTransfer->Stop();
        delete m_pVideoTransfer;
        m_pVideoTransfer = nullptr;
    }
    if (m_pAudioTransfer != nullptr) {
        m_pAudioTransfer->Stop();
        delete m_pAudioTransfer;
        m_pAudioTransfer = nullptr;
    }
    // The sharing buffer is not created here but is released with the others, if it exists.
    if (m_pASTransfer != nullptr) {
        m_pASTransfer->Stop();
        delete m_pASTransfer;
        m_pASTransfer = nullptr;
    }
    ASDataReset();  // relay connection 3's receive thread has been joined
}

void CQuorixControl::DeleteStream() {
    // Each socket is closed before it is deleted. Null pointers are skipped for Close, and
    // deleting null is harmless.
    if (m_pSocketConf != nullptr) m_pSocketConf->Close();
    delete m_pSocketConf;
    m_pSocketConf = nullptr;
    for (CSocketTCP*& socket : m_pSocketVpex) {
        if (socket != nullptr) socket->Close();
        delete socket;
        socket = nullptr;
    }
}

// Each key is freed while holding the mutex that guards it.
void CQuorixControl::CloseAES() {
    {
        CMutexLock lock(m_mutexAesConf);
        CCommonProc::FreeKey(&m_aesConf);
    }
    for (int i = 0; i < VPEX_CONNECTION_COUNT; ++i) {
        CMutexLock lock(m_mutexAesVpex[i]);
        CCommonProc::FreeKey(&m_aesVpex[i]);
    }
    m_nConfCipherLevel = 0;
}

// --- runtime parameters ------------------------------------------------------

namespace {

// A number in any C base notation (decimal, "0x" hex, leading 0 octal).
bool ParseCNumber(const std::string& text, long long& out) {
    // strtoll only sets errno on failure, so it is cleared first.
    errno = 0;
    char* end = nullptr;
    out = std::strtoll(text.c_str(), &end, 0);
    // Text with no digits fails ("abc"), while trailing text is accepted: "0x1F" gives 31, "010"
    // gives 8, and "12ms" gives 12.
    return errno == 0 && end != text.c_str();
}

bool IsTrueText(const std::string& v) {
    return strcasecmp(v.c_str(), "true") == 0;
}

}  // namespace

// Returns false only for a rejected quality value or log level. Unknown keys and unparsable values
// for the other keys still return true.
bool CQuorixControl::setParam(const std::string& key, const std::string& value) {
    long long n = 0;
    if (key == "VideoDispDelay") {
        if (ParseCNumber(value, n)) m_nVideoDispDelay = uint64_t(n);
    } else if (key == "VideoZoom") {
        const float zoom = std::strtof(value.c_str(), nullptr);
        // A zoom below 1, or text that parses to 0, is ignored.
        if (zoom >= 1.0f) m_fSelfViewZoom = zoom;
    } else if (key == "ASJpegQualityDefault" || key == "ASJpegQualityMax" || key == "ASJpegQualityMin") {
        // The sharing encoder takes the value or refuses it.
        if (!ParseCNumber(value, n) || n < INT32_MIN || n > INT32_MAX) return false;
        if (key == "ASJpegQualityDefault") return CASDataManager::setJpegQualityDefault(int(n));
        if (key == "ASJpegQualityMax") return CASDataManager::setJpegQualityMax(int(n));
        return CASDataManager::setJpegQualityMin(int(n));
    } else if (key == "LogOutput") {
        // Any text other than "true", in any letter case, turns the output off.
        CLLog::setOutput(IsTrueText(value));
    } else if (key == "LogLevel") {
        return CLLog::setLogLevel(int(std::strtol(value.c_str(), nullptr, 10)));
    } else if (key == "LogFuncTime") {
        CLLog::setOutputTimeMeasurement(IsTrueText(value));
    }
    return true;
}

// Returns false for an unknown key and leaves the value untouched. Flags come back as "1" or "0".
bool CQuorixControl::getParam(const std::string& key, std::string& value) {
    if (key == "VideoDispDelay")
        value = std::to_string(m_nVideoDispDelay.load());
    else if (key == "VideoZoom")
        value = cFormat("%f", double(m_fSelfViewZoom.load()));
    else if (key == "ASJpegQualityDefault")
        value = std::to_string(CASDataManager::getJpegQualityDefault());
    else if (key == "ASJpegQualityMax")
        value = std::to_string(CASDataManager::getJpegQualityMax());
    else if (key == "ASJpegQualityMin")
        value = std::to_string(CASDataManager::getJpegQualityMin());
    else if (key == "LogOutput")
        value = std::to_string(CLLog::getOutput() ? 1 : 0);
    else if (key == "LogLevel")
        value = std::to_string(CLLog::getLogLevel());
    else if (key == "LogFuncTime")
        value = std::to_string(CLLog::getOutputTimeMeasurement() ? 1 : 0);
    else
        return false;
    return true;
}

// --- small media operations ---------------------------------------------------

bool CQuorixControl::SetDstAudioSampleRate(uint16_t rate) {
    if (!m_bLogin) return false;
    // A rate of 0 restores the room rate.
    m_nOutputRate = rate != 0 ? rate : m_nRoomRate;
    return true;
}

bool CQuorixControl::SetAudioBoostLevel(int slot, double level) {
    // The gate is held for the whole call, so a logout that closes it cannot free the player in
    // the middle of the call.
    CSessionGate::Use use(m_sessionGate);
    if (!use) return false;
    if (m_pAudioPlayer == nullptr) return false;
    m_pAudioPlayer->SetBoostLevel(uint32_t(slot), level);
    return true;
}

bool CQuorixControl::EchoCapture(const int16_t* captured, int16_t* output) {
    CSessionGate::Use use(m_sessionGate);
    if (!use) return false;
    // Null buffers, or a session without echo control, return false without touching the output.
    if (m_pEchoCtrl == nullptr || captured == nullptr || output == nullptr) return false;
    m_pEchoCtrl->EchoCapture(captured, output);
    return true;
}

bool CQuorixControl::EchoPlayback(const int16_t* played) {
    CSessionGate::Use use(m_sessionGate);
    if (!use) return false;
    if (m_pEchoCtrl == nullptr || played == nullptr) return false;
    m_pEchoCtrl->EchoPlayback(played);
    return true;
}
