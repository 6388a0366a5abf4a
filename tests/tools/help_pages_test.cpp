// The generated help page and manual page: every control and entry as the
// editor shows them, every tool option, and a manual that man renders.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "kestrovan/parameters.h"
#include "kestrovan/presets.h"
#include "tools/command_line/usage.h"

namespace {

// Checks the built help page and manual page against the program's own tables of controls, presets
// and tool options, so a page that does not follow a change to its table fails here. The HTML is
// searched as text: All collects headings and list items by regular expression, and Unescape turns
// them back into the tables' spelling. The manual is first rendered by man, and the resulting text
// is searched. A page that cannot be opened reads as empty, which the first assertion on it
// catches.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Unescape(std::string text) {
    // &amp; comes last: "&amp;lt;" stands for the text "&lt;" and would end up as "<" if the
    // ampersand were restored first.
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities)
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
            text.replace(at, std::string(from).size(), to);
    return text;
}

// All matches of group 1 of Pattern in Text, unescaped.
std::vector<std::string> All(const std::string& text, const std::regex& pattern) {
    std::vector<std::string> found;
    // The iterator keeps a pointer to the pattern, not a copy; a regex made in the caller's
    // argument lives until All has returned.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        found.push_back(Unescape((*it)[1]));
    return found;
}

TEST(HelpPage, HasTheStructureAScreenReaderNeeds) {
    const std::string page = Slurp(KESTROVAN_HELP_PAGE);
    ASSERT_FALSE(page.empty()) << KESTROVAN_HELP_PAGE;
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(page.find("<html lang=\"en\">"), std::string::npos);
    EXPECT_EQ(All(page, std::regex("<title>([^<]*)</title>")), std::vector<std::string>{"Kestrovan help"});
    EXPECT_EQ(All(page, std::regex("<h1[^>]*>([^<]*)</h1>")).size(), 1u);
    // All returns group 1, hence the parentheses around a tag that is only counted.
    EXPECT_EQ(All(page, std::regex("(<main>)")).size(), 1u);
    const std::vector<std::string> sections = All(page, std::regex("<h2[^>]*>([^<]*)</h2>"));
    for (const char* wanted : {"What it does", "Quick start", "Using the editor", "The controls", "Latency",
                               "The vocal is still there"})
        EXPECT_NE(std::find(sections.begin(), sections.end(), wanted), sections.end()) << wanted;
    for (const char* key : {"<kbd>Tab</kbd>", "<kbd>Shift+Tab</kbd>", "<kbd>Space</kbd>", "Arrow</kbd>"})
        EXPECT_NE(page.find(key), std::string::npos) << key;
    // The range label the editor shows at its defaults.
    EXPECT_NE(page.find("&quot;F#3 to Eb5 (185 to 622 Hz)&quot;"), std::string::npos);
    for (const kestrovan::TPreset& preset : kestrovan::kPresets)
        EXPECT_NE(page.find(std::string("<li>") + preset.name + ": "), std::string::npos) << preset.name;
}

TEST(HelpPage, OneHeadingPerControlInEditorOrderWithTheEditorsEntries) {
    const std::string page = Slurp(KESTROVAN_HELP_PAGE);
    const std::vector<std::string> headings = All(page, std::regex("<h3[^>]*>([^<]*)</h3>"));
    // Any other h3 on the page would upset this count. It ends the test on a mismatch because the
    // loop indexes the headings by each control's index.
    ASSERT_EQ(headings.size(), static_cast<std::size_t>(kestrovan::kParameterCount));
    for (const kestrovan::TParameterInfo& p : kestrovan::kParameters) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(headings[static_cast<std::size_t>(p.index)], p.name);
        // The control's section: from its heading to the next.
        const auto start = page.find(std::string(">") + p.name + "</h3>");
        ASSERT_NE(start, std::string::npos);
        const auto end = page.find("</section>", start);
        const std::string section = page.substr(start, end - start);
        const std::vector<std::string> entries = All(section, std::regex("<li>([^<]*)</li>"));
        std::vector<std::string> expected;
        for (const char* entry : p.entries) expected.emplace_back(entry);
        // Order and number count too; a control without entries must have no list item in its
        // section.
        EXPECT_EQ(entries, expected);
        // A switch states on or off, any other control the entry its default value falls on. The
        // full stop keeps a longer entry with the same beginning from matching.
        if (p.kind == kestrovan::ParameterKind::Switch)
            EXPECT_NE(section.find(kestrovan::SwitchIsOn(p.defaultValue) ? "Default: on." : "Default: off."),
                      std::string::npos);
        else
            EXPECT_NE(section.find(std::string("Default: ") +
                                   p.entries[kestrovan::ValueToEntry(p.defaultValue, p.entries.count)] + "."),
                      std::string::npos);
    }
}

struct Rendered {
    int status = -1;
    std::string text;
    std::string warnings;
};

Rendered RenderManual() {
    const std::string warnings = testing::TempDir() + "kestrovan-man-warnings.txt";
    // -l takes a file instead of looking a page up by name, and the fixed width keeps the line
    // breaks independent of the terminal. Standard error goes to a file because popen hands back
    // only standard output.
    const std::string command = std::string("MANWIDTH=80 MAN_KEEP_FORMATTING= man --warnings -l '") +
                                KESTROVAN_MAN_PAGE + "' 2>'" + warnings + "'";
    Rendered r;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        std::size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) r.text.append(chunk, n);
        // pclose waits for the command to end, so the warnings are complete when they are read. It
        // returns a wait status, 0 only after a normal exit with 0; status stays -1 when popen
        // fails.
        r.status = pclose(pipe);
    }
    r.warnings = Slurp(warnings);
    std::remove(warnings.c_str());
    return r;
}

TEST(ManualPage, RendersWithoutWarningsAndListsEveryOptionAndParameter) {
    const Rendered man = RenderManual();
    ASSERT_EQ(man.status, 0) << man.warnings;
    EXPECT_EQ(man.warnings, "");
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "PARAMETERS", "PRESETS", "EXAMPLES",
                                "EXIT STATUS"})
        EXPECT_NE(man.text.find(std::string("\n") + section + "\n"), std::string::npos) << section;
    for (const kestrovan::tool::TToolOption& option : kestrovan::tool::kToolOptions) {
        std::string spelling = std::string("--") + option.name;
        if (option.argument != nullptr) spelling += std::string(" ") + option.argument;
        EXPECT_NE(man.text.find(spelling), std::string::npos) << spelling;
    }
    // The space after the name keeps a longer option with the same beginning from matching.
    for (const kestrovan::TParameterInfo& p : kestrovan::kParameters)
        EXPECT_NE(man.text.find(std::string("--") + p.option + " "), std::string::npos) << p.option;
    // What "-" means, and that a cut-short file fails.
    std::string flat;  // the text with its line breaks, indents and justification as single spaces
    // A line break becomes a space and a space after a space is dropped, so "cut", a line break,
    // four spaces and "short" give "cut short", and a sentence is found wherever it was wrapped.
    for (char c : man.text) {
        const char d = c == '\n' ? ' ' : c;
        if (d != ' ' || flat.empty() || flat.back() != ' ') flat += d;
    }
    EXPECT_NE(flat.find("--list | --list-presets | --print-parameters"), std::string::npos) << "the synopsis";
    EXPECT_NE(flat.find("An INPUT of - reads standard input; an OUTPUT of - writes standard output"),
              std::string::npos) << flat;
    EXPECT_NE(flat.find("1 when a file could not be processed, or was cut short"), std::string::npos) << flat;
}

}  // namespace
