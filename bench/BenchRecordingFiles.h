// The recording benchmarks' yardstick and reader: the bare libraries writing
// H.264 video into an MP4 file with the recorder's encoder settings
// (libswscale from BGRA, libx264 through libavcodec, libavformat), and what
// a finished file holds.
#pragma once

#include <QString>
#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "recording/RecordingRules.h"

namespace bench {

// Sets up the whole pipeline in its constructor, then takes pictures through write and ends with
// one finish. A failed step leaves ok_ false, after which write and finish return false without
// touching the encoder.
class BareVideoWriter {
public:
    BareVideoWriter(const QString& path, int width, int height) : width_(width), height_(height) {
        const QByteArray file = path.toUtf8();
        // If the MP4 context cannot be made, ok_ stays false and the object only waits to be
        // destroyed.
        if (avformat_alloc_output_context2(&fmt_, nullptr, "mp4", file.constData()) < 0) return;
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        enc_ = avcodec_alloc_context3(codec);
        enc_->width = width;
        enc_->height = height;
        enc_->pix_fmt = AV_PIX_FMT_YUV420P;
        // A 90 kHz time base lets callers pass pts90k unchanged: frame 3 at 30 fps is 3 * 3000 =
        // 9000.
        enc_->time_base = AVRational{1, 90000};
        enc_->framerate = AVRational{30, 1};
        enc_->bit_rate = Rec::videoBitRate(height, 10);  // the recorder at the default quality
        // With a group size of 1 and no B-frames, every frame is a keyframe and packets leave in
        // input order.
        enc_->gop_size = 1;
        enc_->max_b_frames = 0;
        enc_->thread_count = 2;
        av_opt_set(enc_->priv_data, "preset", "veryfast", 0);
        // MP4 keeps the codec headers in the container, so the encoder must emit them as extradata
        // rather than in the stream.
        if (fmt_->oformat->flags & AVFMT_GLOBALHEADER) enc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // Later steps chain with &&, so the first failure sticks, though the frame, scaler and
        // packet are still allocated.
        ok_ = avcodec_open2(enc_, codec, nullptr) == 0;
        stream_ = avformat_new_stream(fmt_, nullptr);
        stream_->time_base = enc_->time_base;
        // Copied after avcodec_open2, so the stream parameters include the extradata made on open.
        avcodec_parameters_from_context(stream_->codecpar, enc_);
        ok_ = ok_ && avio_open(&fmt_->pb, file.constData(), AVIO_FLAG_WRITE) >= 0;
        ok_ = ok_ && avformat_write_header(fmt_, nullptr) >= 0;
        frame_ = av_frame_alloc();
        frame_->format = AV_PIX_FMT_YUV420P;
        frame_->width = width;
        frame_->height = height;
        // One frame buffer, allocated here and reused for every picture.
        av_frame_get_buffer(frame_, 0);
        sws_ = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                              nullptr, nullptr, nullptr);
        packet_ = av_packet_alloc();
    }
    ~BareVideoWriter() {
        av_packet_free(&packet_);
        sws_freeContext(sws_);
        av_frame_free(&frame_);
        avcodec_free_context(&enc_);
        if (fmt_ && fmt_->pb) avio_closep(&fmt_->pb);
        avformat_free_context(fmt_);
    }
    BareVideoWriter(const BareVideoWriter&) = delete;
    BareVideoWriter& operator=(const BareVideoWriter&) = delete;

    // One BGRA picture at `pts90k` (90 kHz).
    bool write(const uint8_t* pixels, int bytesPerRow, std::int64_t pts90k) {
        if (!ok_) return false;
        // The encoder may still hold a reference to the previous picture's buffer; this gives the
        // frame a buffer of its own before it is overwritten.
        av_frame_make_writable(frame_);
        const uint8_t* src[1] = {pixels};
        const int stride[1] = {bytesPerRow};
        sws_scale(sws_, src, stride, 0, height_, frame_->data, frame_->linesize);
        frame_->pts = pts90k;
        // A send failure still drains packets already encoded, but it turns every later write and
        // finish into false.
        ok_ = avcodec_send_frame(enc_, frame_) == 0;
        drain();
        return ok_;
    }
    // Flushes the encoder and writes the file's end.
    bool finish() {
        if (!ok_) return false;
        // A null frame puts the encoder into draining, so drain collects every packet still held
        // before the trailer.
        avcodec_send_frame(enc_, nullptr);
        drain();
        return av_write_trailer(fmt_) == 0;
    }

private:
    void drain() {
        // Loops while a packet is ready; more input needed or end of stream ends it.
        while (avcodec_receive_packet(enc_, packet_) == 0) {
            // Needed because avformat_write_header may change the stream's time base from the
            // encoder's.
            av_packet_rescale_ts(packet_, enc_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            av_interleaved_write_frame(fmt_, packet_);
        }
    }

    int width_, height_;
    bool ok_ = false;
    AVFormatContext* fmt_ = nullptr;
    AVCodecContext* enc_ = nullptr;
    AVStream* stream_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* sws_ = nullptr;
    AVPacket* packet_ = nullptr;
};

// What a finished file holds: video packets and seconds of the first two audio tracks.
struct FileContents {
    int videoFrames = 0;
    double audioSeconds[2] = {0, 0};
};

// Reads every packet. On an open failure it answers all zeros.
inline FileContents ReadBack(const QString& path) {
    FileContents contents;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.toUtf8().constData(), nullptr, nullptr) < 0) return contents;
    if (avformat_find_stream_info(fmt, nullptr) >= 0) {
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(fmt, packet) >= 0) {
            const AVStream* stream = fmt->streams[packet->stream_index];
            if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                ++contents.videoFrames;
            } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                // The audio track number counts the audio streams before this one: with video,
                // audio, audio, stream 2 is track 1.
                int track = 0;
                for (unsigned i = 0; i < unsigned(packet->stream_index); ++i)
                    if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) ++track;
                if (track < 2)
                    contents.audioSeconds[track] += double(packet->duration) * av_q2d(stream->time_base);
            }
            // Each packet is released before the next read reuses it.
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&fmt);
    return contents;
}

}  // namespace bench
