/*
 * Mixes the speakers' PCM for playback on its own thread. SetUserInfo creates a slot's jitter
 * queue and turns mixing on, and PushAudioData feeds that queue and signals m_event. Run paces
 * itself with CyclePause, waits for one signal per cycle and calls MakePlayAudioData. That pass
 * pops one chunk per slot, sums the chunks with saturation and pushes the mix to the transfer
 * buffer. The transfer buffer and the queues report back through the static trampolines, with this
 * object as their context.
 */
#include "audio/AudioPlayerThread.h"

#include <algorithm>
#include <cstring>

#include "tessel/TS_Common.h"

namespace {

// When the previous mixing cycle began (low 32 bits of the millisecond clock), shared by every
// mixer of the process: a later mixer continues from what the earlier one left.
std::atomic<uint32_t> gPrevCycleStart{0};

constexpr uint32_t kCycleMs = 200;

// The pause before the next cycle. Only a gap of more than 201 s since the previous cycle
// shortens it; where that would leave no pause at all the usual rhythm is kept.
uint32_t CyclePause(uint32_t now) {
    // Swapping in now keeps the start time for the next cycle or mixer. Unsigned subtraction still
    // gives the gap when the low 32 bits of the clock wrap.
    const uint32_t prev = gPrevCycleStart.exchange(now);
    // A stored 0 means no cycle has run yet, which counts as an ordinary gap.
    const uint32_t elapsed = prev == 0 ? kCycleMs : now - prev;
    if (elapsed < 201000) return kCycleMs;
    // The pause shrinks by one millisecond per second of gap. 250000 ms gives 400 - 250 = 150 ms
    // and 300000 ms gives 100 ms. From 400000 ms on the result is not positive, so 200 ms is used.
    const int64_t pause = 400 - static_cast<int64_t>(elapsed / 1000);
    return pause > 0 ? static_cast<uint32_t>(pause) : kCycleMs;
}

}  // namespace

// The mix size is the bytes of 16-bit mono for chunkMs. For example, 200 ms at 16000 Hz gives 200
// * 16000 * 2 / 1000 = 6400 bytes, the size of one CAudioQueue chunk at that rate.
CAudioPlayerThread::CAudioPlayerThread(uint32_t slotCount, uint16_t rate, uint32_t chunkMs,
                                       AUDIO_PLAY_CALLBACK playCallback, AUDIO_JITTER_CALLBACK jitterCallback,
                                       AUDIO_LEVEL_CALLBACK levelCallback, void* user, CAudioClock& clock)
    : m_pPlayCallback(playCallback),
      m_pJitterCallback(jitterCallback),
      m_pLevelCallback(levelCallback),
      m_pUser(user),
      m_clock(clock),
      m_slots(slotCount, nullptr),
      m_pOutput(new CAudioThreadTransferBuffer(_Playback, this, clock)),
      m_uiSlotCount(slotCount),
      m_usRate(rate),
      m_uiMixSize(chunkMs * rate * 2 / 1000) {}

CAudioPlayerThread::~CAudioPlayerThread() {
    // Stopping first ends Run and the output before the queues they reach are deleted.
    Stop();
    for (CAudioPlayerQueue* slot : m_slots) {
        if (slot == nullptr) continue;
        slot->queue->Stop();
        delete slot->queue;
        delete slot;
    }
    m_slots.clear();
    delete m_pOutput;
    m_event.Term();
    m_sleepEvent.Term();
}

bool CAudioPlayerThread::Start() {
    // The mixer counts as started only once the output has started too. Until then PushAudioData
    // drops its packets.
    if (!CThread::Start()) return false;
    m_bStarted = m_pOutput->Start();
    return m_bStarted;
}

void CAudioPlayerThread::Stop() {
    // Clearing the flags first makes PushAudioData drop packets and Run skip mixing during
    // shutdown. Both events are signalled so that Run leaves whichever wait it is in.
    m_bStarted = false;
    m_bMixing = false;
    StopContinue();
    m_event.Notify();
    m_sleepEvent.Notify();
    CThread::Stop();
    m_pOutput->Stop();
    // The queues' threads keep running here; only their waiting chunks are dropped.
    CMutexLock slots(m_slotsLock);
    for (CAudioPlayerQueue* slot : m_slots) {
        if (slot == nullptr) continue;
        CMutexLock lock(slot->lock);
        slot->queue->Clear();
    }
}

void CAudioPlayerThread::PushAudioData(uint32_t slot, const uint8_t* pcm, uint32_t bytes) {
    if (m_bStarted && slot < m_uiSlotCount) {
        CMutexLock slots(m_slotsLock);
        if (CAudioPlayerQueue* entry = m_slots[slot]) {
            CMutexLock lock(entry->lock);
            entry->queue->Push(pcm, bytes);
        }
    }
    // The notification is sent even when the packet was dropped, so every call lets Run through
    // one cycle.
    m_event.Notify();
}

void CAudioPlayerThread::SetUserInfo(uint32_t slot, const char* userId, const char* userName) {
    if (slot >= m_uiSlotCount) return;
    CMutexLock slots(m_slotsLock);
    if (m_slots[slot] != nullptr) return;  // the queue keeps its first speaker's names and state
    auto* entry = new CAudioPlayerQueue;
    // The slot's own lock is handed to the queue, which takes it when it stops, clears itself or
    // resets after an underrun.
    entry->queue = new CAudioQueue(_SendJitter, _OnAudioLevel, this, slot, m_uiSlotCount, m_usRate,
                                   kInitialTarget, kMaxQueued, entry->lock, m_clock);
    entry->queue->SetUserInfo(userId, userName);
    entry->queue->Start();
    m_slots[slot] = entry;
    // This turns mixing back on after a pass that found no slot turned it off.
    m_bMixing = true;
}

void CAudioPlayerThread::SetBoostLevel(uint32_t slot, double factor) {
    if (slot >= m_uiSlotCount) return;
    CMutexLock slots(m_slotsLock);
    if (CAudioPlayerQueue* entry = m_slots[slot]) {
        CMutexLock lock(entry->lock);
        entry->queue->SetBoostLevel(factor);
    }
}

void CAudioPlayerThread::RemoveUserInfo(uint32_t slot) {
    if (slot >= m_uiSlotCount) return;
    CAudioPlayerQueue* entry = nullptr;
    {
        CMutexLock slots(m_slotsLock);
        // Once the slot is emptied under the lock, no later mixing pass can reach the queue, so it
        // can be stopped and deleted without holding m_slotsLock.
        std::swap(entry, m_slots[slot]);
    }
    if (entry == nullptr) return;
    entry->queue->Stop();
    delete entry->queue;
    delete entry;
}

CAudioQueue* CAudioPlayerThread::GetQueue(uint32_t slot) {
    if (slot >= m_uiSlotCount) return nullptr;
    CMutexLock slots(m_slotsLock);
    // The returned queue stays valid only until the slot is removed or the mixer is destroyed.
    return m_slots[slot] != nullptr ? m_slots[slot]->queue : nullptr;
}

int CAudioPlayerThread::GetBufferCount() {
    return m_pOutput->GetBufferCount();
}

void CAudioPlayerThread::MixingAudio(uint8_t* dst, const uint8_t* src, uint32_t bytes) {
    if (dst == nullptr || src == nullptr || bytes == 0) return;
    // The test i + 1 < bytes leaves a trailing odd byte unchanged. The sum is formed in int, so
    // 30000 + 10000 = 40000 is clamped to 32767 rather than wrapping.
    for (uint32_t i = 0; i + 1 < bytes; i += 2) {
        int16_t a;
        int16_t b;
        std::memcpy(&a, dst + i, 2);
        std::memcpy(&b, src + i, 2);
        const auto sum = static_cast<int16_t>(std::clamp(a + b, -32768, 32767));
        std::memcpy(dst + i, &sum, 2);
    }
}

void CAudioPlayerThread::MakePlayAudioData() {
    // At least one byte is requested so that a zero mix size is not mistaken for a failed
    // allocation. Zeroing the buffer makes slots with short or missing chunks add silence.
    auto* mix = static_cast<uint8_t*>(__malloc__(m_uiMixSize > 0 ? m_uiMixSize : 1));
    if (mix == nullptr) return;
    std::memset(mix, 0, m_uiMixSize);
    int32_t level = 0;
    bool mixed = false;
    bool anyQueue = false;
    {
        CMutexLock slots(m_slotsLock);
        for (uint32_t i = 0; i < m_uiSlotCount; ++i) {
            CAudioPlayerQueue* entry = m_slots[i];
            if (entry == nullptr) continue;
            anyQueue = true;
            CAudioBuffer* chunk = nullptr;
            {
                CMutexLock lock(entry->lock);
                chunk = entry->queue->Pop();
            }
            if (chunk == nullptr) continue;
            // A chunk is never read beyond its own length, whatever the mix size.
            MixingAudio(mix, chunk->data, std::min(m_uiMixSize, chunk->size));
            // The last slot of the array does not count towards the mix level.
            if (i + 1 < m_uiSlotCount) level = std::max(level, chunk->level);
            mixed = true;
            __free__(chunk->data);
            delete chunk;
        }
    }
    // With no slot left, Run stops mixing until SetUserInfo creates a queue again.
    if (!anyQueue) m_bMixing = false;
    // On a successful push the output takes ownership of mix. After a pass that popped nothing, a
    // stop, or a refused push, the mix is freed here.
    if (mixed && m_bStarted && m_pOutput->Push(level, mix, static_cast<int>(m_uiMixSize))) return;
    __free__(mix);
}

void CAudioPlayerThread::Run() {
    while (IsContinue()) {
        // The pause wait ends early only at Stop, since nothing else notifies m_sleepEvent.
        const uint32_t pause = CyclePause(static_cast<uint32_t>(m_clock.NowMs()));
        m_clock.Wait(m_sleepEvent, static_cast<int>(pause));
        if (!IsContinue()) break;
        // Each cycle then consumes one push notification, waiting without limit for it. A failed
        // wait skips the pass and starts another pause.
        if (!m_clock.Wait(m_event, -1) || !IsContinue()) continue;
        if (m_bMixing) MakePlayAudioData();
    }
}

// The trampolines recover the mixer from the context pointer given to the transfer buffer and to
// each queue.
void CAudioPlayerThread::_Playback(int level, void* pcm, int bytes, void* mixer) {
    static_cast<CAudioPlayerThread*>(mixer)->Playback(level, pcm, bytes);
}

void CAudioPlayerThread::_SendJitter(uint32_t slot, void* mixer) {
    static_cast<CAudioPlayerThread*>(mixer)->SendJitter(slot);
}

void CAudioPlayerThread::_OnAudioLevel(uint32_t slot, int32_t level, void* mixer) {
    static_cast<CAudioPlayerThread*>(mixer)->OnAudioLevel(slot, level);
}

void CAudioPlayerThread::Playback(int level, void* pcm, int bytes) {
    if (IsContinue() && m_pPlayCallback != nullptr) {
        m_pPlayCallback(level, static_cast<uint8_t*>(pcm), bytes, m_pUser);
        return;
    }
    __free__(pcm);  // the mixer has stopped: the mix is dropped
}

void CAudioPlayerThread::SendJitter(uint32_t slot) {
    // Jitter and level reports from the queues are dropped once the thread has been told to stop.
    if (IsContinue() && m_pJitterCallback != nullptr) m_pJitterCallback(slot, m_pUser);
}

void CAudioPlayerThread::OnAudioLevel(uint32_t slot, int32_t level) {
    if (IsContinue() && m_pLevelCallback != nullptr) m_pLevelCallback(slot, level, m_pUser);
}
