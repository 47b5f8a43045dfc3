// Relay audio and video: the own camera picture as a main and a mobile H.264
// stream behind the 16-byte video header (connection 0), the own microphone
// as Opus or GSM behind the 3-byte audio header (connection 1), the jitter
// report, and received audio and video handed to their transfer threads.
#include <atomic>
#include <cstring>
#include <ctime>
#include <vector>

#include "audio/AudioThreadTransferBuffer.h"
#include "audio/GSMCodec.h"
#include "audio/OpusCodec.h"
#include "audio/Resampler.h"
#include "control/ControlUtil.h"
#include "control/QuorixControl.h"
#include "control/QuorixControlEvents.h"
#include "network/CommonProc.h"
#include "network/ThreadVpex.h"
#include "tessel/TS_Common.h"
#include "video/VideoEncoder.h"
#include "video/VideoThreadTransferBuffer.h"

namespace {

// The 16-byte header and the 3-byte audio header match the ones OnBufferVideo and OnBufferAudio
// read. The trailer is why a received encoded size is below the payload.
constexpr uint32_t kQuorixControlVpexMediaVideoHeaderSize = 16;
constexpr uint32_t kVideoTrailerSize = 16;  // zero bytes after the encoded picture
constexpr uint32_t kQuorixControlVpexMediaAudioHeaderSize = 3;
constexpr uint8_t kAudioCodecGsm = 0x10;
constexpr uint8_t kAudioCodecOpus = 0x11;
constexpr uint16_t kQuorixControlVpexMediaVideoCodecH264 = 1;
// Bit 0 marks the main stream. The receiver drops pictures that carry 0x8000 without bit 0, which
// are the scaled mobile pictures of large frames.
constexpr uint16_t kVideoMain = 0x0001;
constexpr uint16_t kVideoRateFlag = 0x0800;
constexpr uint16_t kVideoLargeOrScaled = 0x8000;
constexpr int kMobileWidth = 320;
constexpr int kMobileHeight = 240;
// Received audio blocks one speaker may have waiting for the player (220 ms
// of 20 ms blocks). The limit is per speaker: nine speaking at once ride out
// the same stall of the player as one, where a dropped block is a click.
constexpr int32_t kAudioQueueLimit = 11;
// At most one jitter report goes out per 5000 ms, since the last tick is kept across calls.
constexpr uint64_t kJitterReportGapMs = 5000;

// The video rate gate and the stream counter exist once per process: the
// camera is one, whichever login sends it.
std::atomic<clock_t> g_clEnd{0};
// Counts the frames that passed the rate gate; its value decides which of them are mobile turns.
std::atomic<uint32_t> g_uiFrameCount{0};

// A picture is small when it fits 320x240 in either orientation: 240x320 counts as small, 640x480
// does not.
bool IsSmallPicture(int width, int height) {
    return (width <= 320 && height <= 240) || (width <= 240 && height <= 320);
}

// Whether the main stream goes out on a mobile turn of a large picture.
bool MainOnMobileTurn(int frameRate, uint32_t count) {
    // Below 5 fps, every mobile turn also sends main. From 5 to 9 fps, three counts in four do;
    // from 10 to 14, the odd counts; from 15 to 19, one count in four; from 20 up, none do.
    if (frameRate < 5) return true;
    if (frameRate < 10) return count % 4 != 0;
    if (frameRate < 15) return count % 2 != 0;
    if (frameRate < 20) return count % 4 == 0;
    return false;
}

// The microphone block after the gain, at the room rate. The level after the
// gain is reported first (-100 stands for the own microphone). Empty when the
// block cannot be converted.
std::vector<int16_t> MicrophoneSamples(CQuorixControlEvents* owner, CResampler* resampler, const uint8_t* pcm,
                                       uint32_t bytes, double gain, int rate, uint16_t roomRate) {
    // The samples are copied into an int16 vector for alignment, so an odd trailing byte is
    // dropped. The level is measured on the input before any resampling. A failed conversion
    // returns an empty vector, and both senders then send nothing.
    std::vector<int16_t> samples(bytes / 2);
    std::memcpy(samples.data(), pcm, samples.size() * 2);
    const int level = CCommonProc::GetAudioWaveVolume(samples.data(), int(samples.size() * 2), gain);
    if (owner != nullptr) owner->OnAudioVolume(-100, level);
    if (rate == roomRate || resampler == nullptr) return samples;
    uint8_t* converted = nullptr;
    int out = 0;
    std::vector<int16_t> result;
    if (resampler->Convert(reinterpret_cast<const uint8_t*>(samples.data()), int(samples.size() * 2), rate,
                           roomRate, &converted, &out) &&
        converted != nullptr) {
        result.resize(size_t(out) / 2);
        std::memcpy(result.data(), converted, result.size() * 2);
    }
    __free__(converted);
    return result;
}

}  // namespace

bool CQuorixControl::VpexSendVideo(const uint8_t* rgb, int width, int height, int frameRate, int mode,
                                   int flag) {
    // The frame rate is checked before anything divides by it.
    if (frameRate < 1) {
        CLLog::writeFormat(kLogWrn, "Video frame refused: frame rate %d.", frameRate);
        return false;
    }
    if (rgb == nullptr || width <= 0 || height <= 0) return false;
    const clock_t now = clock();
    const clock_t last = g_clEnd.load();
    // Example: at 15 fps, 1000 / 15 = 66, and 66 / 4 = 16 clock ticks. A call within 16 ticks of
    // the last one is refused.
    const clock_t gap = clock_t(uint16_t(1000 / frameRate) / 4);
    if (last != 0 && now - last < gap) {
        g_clEnd = now;
        return false;
    }
    const uint32_t count = g_uiFrameCount.load();
    // Below 6 fps, every frame is a mobile turn; above that, every (frameRate / 5)th count is. At
    // 15 fps, counts 0, 3, 6, 9 and 12 are mobile turns, and a large picture also sends main on 0
    // and 12. Small pictures take one stream per frame, with the rate flag set from 10 fps upward.
    const bool mobileTurn = frameRate < 6 || count % uint32_t(frameRate / 5) == 0;
    if (IsSmallPicture(width, height)) {
        const bool rateFlag = frameRate >= 10;
        if (mobileTurn)
            VpexSendVideoPacketMobile(rgb, width, height, frameRate, flag, rateFlag, mode);
        else
            VpexSendVideoPacketMain(rgb, width, height, frameRate, flag, rateFlag, mode);
    } else if (!mobileTurn) {
        VpexSendVideoPacketMain(rgb, width, height, frameRate, flag, false, mode);
    } else {
        if (MainOnMobileTurn(frameRate, count))
            VpexSendVideoPacketMain(rgb, width, height, frameRate, flag, false, mode);
        VpexSendVideoPacketMobile(rgb, width, height, frameRate, flag, false, mode);
    }
    // The count and end clock advance even when the packet senders returned false.
    g_uiFrameCount = count + 1;
    g_clEnd = clock();
    return true;
}

namespace {

// Header, encoded picture and the 16 zero bytes of one video message.
std::vector<uint8_t> VideoBody(CVideoEncoder& encoder, int count, int width, int height, uint16_t videoType) {
    // The body is zero-filled, so the trailer and header bytes 14 and 15 stay zero. The frame
    // number is cut to 16 bits.
    std::vector<uint8_t> body(kQuorixControlVpexMediaVideoHeaderSize + uint32_t(count) + kVideoTrailerSize,
                              0);
    PutLE32(body.data(), uint32_t(count));
    PutLE16(body.data() + 4, uint16_t(width));
    PutLE16(body.data() + 6, uint16_t(height));
    PutLE16(body.data() + 8, videoType);
    PutLE16(body.data() + 10, kQuorixControlVpexMediaVideoCodecH264);
    PutLE16(body.data() + 12, uint16_t(encoder.GetFrameNo()));
    encoder.GetEncodeBuffer(body.data() + kQuorixControlVpexMediaVideoHeaderSize);
    return body;
}

}  // namespace

bool CQuorixControl::VpexSendVideoPacketMain(const uint8_t* rgb, int width, int height, int frameRate,
                                             int flag, bool rateFlag, int mode) {
    // The session gate use is held until the message has been handed to VpexSend, so the
    // connection and its client id stay in place while it is built.
    CSessionGate::Use use(m_sessionGate);
    if (!use || !m_bLogin || m_pVideoEncoderMain == nullptr) return false;
    const int count = m_pVideoEncoderMain->Encode(rgb, width, height, width, height, frameRate, mode, flag);
    if (count <= 0) return false;
    uint16_t type = uint16_t((rateFlag ? kVideoRateFlag : 0) | kVideoMain);
    if (!IsSmallPicture(width, height)) type |= kVideoLargeOrScaled;
    const std::vector<uint8_t> body = VideoBody(*m_pVideoEncoderMain, count, width, height, type);
    // Frame number 0 means the encoder has just produced a key frame, and that frame goes out
    // under the start id.
    const uint32_t id = m_pVideoEncoderMain->GetFrameNo() == 0 ? VPEX_VIDEO_START : VPEX_VIDEO;
    return VpexSend(VPEX_CONN_VIDEO, id, VPEX_TARGET_ALL, m_nOwnClientId[VPEX_CONN_VIDEO], body.data(),
                    uint32_t(body.size()), 3, false);
}

bool CQuorixControl::VpexSendVideoPacketMobile(const uint8_t* rgb, int width, int height, int frameRate,
                                               int flag, bool rateFlag, int mode) {
    CSessionGate::Use use(m_sessionGate);
    if (!use || !m_bLogin || m_pVideoEncoderMobile == nullptr) return false;
    int w = width, h = height;
    uint16_t type = rateFlag ? kVideoRateFlag : 0;
    // A large picture is scaled down for the mobile stream: 1280x720 is encoded at 320x240 and
    // 720x1280 at 240x320. It is marked 0x8000 and carries no main bit.
    if (!IsSmallPicture(width, height)) {
        w = width >= height ? kMobileWidth : kMobileHeight;
        h = width >= height ? kMobileHeight : kMobileWidth;
        type |= kVideoLargeOrScaled;
    }
    const int count = m_pVideoEncoderMobile->Encode(rgb, w, h, width, height, frameRate, mode, flag);
    if (count <= 0) return false;
    const std::vector<uint8_t> body = VideoBody(*m_pVideoEncoderMobile, count, w, h, type);
    const bool key = m_pVideoEncoderMobile->GetFrameNo() == 0;
    // A key frame makes every picture still queued for the relay worthless.
    return VpexSend(VPEX_CONN_VIDEO, key ? VPEX_VIDEO_MOBILE_START : VPEX_VIDEO_MOBILE, VPEX_TARGET_ALL,
                    m_nOwnClientId[VPEX_CONN_VIDEO], body.data(), uint32_t(body.size()), 3, key);
}

// This uses the same Opus flag that OnBufferAudio uses to pick its decoder.
bool CQuorixControl::VpexSendAudioPacket(const uint8_t* pcm, uint32_t bytes, double gain, int rate) {
    return m_bOpusMode ? VpexSendAudioPacketUseOpus(pcm, bytes, gain, rate)
                       : VpexSendAudioPacketUseGsm(pcm, bytes, gain, rate);
}

bool CQuorixControl::VpexSendAudioPacketUseOpus(const uint8_t* pcm, uint32_t bytes, double gain, int rate) {
    CSessionGate::Use use(m_sessionGate);
    if (!use || !m_bLogin || m_pOpusEncoder == nullptr || pcm == nullptr || bytes < 2) return false;
    const std::vector<int16_t> samples =
        MicrophoneSamples(m_pOwner, m_pResampler, pcm, bytes, gain, rate, m_nRoomRate);
    if (samples.empty()) return false;
    const int count = int(samples.size());
    // The encoder's output room is one byte per input sample, after the 3 header bytes.
    std::vector<uint8_t> packet(kQuorixControlVpexMediaAudioHeaderSize + size_t(count), 0);
    const int encoded = m_pOpusEncoder->encode(samples.data(), count,
                                               packet.data() + kQuorixControlVpexMediaAudioHeaderSize, count);
    if (encoded <= 0) return false;
    // The header advertises 60 ms of 16-bit PCM at the Opus rate, for example 16000 × 60 / 1000 ×
    // 2 = 1920 bytes. The receiver sizes its decode by this count.
    const uint16_t pcmBytes = uint16_t(m_nOpusSamplingRate * 60 / 1000 * 2);
    packet[0] = kAudioCodecOpus;
    packet[1] = uint8_t(pcmBytes >> 8);
    packet[2] = uint8_t(pcmBytes);
    return VpexSend(VPEX_CONN_AUDIO, VPEX_AUDIO, VPEX_TARGET_ALL, m_nOwnClientId[VPEX_CONN_AUDIO],
                    packet.data(), kQuorixControlVpexMediaAudioHeaderSize + uint32_t(encoded), 0, false);
}

bool CQuorixControl::VpexSendAudioPacketUseGsm(const uint8_t* pcm, uint32_t bytes, double gain, int rate) {
    CSessionGate::Use use(m_sessionGate);
    if (!use || !m_bLogin || m_pGsmEncoder == nullptr || pcm == nullptr || bytes < 2) return false;
    const std::vector<int16_t> samples =
        MicrophoneSamples(m_pOwner, m_pResampler, pcm, bytes, gain, rate, m_nRoomRate);
    if (samples.empty()) return false;
    const uint32_t size = uint32_t(samples.size() * 2);
    const uint8_t* input = reinterpret_cast<const uint8_t*>(samples.data());

    // One message: header, then the whole GSM frames of `pcmBytes` PCM bytes.
    const auto sendGsm = [this](const uint8_t* chunk, uint32_t pcmBytes) {
        std::vector<int16_t> aligned(pcmBytes / 2);
        std::memcpy(aligned.data(), chunk, pcmBytes);
        const int gsmBytes = GSMCodec::CalcGsmSizeFromWaveSize(int(pcmBytes));
        std::vector<uint8_t> packet(kQuorixControlVpexMediaAudioHeaderSize + size_t(gsmBytes), 0);
        packet[0] = kAudioCodecGsm;
        packet[1] = uint8_t(pcmBytes >> 8);
        packet[2] = uint8_t(pcmBytes);
        if (!m_pGsmEncoder->Encode(aligned.data(), int(pcmBytes),
                                   packet.data() + kQuorixControlVpexMediaAudioHeaderSize, gsmBytes))
            return false;
        return VpexSend(VPEX_CONN_AUDIO, VPEX_AUDIO, VPEX_TARGET_ALL, m_nOwnClientId[VPEX_CONN_AUDIO],
                        packet.data(), uint32_t(packet.size()), 0, false);
    };

    // With any other rate code, each call sends its whole frames at once and drops the remainder.
    // An input of two and a half blocks sends two of them.
    if (m_nSamplingRateCode != 1 && m_nSamplingRateCode != 3) {
        // Only whole frames are coded; the header's count must fit 16 bits.
        const uint32_t whole = size / GSMCodec::kWaveBlockBytes * GSMCodec::kWaveBlockBytes;
        if (whole == 0 || whole > 0xFFFF) {
            CLLog::writeFormat(kLogWrn, "GSM input refused: %u bytes.", size);
            return false;
        }
        return sendGsm(input, whole);
    }

    // With codes 1 and 3, samples collect in m_gsmChunk across calls and go out one full chunk at
    // a time. The chunk size is chosen when each chunk starts: it is the second packet size while
    // the drift is below the switch count, and the first after that. Each sent chunk adds the
    // input size minus the chunk size to the drift. The result reports the last chunk sent, and
    // false if none completed.
    bool result = false;
    uint32_t taken = 0;
    while (taken < size) {
        if (m_gsmChunk.empty()) {
            const uint32_t chunk =
                uint32_t(m_nGsmDrift) < m_nGsmSwitchCount ? m_nGsmPacketSize[1] : m_nGsmPacketSize[0];
            if (chunk == 0) return false;
            m_gsmChunk.assign(chunk, 0);
            m_nGsmChunkFree = chunk;
        }
        const uint32_t n = std::min(m_nGsmChunkFree, size - taken);
        std::memcpy(m_gsmChunk.data() + (m_gsmChunk.size() - m_nGsmChunkFree), input + taken, n);
        m_nGsmChunkFree -= n;
        taken += n;
        if (m_nGsmChunkFree == 0) {
            const uint32_t chunk = uint32_t(m_gsmChunk.size());
            result = sendGsm(m_gsmChunk.data(), chunk);
            m_gsmChunk.clear();
            m_nGsmDrift += int32_t(size) - int32_t(chunk);
        }
    }
    return result;
}

bool CQuorixControl::VpexSendJitterCheck(uint32_t slot) {
    CSessionGate::Use use(m_sessionGate);
    if (!use) return false;
    // The tick is stored before the participant check, so a report is sent at most once per gap
    // whatever it carries.
    const uint64_t now = GetTickCount();
    const uint64_t last = m_nLastJitterTick.load();
    if (now - last <= kJitterReportGapMs) return false;
    m_nLastJitterTick = now;
    bool complete;
    {
        CMutexLock lock(m_mutexParticipant);
        complete = m_pParticipant != nullptr && CheckClientId(int(slot));
    }
    CThreadSendVpex* thread = m_pThreadSendVpex[VPEX_CONN_VIDEO];
    const int kbps = thread != nullptr ? thread->GetBandWidth() : 0;
    uint8_t body[8] = {};
    PutLE32(body, uint32_t(kbps > 0 ? kbps : 0));
    // The target argument carries the completion flag, 1 or 0, in place of a client id. The body's
    // first 4 bytes hold the video sender's bandwidth, with negative values sent as 0.
    return VpexSend(VPEX_CONN_VIDEO, VPEX_JITTER_CHECK, complete ? 1 : 0, m_nOwnClientId[VPEX_CONN_VIDEO],
                    body, sizeof body, 0, false);
}

// Once called, the body is owned: it is freed on every refusal, and ownership passes to the
// transfer buffer when Push succeeds. The sender's client id is turned into a slot on the audio
// connection.
void CQuorixControl::VpexOnRecvAudio(uint32_t sender, uint8_t* body, uint32_t length) {
    if (sender == VPEX_TARGET_ALL || m_pAudioTransfer == nullptr) {
        __free__(body);
        return;
    }
    const int slot = GetClientIndex(VPEX_CONN_AUDIO, sender);
    if (slot < 0) {
        __free__(body);
        return;
    }
    const int32_t queued = m_pAudioTransfer->GetBufferCount(slot);
    // The queue limit is counted per slot, so one slot that falls behind drops only its own
    // blocks.
    if (queued >= kAudioQueueLimit) {
        CLLog::writeFormat(kLogInf, "Audio Buffer Over. (count:%u)\n", uint32_t(queued));
        __free__(body);
        return;
    }
    if (!m_pAudioTransfer->Push(slot, body, int(length))) __free__(body);
}

// Push gets a limit of 15 packets per mobile decoder, so 2 decoders give 30. OnBufferVideo stops
// converting pictures at 10 per decoder.
void CQuorixControl::VpexOnRecvVideo(uint32_t sender, uint8_t* body, uint32_t length) {
    if (!m_bLogin || sender == VPEX_TARGET_ALL || m_pVideoTransfer == nullptr) {
        __free__(body);
        return;
    }
    const int slot = GetClientIndex(VPEX_CONN_VIDEO, sender);
    if (slot < 0) {
        __free__(body);
        return;
    }
    size_t decoders;
    {
        CMutexLock lock(m_mutexDecoderMobile);
        decoders = m_mapVideoDecoderMobile.size();
    }
    if (!m_pVideoTransfer->Push(slot, body, int(length), int(15 * decoders))) __free__(body);
}
