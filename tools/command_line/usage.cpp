/*
 * Lays out the option table as help text in two columns, adding each description word by word and
 * starting a new indented line when the next word would pass the width.
 */
#include "tools/command_line/usage.h"

namespace kestrovan::tool {

std::string OptionsHelp(int width) {
    constexpr std::size_t kColumn = 27;
    std::string text;
    for (const TToolOption& option : kToolOptions) {
        std::string left = option.shortName != 0 ? std::string("  -") + option.shortName + ", --" : "      --";
        left += option.name;
        if (option.argument != nullptr) left += std::string(" ") + option.argument;
        // At least one space must remain before the description: "  -o, --output-dir FOLDER" has
        // 25 characters and fits, while "      --quality standard|high" has 29 and takes its own
        // line.
        if (left.size() + 1 > kColumn) {
            text += left + "\n";
            left.clear();
        }
        left.resize(kColumn, ' ');
        // Words after the column, wrapped at Width.
        std::string line = left;
        bool empty = true;
        const std::string words = OptionDescription(option);
        std::size_t at = 0;
        while (at < words.size()) {
            std::size_t end = words.find(' ', at);
            if (end == std::string::npos) end = words.size();
            const std::string word = words.substr(at, end - at);
            // A word too long for the width still goes on an empty line, unsplit.
            if (!empty && line.size() + 1 + word.size() > static_cast<std::size_t>(width)) {
                text += line + "\n";
                line = std::string(kColumn, ' ');
                empty = true;
            }
            line += (empty ? "" : " ") + word;
            empty = false;
            at = end + 1;
        }
        text += line + "\n";
    }
    return text;
}

}  // namespace kestrovan::tool
