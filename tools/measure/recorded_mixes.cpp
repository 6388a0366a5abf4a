// The recorded mixes of recorded_mixes.h. The songs are read with
// libsndfile; espeak-ng runs as a program (its arguments are fixed here,
// no shell is involved) and writes into a private temporary folder; its
// 22.05 kHz output is resampled with libsoxr.
#include "tools/measure/recorded_mixes.h"

#include <sndfile.h>
#include <soxr.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// POSIX leaves this declaration to the program. RunEspeak hands it on so that espeak-ng runs with
// the same environment.
extern char** environ;

namespace kestrovan::measure {

namespace {

// Reads a whole file as interleaved floats.
bool ReadFile(const std::string& path, std::vector<float>& samples, int& channels, int& rate, std::string& error) {
    // libsndfile expects the format field to be 0 when a file is opened for reading, which the
    // empty braces ensure.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        // There is no handle after a failed open, and a null argument asks libsndfile for the
        // error of that open.
        error = path + ": " + sf_strerror(nullptr);
        return false;
    }
    channels = info.channels;
    rate = info.samplerate;
    samples.assign(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels), 0.0f);
    const sf_count_t got = sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    // The buffer was sized from the header's frame count. Cutting it to what was decoded keeps a
    // file that ends early from gaining a tail of zeros, and callers see its real length from the
    // size.
    samples.resize(static_cast<std::size_t>(got) * static_cast<std::size_t>(channels));
    return true;
}

double MeanPower(const std::vector<float>& x) {
    double sum = 0.0;
    for (float v : x) sum += static_cast<double>(v) * v;
    return x.empty() ? 0.0 : sum / static_cast<double>(x.size());
}

// Runs espeak-ng with Arguments (after the program's name), writing a WAV
// file to Path.
bool RunEspeak(const std::vector<std::string>& arguments, const std::string& path, std::string& error) {
    // The array argv points into these strings, so the list has to be complete before the pointers
    // are taken: a later insertion could move the strings and leave the pointers dangling.
    std::vector<std::string> words = {"espeak-ng", "-w", path};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The program is looked up in PATH. The call returns an error number directly, with 0 for
    // success.
    if (posix_spawnp(&pid, "espeak-ng", nullptr, nullptr, argv.data(), environ) != 0) {
        error = "espeak-ng cannot be run (is it installed?)";
        return false;
    }
    int status = 0;
    // Waiting makes sure that the WAV file is finished before it is read, and it also collects the
    // child process. A child ended by a signal has no exit status, hence the WIFEXITED test before
    // the status is looked at.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "espeak-ng failed";
        return false;
    }
    return true;
}

}  // namespace

bool LoadSong(const std::string& song, std::size_t frames, SongStems& stems, std::string& error) {
    const std::string folder = std::string(kSongFolder) + "/" + song;
    std::vector<float> backing, guitar;
    int bc = 0, br = 0, gc = 0, gr = 0;
    if (!ReadFile(folder + "/song.ogg", backing, bc, br, error) || !ReadFile(folder + "/guitar.ogg", guitar, gc, gr, error))
        return false;
    // The backing has to be stereo, while the guitar may have one channel or two. Nothing is
    // resampled here, so both rates must equal kRate.
    if (bc != 2 || br != kRate || gr != kRate || gc < 1 || gc > 2) {
        error = folder + ": not the 44.1 kHz stereo stems expected";
        return false;
    }
    const auto start = static_cast<std::size_t>(kExcerptStartSeconds * kRate);
    const std::size_t backingFrames = backing.size() / 2, guitarFrames = guitar.size() / static_cast<std::size_t>(gc);
    // Checks the excerpt against the shorter of the two stems, which keeps the indices of the copy
    // loop inside both.
    if (start + frames > std::min(backingFrames, guitarFrames)) {
        error = folder + ": shorter than the excerpt";
        return false;
    }
    stems.backing = Stereo(frames);
    stems.guitar.assign(frames, 0.0f);
    for (std::size_t i = 0; i < frames; ++i) {
        stems.backing.left[i] = backing[2 * (start + i)];
        stems.backing.right[i] = backing[2 * (start + i) + 1];
        const std::size_t g = (start + i) * static_cast<std::size_t>(gc);
        // A stereo guitar is averaged, not summed, so a part that is equal in both channels keeps
        // its level.
        stems.guitar[i] = gc == 2 ? 0.5f * (guitar[g] + guitar[g + 1]) : guitar[g];
    }
    return true;
}

MixParts MakeRecordedMix(const std::string& name, LeadKind kind, const Stereo& backing, const std::vector<float>& lead,
                         double balance) {
    MixParts m;
    m.name = name;
    m.kind = kind;
    m.accompaniment = backing;
    // The lead is brought to the mean power of the two backing channels, so mixes from different
    // songs start from the same level ratio.
    const double target = 0.5 * (MeanPower(backing.left) + MeanPower(backing.right));
    const double have = MeanPower(lead);
    // Power goes with the square of the amplitude, hence the root: a target of 0.04 and a lead of
    // 0.01 give a factor of 2. A silent or empty lead gets 0 instead of a division by zero.
    const auto scale = static_cast<float>(have > 0.0 ? std::sqrt(target / have) : 0.0);
    // The lead takes the length of the backing, padded with silence or cut, because Mix reads both
    // parts with the same index.
    std::vector<float> scaled(backing.Frames(), 0.0f);
    for (std::size_t i = 0; i < scaled.size() && i < lead.size(); ++i) scaled[i] = scale * lead[i];
    // The balance is applied after the levels are matched: the left channel keeps the matched
    // level and the right one changes. The known tones stay empty, so ReferenceTones searches the
    // mono lead for its pitch.
    PlaceLead(m, scaled, balance);
    return m;
}

bool MakeVoice(bool sung, std::size_t frames, std::vector<float>& voice, std::string& error) {
    // mkdtemp replaces the six X characters with the name it chose, so this has to be a writable
    // array.
    char folder[] = "/tmp/kestrovan-measure-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        error = "no temporary folder";
        return false;
    }
    const std::string path = std::string(folder) + "/voice.wav";
    std::vector<float> at22k;
    // A failed utterance clears this flag and ends the loop without returning, so that the
    // temporary file and folder are removed on failure too.
    bool ok = true;
    auto append = [&](const std::vector<std::string>& arguments) {
        std::vector<float> samples;
        int channels = 0, rate = 0;
        // The utterances share one path, and each is read before the next overwrites it. If the
        // run or the read fails, error already says why. It is still empty when just the format is
        // wrong, which requires the caller to pass in an empty string.
        if (!RunEspeak(arguments, path, error) || !ReadFile(path, samples, channels, rate, error) || channels != 1 ||
            rate != 22050) {
            if (error.empty()) error = "espeak-ng wrote an unexpected format";
            return false;
        }
        // espeak-ng ends each utterance with most of a second of silence:
        // keep a tenth of a second of it.
        std::size_t end = samples.size();
        while (end > 0 && std::fabs(samples[end - 1]) < 1e-4f) --end;
        // 2205 samples are a tenth of a second at 22050 Hz. The minimum keeps a recording with
        // less silence than that from being lengthened.
        samples.resize(std::min(samples.size(), end + 2205));
        at22k.insert(at22k.end(), samples.begin(), samples.end());
        return true;
    };
    if (sung) {
        // A tune of held syllables: espeak-ng's pitch setting (0 .. 99) per
        // note, slow speech, a male and a female voice in turn.
        static const int kTune[] = {30, 40, 50, 45, 35, 55, 65, 60, 50, 40, 30, 45, 70, 60, 50, 35};
        static const char* const kSyllables[] = {"laa", "loo", "mee", "noh", "daa", "yee"};
        // Half the frames are enough because the rate doubles later, and 22050 adds a second in
        // reserve: 441000 frames ask for 242550 samples. The tune repeats after 16 notes and the
        // syllables after 6, so the same pairing returns after 48 notes.
        for (int note = 0; ok && at22k.size() < frames / 2 + 22050; ++note) {
            const std::string pitch = std::to_string(kTune[note % 16]);
            const std::string voiceName = (note / 16) % 2 == 0 ? "en" : "en+f3";
            ok = append({"-v", voiceName, "-p", pitch, "-s", "70", "-g", "2", kSyllables[note % 6]});
        }
    } else {
        static const char* const kText =
            "The river runs past the old mill, where the children played all summer long. In the evening the "
            "light falls low across the water, and the birds return to the trees along the bank. Nobody "
            "remembers who built the mill, or why it stopped, but everyone in the village knows the story of "
            "the miller's daughter and the silver boat.";
        // The text is spoken as often as the length needs, with the two voices taking turns from
        // one round to the next.
        for (int round = 0; ok && at22k.size() < frames / 2 + 22050; ++round)
            ok = append({"-v", round % 2 == 0 ? "en" : "en+f3", "-s", "150", kText});
    }
    // The file has to go first, since rmdir removes empty folders only.
    std::remove(path.c_str());
    rmdir(folder);
    if (!ok) return false;

    voice.assign(frames, 0.0f);
    // Twice the input length is what the doubled rate yields; the 64 extra places leave room for
    // rounding.
    std::vector<float> at44k(2 * at22k.size() + 64, 0.0f);
    std::size_t done = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    // soxr returns null on success and an error text otherwise. It stores the number of samples
    // produced in done.
    if (soxr_oneshot(22050, kRate, 1, at22k.data(), at22k.size(), nullptr, at44k.data(), at44k.size(), &done, &io,
                     &quality, nullptr) != nullptr) {
        error = "the voice could not be resampled";
        return false;
    }
    // What was produced beyond the requested frames is dropped, and if there were fewer, the zeros
    // already in the voice fill the rest.
    std::copy_n(at44k.begin(), std::min(done, frames), voice.begin());
    return true;
}

}  // namespace kestrovan::measure
