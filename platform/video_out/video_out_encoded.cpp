// Films for players and browsers through libavformat and libavcodec: H.264 (libx264; MPEG-4
// part 2 where it is missing) with AAC in MP4, QuickTime and Matroska, VP9 with Opus in WebM,
// all yuv420p. Frames are converted from the window's indices through one table of the
// palette's Y, U and V, scaled by whole factors where the size allows, and only where they
// changed; every frame is encoded, so the film keeps a steady rate (an unchanged one costs the
// encoder a few bytes). The packets wait in memory until the sound is known, then the file
// is written interleaved.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/internal/video_out_writers.h"

namespace {

// The buffer starts zeroed and has the size libavutil names for its messages. For a code it does
// not know, av_strerror still fills in a generic text, so the result can go straight into a
// problem message.
std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// A null name is an empty slot that FindEncoder skips. Sound has names alone and no fallback by
// id, so a system with none of them cannot make the film at all.
struct Choice {
    const char* video[2];  // encoders by name, the first found is used
    AVCodecID videoFallback;
    const char* audio[2];
};

// Expects the extension in lower case. Anything but webm gets the H.264 and AAC pair, even an
// extension nobody knows: refusing that is left to avformat_alloc_output_context2 in Open.
Choice ChoiceFor(const std::string& extension) {
    if (extension == "webm") return {{"libvpx-vp9", nullptr}, AV_CODEC_ID_NONE, {"libopus", "opus"}};
    return {{"libx264", nullptr}, AV_CODEC_ID_MPEG4, {"aac", nullptr}};
}

// Reads exactly two entries of `names`, so a list passed here must have two, with null for an
// unused one. Names come before the id because an id alone would take whichever encoder libavcodec
// prefers for that format.
const AVCodec* FindEncoder(const char* const* names, AVCodecID fallback) {
    for (int i = 0; i < 2; ++i)
        if (names[i])
            if (const AVCodec* c = avcodec_find_encoder_by_name(names[i])) return c;
    return fallback != AV_CODEC_ID_NONE ? avcodec_find_encoder(fallback) : nullptr;
}

// Calls must come in the order Open, Frame for each picture, Finish. Open finds the encoders and
// creates the file, the first Frame starts the video encoder, and Finish adds the sound stream
// before anything is written through the muxer. The first failure stays in `problem` and makes
// later calls return false.
class EncodedOut final : public VideoOut {
public:
    explicit EncodedOut(const VideoOutSettings& settings) : settings(settings) {}

    // Works from whatever state the film reached, as the libav free functions accept null
    // pointers. The file is closed before the format context goes, because avformat_free_context
    // does not close `pb` itself.
    ~EncodedOut() override {
        for (AVPacket*& p : packets) av_packet_free(&p);
        av_frame_free(&picture);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format) {
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
        if (!finished) RemoveUnfinished(path);
    }

    // Both encoders have to be present even for a film that turns out silent: whether there is
    // sound is not known until Finish, when all the pictures are already encoded.
    bool Open(const char* name, std::string& why) {
        av_log_set_level(AV_LOG_QUIET);  // failures are told through the results, once
        path = name;
        const char* dot = std::strrchr(name, '.');
        // The kind asked for in the settings wins over the file name; with neither, the extension
        // is empty.
        std::string extension = !settings.kind.empty() ? settings.kind : dot ? dot + 1 : "";
        // The cast keeps bytes above 127 from reaching tolower as negative values, for which its
        // behaviour is undefined.
        for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
        // libavformat knows mkv by its muxer's name, while mp4, mov and webm are muxer names
        // already. `muxer` may point into `extension`, so the string must stay unchanged until the
        // context is allocated.
        const char* muxer = extension == "mkv" ? "matroska" : extension.c_str();
        const Choice choice = ChoiceFor(extension);
        videoCodec = FindEncoder(choice.video, choice.videoFallback);
        audioCodec = FindEncoder(choice.audio, AV_CODEC_ID_NONE);
        if (!videoCodec || !audioCodec) {
            why = std::string("no ") + (!videoCodec ? choice.video[0] : choice.audio[0]) +
                  " encoder in this system's libavcodec";
            return false;
        }
        // The muxer is given by name, so libavformat need not guess it from the path, which would
        // fail for a device or a pipe.
        if (avformat_alloc_output_context2(&format, nullptr, muxer, name) < 0 || !format) {
            why = "libavformat writes no such file";
            return false;
        }
        const int opened = avio_open(&format->pb, name, AVIO_FLAG_WRITE);
        if (opened < 0) {
            why = "cannot create it: " + AvError(opened);
            return false;
        }
        return true;
    }

    // Compares the view with what the picture already shows, converts the part that differs and
    // sends the whole picture to the encoder.
    bool Frame(const DCView& view, bool same) override {
        if (!problem.empty()) return false;
        // The encoder needs the picture's size, which may be the window's, so it is started by the
        // first frame and not by Open.
        if (!video && !BeginVideo(view)) return false;
        if (view.width != sourceWidth || view.height != sourceHeight) {
            problem = "the window changed its size during the film";
            return false;
        }
        ViewColours(view, colours);
        RECT area{0, 0, int16_t(sourceWidth), int16_t(sourceHeight)};
        // The first frame converts everything, as there is nothing to compare with. Later, an
        // empty rectangle stands for "nothing changed"; the caller's `same` gives it without a
        // comparison, provided `shown` is filled.
        if (frames > 0) area = same && shown.size() == colours.size() ? RECT{0, 0, 0, 0} : ChangedArea(shown.data(), colours.data(), sourceWidth, sourceHeight);
        if (area.right > area.left) {
            // The encoder may still hold a reference to this buffer from an earlier frame. Making
            // it writable copies the pixels in that case, so the frames it holds stay intact and
            // the parts not converted below carry over.
            const int made = av_frame_make_writable(picture);
            if (made < 0) return Fail("cannot convert a frame: " + AvError(made));
            Convert(view, area);
            // `shown` now matches the picture again, and the old buffer is reused for the next
            // frame's colours. An unchanged frame skips this, as `shown` is already right.
            shown.swap(colours);
        }
        // Times count in frames, since the encoder's time base is 1/fps: at 30 fps, frame 45
        // stands for 1.5 seconds.
        picture->pts = frames;
        ++frames;
        return Encode(video, picture, videoStreamIndex);
    }

    // The order matters: the video encoder is drained, the sound encoded, and the header written
    // once both streams exist, since no stream can be added after it. Packets, trailer and close
    // follow.
    bool Finish(const VideoOutSound& sound) override {
        if (problem.empty() && frames == 0) problem = "no frame was recorded";
        if (!problem.empty()) return false;
        // A null frame tells the encoder that no more come, which releases the frames it held back
        // for look-ahead or reordering.
        if (!Encode(video, nullptr, videoStreamIndex)) return false;
        const bool withSound = sound.rate > 0 && sound.channels > 0;
        if (withSound && !EncodeSound(sound)) return false;
        AVDictionary* options = nullptr;
        // Faststart moves the index of an MP4 or QuickTime file to its front, so a browser can
        // begin playing before it has loaded the whole file.
        if (std::strcmp(format->oformat->name, "mp4") == 0 || std::strcmp(format->oformat->name, "mov") == 0)
            av_dict_set(&options, "movflags", "+faststart", 0);
        int result = avformat_write_header(format, &options);
        av_dict_free(&options);
        if (result < 0) return Fail(WriteProblemOf(result));
        for (AVPacket*& p : packets) {
            AVStream* stream = format->streams[p->stream_index];
            // Packets carry their encoder's time base, but avformat_write_header may have chosen
            // another for the stream. Matroska counts milliseconds, for instance, so frame 45 at
            // 30 fps goes from 45 to 1500.
            av_packet_rescale_ts(p, p->stream_index == videoStreamIndex ? video->time_base : audio->time_base,
                                 stream->time_base);
            result = av_interleaved_write_frame(format, p);
            // The muxer has taken over the packet's data, so this frees the empty shell. It also
            // nulls the list's entry, which lets the destructor walk the list after a failure
            // halfway.
            av_packet_free(&p);
            if (result < 0) return Fail(WriteProblemOf(result));
        }
        packets.clear();
        result = av_write_trailer(format);
        if (result < 0) return Fail(WriteProblemOf(result));
        // Closing flushes the last buffered bytes, so a full disk may show up only here.
        // `finished` is therefore set after it, and until then the destructor treats the file as
        // unfinished.
        result = avio_closep(&format->pb);
        if (result < 0 || format->pb) return Fail(WriteProblemOf(result));
        finished = true;
        return true;
    }

private:
    // Keeps the first reason, as later failures tend to follow from it, and returns false so that
    // callers can write `return Fail(...)`.
    bool Fail(std::string why) {
        if (problem.empty()) problem = std::move(why);
        return false;
    }

    std::string WriteProblemOf(int code) {
        // The output context remembers its own error, which says more than the code the muxer
        // passed on, such as a full disk.
        if (format && format->pb && format->pb->error < 0) code = format->pb->error;
        return code == AVERROR(ENOSPC) || code == AVERROR(EIO) || code < 0 ? "cannot write it: " + AvError(code)
                                                                            : "cannot write it";
    }

    // Runs once, from the first Frame. Fields, flags and options have to be set before
    // avcodec_open2, and the stream's parameters are copied after it, because opening the encoder
    // produces the header data they include.
    bool BeginVideo(const DCView& view) {
        sourceWidth = view.width;
        sourceHeight = view.height;
        // The picture's size: asked, or the window's; yuv420p wants even sides, so an odd
        // one gets its last row or column twice.
        int w = settings.width > 0 ? settings.width : sourceWidth;
        int h = settings.height > 0 ? settings.height : sourceHeight;
        w += w & 1;
        h += h & 1;
        video = avcodec_alloc_context3(videoCodec);
        picture = av_frame_alloc();
        AVStream* stream = avformat_new_stream(format, nullptr);
        if (!video || !picture || !stream) return Fail("out of memory");
        videoStreamIndex = stream->index;
        video->width = w;
        video->height = h;
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        video->time_base = AVRational{1, settings.fps};
        video->framerate = AVRational{settings.fps, 1};
        // A key frame comes at least every ten seconds, and at least every 600 frames: 30 fps
        // gives 300, while 100 fps is held at 600. Longer gaps save bytes but make seeking slower.
        video->gop_size = std::min(settings.fps * 10, 600);
        // These tags tell the player how to turn the picture back into RGB. They must agree with
        // the formulas in Convert, or the colours shift.
        video->color_range = AVCOL_RANGE_MPEG;
        video->colorspace = AVCOL_SPC_SMPTE170M;
        video->color_primaries = AVCOL_PRI_SMPTE170M;
        video->color_trc = AVCOL_TRC_SMPTE170M;
        // Such containers keep the encoder's parameters once in the file's header instead of
        // repeating them in the stream.
        if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        const int quality = settings.quality;
        // Goes by the encoder found and not by the extension, since an mp4 may have fallen back to
        // MPEG-4 part 2, which takes other options.
        if (videoCodec->id == AV_CODEC_ID_H264) {
            av_dict_set_int(&options, "crf", quality >= 0 ? quality : 23, 0);
        } else if (videoCodec->id == AV_CODEC_ID_VP9) {
            av_dict_set_int(&options, "crf", quality >= 0 ? quality : 24, 0);
            // With a bit rate of 0 the VP9 encoder holds the quality constant; any other value
            // would act as a limit on the rate.
            video->bit_rate = 0;
            av_dict_set(&options, "deadline", "good", 0);
            av_dict_set_int(&options, "cpu-used", 4, 0);
            av_dict_set_int(&options, "row-mt", 1, 0);
        } else {
            // MPEG-4 part 2 has no rate factor: a fixed quantiser of about the same quality.
            video->flags |= AV_CODEC_FLAG_QSCALE;
            // The default gives quantiser 3; a quality of 30 gives 30 / 6 = 5, and 0 is raised to
            // 2. FF_QP2LAMBDA brings the quantiser to the scale global_quality uses.
            video->global_quality = FF_QP2LAMBDA * std::clamp(quality >= 0 ? quality / 6 : 3, 2, 31);
        }
        const int opened = avcodec_open2(video, videoCodec, &options);
        av_dict_free(&options);
        if (opened < 0) return Fail(std::string("cannot start the ") + videoCodec->name + " encoder: " + AvError(opened));
        stream->time_base = video->time_base;
        stream->avg_frame_rate = video->framerate;
        if (avcodec_parameters_from_context(stream->codecpar, video) < 0) return Fail("out of memory");
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = w;
        picture->height = h;
        // Needs the format and size set above. Rows may be padded for alignment, which is why
        // Convert steps by `linesize` and not by the width.
        if (av_frame_get_buffer(picture, 0) < 0) return Fail("out of memory");
        // Which window column and row each picture pixel shows.
        columns.resize(size_t(w));
        rows.resize(size_t(h));
        // The size before it was made even, so the scale is not stretched by the added row or
        // column.
        const int shownWidth = settings.width > 0 ? settings.width : sourceWidth;
        const int shownHeight = settings.height > 0 ? settings.height : sourceHeight;
        // Scaling 320 columns to 800, pixel 5 shows column 5 * 320 / 800 = 2. For a window 321
        // wide the picture has 322, and pixel 321 is held at 320, repeating the last column. The
        // values never decrease, which Convert's search for its borders relies on.
        for (int x = 0; x < w; ++x) columns[size_t(x)] = std::min(sourceWidth - 1, int(int64_t(std::min(x, shownWidth - 1)) * sourceWidth / shownWidth));
        for (int y = 0; y < h; ++y) rows[size_t(y)] = std::min(sourceHeight - 1, int(int64_t(std::min(y, shownHeight - 1)) * sourceHeight / shownHeight));
        return true;
    }

    // The picture's pixels that show `area` of the window, from its indices and colours.
    void Convert(const DCView& view, const RECT& area) {
        // Built anew on each call because the palette may have changed since the last one. Sixteen
        // bits are needed as the scaled chroma reaches 4 * 240 = 960.
        int16_t y8[256], u8[256], v8[256];
        for (int i = 0; i < 256; ++i) {
            const double r = view.colors[i].peRed, g = view.colors[i].peGreen, b = view.colors[i].peBlue;
            // BT.601 in limited range; chroma kept at four times its scale for the 2 x 2 average.
            y8[i] = int16_t(std::lround(16 + 219 * (0.299 * r + 0.587 * g + 0.114 * b) / 255));
            u8[i] = int16_t(std::lround(4 * (128 + 224 * (-0.168736 * r - 0.331264 * g + 0.5 * b) / 255)));
            v8[i] = int16_t(std::lround(4 * (128 + 224 * (0.5 * r - 0.418688 * g - 0.081312 * b) / 255)));
        }
        const int w = video->width, h = video->height;
        // The picture's rows and columns that show the area (even-aligned for the chroma).
        int top = 0, bottom = h, left = 0, right = w;
        while (top < h && rows[size_t(top)] < area.top) ++top;
        while (bottom > top && rows[size_t(bottom - 1)] >= area.bottom) --bottom;
        while (left < w && columns[size_t(left)] < area.left) ++left;
        while (right > left && columns[size_t(right - 1)] >= area.right) --right;
        // Widens the area outwards to whole 2 x 2 blocks, since four pixels share one chroma
        // sample: rows 5 to 6 (bottom 7) become 4 to 7 (bottom 8). The picture's sides are even,
        // so this stays inside it and y + 1 and x + 1 below are valid.
        top &= ~1;
        left &= ~1;
        bottom = std::min(h, bottom + (bottom & 1));
        right = std::min(w, right + (right & 1));
        for (int y = top; y < bottom; y += 2) {
            const BYTE* row0 = view.top + rows[size_t(y)] * view.pitch;
            const BYTE* row1 = view.top + rows[size_t(y + 1)] * view.pitch;
            uint8_t* luma0 = picture->data[0] + ptrdiff_t(y) * picture->linesize[0];
            uint8_t* luma1 = luma0 + picture->linesize[0];
            // The chroma planes have half the rows and half the columns, hence y / 2 here and x /
            // 2 below.
            uint8_t* cb = picture->data[1] + ptrdiff_t(y / 2) * picture->linesize[1];
            uint8_t* cr = picture->data[2] + ptrdiff_t(y / 2) * picture->linesize[2];
            for (int x = left; x < right; x += 2) {
                const BYTE a = row0[columns[size_t(x)]], b = row0[columns[size_t(x + 1)]];
                const BYTE c = row1[columns[size_t(x)]], d = row1[columns[size_t(x + 1)]];
                luma0[x] = uint8_t(y8[a]);
                luma0[x + 1] = uint8_t(y8[b]);
                luma1[x] = uint8_t(y8[c]);
                luma1[x + 1] = uint8_t(y8[d]);
                // Four values at four times the scale make sixteen, so dividing by 16 averages
                // them and adding 8 first rounds. Four grey pixels give (4 * 512 + 8) / 16 = 128,
                // the neutral value.
                cb[x / 2] = uint8_t(std::clamp((u8[a] + u8[b] + u8[c] + u8[d] + 8) / 16, 16, 240));
                cr[x / 2] = uint8_t(std::clamp((v8[a] + v8[b] + v8[c] + v8[d] + 8) / 16, 16, 240));
            }
        }
    }

    // Sends a frame (null: the end) and keeps what comes out.
    bool Encode(AVCodecContext* encoder, AVFrame* frame, int streamIndex) {
        int result = avcodec_send_frame(encoder, frame);
        if (result < 0) return Fail(std::string("the ") + encoder->codec->name + " encoder failed: " + AvError(result));
        for (;;) {
            // Each round needs a packet of its own, because the list keeps it until Finish writes
            // it or the destructor frees it.
            AVPacket* packet = av_packet_alloc();
            if (!packet) return Fail("out of memory");
            result = avcodec_receive_packet(encoder, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
                av_packet_free(&packet);
                return true;
            }
            if (result < 0) {
                av_packet_free(&packet);
                return Fail(std::string("the ") + encoder->codec->name + " encoder failed: " + AvError(result));
            }
            // The encoder knows nothing of streams; Finish uses this number to pick both the
            // stream and the time base.
            packet->stream_index = streamIndex;
            packets.push_back(packet);
        }
    }

    // Expects a rate and a channel count above zero, and must run before the file's header is
    // written, as it adds a stream.
    bool EncodeSound(const VideoOutSound& sound) {
        audio = avcodec_alloc_context3(audioCodec);
        AVStream* stream = avformat_new_stream(format, nullptr);
        if (!audio || !stream) return Fail("out of memory");
        audioStreamIndex = stream->index;
        // The mix's own rate where the encoder takes it (AAC does); Opus is made at 48 kHz.
        int rate = int(sound.rate);
        if (audioCodec->supported_samplerates) {
            int best = 0;
            // The list ends with 0. An exact match stays once found; otherwise the highest rate
            // wins, so 44100 against a list topped by 48000 becomes 48000.
            for (const int* r = audioCodec->supported_samplerates; *r; ++r)
                if (*r == rate || (best != rate && *r > best)) best = *r;
            if (best == 0) best = rate;
            rate = best;
        }
        audio->sample_rate = rate;
        audio->sample_fmt = audioCodec->sample_fmts ? audioCodec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
        // Takes the encoder's first format among the three that the loop filling the blocks can
        // write.
        for (const AVSampleFormat* f = audioCodec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
            if (*f == AV_SAMPLE_FMT_FLTP || *f == AV_SAMPLE_FMT_FLT || *f == AV_SAMPLE_FMT_S16) {
                audio->sample_fmt = *f;
                break;
            }
        av_channel_layout_default(&audio->ch_layout, int(sound.channels));
        audio->bit_rate = sound.channels == 1 ? 96000 : 160000;
        audio->time_base = AVRational{1, rate};
        // libavcodec's own "opus" encoder is marked experimental and refuses to open without this.
        audio->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
        if (format->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int result = avcodec_open2(audio, audioCodec, nullptr);
        if (result < 0) return Fail(std::string("cannot start the ") + audioCodec->name + " encoder: " + AvError(result));
        stream->time_base = audio->time_base;
        if (avcodec_parameters_from_context(stream->codecpar, audio) < 0) return Fail("out of memory");

        // The frames' length of sound exactly, silence after what was captured, at the
        // encoder's rate as packed floats.
        const int64_t length = int64_t(frames) * int64_t(sound.rate) / settings.fps;
        std::vector<int16_t> samples(size_t(length) * sound.channels, 0);
        std::copy_n(sound.samples.begin(), std::min(samples.size(), sound.samples.size()), samples.begin());
        const int64_t total = int64_t(frames) * rate / settings.fps;
        // The 64 extra frames leave room for the resampler's rounding. The buffer starts as
        // silence, and `total` frames of it are encoded even if the resampler makes slightly
        // fewer.
        std::vector<float> converted(size_t(total + 64) * sound.channels, 0.0f);
        SwrContext* resampler = nullptr;
        AVChannelLayout layout;
        av_channel_layout_default(&layout, int(sound.channels));
        result = swr_alloc_set_opts2(&resampler, &layout, AV_SAMPLE_FMT_FLT, rate, &layout, AV_SAMPLE_FMT_S16,
                                     int(sound.rate), 0, nullptr);
        int made = 0;
        if (result >= 0 && swr_init(resampler) >= 0) {
            uint8_t* out[1] = {reinterpret_cast<uint8_t*>(converted.data())};
            const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples.data())};
            const int room = int(converted.size() / sound.channels);
            made = swr_convert(resampler, out, room, in, int(length));
            // When the rate changes, the resampler holds back some samples for its filter. A call
            // without input brings them out, placed right behind those already made.
            if (made >= 0 && made < room) {
                uint8_t* rest[1] = {reinterpret_cast<uint8_t*>(converted.data() + size_t(made) * sound.channels)};
                const int tail = swr_convert(resampler, rest, room - made, nullptr, 0);
                made = tail >= 0 ? made + tail : tail;
            }
        }
        swr_free(&resampler);
        if (made < 0) return Fail("cannot convert the sound for the encoder");
        // A frame size of 0 means the encoder takes blocks of any length, so 1024 is as good as
        // another.
        const int frameSize = audio->frame_size > 0 ? audio->frame_size : 1024;
        AVFrame* block = av_frame_alloc();
        if (!block) return Fail("out of memory");
        const int channels = int(sound.channels);
        bool ok = true;
        for (int64_t at = 0; at < total && ok; at += frameSize) {
            // The last block holds what is left: 66150 frames in blocks of 1024 make 64 full ones
            // and one of 614.
            const int n = int(std::min<int64_t>(frameSize, total - at));
            // The encoder may still refer to the previous block's buffer, so each round lets go of
            // it and gets a new one. This also clears the fields, which is why they are all set
            // again.
            av_frame_unref(block);
            block->format = audio->sample_fmt;
            block->sample_rate = rate;
            block->nb_samples = n;
            if (av_channel_layout_copy(&block->ch_layout, &audio->ch_layout) < 0 || av_frame_get_buffer(block, 0) < 0) {
                ok = Fail("out of memory");
                break;
            }
            const float* from = converted.data() + size_t(at) * size_t(channels);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c) {
                    // The source is interleaved. Planar float wants a separate plane for each
                    // channel, the other two formats one interleaved plane. For 16 bits, a full
                    // 1.0 would become 32768 and is held at 32767.
                    const float v = from[size_t(i) * size_t(channels) + size_t(c)];
                    if (audio->sample_fmt == AV_SAMPLE_FMT_FLTP)
                        reinterpret_cast<float*>(block->data[c])[i] = v;
                    else if (audio->sample_fmt == AV_SAMPLE_FMT_FLT)
                        reinterpret_cast<float*>(block->data[0])[i * channels + c] = v;
                    else
                        reinterpret_cast<int16_t*>(block->data[0])[i * channels + c] =
                            int16_t(std::clamp(std::lround(v * 32768.0f), -32768L, 32767L));
                }
            // Counted in sample frames, matching the time base of 1/rate.
            block->pts = at;
            ok = Encode(audio, block, audioStreamIndex);
        }
        av_frame_free(&block);
        return ok && Encode(audio, nullptr, audioStreamIndex);
    }

    VideoOutSettings settings;
    std::string path;
    // Set at the very end of Finish; while false, the destructor removes the file.
    bool finished = false;
    const AVCodec* videoCodec = nullptr;
    const AVCodec* audioCodec = nullptr;
    AVFormatContext* format = nullptr;
    // Null until the first frame, which is how Frame knows that it still has to call BeginVideo.
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVFrame* picture = nullptr;
    int videoStreamIndex = 0, audioStreamIndex = 1;
    int sourceWidth = 0, sourceHeight = 0;
    // For each picture column and row, the window's column or row it shows; fixed for the whole
    // film.
    std::vector<int> columns, rows;
    // `colours` is the frame being looked at, `shown` the one the picture holds.
    std::vector<uint32_t> colours, shown;
    // Owned here, with times still in the encoders' units; all the video comes before the sound.
    std::vector<AVPacket*> packets;
};

}  // namespace

// The reason is kept in a local string because the half-opened writer is destroyed on return.
// `problem` may be null if the caller does not want it.
std::unique_ptr<VideoOut> OpenEncodedOut(const char* path, const VideoOutSettings& settings, std::string* problem) {
    auto out = std::make_unique<EncodedOut>(settings);
    std::string why;
    if (!out->Open(path, why)) {
        if (problem) *problem = why;
        return nullptr;
    }
    return out;
}
