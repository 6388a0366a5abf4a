// The tool's --preset and --list-presets through the built program: a
// preset stores its values in the effect, options after it override it, and
// the options --list-presets shows store the same values.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kestrovan/presets.h"
#include "support/run_program.h"

namespace kestrovan::test {
namespace {

namespace fs = std::filesystem;

// Checks presets by comparing what the built tool prints with what the preset table holds. Tool
// runs the program and brings back its status and both streams; PrintedValues and PresetValues
// then make maps with the same keys, one from the printed text and one from the table, so a test
// compares whole maps. Words turns a listed line back into arguments for a second run.
struct TToolResult {
    int status;
    std::string out, err;
};

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The folder carries the process id, so test programs running side by side keep apart, while calls
// within one process reuse the name and must follow one another.
TToolResult Tool(const std::vector<std::string>& arguments) {
    const fs::path folder = fs::temp_directory_path() / ("kestrovan-presets-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    TProgramRun run{KESTROVAN_TOOL, arguments, {}, (folder / "out.txt").string(), (folder / "err.txt").string()};
    // Items in braces are evaluated from left to right, so the program has run before its two
    // files are read; both are read before the folder goes.
    TToolResult result{RunProgram(run), ReadText(run.output), ReadText(run.errors)};
    fs::remove_all(folder);
    return result;
}

// The values --print-parameters shows, by option: "--gain: Gain = 0.5, ...".
std::map<std::string, float> PrintedValues(const std::string& text) {
    std::map<std::string, float> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(':');
        const auto equals = line.find(" = ");
        if (line.rfind("--", 0) != 0 || colon == std::string::npos || equals == std::string::npos) continue;
        // In "--gain: Gain = 0.5, ..." the colon is at 6, so the key is the 4 characters from 2,
        // "gain"; strtof starts after " = " and stops at the comma.
        values[line.substr(2, colon - 2)] = std::strtof(line.c_str() + equals + 3, nullptr);
    }
    return values;
}

std::map<std::string, float> PresetValues(const TPreset& preset) {
    float values[kParameterCount];
    preset.Values(values);
    std::map<std::string, float> byOption;
    // The array is read by each parameter's index, not by its place in the table.
    for (const TParameterInfo& p : kParameters) byOption[p.option] = values[p.index];
    return byOption;
}

TEST(ToolPresets, EveryPresetStoresItsValuesWhateverItsSpelling) {
    for (const TPreset& preset : kPresets) {
        std::string shouted = preset.name;
        for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (const std::string& name : {std::string(preset.name), std::string(preset.symbol), shouted}) {
            SCOPED_TRACE(name);
            const TToolResult r = Tool({"--preset", name, "--print-parameters"});
            ASSERT_EQ(r.status, 0) << r.err;
            // The maps must match exactly: a missing or extra option fails, and so does a number
            // that loses precision in print.
            EXPECT_EQ(PrintedValues(r.out), PresetValues(preset));
        }
    }
}

// Splits one line of options, keeping "quoted words" together.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    // A word counts once any is set, so runs of spaces add nothing, while a bare pair of quotes
    // adds an empty word. The line --x "a b" gives --x and a b.
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) words.push_back(word);
    return words;
}

TEST(ToolPresets, TheListedOptionsStoreWhatThePresetStores) {
    const TToolResult list = Tool({"--list-presets"});
    ASSERT_EQ(list.status, 0) << list.err;
    std::istringstream lines(list.out);
    std::vector<std::string> text;
    for (std::string line; std::getline(lines, line);) text.push_back(line);
    for (const TPreset& preset : kPresets) {
        SCOPED_TRACE(preset.name);
        auto at = std::find_if(text.begin(), text.end(), [&](const std::string& line) {
            // The closing quote is part of the match, so a name that only begins a longer one does
            // not find that line.
            return line.rfind(std::string("\"") + preset.name + "\"", 0) == 0;
        });
        ASSERT_NE(at, text.end()) << list.out;
        ASSERT_NE(at + 1, text.end());
        EXPECT_NE(at->find(preset.description), std::string::npos);
        std::vector<std::string> arguments = Words(*(at + 1));
        EXPECT_EQ(static_cast<int>(arguments.size()), 2 * preset.settingCount);
        arguments.push_back("--print-parameters");
        const TToolResult r = Tool(arguments);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(PrintedValues(r.out), PresetValues(preset));
    }
}

TEST(ToolPresets, OptionsAfterAPresetOverrideIt) {
    // The last argument to set a value wins: Pi/8 after karaoke prints as 0.25, but before it the
    // preset's 0.5 stands.
    const struct {
        std::vector<std::string> arguments;
        const char* option;
        float expected;
    } cases[] = {
        {{"--preset", "karaoke", "--phase-window", "Pi/8"}, "phase-window", 0.25f},
        {{"--phase-window", "Pi/8", "--preset", "karaoke"}, "phase-window", 0.5f},
        {{"--gain", "+6 db", "--preset=Karaoke"}, "gain", 0.5f},
        {{"--preset=a cappella", "--mode", "remove"}, "mode", 0.0f},
        {{"--preset", "karaoke", "--preset", "a_cappella"}, "phase-window", 0.6f},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("--print-parameters");
        const TToolResult r = Tool(arguments);
        ASSERT_EQ(r.status, 0) << r.err;
        // If the option was not printed, at throws and the test fails.
        EXPECT_EQ(PrintedValues(r.out).at(c.option), c.expected) << arguments[0] << " " << arguments[1];
    }
}

TEST(ToolPresets, AnUnknownPresetIsAUsageErrorThatNamesThePresets) {
    for (const std::string name : {"karaok", "", "Karaoke keep"}) {
        const TToolResult r = Tool({"--preset", name, "--print-parameters"});
        EXPECT_EQ(r.status, 2) << name;
        for (const TPreset& preset : kPresets) EXPECT_NE(r.err.find(preset.name), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    // A missing value, and a value given to an option that takes none, are usage errors too.
    EXPECT_EQ(Tool({"--preset"}).status, 2);
    EXPECT_EQ(Tool({"--list-presets=yes"}).status, 2);
}

}  // namespace
}  // namespace kestrovan::test
