/*
 * Records video frames and microphone and speaker audio into one container file through FFmpeg.
 * Producers call recordVideo, recordMic and recordSpk, directly or through imageFrame, onScreen
 * and onScreenApp, and all go through append: the first sample of the kind that opens a file
 * starts the Writer, later ones are queued under queueMutex_ for a detached writer thread that
 * encodes them in order. stop raises the stop flags and requests a finish; writerLoop then drains
 * the queue, finishes the file, reports failures to the delegate and wakes waitUntilFinished.
 */
#include "recording/FuncRecorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>
#include <ctime>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/Dispatch.h"
#include "platform/MainBundle.h"
#include "platform/StringFormat.h"
#include "platform/UserDefaults.h"
#include "recording/DateTimeOverlay.h"
#include "services/LogFileManager.h"
#include "services/LogMessage.h"

namespace {

// append checks these counts: a frame arriving with 30 already queued is not queued, yet append
// still returns OK.
constexpr int kVideoQueueLimit = 30;   // frames waiting for the encoder
constexpr std::size_t kScreenBuffers = 4;  // desktop pictures kept for reuse
constexpr int kAudioQueueLimit = 400;  // audio buffers (about 8 s of 20 ms buffers)
// Video timestamps count 1/90000 s: a frame 33,333,333 ns after the first sample gets pts 3000.
constexpr int kVideoTimeScale = 90000;
constexpr int kIoBufferSize = 64 * 1024;
constexpr int kFuncRecorderLogErr = 0;
constexpr int kFuncRecorderLogInf = 2;

void funcRecorderLogLine(const QString& text, int level) {
    LogFileManager::write(text, level, false);
}

QString avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// The file written through a descriptor we created exclusively.
int ioWrite(void* opaque,
#if LIBAVFORMAT_VERSION_MAJOR >= 61
            const
#endif
            uint8_t* buf,
            int size) {
    // Writes the whole buffer, resuming after short writes and interrupted calls; FFmpeg gets size
    // on success or a negative AVERROR.
    const int fd = *static_cast<int*>(opaque);
    int done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, buf + done, static_cast<size_t>(size - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return AVERROR(errno);
        }
        done += static_cast<int>(n);
    }
    return size;
}

int64_t ioSeek(void* opaque, int64_t offset, int whence) {
    const int fd = *static_cast<int*>(opaque);
    // AVSEEK_SIZE asks for the file size without moving; AVSEEK_FORCE is a flag lseek would not
    // accept, so it is masked out.
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

}  // namespace

std::int64_t monotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // 2 s and 5 ns give 2,000,000,005.
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// One queued sample: image for Video, or pcm with its sample rate for Mic and Spk, and its time in
// the recorder clock's nanoseconds.
struct FuncRecorder::Item {
    Entry entry = Entry::Video;
    QImage image;
    QByteArray pcm;
    int rate = 0;
    std::int64_t ptsNs = 0;
};

namespace {

// One audio source's path: 16-bit PCM is resampled by swr into mono float samples, gathered in
// fifo and cut into encoder-sized frames; nextPts counts samples and stays -1 until the first
// sample sets the track's start.
struct AudioTrack {
    AVCodecContext* enc = nullptr;
    AVStream* stream = nullptr;
    SwrContext* swr = nullptr;
    int swrRate = 0;
    AVAudioFifo* fifo = nullptr;
    AVFrame* frame = nullptr;
    std::int64_t nextPts = -1;

    ~AudioTrack() {
        avcodec_free_context(&enc);
        swr_free(&swr);
        if (fifo) av_audio_fifo_free(fifo);
        av_frame_free(&frame);
    }
};

}  // namespace

// Encoders, streams and file of one recording. After startWriting hands it over, only writerLoop
// encodes with it; isDivideFile reads fd under queueMutex_.
struct FuncRecorder::Writer {
    int fd = -1;
    AVFormatContext* fmt = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* venc = nullptr;
    AVStream* vstream = nullptr;
    SwsContext* sws = nullptr;
    AVFrame* vframe = nullptr;
    std::int64_t lastVideoPts = -1;
    // The spacing of the latest two frames: the duration the encoder leaves
    // unset. Without one the file's last frame lasts nothing and players
    // (and readers) leave it out.
    std::int64_t videoFrameDuration = 0;
    AudioTrack mic, spk;
    AVPacket* packet = nullptr;
    std::int64_t startPtsNs = 0;
    // Tells finish whether there is a trailer to write.
    bool headerWritten = false;
    // Only the first error is kept.
    QString error;

    ~Writer() {
        avcodec_free_context(&venc);
        sws_freeContext(sws);
        av_frame_free(&vframe);
        av_packet_free(&packet);
        // With custom IO the format context does not own io, so io and its buffer are freed
        // separately below.
        if (fmt) avformat_free_context(fmt);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (fd >= 0) ::close(fd);
    }

    // Always false, so callers can return fail(...) directly.
    bool fail(const QString& what, int code) {
        if (error.isEmpty()) error = what + QStringLiteral(": ") + avError(code);
        return false;
    }

    bool writePackets(AVCodecContext* enc, AVStream* stream) {
        for (;;) {
            const int rc = avcodec_receive_packet(enc, packet);
            // EAGAIN means the encoder wants more input and EOF that it has been flushed; neither
            // is an error.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) return fail(QStringLiteral("encode"), rc);
            // Only video packets get this duration, the spacing of the last two frames or what
            // holdLastPicture set for the final one.
            if (enc == venc && packet->duration <= 0) packet->duration = videoFrameDuration;
            // Packets come in the encoder's time base and are rescaled to the stream's, which the
            // muxer may have changed when writing the header.
            av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int wrc = av_interleaved_write_frame(fmt, packet);
            if (wrc < 0) return fail(QStringLiteral("write"), wrc);
        }
    }

    bool encode(AVCodecContext* enc, AVStream* stream, AVFrame* frame) {
        const int rc = avcodec_send_frame(enc, frame);
        // EOF on send is tolerated, so sending a second null frame does not count as a failure.
        if (rc < 0 && rc != AVERROR_EOF) return fail(QStringLiteral("encode"), rc);
        return writePackets(enc, stream);
    }

    bool openAudio(AudioTrack& track, const char* name, int bitRate) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec) return false;
        track.enc = avcodec_alloc_context3(codec);
        track.enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
        track.enc->sample_rate = Rec::kAudioSampleRate;
        // Both sources are recorded as one channel each.
        av_channel_layout_default(&track.enc->ch_layout, 1);
        track.enc->bit_rate = bitRate;
        track.enc->time_base = AVRational{1, Rec::kAudioSampleRate};
        if (fmt->oformat->flags & AVFMT_GLOBALHEADER) track.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(track.enc, codec, nullptr) < 0) return false;
        track.stream = avformat_new_stream(fmt, nullptr);
        if (!track.stream) return false;
        track.stream->time_base = track.enc->time_base;
        avcodec_parameters_from_context(track.stream->codecpar, track.enc);
        av_dict_set(&track.stream->metadata, "handler_name", name, 0);
        // Room for one second of samples at first; writes into the fifo grow it as needed.
        track.fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 1, Rec::kAudioSampleRate);
        track.frame = av_frame_alloc();
        return track.fifo && track.frame;
    }

    bool openVideo(int width, int height, int bitRate) {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
        if (!codec) return fail(QStringLiteral("no H.264 encoder"), AVERROR_ENCODER_NOT_FOUND);
        venc = avcodec_alloc_context3(codec);
        venc->width = width;
        venc->height = height;
        venc->pix_fmt = AV_PIX_FMT_YUV420P;
        venc->time_base = AVRational{1, kVideoTimeScale};
        venc->framerate = AVRational{30, 1};
        venc->bit_rate = bitRate;
        venc->gop_size = 1;  // every frame a key frame
        venc->max_b_frames = 0;
        venc->thread_count = 2;
        // The result is not checked, so an encoder without a preset option still opens.
        av_opt_set(venc->priv_data, "preset", "veryfast", 0);
        if (fmt->oformat->flags & AVFMT_GLOBALHEADER) venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        const int rc = avcodec_open2(venc, codec, nullptr);
        if (rc < 0) return fail(QStringLiteral("video encoder"), rc);
        vstream = avformat_new_stream(fmt, nullptr);
        if (!vstream) return false;
        vstream->time_base = venc->time_base;
        avcodec_parameters_from_context(vstream->codecpar, venc);
        vframe = av_frame_alloc();
        vframe->format = AV_PIX_FMT_YUV420P;
        vframe->width = width;
        vframe->height = height;
        // Allocated once; writeVideo refills this frame for every picture.
        return av_frame_get_buffer(vframe, 0) == 0;
    }

    // Aspect-fit into the recording size over black.
    bool writeVideo(const QImage& source, std::int64_t ptsNs) {
        if (!venc || source.isNull()) return true;
        // A frame 0.5 s after the file's first sample gets pts 45000.
        const std::int64_t pts = av_rescale(ptsNs - startPtsNs, kVideoTimeScale, 1000000000LL);
        // Frames whose pts is not after the previous one are dropped, so video pts strictly
        // increases.
        if (pts < 0 || pts <= lastVideoPts) return true;  // out of order: dropped
        const QImage image = source.convertToFormat(QImage::Format_RGB32);
        const int W = venc->width, H = venc->height;
        const double scale = std::min(double(W) / image.width(), double(H) / image.height());
        // Even sizes and offsets keep the half-resolution chroma planes aligned: 1280x1024 into
        // 1920x1080 scales by 1.0547 to 1350x1080 at x offset 284, y offset 0.
        const int dw = std::clamp(static_cast<int>(image.width() * scale) & ~1, 2, W);
        const int dh = std::clamp(static_cast<int>(image.height() * scale) & ~1, 2, H);
        const int ox = ((W - dw) / 2) & ~1, oy = ((H - dh) / 2) & ~1;
        // The encoder may still reference the frame's buffers; if so, it gets fresh ones.
        if (av_frame_make_writable(vframe) < 0) return fail(QStringLiteral("frame"), AVERROR(ENOMEM));
        // The border is painted only when the picture does not fill the frame; 16 and 128 are the
        // luma and chroma values of black.
        if (dw != W || dh != H) {
            for (int y = 0; y < H; ++y) std::memset(vframe->data[0] + y * vframe->linesize[0], 16, W);
            for (int y = 0; y < H / 2; ++y) {
                std::memset(vframe->data[1] + y * vframe->linesize[1], 128, W / 2);
                std::memset(vframe->data[2] + y * vframe->linesize[2], 128, W / 2);
            }
        }
        // Cached: built again only when the source or target size changes.
        sws = sws_getCachedContext(sws, image.width(), image.height(), AV_PIX_FMT_BGRA, dw, dh,
                                   AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws) return fail(QStringLiteral("scale"), AVERROR(EINVAL));
        const uint8_t* src[1] = {image.constBits()};
        const int srcStride[1] = {static_cast<int>(image.bytesPerLine())};
        // Each plane's start is moved to the offset, the chroma planes by half of it, so the
        // picture lands centred inside the border.
        uint8_t* dst[3] = {vframe->data[0] + oy * vframe->linesize[0] + ox,
                           vframe->data[1] + (oy / 2) * vframe->linesize[1] + ox / 2,
                           vframe->data[2] + (oy / 2) * vframe->linesize[2] + ox / 2};
        sws_scale(sws, src, srcStride, 0, image.height(), dst, vframe->linesize);
        vframe->pts = pts;
        // Spacing is known from the second frame on; until then videoFrameDuration stays 0.
        if (lastVideoPts >= 0) videoFrameDuration = pts - lastVideoPts;
        lastVideoPts = pts;
        return encode(venc, vstream, vframe);
    }

    bool drainFifo(AudioTrack& track, bool final) {
        // 1024 samples when the encoder reports no fixed frame size.
        const int frameSize = track.enc->frame_size > 0 ? track.enc->frame_size : 1024;
        // Normally only full frames leave the fifo; the final drain also takes the remainder.
        while (av_audio_fifo_size(track.fifo) >= frameSize || (final && av_audio_fifo_size(track.fifo) > 0)) {
            const int available = av_audio_fifo_size(track.fifo);
            const int n = std::min(available, frameSize);
            av_frame_unref(track.frame);
            track.frame->format = AV_SAMPLE_FMT_FLTP;
            track.frame->sample_rate = Rec::kAudioSampleRate;
            av_channel_layout_default(&track.frame->ch_layout, 1);
            const bool smallLast = track.enc->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
            // An encoder without small-last-frame support gets a full frame, the missing samples
            // left silent by the memset, and nextPts moves by the padded count.
            track.frame->nb_samples = smallLast ? n : frameSize;
            if (av_frame_get_buffer(track.frame, 0) < 0)
                return fail(QStringLiteral("audio frame"), AVERROR(ENOMEM));
            // Mono planar audio has only plane 0.
            std::memset(track.frame->data[0], 0, sizeof(float) * track.frame->nb_samples);
            av_audio_fifo_read(track.fifo, reinterpret_cast<void**>(track.frame->data), n);
            track.frame->pts = track.nextPts;
            track.nextPts += track.frame->nb_samples;
            if (!encode(track.enc, track.stream, track.frame)) return false;
        }
        return true;
    }

    bool writeAudio(AudioTrack& track, const QByteArray& pcm, int rate, std::int64_t ptsNs) {
        if (!track.enc || rate <= 0 || pcm.size() < 2) return true;
        // The resampler is built again whenever the input rate changes.
        if (!track.swr || track.swrRate != rate) {
            swr_free(&track.swr);
            AVChannelLayout mono;
            av_channel_layout_default(&mono, 1);
            if (swr_alloc_set_opts2(&track.swr, &mono, AV_SAMPLE_FMT_FLTP, Rec::kAudioSampleRate, &mono,
                                    AV_SAMPLE_FMT_S16, rate, 0, nullptr) < 0 ||
                swr_init(track.swr) < 0)
                return fail(QStringLiteral("resample"), AVERROR(EINVAL));
            track.swrRate = rate;
        }
        // Only the first sample's time places the track; after that nextPts advances by sample
        // count alone. A first buffer 0.25 s after the file's start gives 0.25 × kAudioSampleRate.
        if (track.nextPts < 0)
            track.nextPts = std::max<std::int64_t>(
                0, av_rescale(ptsNs - startPtsNs, Rec::kAudioSampleRate, 1000000000LL));
        // Two bytes per 16-bit mono sample.
        const int inSamples = static_cast<int>(pcm.size() / 2);
        // An upper bound that includes samples the resampler is still holding back.
        const int outMax = swr_get_out_samples(track.swr, inSamples);
        if (outMax <= 0) return true;
        std::vector<float> out(static_cast<size_t>(outMax));
        uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(out.data())};
        const uint8_t* inPlanes[1] = {reinterpret_cast<const uint8_t*>(pcm.constData())};
        const int got = swr_convert(track.swr, outPlanes, outMax, inPlanes, inSamples);
        if (got < 0) return fail(QStringLiteral("resample"), got);
        av_audio_fifo_write(track.fifo, reinterpret_cast<void**>(outPlanes), got);
        return drainFifo(track, false);
    }

    bool finishAudio(AudioTrack& track) {
        if (!track.enc) return true;
        if (track.swr && track.nextPts >= 0) {
            std::vector<float> out(4096);
            uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(out.data())};
            // A null input flushes the samples the resampler still holds.
            const int got = swr_convert(track.swr, outPlanes, 4096, nullptr, 0);
            if (got > 0) av_audio_fifo_write(track.fifo, reinterpret_cast<void**>(outPlanes), got);
        }
        // A track that never got a sample starts at 0, so its flush has a valid pts.
        if (track.nextPts < 0) track.nextPts = 0;
        // The null frame makes the encoder emit its remaining packets.
        return drainFifo(track, true) && encode(track.enc, track.stream, nullptr);
    }

    // A picture that stops changing (the camera-off mark, a still tile) is
    // written once. Without a later frame it lasts nothing and readers drop
    // it, so the last picture is repeated where the sound ends. The last
    // frame lasts until the sound ends: given the spacing of the two before
    // it, a picture that came after a long pause (a stalled camera) would
    // run the video that much past the end of the recording.
    bool holdLastPicture() {
        // Nothing to hold when no frame was written.
        if (lastVideoPts < 0) return true;
        std::int64_t endPts = lastVideoPts;
        for (const AudioTrack* track : {&mic, &spk}) {
            if (!track->enc || track->nextPts < 0) continue;
            // The sound's end in samples: those already encoded plus those still in the fifo,
            // converted below to 1/90000 s.
            const std::int64_t samples = track->nextPts + (track->fifo ? av_audio_fifo_size(track->fifo) : 0);
            endPts = std::max(endPts, av_rescale(samples, kVideoTimeScale, Rec::kAudioSampleRate));
        }
        const std::int64_t step = videoFrameDuration > 0 ? videoFrameDuration : kVideoTimeScale / 15;
        // When the sound ends within one step of the last frame, no frame is added and only the
        // last frame's duration is set.
        if (endPts - step <= lastVideoPts) {
            // Until the sound ends, and at least a frame (of 1/15 s at most).
            videoFrameDuration =
                std::max(endPts - lastVideoPts, std::min<std::int64_t>(step, kVideoTimeScale / 15));
            return true;
        }
        // Otherwise the last picture is encoded again one step before the sound ends: last frame
        // at 90000, step 3000, sound ending at 180000 gives a repeat at 177000 lasting 3000.
        videoFrameDuration = step;
        // vframe still holds the last picture, so it is sent again unchanged.
        vframe->pts = lastVideoPts = endPts - step;
        return encode(venc, vstream, vframe);
    }

    bool finish() {
        bool ok = error.isEmpty();
        // Video goes first, because holdLastPicture reads the audio tracks' fifo sizes before
        // their final drain empties them.
        if (ok && venc) ok = holdLastPicture() && encode(venc, vstream, nullptr);
        if (ok) ok = finishAudio(mic) && finishAudio(spk);
        // Without a header nothing was muxed; io is flushed so everything reaches fd before fsync.
        if (headerWritten) {
            const int rc = av_write_trailer(fmt);
            if (rc < 0 && ok) ok = fail(QStringLiteral("trailer"), rc);
            avio_flush(io);
        }
        if (fd >= 0) {
            // EINVAL from fsync means the descriptor cannot be synced, which is not treated as an
            // error.
            if (::fsync(fd) != 0 && errno != EINVAL && ok) ok = fail(QStringLiteral("sync"), AVERROR(errno));
            if (::close(fd) != 0 && ok) ok = fail(QStringLiteral("close"), AVERROR(errno));
            // Cleared so the destructor does not close the descriptor again.
            fd = -1;
        }
        return ok;
    }
};

std::shared_ptr<FuncRecorder> FuncRecorder::create(const RecorderParams& params, RecordingClock clock,
                                                   RecordingScreenCapture* screen) {
    // The encoders' progress lines are not for the user's terminal.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)quiet;
    // Held by shared_ptr from the start, since the writer thread and the queued tasks take shared
    // or weak references from it.
    std::shared_ptr<FuncRecorder> recorder(new FuncRecorder(params, std::move(clock), screen));
    // A desktop or conference-window recording without a picture is no recording.
    if (!recorder->attachScreen()) return nullptr;
    return recorder;
}

FuncRecorder::FuncRecorder(const RecorderParams& params, RecordingClock clock, RecordingScreenCapture* screen)
    : params_(params),
      clock_(clock ? std::move(clock) : RecordingClock(&monotonicNanoseconds)),
      screen_(screen) {
    // Width and height are made even, as the 4:2:0 video format needs.
    const QSize even = Rec::evenSize(QSize(params_.width, params_.height));
    params_.width = even.width();
    params_.height = even.height();
    onScreenQueue_ = DispatchQueue::createSerial("com.quorix.recDesktop");
    onAppScreenQueue_ = DispatchQueue::createSerial("com.quorix.recWebConf");
    funcRecorderLogLine(StringWithFormat(QString::fromUtf8(kLogMsgRecordingVideoBitrate),
                                         Rec::videoBitRate(params_.height, params_.videoQuality)),
                        kFuncRecorderLogInf);
    funcRecorderLogLine(
        StringWithFormat(QString::fromUtf8(kLogMsgRecordingAudioBitrate), Rec::audioBitRate(params_.aacKbps)),
        kFuncRecorderLogInf);
}

bool FuncRecorder::usesScreen() const {
    // Audio-only files and other targets take no screen capture.
    return screen_ != nullptr && params_.fileType != Rec::REC_FILE_TYPE_AUDIO &&
           (params_.targetType == Rec::REC_TARGET_CONF || params_.targetType == Rec::REC_TARGET_DESKTOP);
}

bool FuncRecorder::attachScreen() {
    if (!usesScreen()) return true;
    if (screen_->startRecording(params_.targetType, this)) return true;
    screenModeEnded_.store(true);  // nothing to end
    return false;
}

FuncRecorder::~FuncRecorder() {
    // A started file keeps its recorder alive until finished, so only the
    // screen capture mode can be left here.
    stop();
}

QDateTime FuncRecorder::recStartTime() const {
    std::lock_guard lock(startTimeMutex_);
    return recStartTime_;
}

std::int64_t FuncRecorder::failureResult() const {
    // A sample turned away after stop reports STOPPED rather than FAILED.
    return isStopProcessing_.load() ? Rec::REC_APPEND_STOPPED : Rec::REC_APPEND_FAILED;
}

// Runs on the appending thread while append holds lock_.
bool FuncRecorder::startWriting(Item first) {
    std::function<void()> hook;
    {
        std::lock_guard lock(queueMutex_);
        hook = writerStartHook_;
    }
    // Copied under queueMutex_ and run outside it, before anything is opened.
    if (hook) hook();
    auto w = std::make_unique<Writer>();
    w->startPtsNs = first.ptsNs;
    const QByteArray path = QFile::encodeName(params_.filePath);
    const auto startFailed = [this](const QString& description, const QString& reason) {
        status_.store(Status::Failed);
        funcRecorderLogLine(
            StringWithFormat(QString::fromUtf8(kLogMsgRecordingStartWritingErr), 3L, description, reason),
            kFuncRecorderLogErr);
        return false;
    };
    // Never overwrite: the file must not exist yet.
    w->fd = ::open(path.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0644);
    // O_EXCL makes an existing file fail here; startFailed gets the error text as description and
    // the path as reason.
    if (w->fd < 0) return startFailed(QString::fromUtf8(std::strerror(errno)), params_.filePath);
    // Removes only the file this call created, then reports like any start failure.
    const auto abandon = [&](const QString& description) {
        ::close(w->fd);
        w->fd = -1;
        ::unlink(path.constData());  // the file we created, still empty
        return startFailed(description, params_.filePath);
    };
    if (avformat_alloc_output_context2(&w->fmt, nullptr, Rec::containerName(params_.fileType), nullptr) < 0 ||
        !w->fmt)
        return abandon(QStringLiteral("container"));
    // The path is given to the muxer only as its url; writing goes through the custom io.
    av_freep(&w->fmt->url);
    w->fmt->url = av_strdup(path.constData());
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    // &w->fd is the opaque pointer ioWrite and ioSeek read the descriptor through; it lives in the
    // same Writer as io.
    w->io = avio_alloc_context(buffer, kIoBufferSize, 1, &w->fd, nullptr, &ioWrite, &ioSeek);
    if (!w->io) {
        av_free(buffer);
        return abandon(QStringLiteral("output"));
    }
    w->fmt->pb = w->io;
    // Marks pb as the caller's, so avformat does not close it; ~Writer frees it.
    w->fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The muxer buffers at most one second (in microseconds) of one stream while waiting for the
    // others.
    w->fmt->max_interleave_delta = 1000000;
    w->packet = av_packet_alloc();
    if (Rec::hasVideo(params_.fileType) &&
        !w->openVideo(params_.width, params_.height, Rec::videoBitRate(params_.height, params_.videoQuality)))
        return abandon(w->error.isEmpty() ? QStringLiteral("video input") : w->error);
    if (Rec::hasAudio(params_.fileType)) {
        const int bitRate = Rec::audioBitRate(params_.aacKbps);
        // Both tracks are opened even if only one source ever supplies sound.
        if (!w->openAudio(w->mic, "mic", bitRate)) {
            funcRecorderLogLine(
                StringWithFormat(QString::fromUtf8(kLogMsgRecordingSetUpErr), QStringLiteral("mic")),
                kFuncRecorderLogErr);
            return abandon(QStringLiteral("mic"));
        }
        if (!w->openAudio(w->spk, "spk", bitRate)) {
            funcRecorderLogLine(
                StringWithFormat(QString::fromUtf8(kLogMsgRecordingSetUpErr), QStringLiteral("spk")),
                kFuncRecorderLogErr);
            return abandon(QStringLiteral("spk"));
        }
    }
    const int rc = avformat_write_header(w->fmt, nullptr);
    if (rc < 0) return abandon(avError(rc));
    w->headerWritten = true;
    {
        // The first sample goes in with the writer: a stop that came while the
        // writer was starting finishes the file right after it.
        std::lock_guard lock(queueMutex_);
        writer_ = std::move(w);
        // Counted like any queued sample, so writerLoop's decrement balances it.
        ++(first.entry == Entry::Video ? queuedVideo_ : queuedAudio_);
        queue_.push_back(std::move(first));
    }
    status_.store(Status::Writing);
    // The writer thread keeps the recorder alive until its file is finished,
    // so whoever gives the recorder up never waits for the file.
    std::thread([self = shared_from_this()] { self->writerLoop(); }).detach();
    return true;
}

void FuncRecorder::preparationRec() {
    funcRecorderLogLine(
        StringWithFormat(QString::fromUtf8(kLogMsgRecordingRecTime), params_.timerCountVal / 60),
        kFuncRecorderLogInf);
    {
        std::lock_guard lock(startTimeMutex_);
        recStartTime_ = QDateTime::currentDateTime();
    }
    // The time limit starts with the writer, not with the recorder.
    armTimeLimit();
    UserDefaults& defaults = UserDefaults::standard();
    const auto integer = [&defaults](const char* key) {
        return defaults.integerForKey(QString::fromLatin1(key));
    };
    bool divide = true;
    std::int64_t value = 0;
    switch (params_.fileType) {
        case Rec::REC_FILE_TYPE_MP4:
        case Rec::REC_FILE_TYPE_VIDEO:
            // A stored 1 turns rotation off for the type; any other value leaves it on.
            divide = integer("KeyRecordingMp4Rotate") != 1;
            value = integer("KeyRecordingMp4RotateVal");
            break;
        case Rec::REC_FILE_TYPE_AUDIO:
            divide = integer("KeyRecordingAudioRotate") != 1;
            value = integer("KeyRecordingAudioRotateVal");
            break;
        default:
            // Other file types always rotate.
            value = integer("KeyRecordingMovRotateVal");
            break;
    }
    isDivide_.store(divide);
    // divideValue_ is only updated when rotation is on.
    if (divide) divideValue_.store(Rec::divideValue(value));
}

void FuncRecorder::armTimeLimit() {
    // Each arming gets a fresh token; stop sets it, and the scheduled task then does nothing.
    auto token = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard lock(startTimeMutex_);
        recTimer_ = token;
    }
    if (isStopProcessing_.load()) token->store(true);  // stopped while the writer started
    std::weak_ptr<FuncRecorder> weak = weak_from_this();
    // Runs after timerCountVal seconds, negative counted as 0; setting the token first lets
    // onStopTimer run at most once per arming.
    mainQueue().after(std::chrono::seconds(std::max(0, params_.timerCountVal)), [weak, token] {
        if (token->load()) return;
        auto self = weak.lock();
        if (!self) return;
        token->store(true);
        if (auto* d = self->delegate_.load()) d->onStopTimer(self.get());
    });
}

bool FuncRecorder::isDivideFile() {
    std::int64_t bytes = 0;
    {
        std::lock_guard lock(queueMutex_);
        struct stat st {};
        // Under queueMutex_, so writerLoop cannot reset writer_ during the fstat.
        if (writer_ && writer_->fd >= 0 && ::fstat(writer_->fd, &st) == 0) {
            bytes = st.st_size;
        } else {
            funcRecorderLogLine(
                StringWithFormat(QString::fromUtf8(kLogMsgRecordingGetFileSizeErr),
                                 QString::fromUtf8(std::strerror(errno)), params_.filePath, QString()),
                kFuncRecorderLogErr);
        }
    }
    // After a failed fstat the size stays 0 and the error is logged.
    if (Rec::fileSizeMegabytes(bytes) < divideValue_.load()) return false;
    funcRecorderLogLine(QString::fromUtf8(kLogMsgRecordingRotate), kFuncRecorderLogInf);
    return true;
}

bool FuncRecorder::isReadyForMoreVideo() const {
    std::lock_guard lock(queueMutex_);
    return queuedVideo_ < kVideoQueueLimit;
}

bool FuncRecorder::isReadyForMoreAudio() const {
    std::lock_guard lock(queueMutex_);
    return queuedAudio_ < kAudioQueueLimit;
}

std::int64_t FuncRecorder::append(Entry entry, const AudioSample* audio, const VideoSample* video) {
    if (isStopProcessing_.load()) return Rec::REC_APPEND_STOPPED;
    // lock_ serialises appends, so only one of them can start the writer.
    std::lock_guard guard(lock_);
    const bool audioOnly = params_.fileType == Rec::REC_FILE_TYPE_AUDIO;
    // The kind that opens a file: video for files with video, any audio for audio-only files.
    const bool starting = audioOnly ? entry != Entry::Video : entry == Entry::Video;
    const std::int64_t pts = video ? video->ptsNs : audio->ptsNs;
    if (starting && !isRec_.load() && status_.load() != Status::Writing) {
        if (status_.load() == Status::Failed || isStopProcessing_.load()) return failureResult();
        {
            // From here a quit wait waits for this file too.
            std::lock_guard lock(queueMutex_);
            // Set before startWriting, so a waitUntilFinished from here on waits for this file.
            finished_ = false;
        }
        Item first;
        first.entry = entry;
        first.ptsNs = pts;
        if (video) {
            first.image = video->image;
        } else {
            first.pcm = audio->pcm;
            first.rate = audio->rate;
        }
        if (!startWriting(std::move(first))) {
            std::lock_guard lock(queueMutex_);
            finished_ = true;
            finishedCond_.notify_all();
            return failureResult();
        }
        // A stop during startWriting leaves isRec_ false; its finish request still ends the file.
        isRec_.store(!isStopProcessing_.load());
        preparationRec();
        return Rec::REC_APPEND_OK;  // the sample went in with the writer
    }
    // Until a file is started, samples of the other kind are dropped with OK, such as mic audio
    // before the first video frame.
    if (!isRec_.load()) return Rec::REC_APPEND_OK;
    const bool inputExists =
        entry == Entry::Video ? Rec::hasVideo(params_.fileType) : Rec::hasAudio(params_.fileType);
    const bool ready = entry == Entry::Video ? isReadyForMoreVideo() : isReadyForMoreAudio();
    // A sample for a missing input or a full queue is not queued but still reports OK.
    if (inputExists && ready && status_.load() == Status::Writing) {
        bool check = false;
        if (isDivide_.load()) {
            if (entry == Entry::Video) {
                // Rotation is checked on video samples; on audio only for audio-only files or
                // while the camera-off still stands without the overlay, when no video frames keep
                // coming.
                check = !audioOnly;
            } else {
                std::lock_guard lock(cameraOffMutex_);
                check = audioOnly || (!params_.isEnableTimeStamp && cameraOff_ && !cameraOffImage_.isNull());
            }
        }
        // The sample that triggers a rotation is not queued; the delegate is told instead.
        if (check && isDivideFile()) {
            if (auto* d = delegate_.load()) d->onDivideFile(this);
            return Rec::REC_APPEND_OK;
        }
        std::lock_guard lock(queueMutex_);
        // Checked under the same lock writerLoop waits on, so nothing is queued once a finish is
        // requested.
        if (finishRequested_) return Rec::REC_APPEND_STOPPED;
        Item item;
        item.entry = entry;
        item.ptsNs = pts;
        if (video) {
            item.image = video->image;
            ++queuedVideo_;
        } else {
            item.pcm = audio->pcm;
            item.rate = audio->rate;
            ++queuedAudio_;
        }
        queue_.push_back(std::move(item));
        queueCond_.notify_one();
        return Rec::REC_APPEND_OK;
    }
    // A failed writer is reported whichever input the sample was for.
    if (isRec_.load() && status_.load() == Status::Failed) return failureResult();
    return Rec::REC_APPEND_OK;
}

std::int64_t FuncRecorder::recordMic(const AudioSample& sample) {
    return append(Entry::Mic, &sample, nullptr);
}
std::int64_t FuncRecorder::recordSpk(const AudioSample& sample) {
    return append(Entry::Spk, &sample, nullptr);
}
std::int64_t FuncRecorder::recordVideo(const VideoSample& sample) {
    return append(Entry::Video, nullptr, &sample);
}

QImage FuncRecorder::scaledForRecording(const QImage& image) {
    // Wider images are scaled to 1920 wide with the same proportions: 3840x2160 becomes 1920x1080.
    if (image.width() <= 1920) return image;
    const float factor = 1920.0f / static_cast<float>(image.width());
    return image.scaled(1920, static_cast<int>(static_cast<float>(image.height()) * factor),
                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::int64_t FuncRecorder::imageFrame(const QImage& image) {
    if (isStopProcessing_.load()) return Rec::REC_APPEND_STOPPED;
    if (image.isNull()) {
        funcRecorderLogLine(
            StringWithFormat(QString::fromUtf8(kLogMsgRecordingPixelErr), QStringLiteral("err1")),
            kFuncRecorderLogErr);
        return Rec::REC_APPEND_OK;
    }
    QImage frame = scaledForRecording(image).convertToFormat(QImage::Format_RGB32);
    // The overlay is drawn into the scaled copy, never into the caller's image.
    if (params_.isEnableTimeStamp)
        DateTimeOverlay::compose(frame, QDateTime::currentDateTime(), params_.timeRecColorOfString,
                                 params_.timeRecColorOfBack, DateTimeOverlay::storedSize(),
                                 DateTimeOverlay::storedCorner());
    // The time is taken after scaling and the overlay.
    return recordVideo(VideoSample{std::move(frame), clock_()});
}

std::int64_t FuncRecorder::onMyVideo(const QImage& image) {
    return imageFrame(image);
}
std::int64_t FuncRecorder::onOtherVideo(const QImage& image) {
    return imageFrame(image);
}
std::int64_t FuncRecorder::onMyCameraOff(const QImage& image) {
    return imageFrame(image);
}

void FuncRecorder::writeCameraOffImage() {
    QImage still;
    {
        std::lock_guard lock(cameraOffMutex_);
        if (cameraOffImage_.isNull()) {
            // The bundled file first, the Qt resource as fallback; the loaded image is kept until
            // the camera comes back on.
            if (auto path = MainBundle::pathForResource(QStringLiteral("video_image_camera_off"),
                                                        QStringLiteral("bmp")))
                cameraOffImage_.load(*path);
            if (cameraOffImage_.isNull())
                cameraOffImage_.load(QStringLiteral(":/images/video_image_camera_off.bmp"));
        }
        still = cameraOffImage_;
    }
    // A failed append stops the recording through the delegate.
    if (onMyCameraOff(still) == Rec::REC_APPEND_FAILED) {
        if (auto* d = delegate_.load()) d->onStopTimer(this);
    }
}

void FuncRecorder::setCameraOffForRec(bool off) {
    if (!off) {
        std::lock_guard lock(cameraOffMutex_);
        cameraOff_ = false;
        // Setting the token ends any pending tick of the overlay timer.
        if (cameraOffTimer_) cameraOffTimer_->store(true);
        cameraOffTimer_.reset();
        cameraOffImage_ = QImage();
        return;
    }
    {
        std::lock_guard lock(cameraOffMutex_);
        cameraOff_ = true;
    }
    writeCameraOffImage();
    std::lock_guard lock(cameraOffMutex_);
    // Repeating is only needed with the overlay, and one timer at a time is enough.
    if (!params_.isEnableTimeStamp || cameraOffTimer_) return;
    auto token = std::make_shared<std::atomic<bool>>(false);
    cameraOffTimer_ = token;
    std::weak_ptr<FuncRecorder> weak = weak_from_this();
    // Rewrites the still image every second so that the overlay clock runs.
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [weak, token, tick] {
        if (token->load()) {
            *tick = nullptr;  // breaks the cycle
            return;
        }
        auto self = weak.lock();
        if (!self) {
            *tick = nullptr;
            return;
        }
        self->writeCameraOffImage();
        mainQueue().after(std::chrono::seconds(1), [tick] {
            if (*tick) (*tick)();
        });
    };
    mainQueue().after(std::chrono::seconds(1), [tick] {
        if (*tick) (*tick)();
    });
}

void FuncRecorder::onScreen(int width, int height, int bytesPerRow, const std::uint8_t* pixels) {
    // Rejects rows too short for 4 bytes per pixel.
    if (!pixels || width <= 0 || height <= 0 || bytesPerRow < width * 4) return;
    // Copy before returning: the capture's buffer is only lent for the call.
    // Into a picture of an earlier frame that nobody holds any more when
    // there is one: a new one of a whole screen is a fresh mapping whose
    // every page faults in.
    QImage* target = nullptr;
    // A picture is detached when only the ring still references it, that is, the writer has
    // dropped its copy.
    for (QImage& spare : screenBuffers_)
        if (spare.isDetached() && spare.width() == width && spare.height() == height) {
            // The writer's last reading of it comes before its release of it.
            std::atomic_thread_fence(std::memory_order_acquire);
            target = &spare;
            break;
        }
    if (target == nullptr) {
        QImage fresh(width, height, QImage::Format_RGB32);
        if (fresh.isNull()) return;
        // The ring holds at most 4; dropping the oldest leaves any copy still held elsewhere
        // valid.
        if (screenBuffers_.size() >= kScreenBuffers) screenBuffers_.erase(screenBuffers_.begin());
        screenBuffers_.push_back(std::move(fresh));
        target = &screenBuffers_.back();
    }
    // Written while only the ring holds it, so nothing is copied on write.
    for (int y = 0; y < height; ++y)
        std::memcpy(target->scanLine(y), pixels + static_cast<size_t>(y) * bytesPerRow,
                    static_cast<size_t>(width) * 4);
    // Shares the ring's data, so the picture is not reused until this copy and the writer's are
    // gone.
    const QImage copy = *target;
    const std::int64_t pts = clock_();
    std::weak_ptr<FuncRecorder> weak = weak_from_this();
    onScreenQueue_->async([weak, copy, pts] {
        auto self = weak.lock();
        if (!self) return;
        std::int64_t result = Rec::REC_APPEND_OK;
        // With the overlay, imageFrame scales, stamps and takes its own time; without it, the
        // frame goes in unscaled with the capture time.
        if (self->params_.isEnableTimeStamp) {
            result = self->imageFrame(copy);
        } else {
            result = self->recordVideo(VideoSample{copy, pts});
        }
        if (result == Rec::REC_APPEND_FAILED)
            if (auto* d = self->delegate_.load()) d->onStopFromScreenCapture(Rec::REC_TARGET_DESKTOP);
    });
}

void FuncRecorder::onScreenApp(const QImage& image) {
    // A reference of our own: the image is shared, and copied only if the
    // capture ever wrote to it again.
    const QImage copy = image;
    std::weak_ptr<FuncRecorder> weak = weak_from_this();
    onAppScreenQueue_->async([weak, copy] {
        auto self = weak.lock();
        if (!self) return;
        if (self->imageFrame(copy) == Rec::REC_APPEND_FAILED)
            if (auto* d = self->delegate_.load()) d->onStopFromScreenCapture(Rec::REC_TARGET_CONF);
    });
}

void FuncRecorder::stop() {
    // Set first, so samples arriving from now on get STOPPED.
    isStopProcessing_.store(true);
    {
        std::lock_guard lock(cameraOffMutex_);
        if (cameraOffTimer_) cameraOffTimer_->store(true);
        cameraOffTimer_.reset();
    }
    isRec_.store(false);
    // The capture registered at creation ends with every stop, also one
    // before the first sample.
    if (usesScreen() && !screenModeEnded_.exchange(true)) screen_->stopRecording(params_.targetType, this);
    {
        std::lock_guard lock(startTimeMutex_);
        if (recTimer_) recTimer_->store(true);
    }
    // Asked for under the queue's lock, where a first sample that is starting
    // the writer right now publishes it: whichever comes second sees the
    // other, so a started file is always finished. A recorder that never
    // starts its writer leaves no file.
    std::lock_guard lock(queueMutex_);
    // writerLoop sees this after the queued items, which are still written.
    finishRequested_ = true;
    queueCond_.notify_one();
}

void FuncRecorder::setWriterStartHook(std::function<void()> hook) {
    std::lock_guard lock(queueMutex_);
    writerStartHook_ = std::move(hook);
}

void FuncRecorder::writerLoop() {
    for (;;) {
        Item item;
        {
            std::unique_lock lock(queueMutex_);
            // Wakes for a new item or a finish request; the loop ends only when the queue is
            // empty.
            queueCond_.wait(lock, [this] { return !queue_.empty() || finishRequested_; });
            if (queue_.empty()) break;  // finish requested and everything written
            item = std::move(queue_.front());
            queue_.pop_front();
        }
        // Only this thread resets writer_, after the loop, so reading it here needs no lock.
        Writer& w = *writer_;
        bool ok = true;
        // After an error, items are still taken off and counted down, but not encoded.
        if (w.error.isEmpty()) {
            switch (item.entry) {
                case Entry::Video:
                    ok = w.writeVideo(item.image, item.ptsNs);
                    break;
                case Entry::Mic:
                    ok = w.writeAudio(w.mic, item.pcm, item.rate, item.ptsNs);
                    break;
                case Entry::Spk:
                    ok = w.writeAudio(w.spk, item.pcm, item.rate, item.ptsNs);
                    break;
            }
        }
        {
            std::lock_guard lock(queueMutex_);
            if (item.entry == Entry::Video)
                --queuedVideo_;
            else
                --queuedAudio_;
        }
        // Logged once: the first failure moves the status away from Writing.
        if (!ok && status_.load() == Status::Writing) {
            status_.store(Status::Failed);
            funcRecorderLogLine(StringWithFormat(QString::fromUtf8(kLogMsgRecordingWritingErr), 3L, w.error,
                                                 params_.filePath),
                                kFuncRecorderLogErr);
        }
    }
    const bool ok = writer_->finish();
    const QString error = writer_->error;
    {
        std::lock_guard lock(queueMutex_);
        // Reset under the lock because isDivideFile reads writer_ under it.
        writer_.reset();
    }
    status_.store(ok ? Status::Completed : Status::Failed);
    if (!ok) {
        funcRecorderLogLine(
            StringWithFormat(QString::fromUtf8(kLogMsgRecordingFailed), error, params_.filePath, QString()),
            kFuncRecorderLogErr);
        if (auto* d = delegate_.load()) d->onRecoderError(error);
    }
    std::lock_guard lock(queueMutex_);
    // Set last, so a waiter that wakes sees the final status and any reported error.
    finished_ = true;
    finishedCond_.notify_all();
}

bool FuncRecorder::waitUntilFinished(std::chrono::milliseconds timeout) {
    std::unique_lock lock(queueMutex_);
    // Returns false when the timeout passes before the writer finishes.
    return finishedCond_.wait_for(lock, timeout, [this] { return finished_; });
}
