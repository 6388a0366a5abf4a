/*
 * Turns an output's name and the input's encoding into the format to write. ContainerForPath or
 * ContainerForExtension gives a container number, ContainerTakes refuses a sample choice it cannot
 * hold, and ChooseOutputFormat settles subtype, width and rate, trying candidates with
 * SndfileOpens. WrittenByFfmpeg and StreamCodec then read the finished OutputFormat to tell which
 * library writes it and under which names. An OutputFormat with sndfile 0 is M4A, and its bits
 * tell ALAC (16 or 24) from AAC (0), so that 0 has to be tested for before a major format is
 * masked out.
 */
#include "tools/audio_io/output_format.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace kestrovan::tool {

namespace {

std::string Lower(std::string text) {
    // The cast matters: std::tolower is undefined for a negative char, which bytes above 127 are
    // where char is signed.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Asks libsndfile's own table about the pair for stereo at a common rate. Nothing is opened, so
// this suits questions about a container, while ChooseOutputFormat needs the stricter
// SndfileOpens.
bool Checks(int format) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = format;
    return sf_format_check(&info) != 0;
}

// A sink that takes everything and keeps nothing, for trial opens.
struct NullSink {
    sf_count_t at = 0;
    sf_count_t size = 0;
};
sf_count_t SinkLength(void* user) { return static_cast<NullSink*>(user)->size; }
sf_count_t SinkSeek(sf_count_t offset, int whence, void* user) {
    auto* s = static_cast<NullSink*>(user);
    // An end-relative seek counts from the largest extent written, not from the current position.
    s->at = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->at : s->size) + offset;
    if (s->at < 0) s->at = 0;
    return s->at;
}
sf_count_t SinkRead(void*, sf_count_t, void*) { return 0; }
sf_count_t SinkWrite(const void*, sf_count_t count, void* user) {
    auto* s = static_cast<NullSink*>(user);
    s->at += count;
    // Going back to rewrite a header must not shorten the file: after 1000 bytes, a seek to 0 and
    // 44 bytes more, at is 44 and size stays 1000.
    s->size = std::max(s->size, s->at);
    return count;
}
sf_count_t SinkTell(void* user) { return static_cast<NullSink*>(user)->at; }

// The 0 for everything else is relied on: ChooseOutputFormat reads "0 and not float" as a lossy
// codec.
int IntegerBits(int subtype) {
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 8;
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_ALAC_16:
        return 16;
    case SF_FORMAT_ALAC_20:
        return 20;
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_ALAC_24:
        return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_ALAC_32:
        return 32;
    default:
        return 0;
    }
}

// The rates a codec runs at, or null when it takes any.
const std::vector<std::uint32_t>* CodecRates(int sndfile, bool m4a) {
    // Each list must stay in ascending order, since RateFor takes its last entry as the highest
    // and the first larger one as the nearest above.
    static const std::vector<std::uint32_t> opus = {8000, 12000, 16000, 24000, 48000};
    static const std::vector<std::uint32_t> mp3 = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    static const std::vector<std::uint32_t> aac = {7350,  8000,  11025, 12000, 16000, 22050, 24000,
                                                   32000, 44100, 48000, 64000, 88200, 96000};
    // M4A has no libsndfile number to recognise it by, so the flag decides before the format is
    // looked at.
    if (m4a) return &aac;
    const int subtype = sndfile & SF_FORMAT_SUBMASK;
    if (subtype == SF_FORMAT_OPUS) return &opus;
    if (subtype == SF_FORMAT_MPEG_LAYER_III) return &mp3;
    return nullptr;
}

// The rate closest above Rate that the codec runs at; above its highest,
// the highest that divides Rate (192000 to 96000 or 48000, 176400 to 88200
// or 44100), else the highest.
std::uint32_t RateFor(std::uint32_t rate, const std::vector<std::uint32_t>* rates) {
    // A codec without a list, or a rate already in it, needs no resampling.
    if (rates == nullptr || std::find(rates->begin(), rates->end(), rate) != rates->end()) return rate;
    if (rate > rates->back()) {
        // Walks from the highest rate down, and accepts no divisor below 44100, so that bandwidth
        // is not given away for a simple ratio: 128000 to MP3 becomes 48000, not 32000, although
        // 32000 divides it.
        for (auto r = rates->rbegin(); r != rates->rend(); ++r)
            if (rate % *r == 0 && *r >= 44100) return *r;
        return rates->back();
    }
    // Going up keeps the whole band of the input: 44100 to Opus becomes 48000, and 37800 to MP3
    // becomes 44100.
    for (std::uint32_t r : *rates)
        if (r > rate) return r;
    return rates->back();
}

}  // namespace

bool SndfileOpens(int format, std::uint32_t rate) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = 2;
    info.format = format;
    // The cheap check comes first and spares a trial open for pairs that libsndfile rejects
    // outright.
    if (sf_format_check(&info) == 0) return false;
    NullSink sink;
    SF_VIRTUAL_IO io{SinkLength, SinkSeek, SinkRead, SinkWrite, SinkTell};
    // libsndfile calls back into sink until sf_close returns, so the sink must live longer than
    // the file; both end inside this function.
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &sink);
    if (file == nullptr) return false;
    sf_close(file);
    return true;
}

int ContainerForExtension(const std::string& given, std::string& error) {
    const std::string extension = Lower(given);
    // Common spellings besides the one libsndfile lists for each format.
    if (extension == "m4a") return kContainerM4a;
    if (extension == "aif" || extension == "aifc") return SF_FORMAT_AIFF;
    if (extension == "ogg" || extension == "oga") return SF_FORMAT_OGG;
    // Here the result carries a subtype as well, which makes ChooseOutputFormat skip its search
    // and keep Opus.
    if (extension == "opus") return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    if (extension == "wave") return SF_FORMAT_WAV;
    // When the libsndfile in use has no MP3 support this falls through to the loop, which skips
    // MPEG, and so ends in the error with a list that leaves mp3 out.
    if (extension == "mp3" && Checks(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III))
        return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    std::vector<std::string> known;
    int count = 0;
    // SFC_GET_FORMAT_MAJOR works by index: format goes in as a number below count and comes back
    // as the major format, with its name and extension filled in.
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info);
        // Headerless samples could not be read back without being told their layout.
        if (info.extension == nullptr || std::strcmp(info.extension, "raw") == 0) continue;
        const int major = info.format & SF_FORMAT_TYPEMASK;
        if (major == SF_FORMAT_MPEG) continue;  // written as .mp3 above, when the build can
        if (!extension.empty() && extension == info.extension) return major;
        // Several majors can share an extension, so each is listed once; the list is built during
        // the search because it is needed if nothing matches.
        if (std::find(known.begin(), known.end(), info.extension) == known.end()) known.emplace_back(info.extension);
    }
    known.insert(known.end(), {"aif", "ogg", "opus", "m4a"});
    if (Checks(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III)) known.emplace_back("mp3");
    std::string list;
    for (const auto& k : known) list += (list.empty() ? "" : ", ") + k;
    error = (extension.empty() ? "has no extension" : "has the extension ." + extension) +
            ", which names no audio format that can be written; use one of " + list;
    return 0;
}

int ContainerForPath(const std::string& path, std::string& error) {
    // The folder part goes first, so that a dot in a folder's name is not taken for an extension:
    // "mix.v2/take" has none.
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    // A leading dot marks a hidden file and not an extension, so ".wav" counts as having none,
    // while "a.b.flac" gives "flac".
    return ContainerForExtension(dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1), error);
}

bool ContainerTakes(int container, SampleChoice choice, std::string& error) {
    if (choice == SampleChoice::FromInput) return true;
    const char* what = choice == SampleChoice::Float ? "32-bit float samples" : "16-bit integer samples";
    // Float stays refused for M4A, as neither ALAC nor AAC is written with float samples asked for
    // by name.
    if (container == kContainerM4a && choice == SampleChoice::Pcm16) return true;  // as ALAC
    // A container that already names its codec (.opus, .mp3) leaves no room for a sample format.
    // M4A is tested by its whole number, because its subtype bits are 0 as well.
    if (container != kContainerM4a && (container & SF_FORMAT_SUBMASK) == 0) {
        const int subtype = choice == SampleChoice::Float ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16;
        if (Checks((container & SF_FORMAT_TYPEMASK) | subtype)) return true;
    }
    error = std::string("this output format cannot hold ") + what;
    return false;
}

bool ContainerCanBeLossy(int container) {
    const int major = container & SF_FORMAT_TYPEMASK;
    return container == kContainerM4a || major == SF_FORMAT_OGG || major == SF_FORMAT_MPEG;
}

OutputFormat ChooseOutputFormat(int container, const InputEncoding& input, std::uint32_t inputRate,
                                SampleChoice choice, bool lossyWanted) {
    OutputFormat out;
    if (container == kContainerM4a) {
        // A 16-bit request turns even lossy input into ALAC, but a bit rate asked for outranks it
        // and gives AAC.
        if (!lossyWanted && (!input.lossy || choice == SampleChoice::Pcm16)) {
            // Lossless stays lossless: ALAC, 16 or 24 bits as the input
            // has them (float input as 24 bits, as FLAC gets it).
            out.bits = choice == SampleChoice::Pcm16 || (!input.floating && input.bits <= 16) ? 16 : 24;
            // ALAC keeps the input's rate; sndfile is left at 0, which marks the result as M4A.
            out.rate = inputRate;
            return out;
        }
        // Lossy input (or a bit rate asked for): AAC, as ffmpeg writes it.
        out.lossy = true;
        out.rate = RateFor(inputRate, CodecRates(0, true));
        return out;
    }
    const int major = container & SF_FORMAT_TYPEMASK;
    int format = 0;
    // An explicit choice is taken without a trial here, so ContainerTakes must have accepted the
    // same container and choice beforehand.
    if (choice == SampleChoice::Float) {
        format = major | SF_FORMAT_FLOAT;
    } else if (choice == SampleChoice::Pcm16) {
        format = major | SF_FORMAT_PCM_16;
    } else if ((container & SF_FORMAT_SUBMASK) != 0) {
        format = container;  // the extension names the codec too
    } else {
        const int inputSubtype = input.sndfileFormat & SF_FORMAT_SUBMASK;
        // Candidates in order of preference; the first that opens wins, and a repeated entry costs
        // no more than a second trial. For example, a 32-bit integer WAV to FLAC fails at PCM_32
        // and settles on PCM_24.
        std::vector<int> order;
        // The input's own encoding, where this container really takes it;
        // a lossy codec only into its own kind of container (Vorbis to .ogg).
        if (input.sndfileFormat != 0) order.push_back(inputSubtype);
        // Lossy is asked before floating, since SndfileEncoding sets both for a lossy codec and
        // such input should get 16 bits, not float.
        if (input.lossy) {
            // Decoded lossy audio: 16-bit, as sox and ffmpeg write it.
            order.insert(order.end(), {SF_FORMAT_PCM_16, SF_FORMAT_ALAC_16, SF_FORMAT_VORBIS, SF_FORMAT_FLOAT});
        } else if (input.floating) {
            order.insert(order.end(), {SF_FORMAT_FLOAT, SF_FORMAT_PCM_24, SF_FORMAT_PCM_16});
        } else if (input.bits > 24) {
            order.insert(order.end(), {SF_FORMAT_PCM_32, SF_FORMAT_PCM_24, SF_FORMAT_ALAC_32, SF_FORMAT_ALAC_24,
                                       SF_FORMAT_FLOAT, SF_FORMAT_PCM_16});
        } else if (input.bits > 16) {
            order.insert(order.end(), {SF_FORMAT_PCM_24, SF_FORMAT_ALAC_24, SF_FORMAT_PCM_32, SF_FORMAT_FLOAT,
                                       SF_FORMAT_PCM_16});
        } else if (input.bits > 8) {
            order.insert(order.end(), {SF_FORMAT_PCM_16, SF_FORMAT_ALAC_16, SF_FORMAT_PCM_24, SF_FORMAT_FLOAT});
        } else {
            order.insert(order.end(), {SF_FORMAT_PCM_S8, SF_FORMAT_PCM_U8, SF_FORMAT_PCM_16});
        }
        // Last resorts for every kind of input: a 16-bit WAV to .ogg is refused as PCM and ends at
        // Vorbis here.
        order.insert(order.end(), {SF_FORMAT_VORBIS, SF_FORMAT_MPEG_LAYER_III, SF_FORMAT_PCM_16, SF_FORMAT_PCM_S8,
                                   SF_FORMAT_PCM_U8, SF_FORMAT_ULAW});
        // Stands if no candidate opens, so that format names a real subtype even then.
        format = major | SF_FORMAT_PCM_16;
        for (int subtype : order) {
            // The trial runs at the rate that would really be written. At the input's own rate, a
            // codec with fixed rates could be refused although resampling makes it possible.
            if (SndfileOpens(major | subtype, RateFor(inputRate, CodecRates(major | subtype, false)))) {
                format = major | subtype;
                break;
            }
        }
    }
    out.sndfile = format;
    const int subtype = format & SF_FORMAT_SUBMASK;
    out.rate = RateFor(inputRate, CodecRates(format, false));
    out.bits = IntegerBits(subtype);
    out.floating = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
    // Works by elimination, so a subtype that IntegerBits does not list and that is not float
    // counts as lossy, u-law included.
    out.lossy = out.bits == 0 && !out.floating;
    return out;
}

bool WrittenByFfmpeg(const OutputFormat& format) {
    const int major = format.sndfile & SF_FORMAT_TYPEMASK;
    // The test for 0 catches M4A, which has no major format to compare.
    return format.sndfile == 0 || major == SF_FORMAT_FLAC || major == SF_FORMAT_OGG || major == SF_FORMAT_MPEG;
}

std::string OutputFormat::Describe() const {
    if (sndfile == 0) return bits > 0 ? "M4A, ALAC " + std::to_string(bits) + "-bit" : "M4A, AAC";
    SF_FORMAT_INFO major{};
    major.format = sndfile & SF_FORMAT_TYPEMASK;
    // libsndfile looks up the number in format and fills in the name; a number it does not know
    // leaves name null, which is handled below.
    sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major);
    SF_FORMAT_INFO sub{};
    sub.format = sndfile & SF_FORMAT_SUBMASK;
    sf_command(nullptr, SFC_GET_FORMAT_INFO, &sub, sizeof sub);
    std::string text = major.name != nullptr ? major.name : "?";
    if (sub.name != nullptr) text += std::string(", ") + sub.name;
    return text;
}

bool StreamCodec(const OutputFormat& format, std::string& muxer, std::string& encoder) {
    if (format.sndfile == 0) {
        muxer = "ipod";  // the .m4a muxer
        encoder = format.bits > 0 ? "alac" : "aac";
        return true;
    }
    const int major = format.sndfile & SF_FORMAT_TYPEMASK;
    const int subtype = format.sndfile & SF_FORMAT_SUBMASK;
    struct Pcm {
        int subtype;
        const char* little;  // WAV
        const char* big;     // AIFF, AU
    };
    // A null entry means that the container has no such encoding: 8-bit samples are unsigned in
    // WAV and signed in AIFF and AU. Asking for the missing one leaves encoder empty.
    static const Pcm pcm[] = {
        {SF_FORMAT_PCM_U8, "pcm_u8", nullptr},      {SF_FORMAT_PCM_S8, nullptr, "pcm_s8"},
        {SF_FORMAT_PCM_16, "pcm_s16le", "pcm_s16be"}, {SF_FORMAT_PCM_24, "pcm_s24le", "pcm_s24be"},
        {SF_FORMAT_PCM_32, "pcm_s32le", "pcm_s32be"}, {SF_FORMAT_FLOAT, "pcm_f32le", "pcm_f32be"},
        {SF_FORMAT_DOUBLE, "pcm_f64le", "pcm_f64be"},
    };
    // The empty string is the sign of failure at the end, so a value left by the caller must not
    // survive. On failure muxer may already be set and means nothing.
    encoder.clear();
    if (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 || major == SF_FORMAT_W64) {
        muxer = "wav";
        for (const Pcm& p : pcm)
            if (p.subtype == subtype && p.little != nullptr) encoder = p.little;
    } else if (major == SF_FORMAT_AIFF || major == SF_FORMAT_AU) {
        muxer = major == SF_FORMAT_AIFF ? "aiff" : "au";
        for (const Pcm& p : pcm)
            if (p.subtype == subtype && p.big != nullptr) encoder = p.big;
    } else if (major == SF_FORMAT_FLAC) {
        muxer = "flac";
        encoder = "flac";
    } else if (major == SF_FORMAT_OGG) {
        // Both are Ogg files, but FFmpeg has a muxer of its own for Opus, and its encoder must
        // match.
        muxer = subtype == SF_FORMAT_OPUS ? "opus" : "ogg";
        encoder = subtype == SF_FORMAT_OPUS ? "libopus" : "libvorbis";
    } else if (major == SF_FORMAT_MPEG) {
        muxer = "mp3";
        encoder = "libmp3lame";
    }
    return !encoder.empty();
}

}  // namespace kestrovan::tool
