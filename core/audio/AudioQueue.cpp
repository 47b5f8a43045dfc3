/*
 * Buffers one speaker's 16-bit PCM into chunks of about 200 ms for the mixer and adapts how many
 * are held back before play. Push drops or resamples each packet according to the queue length
 * (AdjustRate, AdjustBuffer). StoreBuffer then cuts the result into chunks, applying gain and
 * measuring level, and TransferBuffer places each chunk in the pre-buffer or the play list. The
 * mixer's Pop takes chunks and detects underruns. Through CheckJitter it raises the target after
 * repeated underruns and lowers it after long quiet runs. The queue's own thread sleeps on
 * m_event, and in Service it clears the queue after a long underrun and delivers jitter reports.
 */
#include "audio/AudioQueue.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/LLog.h"
#include "tessel/TS_Common.h"

namespace {

// At 50 per mille, one sample in every 20 is dropped or repeated, changing the length by 5%.
constexpr int32_t kMaxRateAdjust = 50;  // per mille
// Every fifth underrun compares its time with the first of the group against kJitterWindowMs.
constexpr uint32_t kJitterEventsPerCheck = 5;
constexpr uint32_t kJitterWindowMs = 149999;
// This is the base quiet time before the target is lowered; it is multiplied by one plus the
// number of raises.
constexpr uint64_t kQuietPeriodMs = 30000;
// An underrun lasting longer than this clears the queue and pre-buffering starts again.
constexpr uint64_t kUnderrunResetMs = 999;
constexpr int kSampleLimit = 32760;

void FreeBuffer(CAudioBuffer* buffer) {
    __free__(buffer->data);
    delete buffer;
}

}  // namespace

CAudioQueue::CAudioQueue(AUDIO_JITTER_CALLBACK jitterCallback, AUDIO_LEVEL_CALLBACK levelCallback, void* user,
                         uint32_t slot, uint32_t /*slotCount*/, uint16_t rate, uint32_t initialTarget,
                         uint32_t maxQueued, CMutex& slotLock, CAudioClock& clock)
    : m_pJitterCallback(jitterCallback),
      m_pLevelCallback(levelCallback),
      m_pUser(user),
      m_uiSlot(slot),
      m_uiMaxQueued(maxQueued),
      m_slotLock(slotLock),
      m_clock(clock) {
    // This is the bytes in 200 ms of 16-bit mono, rounded up to even. 16000 Hz gives 6400 bytes,
    // and 11025 Hz gives 4411 & ~1 = 4410 bytes.
    m_uiChunkSize = (static_cast<uint32_t>(rate) * 400 / 1000 + 1) & ~1u;
    // 6400 bytes at 16000 Hz gives 6400 * 1000 / 32000 = 200 ms. A zero rate or a zero result
    // falls back to 200 ms.
    m_uiChunkDuration = rate > 0 ? m_uiChunkSize * 1000 / (2 * rate) : 200;
    if (m_uiChunkDuration == 0) m_uiChunkDuration = 200;
    // With 200 ms chunks the target ranges from 2 to 800 / 200 = 4 chunks. For chunks longer than
    // 400 ms the minimum equals the maximum.
    m_uiMaxTarget = 800 / m_uiChunkDuration;
    m_uiMinTarget = m_uiChunkDuration < 401 ? 2 : 800 / m_uiChunkDuration;
    m_uiTarget = std::max(initialTarget, m_uiMinTarget);
}

CAudioQueue::~CAudioQueue() {
    Stop();
    ClearLists();
    m_event.Term();
}

bool CAudioQueue::Start() {
    return CThread::Start();
}

// The clear runs under the slot lock so it cannot overlap a Pop by the mixer, which holds the same
// lock.
void CAudioQueue::Stop() {
    StopContinue();
    m_event.Notify();
    CThread::Stop();
    CMutexLock lock(m_slotLock);
    Clear();
}

void CAudioQueue::SetUserInfo(const char* userId, const char* userName) {
    std::snprintf(m_szUserId, sizeof(m_szUserId), "%s", userId != nullptr ? userId : "");
    std::snprintf(m_szUserName, sizeof(m_szUserName), "%s", userName != nullptr ? userName : "");
    m_bUnderrun = false;
    m_ullUnderrunStart = kNoUnderrun;
    // The target drops to 0, below the constructor's minimum. While pre-buffering, the first chunk
    // then ends it, until CheckJitter raises the target.
    m_uiTarget = 0;
    m_uiRaiseCount = 0;
}

size_t CAudioQueue::GetPlayCount() {
    CMutexLock lock(m_listLock);
    return m_playList.size();
}

bool CAudioQueue::IsPreBuffering() {
    CMutexLock lock(m_listLock);
    return m_bPreBuffering;
}

bool CAudioQueue::Push(const uint8_t* pcm, uint32_t bytes) {
    if ((bytes & 1) != 0) return false;
    const size_t queued = GetPlayCount();
    // With maxQueued 20, a packet that arrives while 21 chunks wait is discarded but reported as
    // accepted.
    if (queued > m_uiMaxQueued) return true;  // far too much waiting: this packet is dropped
    AdjustRate(queued);
    const uint32_t samples = bytes / 2;
    // Read the PCM through a copy: packets need not be aligned for 16-bit access.
    std::vector<int16_t> in(samples);
    if (samples > 0) std::memcpy(in.data(), pcm, bytes);
    // Adjustments are at most 50 per mille, so stretching repeats at most one sample in 20; twice
    // the input plus one is ample room.
    std::vector<int16_t> out(samples * 2 + 1);
    uint32_t outSamples = 0;
    AdjustBuffer(in.data(), samples, out.data(), &outSamples);
    StoreBuffer(out.data(), outSamples);
    return true;
}

void CAudioQueue::AdjustRate(size_t queued) {
    const auto L = static_cast<int64_t>(queued);
    const auto T = static_cast<int64_t>(m_uiTarget);
    int64_t wanted = 0;
    // Above the target, the wanted shrink grows by 10 per mille per step of (maxQueued - target) /
    // 4 chunks. With max 20 and target 2 the step is 4, so 3 waiting wants -10 and 7 waiting wants
    // -20. Below the target, 0 waiting against 2 wants +20.
    if (L > T) {
        const int64_t step = std::max<int64_t>((static_cast<int64_t>(m_uiMaxQueued) - T) / 4, 1);
        wanted = -10 - 10 * ((L - T) / step);
    } else if (L < T) {
        wanted = 10 * (T - L);
    }
    // The adjustment moves only one per mille per packet towards the wanted value, so the playback
    // speed changes gradually.
    if (m_iRateAdjust < wanted) {
        ++m_iRateAdjust;
    } else if (m_iRateAdjust > wanted) {
        --m_iRateAdjust;
    }
    m_iRateAdjust = std::clamp(m_iRateAdjust, -kMaxRateAdjust, kMaxRateAdjust);
}

void CAudioQueue::AdjustBuffer(const int16_t* in, uint32_t samples, int16_t* out, uint32_t* outSamples) {
    uint32_t n = 0;
    if (m_iRateAdjust == 0) {
        std::copy(in, in + samples, out);
        n = samples;
    } else if (m_iRateAdjust < 0) {
        // Shrink: leave out every sample whose running position is a multiple of the step.
        const uint32_t step = 1000 / static_cast<uint32_t>(-m_iRateAdjust);
        for (uint32_t i = 0; i < samples; ++i) {
            if ((m_uiShrinkCounter + i) % step != 0) out[n++] = in[i];
        }
        m_uiShrinkCounter += samples;
    } else {
        // Stretch: write every such sample twice.
        const uint32_t step = 1000 / static_cast<uint32_t>(m_iRateAdjust);
        for (uint32_t i = 0; i < samples; ++i) {
            out[n++] = in[i];
            if ((m_uiStretchCounter + i) % step == 0) out[n++] = in[i];
        }
        m_uiStretchCounter += samples;
    }
    *outSamples = n;
}

void CAudioQueue::StoreBuffer(const int16_t* pcm, uint32_t samples) {
    CMutexLock lock(m_accumLock);
    uint32_t bytes = samples * 2;
    const auto* src = reinterpret_cast<const uint8_t*>(pcm);
    // A remainder that does not fill a chunk stays in m_pAccum for the next push. If allocation
    // fails, the rest of this packet is lost.
    while (bytes > 0) {
        if (m_pAccum == nullptr) {
            m_pAccum = static_cast<uint8_t*>(__malloc__(m_uiChunkSize));
            m_uiAccumBytes = 0;
            if (m_pAccum == nullptr) return;
        }
        const uint32_t take = std::min(bytes, m_uiChunkSize - m_uiAccumBytes);
        std::memcpy(m_pAccum + m_uiAccumBytes, src, take);
        m_uiAccumBytes += take;
        src += take;
        bytes -= take;
        if (m_uiAccumBytes == m_uiChunkSize) {
            uint8_t* chunk = m_pAccum;
            m_pAccum = nullptr;
            m_uiAccumBytes = 0;
            // The gain is applied in place while the level is measured, so the mixer receives the
            // scaled samples.
            const int32_t level = GetWaveVolume(reinterpret_cast<int16_t*>(chunk), m_uiChunkSize / 2);
            // Ownership of the chunk passes to the list entry; m_listLock is taken while
            // m_accumLock is still held.
            TransferBuffer(chunk, level);
        }
    }
}

int32_t CAudioQueue::GetWaveVolume(int16_t* pcm, uint32_t samples) {
    const double gain = m_dGain;
    // A gain within DBL_EPSILON of 1 leaves the samples untouched.
    const bool scale = std::fabs(gain - 1.0) > DBL_EPSILON;
    int peak = 0;
    for (uint32_t i = 0; i < samples; ++i) {
        if (scale) {
            const double v = pcm[i] * gain;
            pcm[i] = static_cast<int16_t>(v > kSampleLimit    ? kSampleLimit
                                          : v < -kSampleLimit ? -kSampleLimit
                                                              : v);
        }
        peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
    }
    // The level is the peak in percent of full scale, rounded: a peak of 16384 gives 50.
    return static_cast<int32_t>(std::floor(peak / 32767.0 * 100.0 + 0.5));
}

void CAudioQueue::TransferBuffer(uint8_t* chunk, int32_t level) {
    auto* buffer = new CAudioBuffer{chunk, m_uiChunkSize, level};
    CMutexLock lock(m_listLock);
    if (!m_bPreBuffering) {
        m_playList.push_back(buffer);
        return;
    }
    m_preList.push_back(buffer);
    // Play starts once more than target chunks wait. With target 2, the third chunk moves all
    // three to the play list, which is 600 ms at 200 ms chunks.
    if (m_preList.size() > m_uiTarget) {
        m_playList.insert(m_playList.end(), m_preList.begin(), m_preList.end());
        m_preList.clear();
        m_bPreBuffering = false;
    }
}

CAudioBuffer* CAudioQueue::Pop() {
    CAudioBuffer* buffer = nullptr;
    size_t remaining = 0;
    bool preBuffering = false;
    {
        CMutexLock lock(m_listLock);
        if (!m_playList.empty()) {
            buffer = m_playList.front();
            m_playList.pop_front();
        }
        remaining = m_playList.size();
        preBuffering = m_bPreBuffering;
    }
    if (buffer == nullptr) {
        // An empty list while pre-buffering is not an underrun, and an underrun already in
        // progress keeps its start time.
        if (!preBuffering && !m_bUnderrun) {
            m_ullUnderrunStart = m_clock.NowMs();
            m_bUnderrun = true;
            m_event.Notify();  // the slot thread now watches how long the underrun lasts
        }
        return nullptr;
    }
    // The caller takes ownership of the returned chunk.
    if (m_pLevelCallback != nullptr) m_pLevelCallback(m_uiSlot, buffer->level, m_pUser);
    CheckJitter(remaining);
    return buffer;
}

void CAudioQueue::CheckJitter(size_t remaining) {
    const uint64_t now = m_clock.NowMs();
    if (m_bUnderrun) {
        m_bUnderrun = false;
        m_ullUnderrunStart = kNoUnderrun;
        CLLog::writeFormat(CLLog::DBG, "%s(%s)Audio Packet Jitter was detected(%u).\n", m_szUserId,
                           m_szUserName, m_uiJitterCount);
        m_bQuietRunning = false;
        const uint32_t before = m_uiJitterCount++;
        // Five underruns within 149999 ms raise the target by one chunk, up to the maximum, and
        // queue a jitter report for the slot thread. The count restarts after every fifth event,
        // whether or not the target was raised.
        if (before == 0) {
            m_uiFirstJitterTime = static_cast<uint32_t>(now);
            CLLog::writeFormat(CLLog::DBG, "%s(%s)Audio Jitter First(%u).\n", m_szUserId, m_szUserName,
                               m_uiFirstJitterTime);
        } else if (before == kJitterEventsPerCheck - 1) {
            const uint32_t interval = static_cast<uint32_t>(now) - m_uiFirstJitterTime;
            CLLog::writeFormat(CLLog::INF, "%s(%s) Audio Jitter Interval Avarage(%u msec).\n", m_szUserId,
                               m_szUserName, interval / kJitterEventsPerCheck);
            if (interval <= kJitterWindowMs) {
                if (m_uiTarget < m_uiMaxTarget) {
                    ++m_uiTarget;
                    CLLog::writeFormat(
                        CLLog::INF, "%s(%s) Audio Jitter Buffering Count Up(%d). Buffering Delay(%d msec).\n",
                        m_szUserId, m_szUserName, static_cast<int>(m_uiTarget),
                        static_cast<int>((m_uiTarget + 1) * 200));
                }
                ++m_uiRaiseCount;
                m_bJitterPending = true;
                m_event.Notify();
            }
            m_uiJitterCount = 0;
            m_uiFirstJitterTime = 0;
        }
        return;
    }
    // The quiet run restarts whenever a pop leaves the play list empty. It therefore measures time
    // without the list running dry and without an underrun.
    if (remaining == 0 || !m_bQuietRunning) {
        m_bQuietRunning = true;
        m_ullQuietStart = now;
    }
    // Each raise lengthens the quiet time needed: after two raises, the target is lowered by one
    // only after more than 90000 ms, and never below the minimum.
    if (now - m_ullQuietStart > kQuietPeriodMs * (1 + m_uiRaiseCount)) {
        m_bQuietRunning = false;
        m_uiJitterCount = 0;
        m_uiFirstJitterTime = 0;
        if (m_uiTarget > m_uiMinTarget) {
            --m_uiTarget;
            CLLog::writeFormat(CLLog::INF,
                               "%s(%s) Audio Jitter Buffering Count Down(%d). Buffering Delay(%d msec).\n",
                               m_szUserId, m_szUserName, static_cast<int>(m_uiTarget),
                               static_cast<int>((m_uiTarget + 1) * 200));
        }
    }
}

void CAudioQueue::ClearLists() {
    {
        CMutexLock lock(m_listLock);
        for (CAudioBuffer* buffer : m_playList) FreeBuffer(buffer);
        for (CAudioBuffer* buffer : m_preList) FreeBuffer(buffer);
        m_playList.clear();
        m_preList.clear();
        // Emptied lists start pre-buffering again, so play resumes only after more than target
        // chunks have arrived.
        m_bPreBuffering = true;
    }
    CMutexLock lock(m_accumLock);
    __free__(m_pAccum);
    m_pAccum = nullptr;
    m_uiAccumBytes = 0;
}

void CAudioQueue::Clear() {
    // Jitter statistics and the raise count are reset, but the target is kept.
    ClearLists();
    m_uiJitterCount = 0;
    m_uiFirstJitterTime = 0;
    m_bQuietRunning = false;
    m_ullQuietStart = 0;
    m_uiRaiseCount = 0;
    m_bJitterPending = false;
}

uint64_t CAudioQueue::UnderrunWait() {
    const uint64_t start = m_ullUnderrunStart;
    // kNoUnderrun makes Run wait without a timeout.
    if (!m_bUnderrun || start == kNoUnderrun) return kNoUnderrun;
    const uint64_t elapsed = m_clock.NowMs() - start;
    // Otherwise this is the milliseconds left until the underrun has lasted 1000 ms. An underrun
    // that started 400 ms ago gives 600, and past 999 ms the result is 0.
    return elapsed > kUnderrunResetMs ? 0 : kUnderrunResetMs + 1 - elapsed;
}

void CAudioQueue::Service() {
    // An underrun of over 999 ms drops everything the queue holds, so playback resumes only after
    // a fresh pre-buffer.
    if (UnderrunWait() == 0) {
        // Checked again under the slot lock: a pop may have ended the underrun meanwhile.
        CMutexLock lock(m_slotLock);
        if (UnderrunWait() == 0) {
            CLLog::writeFormat(CLLog::DBG, "%s(%s) stop audio.", m_szUserId, m_szUserName);
            m_bUnderrun = false;
            m_ullUnderrunStart = kNoUnderrun;
            Clear();
        }
    }
    // The exchange clears the flag, so several raises before the thread runs produce a single
    // report.
    if (m_bJitterPending.exchange(false)) {
        if (m_pJitterCallback != nullptr) m_pJitterCallback(m_uiSlot, m_pUser);
        CLLog::writeFormat(CLLog::INF, "%s(%s) Audio Jitter check message sended.\n", m_szUserId,
                           m_szUserName);
    }
}

void CAudioQueue::Run() {
    // Waits instead of polling: an idle speaker costs no processor time. Pop wakes the
    // thread when an underrun begins or a jitter report is due; an underrun is
    // re-examined when it has lasted long enough to reset the queue.
    while (IsContinue()) {
        const uint64_t wait = UnderrunWait();
        // With a report pending, or an underrun already past its limit, the wait is skipped and
        // Service runs at once.
        if (wait != 0 && !m_bJitterPending) {
            m_clock.Wait(m_event, wait == kNoUnderrun ? -1 : static_cast<int>(wait));
        }
        if (!IsContinue()) break;
        Service();
    }
}
