// kestrovan: removes the vocal of stereo recordings, or keeps only the
// vocal, by running them through the Kestrovan effect library as a plug-in
// host does.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/running/analyse.h"
#include "tools/audio_io/audio_writer.h"
#include "tools/running/channel_balance.h"
#include "tools/audio_io/output_format.h"
#include "tools/running/effect_host.h"
#include "tools/command_line/parameter_options.h"
#include "tools/command_line/preset_options.h"
#include "tools/running/process.h"
#include "tools/running/progress.h"
#include "tools/command_line/usage.h"

#ifndef KESTROVAN_VERSION
// Lets the program compile when the build does not define a version.
#define KESTROVAN_VERSION "unknown"
#endif

namespace kestrovan::tool {
namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Set by the signal handler and read by the worker threads, which also pass it to ProcessFile so
// that a file under way can stop.
std::atomic<bool> stopRequested{false};
// Kept for the exit status, which ProcessAll computes as 128 plus this number.
volatile sig_atomic_t stopSignal = 0;

// Only stores to two flags, since little else is allowed inside a signal handler. The number goes
// first, so whoever sees the request finds the signal already recorded.
void OnStopSignal(int signal) {
    stopSignal = signal;
    stopRequested.store(true);
}

// SA_RESTART is not set, so a system call that blocks, such as a read from a silent pipe, returns
// with EINTR instead of resuming after the signal.
void InstallStopHandlers() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // A second signal ends the program at once, the usual way.
    action.sa_flags = SA_RESETHAND;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

// Filled by ParseArguments. The run member is handed to ProcessFile for each file, while the rest
// steers which command runs and which jobs are made.
struct Options {
    bool help = false;
    bool version = false;
    bool list = false;
    bool listPresets = false;
    bool printParameters = false;
    bool analyse = false;
    bool json = false;
    bool quiet = false;
    bool progress = false;
    std::string outputFolder;
    // Tells -o with an empty name, which MakeJobs refuses, from no -o at all.
    bool haveOutputFolder = false;
    // 0 means one worker per hardware thread, limited by the number of files.
    int jobs = 0;
    std::string library;
    std::string type;    // --type: the output format's extension
    std::string suffix;  // --suffix: added to each output's name
    RunSettings run;
    // Keeps CheckQualityOptions from replacing a balance the user chose, even one equal to the
    // default.
    bool balanceGiven = false;  // --balance was given
    // File names for most commands, but parameter names for --print-parameters.
    std::vector<std::string> positional;
};

// Thrown anywhere from ParseArguments to CheckJobs and caught in Run, which prints the message and
// returns kExitUsage; no output has been touched by then.
struct UsageError {
    std::string message;
};

std::string HelpText() {
    // Every line fits a terminal of 80 columns.
    std::string text =
        "Usage: kestrovan [OPTION]... INPUT OUTPUT\n"
        "  or:  kestrovan [OPTION]... -o FOLDER INPUT...\n"
        "  or:  kestrovan --analyse [--json] INPUT...\n"
        "  or:  kestrovan --list | --list-presets | --print-parameters [PARAMETER]...\n"
        "  or:  kestrovan --help | --version\n"
        "\n"
        "Removes the vocal of a stereo recording with the Kestrovan effect, or keeps\n"
        "only the vocal. Reads every format that libsndfile reads (WAV, FLAC, AIFF,\n"
        "Ogg Vorbis and more) at rates up to 1 MHz; what libsndfile cannot read goes\n"
        "through FFmpeg: M4A, AAC, ALAC, WMA, the audio of a video.\n"
        "The output format follows the output's extension, with the input's sample\n"
        "format where it fits (16-bit for WAV and AIFF from lossy input, ALAC in M4A\n"
        "from lossless input); Opus and MP3 are resampled when they need another rate.\n"
        "The output has the input's length and timing: the tool compensates the\n"
        "effect's delay.\n"
        "An INPUT of - reads standard input; an OUTPUT of - writes standard output,\n"
        "as WAV unless --type says otherwise (so does a FIFO or a device without an\n"
        "extension). Messages go to standard error.\n"
        "\n"
        "Options:\n";
    text += OptionsHelp(79);
    text +=
        "\n"
        "Parameters: give an entry of the editor's list (such as \"+6 db\", \"160 Hz\",\n"
        "Pi/8, C3, \"2 Oct\") or a number in the parameter's unit (such as 6, 160, 3.5k,\n"
        "A3, 2.25); see --list.\n";
    // Built from the parameter table, so a parameter added there appears in the help without a
    // change here.
    for (const TParameterInfo& p : kParameters) {
        std::string left = std::string("  --") + p.option;
        switch (p.kind) {
        case ParameterKind::Switch:
            left += " on|off";
            break;
        case ParameterKind::Mode:
            left += " remove|isolate";
            break;
        case ParameterKind::List:
            left += " VALUE";
            break;
        }
        // Pads the left column to 27 characters: "  --mode remove|isolate" has 23 and gets 4
        // spaces. A longer entry is not cut; its name just starts further right.
        if (left.size() < 27) left.resize(27, ' ');
        text += left + " " + p.name + "\n";
    }
    text +=
        "\n"
        "Examples:\n"
        "  kestrovan song.flac karaoke.flac                    remove the vocal\n"
        "  kestrovan --mode isolate song.flac vocal.flac       keep only the vocal\n"
        "  kestrovan --bass-cutoff 200 song.flac karaoke.flac  keep the centred bass\n"
        "  kestrovan -o karaoke -j 4 *.wav                     four files at once\n"
        "\n"
        "Exit status: 0 when every file was written; 1 when a file could not be\n"
        "processed, or was cut short, damaged or changed its channel count midway\n"
        "(it is written as far as it could be read); 2 for wrong usage; 128 plus\n"
        "the signal number when interrupted.\n";
    return text;
}

std::optional<int> ParseJobs(const std::string& text) {
    // Five digits at most keep n below 100000, so the sum cannot overflow before the range test.
    // Signs and spaces are refused by the digit test.
    if (text.empty() || text.size() > 5) return std::nullopt;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > 4096) return std::nullopt;
    return n;
}

// --bitrate 192, 192k or 192000: kilobits per second, or bits per second
// for a number above 1000, as ffmpeg's -b:a takes it.
std::optional<int> ParseBitRate(const std::string& text) {
    std::string digits = text;
    bool kilo = false;
    if (!digits.empty() && (digits.back() == 'k' || digits.back() == 'K')) {
        digits.pop_back();
        kilo = true;
    }
    // The limit of seven digits, together with the digit test, means that std::stol cannot throw
    // here.
    if (digits.empty() || digits.size() > 7 || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    long value = std::stol(digits);
    // "192" and "192k" both become 192000, and "192000" stays as it is. "5" becomes 5000 and is
    // refused as too low; "1000" still counts as kilobits, becomes 1000000 and is refused as too
    // high.
    if (kilo || value <= 1000) value *= 1000;
    if (value < 6000 || value > 640000) return std::nullopt;
    return static_cast<int>(value);
}

void SetParameterOption(Options& options, const TParameterInfo& p, const std::string& text) {
    const ParseResult result = ParseParameterText(p, text);
    if (!result.value) throw UsageError{std::string("--") + p.option + ": " + result.error};
    // Appended rather than replaced, so values keep the order of the command line; where they are
    // applied in that order, the last one for a parameter wins.
    options.run.parameters.emplace_back(p.index, *result.value);
}

// Takes the value on the effect's own scale from 0 to 1, without the unit conversion of
// ParseParameterText, and adds it to the same list as the named options.
void SetRawValue(Options& options, const std::string& text) {
    const auto equals = text.find('=');
    if (equals == std::string::npos) throw UsageError{"--value: give NAME=X, such as gain=0.65"};
    const std::string name = text.substr(0, equals);
    const std::string number = text.substr(equals + 1);
    const TParameterInfo* p = FindParameterByName(name);
    if (p == nullptr) throw UsageError{"--value: no parameter is called \"" + name + "\"; see --list"};
    char* end = nullptr;
    const double x = std::strtod(number.c_str(), &end);
    // strtod accepts an empty text and "nan" without complaint, so the first needs its own test
    // and the second falls to the negated range check.
    if (number.empty() || *end != '\0' || !(x >= 0.0 && x <= 1.0))
        throw UsageError{"--value: \"" + number + "\" is not a value from 0 to 1"};
    options.run.parameters.emplace_back(p->index, static_cast<float>(x));
}

void SetQualityOption(Options& options, const std::string& text) {
    const TModeInfo* mode = FindMode(text.c_str());
    if (mode == nullptr) throw UsageError{"--quality: \"" + text + "\" is neither standard nor high"};
    options.run.mode = mode->mode;
}

// The high-quality mode has no cepstral lifter: asking for it there is a
// mistake, not something to drop silently. It centres the lead's own
// balance unless --balance says otherwise.
void CheckQualityOptions(Options& options) {
    // Runs after the whole command line is read, so --quality, --balance and --lifter may come in
    // any order.
    if (options.run.mode != TEffectMode::HighQuality) return;
    if (!options.balanceGiven) options.run.balance = BalanceChoice{true, 0.0f};
    // Starts from the default and lets each later setting override it, so the test sees the final
    // state: "--lifter on --lifter off" passes. Indexing by kEnableLifter relies on kParameters
    // being in index order.
    bool lifter = SwitchIsOn(kParameters[kEnableLifter].defaultValue);
    for (const auto& [index, value] : options.run.parameters)
        if (index == kEnableLifter) lifter = SwitchIsOn(value);
    if (lifter) throw UsageError{"--quality high has no cepstral lifter; use --lifter off or --quality standard"};
}

ChannelPair ParseChannels(const std::string& text) {
    const auto comma = text.find(',');
    // Returns 0 for anything malformed, so the one test for numbers below 1 also catches bad text.
    // Three digits at most keep std::stoi in range.
    auto number = [](const std::string& part) {
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos) return 0;
        return std::stoi(part);
    };
    ChannelPair pair;
    if (comma != std::string::npos) {
        // Splits at the first comma only: "1,2" gives 1 and 2, while "1,2,3" leaves "2,3" for the
        // right channel, which becomes 0 and is refused.
        pair.left = number(text.substr(0, comma));
        pair.right = number(text.substr(comma + 1));
    }
    if (pair.left < 1 || pair.right < 1)
        throw UsageError{"--channels: give two channel numbers from 1, such as 1,2 (\"" + text + "\" is not)"};
    return pair;
}

Options ParseArguments(int argc, char** argv) {
    Options options;
    bool floatChosen = false;
    bool pcmChosen = false;
    int i = 1;
    // Shares i with the loop and moves it onto the value, so the value is not read again as an
    // argument. It is taken as it stands, which lets "--balance -2" work.
    auto next = [&](const std::string& option) -> std::string {
        if (i + 1 >= argc) throw UsageError{option + " needs a value"};
        return argv[++i];
    };
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--") {
            // Everything after "--" is a file name, even when it begins with a dash.
            for (++i; i < argc; ++i) options.positional.emplace_back(argv[i]);
            break;
        }
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            std::string name = arg.substr(2);
            std::optional<std::string> inlineValue;
            // Only the first equals sign separates: "--value=gain=0.65" gives the name "value" and
            // the text "gain=0.65", which SetRawValue splits again.
            const auto equals = name.find('=');
            if (equals != std::string::npos) {
                inlineValue = name.substr(equals + 1);
                name = name.substr(0, equals);
            }
            // An inline value counts even when it is empty, so "--suffix=" reaches the check for
            // empty text instead of swallowing the next argument.
            auto value = [&]() { return inlineValue ? *inlineValue : next("--" + name); };
            // Called before the assignment on each flag's line; the comma operator guarantees that
            // order, so "--force=no" is refused rather than read as --force.
            auto flag = [&]() {
                if (inlineValue) throw UsageError{"--" + name + " takes no value"};
            };
            if (name == "help") flag(), options.help = true;
            else if (name == "version") flag(), options.version = true;
            else if (name == "list") flag(), options.list = true;
            else if (name == "list-presets") flag(), options.listPresets = true;
            else if (name == "preset") {
                std::string error;
                // The preset works on the same list as the parameter options, so its place among
                // them on the command line matters.
                if (!AddPresetValues(value(), options.run.parameters, error)) throw UsageError{"--preset: " + error};
            }
            else if (name == "print-parameters") flag(), options.printParameters = true;
            else if (name == "quiet") flag(), options.quiet = true;
            else if (name == "progress") flag(), options.progress = true;
            else if (name == "force") flag(), options.run.force = true;
            else if (name == "no-align") flag(), options.run.align = false;
            else if (name == "float") flag(), floatChosen = true, options.run.samples = SampleChoice::Float;
            else if (name == "pcm16") flag(), pcmChosen = true, options.run.samples = SampleChoice::Pcm16;
            else if (name == "output-dir") options.outputFolder = value(), options.haveOutputFolder = true;
            else if (name == "library") options.library = value();
            else if (name == "analyse" || name == "analyze") flag(), options.analyse = true;
            else if (name == "json") flag(), options.json = true;
            else if (name == "balance") {
                std::string error;
                if (!ParseBalance(value(), options.run.balance, error)) throw UsageError{"--balance: " + error};
                options.balanceGiven = true;
            }
            else if (name == "type") {
                // ".flac" as well as "flac".
                options.type = value();
                // The length test leaves a lone "." as it is, to be judged as an unknown format
                // later.
                if (options.type.size() > 1 && options.type[0] == '.') options.type.erase(0, 1);
            }
            else if (name == "suffix") {
                options.suffix = value();
                // An empty suffix means "no suffix" to MakeJobs, so accepting it here would
                // silently select a different form of the command.
                if (options.suffix.empty())
                    throw UsageError{"--suffix: give the text to add to each output's name, such as -karaoke"};
            }
            else if (name == "bitrate") {
                const std::string text = value();
                const auto rate = ParseBitRate(text);
                if (!rate) throw UsageError{"--bitrate: \"" + text + "\" is not a bit rate from 6 to 640 kbit/s (such as 192k)"};
                options.run.bitRate = *rate;
            }
            else if (name == "no-dither") flag(), options.run.dither = false;
            else if (name == "allow-truncated") flag(), options.run.allowTruncated = true;
            else if (name == "channels") options.run.channels = ParseChannels(value());
            else if (name == "value") SetRawValue(options, value());
            else if (name == "quality") SetQualityOption(options, value());
            else if (name == "jobs") {
                const std::string text = value();
                const auto jobs = ParseJobs(text);
                if (!jobs) throw UsageError{"--jobs: \"" + text + "\" is not a number of files from 1 to 4096"};
                options.jobs = *jobs;
            } else if (const TParameterInfo* p = FindParameter(name)) {
                // Parameter names are looked up after all the built-in options, so a built-in
                // option hides a parameter option of the same name.
                SetParameterOption(options, *p, value());
            } else {
                throw UsageError{"unknown option --" + name};
            }
            continue;
        }
        // A lone "-" is shorter than this asks for and falls through to the positional arguments,
        // where it stands for standard input or output.
        if (arg.size() > 1 && arg[0] == '-') {
            // Short options may be joined: "-qf" sets both. One that takes a value uses up the
            // rest of the argument, so it has to be the last in the group.
            for (std::size_t k = 1; k < arg.size(); ++k) {
                const char c = arg[k];
                // "-j4" gives "4" from the tail; "-qj 4" finds no tail and takes the next
                // argument. Moving k to the end stops the loop from reading the value's characters
                // as options.
                auto rest = [&]() {
                    const std::string tail = arg.substr(k + 1);
                    k = arg.size();
                    return tail.empty() ? next(std::string("-") + c) : tail;
                };
                if (c == 'h') options.help = true;
                else if (c == 'q') options.quiet = true;
                else if (c == 'f') options.run.force = true;
                else if (c == 'o') options.outputFolder = rest(), options.haveOutputFolder = true;
                else if (c == 'j') {
                    const std::string text = rest();
                    const auto jobs = ParseJobs(text);
                    if (!jobs) throw UsageError{"-j: \"" + text + "\" is not a number of files from 1 to 4096"};
                    options.jobs = *jobs;
                } else {
                    throw UsageError{std::string("unknown option -") + c};
                }
            }
            continue;
        }
        options.positional.push_back(arg);
    }
    // Tested after the loop, because each flag overwrites the other's sample choice and only these
    // two variables still show that both were given.
    if (floatChosen && pcmChosen) throw UsageError{"--float and --pcm16 exclude each other"};
    CheckQualityOptions(options);
    return options;
}

// A path that ends in a slash gives an empty name, which CheckJobs refuses for an input.
std::string NameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether A and B name one file, also through links or different spellings.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    // stat follows symbolic links, and hard links share an inode, so device and inode numbers
    // together identify the file whatever its spelling.
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // The output often does not exist yet, so stat fails and the paths are compared instead.
    // weakly_canonical resolves the part that exists and tidies the rest: "x/../song.wav" equals
    // "song.wav" when x is an ordinary folder. An error counts as different files.
    std::error_code ea, eb;
    const auto ca = std::filesystem::weakly_canonical(a, ea);
    const auto cb = std::filesystem::weakly_canonical(b, eb);
    return !ea && !eb && ca == cb;
}

// The parameters that --print-parameters shows: those named after it, or
// all of them.
std::vector<const TParameterInfo*> ParametersToPrint(const Options& options) {
    // The order given is kept and a name given twice is printed twice. An unknown name throws
    // here, before the effect library is loaded.
    std::vector<const TParameterInfo*> chosen;
    for (const std::string& name : options.positional) {
        const TParameterInfo* p = FindParameterByName(name);
        if (p == nullptr) throw UsageError{"--print-parameters: no parameter is called \"" + name + "\"; see --list"};
        chosen.push_back(p);
    }
    if (chosen.empty())
        for (const TParameterInfo& p : kParameters) chosen.push_back(&p);
    return chosen;
}

int PrintParameters(const Options& options, const std::vector<const TParameterInfo*>& chosen) {
    std::string error;
    const auto library = EffectLibrary::Load(options.library, error);
    if (!library) {
        std::fprintf(stderr, "kestrovan: %s\n", error.c_str());
        return kExitFailure;
    }
    Effect effect(*library);
    // Settings are applied to a fresh effect and all values are then read back from it, so the
    // output shows what the effect holds, including its defaults for parameters not named.
    for (const auto& [index, value] : options.run.parameters) effect.SetParameter(index, value);
    ParameterValues values{};
    for (int i = 0; i < kParameterCount; ++i) values[static_cast<std::size_t>(i)] = effect.GetParameter(i);
    for (const TParameterInfo* p : chosen) std::printf("%s\n", PrintLine(*p, values).c_str());
    return 0;
}

int PrintVersion(const Options& options) {
    // Printed before the library is loaded, so the tool's own version appears even when loading
    // fails.
    std::printf("kestrovan %s\n", KESTROVAN_VERSION);
    std::string error;
    const auto library = EffectLibrary::Load(options.library, error);
    if (!library) {
        // Empties the buffered version line first, so that it comes before the error when both
        // streams go to the same place.
        std::fflush(stdout);
        std::fprintf(stderr, "kestrovan: %s\n", error.c_str());
        return kExitFailure;
    }
    std::printf("effect: %s, %s (frame version %d), from %s\n", library->EffectName().c_str(),
                library->EffectDescription().c_str(), static_cast<int>(library->SdkVersion()),
                library->Path().c_str());
    return 0;
}

// Song.flac with Suffix "-karaoke": Song-karaoke.flac.
// With Type ("flac"), the extension becomes that type's: a batch of videos
// with --type flac gives FLAC files named so.
std::string WithSuffix(const std::string& name, const std::string& suffix, const std::string& type) {
    const auto dot = name.rfind('.');
    // A dot in first place marks a hidden file, not an extension: ".take" with the suffix
    // "-karaoke" becomes ".take-karaoke".
    const bool hasExtension = dot != std::string::npos && dot != 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    // The type wins over the name's own extension: "clip.mp4" with "-karaoke" and "flac" gives
    // "clip-karaoke.flac". With neither, no dot is added.
    const std::string extension = !type.empty() ? "." + type : hasExtension ? name.substr(dot) : std::string();
    return stem + suffix + extension;
}

// Keeps the trailing slash, so a name can be appended directly: "music/a.flac" gives "music/", and
// "a.flac" gives an empty string for the current folder.
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// "-" is excluded because it means a standard stream here, even if a folder of that name exists.
bool IsFolder(const std::string& path) {
    struct stat st {};
    return path != "-" && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A FIFO or a device, written in place.
bool IsStream(const std::string& path) {
    struct stat st {};
    // stat only looks at the name; opening a FIFO to find out could block until the other side
    // opens it. A path that does not exist counts as an ordinary file.
    return path != "-" && stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
}

bool HasExtension(const std::string& path) {
    // Only the last component counts, so a dot in a folder's name, as in "/run/app.d/pipe", is not
    // taken for an extension.
    const std::string name = NameOf(path);
    const auto dot = name.rfind('.');
    return dot != std::string::npos && dot != 0;
}

// Whether Input's name already ends in Suffix before its extension: an
// output of an earlier run of the same command.
bool CarriesSuffix(const std::string& input, const std::string& suffix) {
    if (suffix.empty()) return false;
    const std::string name = NameOf(input);
    const auto dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    // For "song-karaoke.flac" and "-karaoke" the stem has 12 characters and the comparison starts
    // at 4. The stem must be longer than the suffix, so a file called just "-karaoke.flac" is
    // still processed.
    return stem.size() > suffix.size() && stem.compare(stem.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool SameFolder(const std::string& a, const std::string& b) {
    std::error_code ec;
    // An empty folder from FolderOf means the current one, hence ".". When either folder does not
    // exist, equivalent reports an error and the answer is false.
    return std::filesystem::equivalent(a.empty() ? "." : a, b.empty() ? "." : b, ec) && !ec;
}

// The folders that making Folder would make, the deepest first.
std::vector<std::filesystem::path> MissingFolders(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::vector<std::filesystem::path> missing;
    std::error_code ec;
    // For "out/a/b" with only "out" present this gives "out/a/b", then "out/a". A relative path
    // ends at an empty parent, and an absolute one at the root, which is its own parent and needs
    // the break below.
    for (std::filesystem::path p = folder; !p.empty() && !std::filesystem::exists(p, ec); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    return missing;
}

// The commands that process no files (--help, --version, --list,
// --list-presets, --print-parameters, --analyse): their exit status, or
// nothing when the options ask to process files.
std::optional<int> RunCommand(const Options& options) {
    // These commands refuse stray names before any of them runs. --print-parameters and --analyse
    // are not in the list because they use the positional arguments.
    for (const auto& [asked, word] : {std::pair{options.help, "--help"}, std::pair{options.version, "--version"},
                                      std::pair{options.list, "--list"}})
        if (asked && !options.positional.empty())
            throw UsageError{std::string(word) + " takes no file names; \"" + options.positional[0] +
                             "\" is one too many"};
    // The tests run in a fixed order, so when several commands are given the first one here wins,
    // whatever their order on the command line.
    if (options.help) {
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    }
    if (options.version) return PrintVersion(options);
    if (options.list) {
        for (const TParameterInfo& p : kParameters) std::printf("%s\n", ListLine(p).c_str());
        return 0;
    }
    if (options.listPresets) {
        std::fputs(PresetList().c_str(), stdout);
        return 0;
    }
    if (options.printParameters) return PrintParameters(options, ParametersToPrint(options));
    if (options.json && !options.analyse) throw UsageError{"--json goes with --analyse"};
    if (options.analyse) {
        if (options.positional.empty()) throw UsageError{"--analyse: give the files to analyse"};
        std::string error;
        const auto library = EffectLibrary::Load(options.library, error);
        if (!library) {
            std::fprintf(stderr, "kestrovan: %s\n", error.c_str());
            return kExitFailure;
        }
        // The status comes from the analysis itself; no output files or jobs are involved.
        return AnalyseFiles(*library, options.positional, options.run.channels, options.json);
    }
    // No command was asked for, so Run goes on to make jobs.
    return std::nullopt;
}

// The files to process, in one of the three forms: into -o FOLDER, beside
// each input with --suffix, or one input and one output. Inputs whose name
// already carries the suffix go to Skipped instead.
std::vector<FileJob> MakeJobs(const Options& options, std::vector<std::string>& skipped) {
    // Each job is made with container 0, meaning not yet chosen; CheckJobs fills it in.
    std::vector<FileJob> jobs;
    if (options.haveOutputFolder) {
        if (options.outputFolder.empty()) throw UsageError{"-o needs a folder"};
        if (options.positional.empty()) throw UsageError{"give the input files to write into " + options.outputFolder};
        for (const auto& input : options.positional) {
            if (input == "-") throw UsageError{"-o writes files named after their inputs; standard input has no name"};
            // With -o, a suffixed input is skipped only when it lies in the output folder, where
            // an earlier run would have put it. One from elsewhere may be an original that happens
            // to have such a name.
            if (CarriesSuffix(input, options.suffix) && SameFolder(FolderOf(input), options.outputFolder)) {
                skipped.push_back(input);
                continue;
            }
            // "-o out --suffix -karaoke music/song.flac" gives "out/song-karaoke.flac"; the
            // input's own folder is dropped, so inputs from different folders can collide, which
            // CheckJobs catches.
            jobs.push_back({input, options.outputFolder + "/" + WithSuffix(NameOf(input), options.suffix, options.type), 0});
        }
    } else if (!options.suffix.empty()) {
        // Each output beside its input.
        if (options.positional.empty()) throw UsageError{"give the input files to write with --suffix"};
        for (const auto& input : options.positional) {
            if (input == "-") throw UsageError{"--suffix names outputs after their inputs; standard input has no name"};
            // Rerun on the same files (--suffix -karaoke *.flac), the outputs
            // of the first run are not made into song-karaoke-karaoke.flac.
            if (CarriesSuffix(input, options.suffix)) {
                skipped.push_back(input);
                continue;
            }
            jobs.push_back({input, FolderOf(input) + WithSuffix(NameOf(input), options.suffix, options.type), 0});
        }
    } else {
        if (options.positional.size() != 2)
            throw UsageError{options.positional.size() < 2
                                 ? "give an input and an output file, or -o FOLDER and input files"
                                 : "give one input and one output file, or -o FOLDER for many inputs"};
        jobs.push_back({options.positional[0], options.positional[1], 0});
    }
    return jobs;
}

// Gives each job its output format and refuses, before anything is read,
// what cannot work: an unknown format, samples it cannot hold, a terminal,
// the input as its own output, two inputs to one output.
void CheckJobs(const Options& options, std::vector<FileJob>& jobs) {
    // Maps each output to the first input that claimed it, so the message about a clash can name
    // both inputs.
    std::map<std::string, std::string> outputs;
    for (auto& job : jobs) {
        if (NameOf(job.input).empty()) throw UsageError{"\"" + job.input + "\" is not a file name"};
        std::string error;
        // For messages only; job.output itself stays "-".
        const std::string shown = job.output == "-" ? "standard output" : job.output;
        // A folder among the inputs fails as that file, when its turn comes.
        if (IsFolder(job.input)) continue;
        // --type comes first and so overrides the output's own extension, for standard output and
        // streams as well.
        if (!options.type.empty()) job.container = ContainerForExtension(options.type, error);
        // Standard output, a FIFO or a device without an extension
        // (/dev/null): WAV, the format every reader of a stream takes.
        else if (job.output == "-" || (IsStream(job.output) && !HasExtension(job.output)))
            job.container = ContainerForExtension("wav", error);
        else job.container = ContainerForPath(job.output, error);
        // 0 is the answer of the lookups for an unknown format, with the reason in error. The hint
        // about --type is added only for batches, where output names come from the inputs.
        if (job.container == 0)
            throw UsageError{(options.type.empty() ? shown : "--type " + options.type) + ": " + error +
                             (!options.suffix.empty() || options.haveOutputFolder ? "; --type EXT writes a batch in another format" : "")};
        // Needs the container settled above, as does the bit rate test after it.
        if (!ContainerTakes(job.container, options.run.samples, error)) throw UsageError{shown + ": " + error};
        if (options.run.bitRate > 0 && !ContainerCanBeLossy(job.container))
            throw UsageError{shown + ": --bitrate is for lossy outputs (MP3, Ogg Vorbis, Opus, AAC in M4A); this "
                                     "format is lossless"};
        if (job.input == "-" && isatty(STDIN_FILENO))
            throw UsageError{"standard input is a terminal; send a file or a program's output to it"};
        if (job.output == "-" && isatty(STDOUT_FILENO))
            throw UsageError{"standard output is a terminal; send it to a file or a program"};
        // Compares the files rather than the text of the paths, so an output that is a link to the
        // input is refused too.
        if (job.input != "-" && job.output != "-" && SameFile(job.input, job.output))
            throw UsageError{job.output + ": is the input file; the input is never overwritten" +
                             std::string(options.suffix.empty() ? " (--suffix TEXT writes beside it)" : "")};
        // emplace leaves an existing entry alone and reports it through fresh. "-o out a/song.flac
        // b/song.flac" fails here, as both would become "out/song.flac".
        const auto [at, fresh] = outputs.emplace(job.output, job.input);
        if (!fresh) throw UsageError{"both " + at->second + " and " + job.input + " would be written to " + job.output};
    }
}

// How the files of a run ended.
struct Tally {
    std::atomic<int> written{0};
    std::atomic<int> failed{0};
    std::atomic<int> truncated{0};
    std::atomic<int> interrupted{0};  // abandoned or never begun because of a stop
};

// Processes the jobs on up to --jobs threads, one effect per file.
void ProcessJobs(const EffectLibrary& library, const Options& options, const std::vector<FileJob>& jobs,
                 Progress& progress, Tally& tally) {
    // hardware_concurrency may return 0 when the number is unknown, and the lower bound of 1
    // covers that. With 8 hardware threads and 3 jobs, 3 workers run.
    int workers = options.jobs > 0 ? options.jobs : static_cast<int>(std::thread::hardware_concurrency());
    workers = std::max(1, std::min(workers, static_cast<int>(jobs.size())));
    std::atomic<std::size_t> nextJob{0};
    auto work = [&]() {
        // The atomic increment hands every index to one worker only, so no lock is needed, and a
        // slow file does not hold up the others.
        for (std::size_t k = nextJob++; k < jobs.size(); k = nextJob++) {
            // After a stop the loop still runs through the remaining jobs, counting each without
            // starting it, so the tally covers all of them.
            if (stopRequested.load()) {
                ++tally.interrupted;
                continue;
            }
            switch (ProcessFile(library, jobs[k], options.run, progress, stopRequested)) {
            case Outcome::Written:
                ++tally.written;
                break;
            case Outcome::Truncated:
                ++tally.written;
                ++tally.truncated;
                break;
            case Outcome::Failed:
                ++tally.failed;
                break;
            case Outcome::Interrupted:
                ++tally.interrupted;
                break;
            }
        }
    };
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread is a worker as well; a single job starts no extra
    // thread.
    for (int t = 1; t < workers; ++t) threads.emplace_back(work);
    work();
    // The workers use this function's variables by reference, so they must end before it returns;
    // the caller may then read final counts.
    for (auto& thread : threads) thread.join();
}

// Processes the checked jobs: makes the output folder, loads the effect,
// and says at the end how the run went; the exit status.
int ProcessAll(const Options& options, const std::vector<FileJob>& jobs) {
    std::vector<std::filesystem::path> madeFolders;
    if (options.haveOutputFolder) {
        // Has to be recorded before create_directories, since afterwards the new folders look like
        // any others.
        madeFolders = MissingFolders(options.outputFolder);
        std::error_code ec;
        std::filesystem::create_directories(options.outputFolder, ec);
        if (ec) {
            std::fprintf(stderr, "kestrovan: %s: cannot make the folder (%s)\n", options.outputFolder.c_str(),
                         ec.message().c_str());
            return kExitFailure;
        }
    }
    std::string error;
    const auto library = EffectLibrary::Load(options.library, error);
    if (!library) {
        std::fprintf(stderr, "kestrovan: %s\n", error.c_str());
        return kExitFailure;
    }

    // Must come before the workers start, because reading the mask changes it for the whole
    // process for a moment.
    AudioWriter::RememberCreationMask();
    // Until this point a signal ends the program in the default way, when there is no output under
    // way to abandon.
    InstallStopHandlers();
    const bool terminal = isatty(STDERR_FILENO) != 0;
    // The first match decides: --quiet beats everything, a terminal gets the live display, and
    // --progress matters only when standard error goes elsewhere.
    const Progress::Style style = options.quiet      ? Progress::Style::Quiet
                                  : terminal         ? Progress::Style::Live
                                  : options.progress ? Progress::Style::Summary
                                                     : Progress::Style::Quiet;
    // The quiet flag is passed besides the style, because the Quiet style is also chosen without
    // --quiet when standard error is no terminal.
    Progress progress(style, static_cast<int>(jobs.size()), options.quiet);
    Tally tally;
    ProcessJobs(*library, options, jobs, progress, tally);
    progress.Close();
    // A folder made for the outputs goes again when none came.
    for (const auto& folder : madeFolders) {
        // The folders come deepest first, so removing an empty child can leave its parent empty
        // for the next turn. One that holds anything is kept, and folders that existed before are
        // not in the list.
        std::error_code ec;
        if (std::filesystem::is_empty(folder, ec) && !ec) std::filesystem::remove(folder, ec);
    }
    // A stop that came after the last output took its name interrupted
    // nothing: every file is whole and in place.
    if (tally.interrupted.load() > 0) {
        const std::string count = jobs.size() > 1 ? "; " + std::to_string(tally.written.load()) + " of " +
                                                        std::to_string(jobs.size()) + " written"
                                                  : "";
        std::fprintf(stderr, "kestrovan: interrupted%s; no file was left half written\n", count.c_str());
        // SIGINT is 2 and gives 130; SIGTERM is 15 and gives 143, as shells report a program ended
        // by a signal.
        return 128 + static_cast<int>(stopSignal);
    }
    progress.Closing(tally.written.load(), tally.failed.load(), tally.truncated.load());
    // A truncated file was written and is in place, yet it still makes the status 1, so a script
    // can tell that something is missing.
    return tally.failed.load() > 0 || tally.truncated.load() > 0 ? kExitFailure : 0;
}

int Run(int argc, char** argv) {
    // Declared outside the try block because the steps after it still need them.
    Options options;
    std::vector<FileJob> jobs;
    std::vector<std::string> skipped;  // inputs that already carry the suffix
    try {
        options = ParseArguments(argc, argv);
        // An empty optional means "process files"; a status of 0 is still a value and returns
        // here.
        if (const auto status = RunCommand(options)) return *status;
        jobs = MakeJobs(options, skipped);
        CheckJobs(options, jobs);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "kestrovan: %s (see kestrovan --help)\n", e.message.c_str());
        return kExitUsage;
    }
    if (!options.quiet)
        for (const auto& input : skipped)
            std::fprintf(stderr, "kestrovan: %s: skipped; its name already ends in %s, as this command's outputs do\n",
                         input.c_str(), options.suffix.c_str());
    // Reached with no jobs only when every input was skipped; that counts as success, and no
    // folder is made and no library loaded.
    if (jobs.empty()) return 0;
    return ProcessAll(options, jobs);
}

}  // namespace
}  // namespace kestrovan::tool

int main(int argc, char** argv) { return kestrovan::tool::Run(argc, argv); }
