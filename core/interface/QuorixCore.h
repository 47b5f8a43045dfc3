// CQuorixCore: the one core object behind the flat function interface. It owns
// the control object, forwards each command to it and turns each of its events
// into one call of the callback table, on the thread that raised the event.
//
// Locks: the init lock is held through Init and Term, the login lock through a
// whole login and a whole logout (order: init lock, then login lock). Commands
// take neither; they find the session as it is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/LLog.h"
#include "control/QuorixControlEvents.h"
#include "interface/QuorixCoreTypes.h"
#include "tessel/TS_Mutex.h"

// Only named here: the core keeps the control object behind a raw pointer, so this header needs no
// definition of it, and callers of GetControl hold an incomplete type unless they include the
// control header themselves.
class CQuorixControl;

// The nineteen arguments of a login, in the order of QuorixCoreLogin.
struct QUORIX_LOGIN_ARGS {
    const char* userAgent = nullptr;
    const char* host = nullptr;
    int port = 0;
    int firstConnectType = 0;
    const char* proxyJson = nullptr;
    const char* userId = nullptr;
    const char* password = nullptr;
    const char* userName = nullptr;
    const char* userType = nullptr;
    int topRoomId = 0;
    int roomId = 0;
    int version = 0;
    const char* appVersion = nullptr;
    bool camera = false;
    bool microphone = false;
    bool wifi = false;
    int samplingRateCode = 0;
    const char* supportFuncJson = nullptr;
    const char* optionJson = nullptr;
};

// Sits on two sides at once: as a CQuorixControlEvents it receives the control object's events,
// and as a CLLogReceiver it receives the core logger's lines, both ending in the one callback
// table and user pointer kept in the private fields.
class CQuorixCore : public CLLogReceiver, public CQuorixControlEvents {
public:
    CQuorixCore();
    ~CQuorixCore() override;

    // Deleting the copy operations also suppresses the implicit move operations, so the object can
    // be neither copied nor moved, and the control pointer, both mutexes and the table stay at one
    // address for its whole life.
    CQuorixCore(const CQuorixCore&) = delete;
    CQuorixCore& operator=(const CQuorixCore&) = delete;

    // Creates the control object and copies the table; true when the control exists.
    bool Init(const char* platform, const ST_FUNCLIST* table, void* user);
    // Logs out (joining every connection thread), zeroes the table, deletes the control object.
    void Term();

    // 0, -4 while logged in, or the control object's failure code (after
    // which everything of the attempt has been torn down again).
    int LoginToServer(const QUORIX_LOGIN_ARGS& args);
    // Has no result, so a caller learns nothing about the logout from the call itself.
    void LogoutToServer();
    int GetConnectionType();
    int GetConnectionError();

    // Returns the raw pointer with no lock and no transfer of ownership; it reads null as long as
    // the field keeps its default.
    CQuorixControl* GetControl() const { return m_pControl; }
    // Returns m_strTarget by value, so the caller gets its own copy and later changes to the field
    // do not reach it.
    std::string getTarget() const { return m_strTarget; }
    float GetSelfViewZoom();

    // --- commands: the control object's send operations ----------------------
    bool SendStartSpeech();
    bool SendStopSpeech();
    bool SendChangeOwner(const char* userId);
    bool SendForceLeave(const char* userId);
    bool SendSpeechReserve();
    bool SendSpeechReserveCancel(const char* userId);
    bool SendSpeechNominate(int kind, const char* userId);
    bool SendSpeechEnd(const char* userId);
    bool SendMessage(const char* userId, const char* message);
    // Carries both free-message forms: the flat QuorixCoreSendFreeMessage passes value 0 and an
    // empty text, while the Data form passes its own value and text.
    bool SendFreeMessage(uint32_t code, const char* userId, int value, const char* text);
    // count and selections arrive unchanged from the flat QuorixCoreStartQuestionnaire, which
    // checks only userId for null.
    bool SendStartQuestionnaire(const char* userId, const char* question, bool anonymous, bool multiSelect,
                                int count, const char** selections);
    bool SendReceivedQuestionnaire(const char* userId, const char* text);
    bool SendStopQuestionnaire(const char* userId);
    bool SendAnswerQuestionnaire(const char* userId, int answer, const char* text);
    bool SendHold(const char* userId);
    bool SendHoldRelease(const char* userId);
    bool SendHoldStatusHold(const char* userId);
    bool SendHoldStatusRelease(const char* userId);
    bool SendEndCall(const char* userId);
    bool SendClientInfo(int kind, const char* version, const char* first, const char* second);
    // Takes no buffer length: the flat QuorixCoreSendVideo drops its size argument, so only width,
    // height and the other values describe the pixels.
    bool SendVideo(const uint8_t* pixels, int width, int height, int frameRate, int optionA, int optionB);
    bool SendAudio(const uint8_t* pcm, uint32_t size, double boost, int samplingRate);
    bool SendTextBoxData(const char* block);
    bool SendTextBoxActive(const char* userId, const char* userName);
    bool SendDocShareData(const char* block);
    bool StartDocShare();
    bool StopDocShare();
    bool ManyMtgStartReq(const char* userId, const char* userName);
    bool ManyMtgStopSend(const char* userId, const char* userName);
    bool ManyMtgSpeakerListReq();
    bool SendUserPermissionCmd(const char* fromId, const char* toId, int cmd, int code, int funcFlags,
                               int permitFlags);
    bool SendCloudRecStart(const char* a, const char* b, const char* c, int d, int e, const char* f);
    bool SendCloudRecStop(const char* a, const char* b, const char* c, int d, int e);
    bool APShareSendCommand(int command, const char* text);
    bool ASSendStart(uint16_t first, uint16_t stype, uint16_t width, uint16_t height, uint16_t left,
                     uint16_t top, uint16_t right, uint16_t bottom, const char* sharerId,
                     const char* sharerName, const char* operatorId, const char* operatorName);
    bool ASSendStop(uint32_t kind, const char* userId, const char* userName);
    bool ASSendStartPermit(uint32_t value);
    bool ASSendControlReq(uint32_t kind, const char* userId, const char* userName);
    bool ASSendControlRes(uint32_t result, const char* userId, const char* userName);
    bool ASSendControlRet();
    bool ASSendControlChange(const char* userId, const char* userName);
    bool ASSendMousePointerEvent(uint16_t kind, uint16_t x, uint16_t y);
    bool ASSendMouseWheelEvent(uint32_t delta);
    bool ASSendClipboardText(const char* text, int length);
    bool ASSendKeyEvent(uint32_t key, uint32_t upDown);
    bool ASSendShowRect(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom, const uint8_t* pixels);
    bool ASSendKeyFrame(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom);
    bool ASSendChangeSize(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom);

    // --- media and settings ------------------------------------------------------
    bool StartVideo(int value);
    bool StopVideo(int value);
    bool SetVideoMode(int mode);
    bool SetDstAudioSampleRate(uint16_t rate);
    bool SetAudioBoostLevel(int slot, double level);
    // Reads captured and writes output; neither buffer comes with a length in this signature.
    bool EchoCapture(const int16_t* captured, int16_t* output);
    bool EchoPlayback(const int16_t* played);
    bool SetControlRemoteAudio(int value);
    bool SetParam(const char* key, const char* value);
    // Writes its answer through value; the flat QuorixCoreGetParam leaves value untouched and
    // returns false when no core exists.
    bool GetParam(const char* key, std::string& value);

    // --- events of the control object (CQuorixControlEvents), one per callback slot
    void OnEnterMember(const char* userId, const char* userName, const char* userType) override;
    void OnLeaveMember(const char* userId) override;
    void OnStartSpeech(int slot, const char* userId, const char* userName, const char* userType, bool camera,
                                bool microphone) override;
    void OnStopSpeech(int slot) override;
    void OnChangeOwner(const char* ownerId) override;
    void OnPushOut() override;
    void OnForceLeave(const char* userId, const char* userName) override;
    void OnSpeechReserveResult(int result) override;
    void OnSpeechReserve(const char* userId, const char* userName, bool camera, bool microphone) override;
    void OnSpeechReserveCancel(int value, const char* userId) override;
    void OnSpeechNominateResult(int result) override;
    void OnSpeechNominate(int kind) override;
    void OnSpeechEnd() override;
    void OnMessage(const char* userId, const char* userName, const char* message) override;
    void OnRecvFreeMessage(uint32_t code, const char* userId) override;
    void OnRecvFreeMessageData(uint32_t code, const char* userId, int value, const char* text) override;
    void OnHold(const char* userId) override;
    void OnHoldRelease(const char* userId) override;
    void OnHoldStatusHold(const char* userId) override;
    void OnHoldStatusRelease(const char* userId) override;
    void OnEndCall(const char* userId) override;
    void OnWindowSync(const char* first, const char* strLeftBottom, const char* strRight) override;
    void OnRecvQuestionnaireStart(const char* userId, const char* question, bool anonymous, bool multiSelect,
                                           int count, const char** selections) override;
    void OnRecvQuestionnaireStop(const char* userId) override;
    void OnRecvQuestionnaireAnswer(const char* userId, int answer, const char* text) override;
    void OnRecvQuestionnaireReceived(const char* userId) override;
    void OnVideoOutput(int clientIndex, uint8_t* pixels, int size, int width, int height, int displayWidth,
                                int displayHeight) override;
    // The one member of this event group that returns a value, so the control object gets an
    // answer back instead of a forwarded event.
    bool TakesVideoOutput() const override;
    void OnAudioOutput(int level, uint8_t* pcm, int size) override;
    void OnAudioInitialized(int slot) override;
    void OnAudioVolume(int slot, int level) override;
    // Defined empty here, so audio input from the control object stops at the core; the callback
    // table has no slot for it.
    void OnAudioInput(const uint8_t* /*block*/, int /*size*/) override {};
    void OnTextBoxData(const char* userId, const char* userName, const char* message,
                                const char* fontOptions) override;
    void OnTextBoxActive(const char* userId, const char* userName) override;
    void OnDocShareData(const char* userId, const char* block) override;
    void OnDocShareStartResult(int result) override;
    void OnDocShareStart(const char* userId, const char* userName) override;
    void OnDocShareStop(const char* userId) override;
    void OnAPShareStart(uint16_t first, uint16_t stype, uint16_t width, uint16_t height, uint16_t left,
                                 uint16_t top, uint16_t right, uint16_t bottom, const char* sharerId,
                                 const char* sharerName, const char* operatorId, const char* operatorName) override;
    void OnAPShareStop(int kind, const char* userId, const char* userName) override;
    void OnAPShareRect(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom, uint8_t* pixels,
                                int length) override;
    void OnAPShareKeyFrame(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom) override;
    void OnAPShareChangeSize(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom) override;
    void OnAPShareGetRect(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom) override;
    void OnAPShareControlChange(const char* operatorId, const char* operatorName) override;
    void OnASStartRefuse(uint32_t value) override;
    void OnASStartPermit(uint32_t value) override;
    void OnASControlReq(uint32_t kind, const char* userId, const char* userName) override;
    void OnASControlRes(uint32_t result, const char* userId, const char* userName) override;
    void OnASControlRet() override;
    void OnASMousePointerEvent(uint16_t kind, uint16_t x, uint16_t y) override;
    void OnASMouseWheelEvent(int delta) override;
    void OnASClipBoardText(const char* text) override;
    void OnASKeyEvent(uint32_t key, uint32_t upDown) override;
    // The table has no single slot of this shape: it offers four ManyMtg slots (52 to 55) with
    // code and subCode, three carrying one user and the last carrying a count and two C string
    // arrays instead of vectors.
    void OnManyMtgCmd(uint16_t command, short code, short subCode, const std::vector<std::string>& userIds,
                               const std::vector<std::string>& userNames) override;
    void OnRecvUserPermissionCmd(const char* userId, const char* addresseeId, int cmd, int code, int funcFlags,
                                 int permitFlags) override;
    void OnError(int code, int errorNo, const char* message) override;
    void OnDebug(const char* text) override;

    // The core logger's sink: slot 59.
    void QuorixLog(int level, const char* line) override;

private:
    // A raw pointer with a null default, handed out unchanged by GetControl.
    CQuorixControl* m_pControl = nullptr;
    CMutex m_mutexInit;
    CMutex m_mutexLogin;
    std::string m_strTarget;
    // Brace-initialised, so every slot is a null function pointer until Init copies the caller's
    // table in; the copy is needed because the flat QuorixCoreInit passes the address of its own
    // by-value parameter, which ends when that call returns.
    ST_FUNCLIST m_stFuncList{};
    // Passed back as the last argument of every slot, as the table's signatures require.
    void* m_pUser = nullptr;
};
