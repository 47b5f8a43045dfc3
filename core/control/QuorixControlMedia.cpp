// Received media: video packets decoded on the video transfer thread, audio
// packets decoded into the mixer on the audio transfer thread, and the mix
// handed to the application at the output rate.
#include <vector>

#include "audio/AudioPlayerThread.h"
#include "audio/GSMCodec.h"
#include "audio/OpusCodec.h"
#include "audio/Resampler.h"
#include "video/VideoDecoder.h"
#include "video/VideoThreadTransferBuffer.h"
#include "control/ControlUtil.h"
#include "control/QuorixControl.h"
#include "control/QuorixControlEvents.h"
#include "tessel/TS_Common.h"

namespace {

constexpr int kVideoHeaderSize = 16;
constexpr int kAudioHeaderSize = 3;
constexpr uint16_t kVideoCodecH264 = 1;
constexpr uint64_t kMaxVideoPixels = 0x900000;

}  // namespace

// Each static trampoline receives this object back as `self` from the thread it was registered
// with, and forwards to the member function of the same name.
void CQuorixControl::_OnBufferVideo(int clientIndex, void* packet, int size, uint64_t queuedMs, void* self) {
    static_cast<CQuorixControl*>(self)->OnBufferVideo(clientIndex, static_cast<uint8_t*>(packet), size,
                                                      queuedMs);
}

void CQuorixControl::_OnBufferAudio(int slot, void* packet, int size, void* self) {
    static_cast<CQuorixControl*>(self)->OnBufferAudio(slot, static_cast<uint8_t*>(packet), size);
}

void CQuorixControl::_OnBufferPlayAudio(int32_t level, uint8_t* pcm, int32_t size, void* self) {
    static_cast<CQuorixControl*>(self)->OnBufferPlayAudio(level, pcm, size);
}

// Level reports go to the owner even before login, unlike the video and audio paths.
void CQuorixControl::_OnAudioVolume(uint32_t slot, int32_t level, void* self) {
    auto* control = static_cast<CQuorixControl*>(self);
    if (control->m_pOwner != nullptr) control->m_pOwner->OnAudioVolume(int(slot), level);
}

// The packet is owned from here on: every path ends in __free__. The header holds the encoded size
// (32-bit) at offset 0, then the width, height, video type, codec and frame number as 16-bit
// values at offsets 4 to 12. Bytes 14 and 15 are not read.
void CQuorixControl::OnBufferVideo(int clientIndex, uint8_t* packet, int size, uint64_t queuedMs) {
    if (!m_bLogin || m_bErrorReported || packet == nullptr) {
        __free__(packet);
        return;
    }
    if (size < kVideoHeaderSize) {
        CLLog::writeFormat(kLogWrn, "Broken Video from client %d: %d bytes, shorter than its header",
                           clientIndex, size);
        __free__(packet);
        return;
    }
    const int32_t encSize = int32_t(GetLE32(packet));
    const int width = GetLE16(packet + 4);
    const int height = GetLE16(packet + 6);
    const uint16_t videoType = GetLE16(packet + 8);
    const uint16_t codecType = GetLE16(packet + 10);
    const int frameNo = GetLE16(packet + 12);
    const int payload = size - kVideoHeaderSize;

    // The mobile stream's scaled-down pictures (bit 15 without bit 0) are not shown.
    if ((videoType & 0x8000) != 0 && (videoType & 1) == 0) {
        __free__(packet);
        return;
    }
    const char* problem = nullptr;
    // The encoded size may be smaller than the payload, since the sender appends 16 zero bytes
    // after each picture. The pixel product is taken in 64 bits, so 65535 × 65535 cannot overflow.
    if (encSize < 0 || encSize > payload)
        problem = "Broken Video";
    else if (codecType != kVideoCodecH264)
        problem = "Video codec error";
    else if (uint64_t(width) * uint64_t(height) == 0 || uint64_t(width) * uint64_t(height) > kMaxVideoPixels)
        problem = "Video param error";
    if (problem != nullptr) {
        char userId[48] = {};
        GetUserIdWithClientNo(clientIndex, userId);
        CLLog::writeFormat(
            kLogWrn, "%s (UserID: %s) :%dx%d, no=%d, video_type=%d, codec_type=%d, enc_size=%d(payload=%d)",
            problem, userId, width, height, frameNo, videoType, codecType, encSize, payload);
        __free__(packet);
        return;
    }

    // The number of mobile decoders stands for the number of senders. With 3 decoders, pictures
    // are converted only while fewer than 30 packets wait; with none, they never are. The receive
    // side queues up to 15 per decoder, so conversion is skipped before the queue itself fills.
    size_t decoders;
    {
        CMutexLock lock(m_mutexDecoderMobile);
        decoders = m_mapVideoDecoderMobile.size();
    }
    const int waiting = m_pVideoTransfer != nullptr ? m_pVideoTransfer->GetBufferCount() : 0;
    // A program that takes no pictures (a scripted participant) gets none:
    // the picture is decoded for the ones after it, and not converted.
    const bool taken = m_pOwner != nullptr && m_pOwner->TakesVideoOutput();
    const bool output = taken && uint64_t(waiting) < 10 * uint64_t(decoders);
    if (taken && !output)
        CLLog::writeFormat(kLogDbg,
                           "Passed Video Frame BuffLenngth: %d ; ClientID: %d, FrameNO: %d, VideoType: %d",
                           waiting, clientIndex, frameNo, videoType);

    // The member buffer is reused from picture to picture at 4 bytes per pixel. It is touched only
    // on the video transfer thread.
    if (output) m_videoPicture.resize(size_t(width) * size_t(height) * 4);
    uint8_t* pixels = output ? m_videoPicture.data() : nullptr;
    if (DecodeVideo(clientIndex, packet + kVideoHeaderSize, encSize, width, height, frameNo, videoType,
                    pixels)) {
        // Example of the wrap: with queuedMs 4294967290 and a delay of 100, `due` wraps to 94. A
        // tick of 4294967300 truncates to 4, leaving 90 ms to sleep. A due time already passed
        // gives a value of 0 or less, so there is no sleep.
        const uint64_t delay = m_nVideoDispDelay.load();
        if (delay != 0) {
            // Held on this thread only; the wall clock's milliseconds wrap at 2^32.
            const uint32_t due = uint32_t(queuedMs + delay);
            const int32_t remaining = int32_t(due - uint32_t(GetTickCount()));
            if (remaining > 0) Sleep(unsigned(remaining));
        }
        if (m_pOwner != nullptr)
            m_pOwner->OnVideoOutput(clientIndex, pixels, width * height * 4, width, height, width, height);
    }
    __free__(packet);
}

// Bit 0 of the video type selects the main decoder map and its mutex; otherwise the mobile ones
// are used. The lock spans the whole decode, and a client without a decoder gives false, so
// nothing is shown.
bool CQuorixControl::DecodeVideo(int clientIndex, const uint8_t* data, int size, int width, int height,
                                 int frameNo, uint16_t videoType, uint8_t* out) {
    const bool main = (videoType & 1) != 0;
    CMutex& mutex = main ? m_mutexDecoderMain : m_mutexDecoderMobile;
    std::map<int, CVideoDecoder*>& decoders = main ? m_mapVideoDecoderMain : m_mapVideoDecoderMobile;
    CMutexLock lock(mutex);
    auto it = decoders.find(clientIndex);
    if (it == decoders.end() || it->second == nullptr) return false;
    // The sequence check is on: a picture after a lost one (a sender's cleared
    // queue, a relay's drop) would be decoded against a missing reference and
    // show block smears until the next key frame; it is dropped instead.
    return it->second->DecodeInto(data, size, width, height, frameNo, out, false, false, true, true);
}

// The slot is checked against m_nCodecSlots before it indexes the decoder arrays. The 3-byte
// header is a codec byte followed by a big-endian PCM byte count.
void CQuorixControl::OnBufferAudio(int slot, uint8_t* packet, int size) {
    if (!m_bLogin || m_bErrorReported || packet == nullptr || slot < 0 || uint32_t(slot) >= m_nCodecSlots ||
        m_pAudioPlayer == nullptr) {
        __free__(packet);
        return;
    }
    if (size < kAudioHeaderSize) {
        CLLog::writeFormat(kLogWrn, "Broken Audio from slot %d: %d bytes, shorter than its header", slot,
                           size);
        __free__(packet);
        return;
    }
    const uint8_t* payload = packet + kAudioHeaderSize;
    const int payloadSize = size - kAudioHeaderSize;
    if (!m_bOpusMode) {
        if (m_ppGsmDecoder != nullptr && m_ppGsmDecoder[slot] != nullptr) {
            // The GSM path ignores the header's count and sizes its PCM from the GSM payload
            // length.
            const int pcmSize = GSMCodec::CalcWaveSizeFromGsmSize(payloadSize);
            if (pcmSize > 0) {
                std::vector<int16_t> pcm(size_t(pcmSize) / 2);
                if (m_ppGsmDecoder[slot]->Decode(payload, payloadSize, pcm.data(), pcmSize))
                    m_pAudioPlayer->PushAudioData(
                        uint32_t(slot), reinterpret_cast<const uint8_t*>(pcm.data()), uint32_t(pcmSize));
            }
        }
    } else if (m_ppOpusDecoder != nullptr && m_ppOpusDecoder[slot] != nullptr) {
        // The Opus path trusts the sender's count, for example 1920 bytes. The buffer then gets
        // 961 samples, one more than the 960 that decode may write.
        const int pcmSize = (packet[1] << 8) | packet[2];  // big-endian
        std::vector<int16_t> pcm(size_t(pcmSize) / 2 + 1);
        const int samples = m_ppOpusDecoder[slot]->decode(payload, payloadSize, pcm.data(), pcmSize / 2);
        if (samples >= 0)
            m_pAudioPlayer->PushAudioData(uint32_t(slot), reinterpret_cast<const uint8_t*>(pcm.data()),
                                          uint32_t(pcmSize));
    }
    __free__(packet);
}

// The mix arrives at the room rate. It is resampled only when the output rate, which another
// thread may change, differs and a resampler exists. A failed conversion drops the block rather
// than passing it at the wrong rate, and `converted` is freed on every path.
void CQuorixControl::OnBufferPlayAudio(int32_t level, uint8_t* pcm, int32_t size) {
    if (m_bLogin && m_pOwner != nullptr) {
        const uint16_t out = m_nOutputRate.load();
        if (out == m_nRoomRate || m_pResamplerOutput == nullptr) {
            m_pOwner->OnAudioOutput(level, pcm, size);
        } else {
            uint8_t* converted = nullptr;
            int convertedSize = 0;
            if (m_pResamplerOutput->Convert(pcm, size, m_nRoomRate, out, &converted, &convertedSize) &&
                converted != nullptr) {
                m_pOwner->OnAudioOutput(level, converted, convertedSize);
            }
            __free__(converted);
        }
    }
    __free__(pcm);
}
