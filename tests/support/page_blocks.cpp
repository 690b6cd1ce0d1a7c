/*
 * Reads Markdown line by line, treating a line that starts with three backticks as a fence which
 * opens or closes a code block.
 */
#include "support/page_blocks.h"

#include <sstream>

std::vector<PageBlock> PageBlocks(const std::string& markdown) {
    std::vector<PageBlock> blocks;
    std::istringstream lines(markdown);
    std::string before;
    // Points into the vector, which is safe to hold because nothing is pushed while a block is
    // open.
    PageBlock* open = nullptr;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("```", 0) == 0) {
            if (open != nullptr) {
                open = nullptr;
                before.clear();
            } else {
                blocks.push_back({line.substr(3), {}, before});
                open = &blocks.back();
            }
            continue;
        }
        if (open != nullptr) {
            open->lines.push_back(line);
        } else {
            before += line + "\n";
        }
    }
    return blocks;
}

std::string PageSection(const std::string& markdown, const std::string& heading) {
    // The heading's count of '#': for "## Build" it is 2, so a later "### Linux" (3) stays in the
    // section, while "## Run" (2) or "# Notes" (1) ends it.
    const size_t level = heading.find_first_not_of('#');
    std::istringstream lines(markdown);
    std::string section;
    bool inside = false, fenced = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("```", 0) == 0) fenced = !fenced;
        // A heading (outside a code block, whose "# " lines are comments): at most `level` '#'
        // and a blank ends the section.
        const size_t hashes = line.find_first_not_of('#');
        const bool headingLine = !fenced && hashes != std::string::npos && hashes > 0 && line[hashes] == ' ';
        // Tested before the start is looked for, so the section's own heading cannot end it.
        if (inside && headingLine && hashes <= level) break;
        if (!inside && headingLine && line.rfind(heading, 0) == 0) inside = true;
        if (inside) section += line + "\n";
    }
    return section;
}

std::string BlockText(const PageBlock& block) {
    std::string text;
    for (const std::string& line : block.lines) text += line + "\n";
    return text;
}
