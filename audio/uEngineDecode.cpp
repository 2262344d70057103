/*
 * Decodes a song file into mono float samples at a requested rate, and re-encodes a song as Ogg
 * Vorbis, both through FFmpeg. SoundStream reads the file through a QFile-backed AVIOContext and
 * hands each decoded frame to a callback. Resampler converts those frames to one target layout,
 * sample format and rate, and trims output past the length the file states. VorbisWriter queues
 * converted samples in a FIFO and encodes them in frames of the encoder's size. FFmpeg failures
 * travel as AvFailure and become EAppError in the two entry points, where the file names are
 * known; TunoramaSoundEngine hands out a static table of the entry points.
 */
#include "uSoundEngine.h"

#include "AppError.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace {

// FFmpeg's reason for a failure, carried up to where the file's name is known.
struct AvFailure {
    // Text from av_strerror or a fixed phrase; it becomes the part after the colon in the message
    // raised for the user.
    QString why;
};

// Fills a zeroed buffer of FFmpeg's maximum error-text size, so the returned text is always
// terminated.
QString avErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// Used wherever an FFmpeg call returns a negative code; because it throws, callers need no return
// after it.
[[noreturn]] void avFail(int code) { throw AvFailure{avErrorText(code)}; }

// The one form of decode error shown to the user, with the path in the platform's separators.
[[noreturn]] void cannotDecode(const QString &file, const QString &why)
{
    throw EAppError(QStringLiteral("The song file %1 cannot be decoded: %2.")
                        .arg(QDir::toNativeSeparators(file), why));
}

// Size of each AVIOContext buffer, for reading and writing alike.
constexpr int kIoBufferSize = 64 * 1024;
// Caps only the sample reservation at twenty minutes of audio; longer songs still decode, the
// vector just grows past it.
constexpr int kReserveSeconds = 20 * 60;

// FFmpeg would print its own notes about damaged files; the messages raised here say it.
void quietLibraries()
{
    // call_once sets the global log level a single time even when several threads open files at
    // once.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// Reads through QFile, so any file name works and nothing is taken for a protocol.
int readPacket(void *opaque, uint8_t *buffer, int size)
{
    // FFmpeg expects AVERROR_EOF rather than 0 at the end, so a zero-byte read maps to it; a
    // failed read becomes EIO.
    const qint64 n = static_cast<QFile *>(opaque)->read(reinterpret_cast<char *>(buffer), size);
    if (n < 0)
        return AVERROR(EIO);
    return n == 0 ? AVERROR_EOF : int(n);
}

// AVSEEK_FORCE is only a hint and is masked off; AVSEEK_SIZE asks for the size without moving.
// Example: offset -10 with SEEK_END on a 1000-byte file seeks to 990 and returns 990.
int64_t seekFile(void *opaque, int64_t offset, int whence)
{
    auto *file = static_cast<QFile *>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE)
        return file->size();
    qint64 position = offset;
    if (whence == SEEK_CUR)
        position += file->pos();
    else if (whence == SEEK_END)
        position += file->size();
    else if (whence != SEEK_SET)
        return AVERROR(EINVAL);
    return file->seek(position) ? position : AVERROR(EIO);
}

#if LIBAVFORMAT_VERSION_MAJOR >= 61
// From libavformat 61 the callback takes a const buffer, hence two signatures. A short write
// counts as failure, and the QSaveFile then holds its own error for the caller to check.
int writePacket(void *opaque, const uint8_t *buffer, int size)
#else
int writePacket(void *opaque, uint8_t *buffer, int size)
#endif
{
    auto *file = static_cast<QSaveFile *>(opaque);
    return file->write(reinterpret_cast<const char *>(buffer), size) == size ? size : AVERROR(EIO);
}

// An AVIOContext over a Qt file, freed with its buffer.
struct IoContext {
    // Owns the buffer too once allocation succeeds; the destructor frees io->buffer rather than
    // the pointer allocated here, since FFmpeg may swap the buffer.
    AVIOContext *io = nullptr;
    // writing selects a write context with writePacket, otherwise a read context with readPacket
    // and seekFile; device must outlive this object.
    IoContext(QIODevice *device, bool writing)
    {
        auto *buffer = static_cast<unsigned char *>(av_malloc(kIoBufferSize));
        if (!buffer)
            avFail(AVERROR(ENOMEM));
        if (writing)
            io = avio_alloc_context(buffer, kIoBufferSize, 1, device, nullptr, writePacket, nullptr);
        else
            io = avio_alloc_context(buffer, kIoBufferSize, 0, device, readPacket, nullptr, seekFile);
        // If the context cannot be made, the buffer is still ours and is freed before throwing.
        if (!io) {
            av_free(buffer);
            avFail(AVERROR(ENOMEM));
        }
    }
    ~IoContext()
    {
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
    IoContext(const IoContext &) = delete;
    IoContext &operator=(const IoContext &) = delete;
};

// Deleters so the FFmpeg objects are released on every exit, including the throws from avFail.
struct PacketFree {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct CodecFree {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct InputClose {
    void operator()(AVFormatContext *f) const { avformat_close_input(&f); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;

// The first sound stream of a file with its decoder open.
class SoundStream {
public:
    // Each step throws AvFailure on failure; members already built, such as the open QFile and the
    // IO context, are released by their own destructors.
    explicit SoundStream(const QString &file) : fFile(file)
    {
        quietLibraries();
        if (!fIn.open(QIODevice::ReadOnly))
            throw AvFailure{fIn.errorString()};
        fSize = fIn.size();
        fIo = std::make_unique<IoContext>(&fIn, false);
        AVFormatContext *format = avformat_alloc_context();
        if (!format)
            avFail(AVERROR(ENOMEM));
        // Set before avformat_open_input so all reading goes through fIo; AVFMT_FLAG_CUSTOM_IO
        // keeps closing the input from freeing fIo's context.
        format->pb = fIo->io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        // The name only helps the format probe; the bytes come through fIo.
        const QByteArray name = QFile::encodeName(file);
        int r = avformat_open_input(&format, name.constData(), nullptr, nullptr);
        if (r < 0)
            avFail(r);  // avformat_open_input has freed the context
        fFormat.reset(format);
        r = avformat_find_stream_info(fFormat.get(), nullptr);
        if (r < 0)
            avFail(r);
        const AVCodec *codec = nullptr;
        // Picks the best audio stream and its decoder in one call; a negative result means either
        // no decoder or no audio stream.
        fIndex = av_find_best_stream(fFormat.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (fIndex == AVERROR_DECODER_NOT_FOUND)
            throw AvFailure{QStringLiteral("no decoder for its kind of sound")};
        if (fIndex < 0)
            throw AvFailure{QStringLiteral("it holds no sound")};
        fCodec.reset(avcodec_alloc_context3(codec));
        if (!fCodec)
            avFail(AVERROR(ENOMEM));
        const AVStream *stream = fFormat->streams[fIndex];
        r = avcodec_parameters_to_context(fCodec.get(), stream->codecpar);
        if (r < 0)
            avFail(r);
        // Gives the decoder the stream's time base so frame timestamps are read in it.
        fCodec->pkt_timebase = stream->time_base;
        r = avcodec_open2(fCodec.get(), codec, nullptr);
        if (r < 0)
            avFail(r);
    }

    SoundStream(const SoundStream &) = delete;
    SoundStream &operator=(const SoundStream &) = delete;

    // As reported by the opened decoder; the conversion uses them as the Vorbis rate and, capped
    // at two, the channel count.
    int rate() const { return fCodec->sample_rate; }
    int channels() const { return fCodec->ch_layout.nb_channels; }

    // The sound's length as the file states it, in seconds; negative when the file does not
    // say (a length guessed from the bit rate does not count).
    double statedDuration() const
    {
        // A length derived from the bit rate counts as unstated, so frameLimit never trims to a
        // guess.
        if (fFormat->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
            return -1;
        // The stream's own duration comes first, converted from its time base, e.g. 441000 ticks
        // at 1/44100 give 10 s; the container's duration in AV_TIME_BASE units comes second.
        const AVStream *stream = fFormat->streams[fIndex];
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            return double(stream->duration) * av_q2d(stream->time_base);
        if (fFormat->duration != AV_NOPTS_VALUE && fFormat->duration > 0)
            return double(fFormat->duration) / AV_TIME_BASE;
        return -1;
    }

    // A rough length for reserving memory, also when only guessed.
    double roughDuration() const
    {
        // Falls back to the container duration even when it is only estimated; 0 when unknown,
        // which leaves a reservation of one sample.
        const double stated = statedDuration();
        if (stated > 0)
            return stated;
        return fFormat->duration != AV_NOPTS_VALUE ? double(fFormat->duration) / AV_TIME_BASE : 0.0;
    }

    // Gives every decoded frame to sink; position reports the share of the file read (0..1).
    // Damaged packets are skipped as a player would; only a file of which nothing decodes fails.
    template <typename Sink, typename Position>
    void decode(Sink &&sink, Position &&position, const std::atomic<bool> *cancel)
    {
        PacketPtr packet(av_packet_alloc());
        FramePtr frame(av_frame_alloc());
        if (!packet || !frame)
            avFail(AVERROR(ENOMEM));
        // lastError keeps the latest failure for the message when nothing decodes; decoded records
        // that at least one frame reached the sink.
        int lastError = 0;
        bool decoded = false;
        // Drains every frame the decoder has ready; EAGAIN means it wants another packet and EOF
        // that it is drained, neither an error. A decoding error ends this drain but not the file.
        const auto receive = [&] {
            for (;;) {
                const int r = avcodec_receive_frame(fCodec.get(), frame.get());
                if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                    return;
                if (r < 0) {
                    lastError = r;
                    return;
                }
                decoded = true;
                sink(frame.get());
                // Unref before the next receive so the one frame object can be reused.
                av_frame_unref(frame.get());
            }
        };
        for (;;) {
            // Checked once per packet, so a cancel takes effect within one packet's work.
            if (cancel && cancel->load(std::memory_order_relaxed))
                throw EAudioCancelled();
            const int r = av_read_frame(fFormat.get(), packet.get());
            if (r < 0) {
                // A read error other than EOF ends reading like EOF but is remembered for the
                // message.
                if (r != AVERROR_EOF)
                    lastError = r;
                break;
            }
            if (packet->stream_index == fIndex) {
                const int sent = avcodec_send_packet(fCodec.get(), packet.get());
                // A rejected packet is skipped rather than fatal; EAGAIN is not recorded as an
                // error.
                if (sent < 0 && sent != AVERROR(EAGAIN))
                    lastError = sent;
                receive();
            }
            av_packet_unref(packet.get());
            // Progress is the reader's byte position over the file size; a size of 0 skips the
            // report instead of dividing by zero.
            if (fSize > 0)
                position(double(avio_tell(fFormat->pb)) / double(fSize));
        }
        // A null packet puts the decoder in drain mode so its last buffered frames come out
        // through receive.
        avcodec_send_packet(fCodec.get(), nullptr);
        receive();
        if (!decoded)
            throw AvFailure{lastError ? avErrorText(lastError) : QStringLiteral("it holds no sound")};
    }

private:
    // Declared before fIn, so it is built first and fIn can be initialised from it.
    QString fFile;
    QFile fIn{fFile};
    qint64 fSize = 0;
    // Declared before fFormat, so the format context is closed first and fIo's context outlives
    // it.
    std::unique_ptr<IoContext> fIo;
    std::unique_ptr<AVFormatContext, InputClose> fFormat;
    int fIndex = -1;
    CodecPtr fCodec;
};

// Converts decoded frames to one layout, sample format and rate, and stops after limit
// frames when limit is not negative (codec padding past the stated length).
class Resampler {
public:
    // The target layout is copied, so the caller's may go away.
    Resampler(const AVChannelLayout &layout, AVSampleFormat format, int rate, qint64 limit)
        : fFormat(format), fRate(rate), fLimit(limit)
    {
        av_channel_layout_copy(&fLayout, &layout);
    }
    ~Resampler()
    {
        swr_free(&fSwr);
        freeBuffer();
        av_channel_layout_uninit(&fLayout);
        av_channel_layout_uninit(&fInLayout);
    }
    Resampler(const Resampler &) = delete;
    Resampler &operator=(const Resampler &) = delete;

    template <typename Sink>
    void push(const AVFrame *frame, Sink &&sink)
    {
        // A frame with unspecified channel order gets the default layout for its channel count, so
        // the comparison and swr setup see a concrete layout.
        AVChannelLayout layout{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&layout, &frame->ch_layout);
        // The first frame, or any change of input format, rate or layout, builds a new converter;
        // flushing the old one first keeps its delayed samples.
        if (!fSwr || frame->format != fInFormat || frame->sample_rate != fInRate
            || av_channel_layout_compare(&layout, &fInLayout) != 0) {
            // The stream changed its kind (rare): finish the old conversion, start a new one.
            flush(sink);
            swr_free(&fSwr);
            av_channel_layout_uninit(&fInLayout);
            av_channel_layout_copy(&fInLayout, &layout);
            fInFormat = frame->format;
            fInRate = frame->sample_rate;
            int r = swr_alloc_set_opts2(&fSwr, &fLayout, fFormat, fRate, &fInLayout,
                                        AVSampleFormat(fInFormat), fInRate, 0, nullptr);
            if (r >= 0)
                r = swr_init(fSwr);
            if (r < 0) {
                av_channel_layout_uninit(&layout);
                avFail(r);
            }
        }
        av_channel_layout_uninit(&layout);
        // Upper bound on output for this input plus the converter's delay; reserve grows the
        // buffer only when that exceeds the capacity held.
        const int room = swr_get_out_samples(fSwr, frame->nb_samples);
        reserve(room);
        const int n = swr_convert(fSwr, fBuffer, fCapacity, const_cast<const uint8_t **>(frame->extended_data),
                                  frame->nb_samples);
        if (n < 0)
            avFail(n);
        pass(n, sink);
    }

    template <typename Sink>
    void flush(Sink &&sink)
    {
        if (!fSwr)
            return;
        // With no input, swr_convert returns buffered samples; the loop repeats until it returns
        // 0, in chunks of up to 4096 or the larger capacity already held.
        reserve(4096);
        for (;;) {
            const int n = swr_convert(fSwr, fBuffer, fCapacity, nullptr, 0);
            if (n < 0)
                avFail(n);
            if (n == 0)
                break;
            pass(n, sink);
        }
    }

private:
    template <typename Sink>
    void pass(int n, Sink &&sink)
    {
        // With a limit, only what is left of it passes. Example: limit 1000, 900 written, n 256:
        // 100 pass and every later call passes nothing.
        if (fLimit >= 0)
            n = int(std::min<qint64>(n, fLimit - fWritten));
        if (n <= 0)
            return;
        sink(const_cast<const uint8_t *const *>(fBuffer), n);
        fWritten += n;
    }

    // The old buffer is freed rather than copied because pass has already handed its content on.
    void reserve(int samples)
    {
        if (samples <= fCapacity)
            return;
        freeBuffer();
        // One allocation holds all planes: the pointer array is fBuffer and the data starts at
        // fBuffer[0], which is why freeBuffer frees fBuffer[0] before fBuffer.
        const int r = av_samples_alloc_array_and_samples(&fBuffer, nullptr, fLayout.nb_channels, samples,
                                                         fFormat, 0);
        if (r < 0)
            avFail(r);
        fCapacity = samples;
    }

    void freeBuffer()
    {
        if (fBuffer) {
            av_freep(&fBuffer[0]);
            av_freep(&fBuffer);
        }
        fCapacity = 0;
    }

    AVChannelLayout fLayout{};
    AVSampleFormat fFormat;
    int fRate;
    // Negative means no trim.
    qint64 fLimit;
    qint64 fWritten = 0;
    SwrContext *fSwr = nullptr;
    AVChannelLayout fInLayout{};
    // -1 together with a null fSwr marks that no input kind is set yet.
    int fInFormat = -1;
    int fInRate = 0;
    uint8_t **fBuffer = nullptr;
    int fCapacity = 0;
};

// Expected output length at the target rate, e.g. 180.5 s stated at 22050 Hz gives 3980025; -1
// when nothing is stated, which turns trimming off.
qint64 frameLimit(const SoundStream &in, int rate)
{
    const double stated = in.statedDuration();
    return stated > 0 ? qint64(std::llround(stated * rate)) : -1;
}

} // namespace

// Decodes the whole file to mono 32-bit float at sampleRate; progress runs 0..99 with bytes read
// and 100 is sent only on success.
TDecodedAudio EngineDecodeAudioFile(const QString &file, int sampleRate, const TAudioProgress &progress,
                                    const std::atomic<bool> *cancel)
{
    if (sampleRate <= 0)
        cannotDecode(file, QStringLiteral("no sample rate asked for"));
    TDecodedAudio audio;
    audio.sampleRate = sampleRate;
    int lastPercent = -1;
    // Repeated percentages are dropped, so the callback sees each value once in a row.
    const auto report = [&](int percent) {
        if (progress && percent != lastPercent) {
            lastPercent = percent;
            progress(percent);
        }
    };
    try {
        SoundStream in(file);
        const qint64 limit = frameLimit(in, sampleRate);
        // Room for the length the file states, but no more than a long song's: a damaged or
        // hostile header must not take all memory before a single sample is decoded.
        const qint64 expected = limit > 0 ? limit : qint64(in.roughDuration() * sampleRate) + 1;
        // Example: at 22050 Hz the cap is 1200 * 22050 = 26460000 samples.
        audio.samples.reserve(size_t(std::clamp<qint64>(expected, 0, qint64(kReserveSeconds) * sampleRate)));
        const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        Resampler resampler(mono, AV_SAMPLE_FMT_FLT, sampleRate, limit);
        // The resampler's target is packed mono float, so plane 0 holds all count samples.
        const auto sink = [&audio](const uint8_t *const *planes, int count) {
            const auto *samples = reinterpret_cast<const float *>(planes[0]);
            audio.samples.insert(audio.samples.end(), samples, samples + count);
        };
        report(0);
        in.decode([&](const AVFrame *frame) { resampler.push(frame, sink); },
                  [&](double share) { report(std::clamp(int(share * 100.0), 0, 99)); }, cancel);
        // Adds the converter's delayed tail, still trimmed by limit.
        resampler.flush(sink);
    } catch (const AvFailure &failure) {
        cannotDecode(file, failure.why);
    }
    // Covers a file whose frames all fell past the limit or converted to nothing.
    if (audio.samples.empty())
        cannotDecode(file, QStringLiteral("it holds no sound"));
    report(100);
    return audio;
}

namespace {

struct OutputFree {
    void operator()(AVFormatContext *f) const { avformat_free_context(f); }
};
struct FifoFree {
    void operator()(AVAudioFifo *f) const { av_audio_fifo_free(f); }
};

// Encodes frames with libvorbis and writes them into an Ogg stream.
class VorbisWriter {
public:
    // Builds the Ogg muxer over the caller's QSaveFile, opens libvorbis with the given channels
    // and rate, and writes the stream header.
    VorbisWriter(QSaveFile &out, int channels, int rate)
    {
        const AVCodec *encoder = avcodec_find_encoder_by_name("libvorbis");
        if (!encoder)
            throw AvFailure{QStringLiteral("this system's FFmpeg has no Ogg Vorbis encoder (libvorbis)")};
        AVFormatContext *format = nullptr;
        // Freed with avformat_free_context rather than a close, because pb belongs to fIo.
        int r = avformat_alloc_output_context2(&format, nullptr, "ogg", nullptr);
        if (r < 0)
            avFail(r);
        fFormat.reset(format);
        fIo = std::make_unique<IoContext>(&out, true);
        fFormat->pb = fIo->io;
        fFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
        fStream = avformat_new_stream(fFormat.get(), nullptr);
        fCodec.reset(avcodec_alloc_context3(encoder));
        if (!fStream || !fCodec)
            avFail(AVERROR(ENOMEM));
        av_channel_layout_default(&fCodec->ch_layout, channels);
        fCodec->sample_rate = rate;
        // The encoder's first listed sample format, planar float if it lists none; the conversion
        // is later built to produce this format.
        fCodec->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
        fCodec->time_base = AVRational{1, rate};
        // Quality 4 of 10: about 128 kbit/s for stereo music, transparent enough on a phone.
        fCodec->flags |= AV_CODEC_FLAG_QSCALE;
        // With QSCALE set, global_quality carries the quality in lambda units, hence the
        // FF_QP2LAMBDA factor.
        fCodec->global_quality = 4 * FF_QP2LAMBDA;
        // Formats that want codec headers in extradata get them there instead of in the packets.
        if (fFormat->oformat->flags & AVFMT_GLOBALHEADER)
            fCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        r = avcodec_open2(fCodec.get(), encoder, nullptr);
        if (r < 0)
            avFail(r);
        r = avcodec_parameters_from_context(fStream->codecpar, fCodec.get());
        if (r < 0)
            avFail(r);
        fStream->time_base = fCodec->time_base;
        r = avformat_write_header(fFormat.get(), nullptr);
        if (r < 0)
            avFail(r);
        // These capabilities decide whether a short last frame needs padding; a variable or
        // unknown frame size uses chunks of 4096.
        fVariable = encoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
        fSmallLast = encoder->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
        fFrameSize = fVariable || fCodec->frame_size <= 0 ? 4096 : fCodec->frame_size;
        // Starts with room for four frames; av_audio_fifo_write grows it when needed.
        fFifo.reset(av_audio_fifo_alloc(fCodec->sample_fmt, channels, fFrameSize * 4));
        fPacket.reset(av_packet_alloc());
        if (!fFifo || !fPacket)
            avFail(AVERROR(ENOMEM));
    }

    ~VorbisWriter()
    {
        // Frees the encoder before the stream it describes; the file itself belongs to the caller.
        fCodec.reset();
        // Resetting here also frees the format context before fIo, which member order alone would
        // destroy first.
        fFormat.reset();
    }

    const AVChannelLayout &layout() const { return fCodec->ch_layout; }
    AVSampleFormat sampleFormat() const { return fCodec->sample_fmt; }

    // Samples are queued and only whole frames of fFrameSize are encoded; the remainder waits for
    // more input or for finish.
    void write(const uint8_t *const *planes, int count)
    {
        if (av_audio_fifo_write(fFifo.get(), reinterpret_cast<void **>(const_cast<uint8_t **>(planes)), count)
            < count)
            avFail(AVERROR(ENOMEM));
        while (av_audio_fifo_size(fFifo.get()) >= fFrameSize)
            encodeFromFifo(fFrameSize);
    }

    // Called once after the last write: encodes the remainder, drains the encoder, writes the
    // trailer and checks the IO layer for errors.
    void finish()
    {
        if (const int rest = av_audio_fifo_size(fFifo.get()); rest > 0)
            encodeFromFifo(rest);
        send(nullptr);
        const int r = av_write_trailer(fFormat.get());
        if (r < 0)
            avFail(r);
        // Pushes buffered bytes into the QSaveFile so a write failure shows in pb->error before
        // the caller commits.
        avio_flush(fFormat->pb);
        if (fFormat->pb->error < 0)
            avFail(fFormat->pb->error);
    }

private:
    void encodeFromFifo(int count)
    {
        FramePtr frame(av_frame_alloc());
        if (!frame)
            avFail(AVERROR(ENOMEM));
        // A short last frame is padded with silence for encoders that cannot take one.
        const int size = (count < fFrameSize && !fVariable && !fSmallLast) ? fFrameSize : count;
        frame->nb_samples = size;
        frame->format = fCodec->sample_fmt;
        frame->sample_rate = fCodec->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &fCodec->ch_layout);
        int r = av_frame_get_buffer(frame.get(), 0);
        if (r < 0)
            avFail(r);
        // Silence goes over the whole frame first; the read below then overwrites its start with
        // the count real samples.
        if (size > count)
            av_samples_set_silence(frame->extended_data, 0, size, frame->ch_layout.nb_channels,
                                   AVSampleFormat(frame->format));
        if (av_audio_fifo_read(fFifo.get(), reinterpret_cast<void **>(frame->extended_data), count) < count)
            avFail(AVERROR(EIO));
        // pts counts real samples only, in the 1/rate time base, so padding adds no time.
        frame->pts = fNextPts;
        fNextPts += count;
        send(frame.get());
    }

    // A null frame starts the drain; each ready packet is written until EAGAIN or EOF ends the
    // loop.
    void send(const AVFrame *frame)
    {
        int r = avcodec_send_frame(fCodec.get(), frame);
        if (r < 0)
            avFail(r);
        for (;;) {
            r = avcodec_receive_packet(fCodec.get(), fPacket.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return;
            if (r < 0)
                avFail(r);
            // The muxer may change the stream time base while writing the header, hence the
            // rescale from the codec's.
            av_packet_rescale_ts(fPacket.get(), fCodec->time_base, fStream->time_base);
            fPacket->stream_index = fStream->index;
            r = av_interleaved_write_frame(fFormat.get(), fPacket.get());
            if (r < 0)
                avFail(r);
        }
    }

    std::unique_ptr<AVFormatContext, OutputFree> fFormat;
    std::unique_ptr<IoContext> fIo;
    AVStream *fStream = nullptr;
    CodecPtr fCodec;
    std::unique_ptr<AVAudioFifo, FifoFree> fFifo;
    PacketPtr fPacket;
    int fFrameSize = 0;
    bool fVariable = false;
    bool fSmallLast = false;
    qint64 fNextPts = 0;
};

} // namespace

void EngineConvertToOggVorbis(const QString &source, const QString &target)
{
    // QSaveFile makes the target appear only at commit; every failure path calls cancelWriting.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw EAppError(QStringLiteral("%1 cannot be written: %2.")
                            .arg(QDir::toNativeSeparators(target), out.errorString()));
    // Opened separately so a failure here is reported as a decode error before any encoding.
    std::unique_ptr<SoundStream> in;
    try {
        in = std::make_unique<SoundStream>(source);
    } catch (const AvFailure &failure) {
        out.cancelWriting();
        cannotDecode(source, failure.why);
    }
    // Becomes true once the encoder is ready; before that, failures are the target's.
    bool writing = false;
    try {
        const int rate = in->rate();
        // The source rate is kept, so conversion changes only layout and sample format, plus the
        // trim to the stated length.
        VorbisWriter writer(out, std::min(in->channels(), 2), rate);
        writing = true;
        Resampler resampler(writer.layout(), writer.sampleFormat(), rate, frameLimit(*in, rate));
        const auto sink = [&writer](const uint8_t *const *planes, int count) { writer.write(planes, count); };
        // No progress and no cancel flag: the conversion runs to its end.
        in->decode([&](const AVFrame *frame) { resampler.push(frame, sink); }, [](double) {}, nullptr);
        resampler.flush(sink);
        writer.finish();
    } catch (const AvFailure &failure) {
        // Until the encoder is ready, and whenever the file refused bytes, the trouble is the target's.
        const bool targetFailed = !writing || out.error() != QFileDevice::NoError;
        out.cancelWriting();
        if (targetFailed)
            throw EAppError(QStringLiteral("%1 cannot be written as Ogg Vorbis: %2.")
                                .arg(QDir::toNativeSeparators(target), failure.why));
        cannotDecode(source, failure.why);
    }
    // commit replaces the target with the finished temporary file; on failure the target is left
    // as it was.
    if (!out.commit())
        throw EAppError(QStringLiteral("%1 cannot be written: %2.")
                            .arg(QDir::toNativeSeparators(target), out.errorString()));
}

const TSoundEngine *TunoramaSoundEngine()
{
    // Built once on first call, with thread-safe initialisation, and valid for the rest of the
    // program.
    static const TSoundEngine engine{EngineDecodeAudioFile, EngineConvertToOggVorbis, EngineDetectOnsets};
    return &engine;
}
