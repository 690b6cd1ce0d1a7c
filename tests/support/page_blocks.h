#pragma once

#include <string>
#include <vector>

// The fenced code blocks of a Markdown page of ours (docs/, the READMEs), for the tests that build
// and play what the pages show: each block with its language word ("sh", "kpk", or none), its
// lines, and the page's text since the block before it (the prose that says what the block is).
struct PageBlock {
    std::string language;
    std::vector<std::string> lines;
    std::string before;
};

std::vector<PageBlock> PageBlocks(const std::string& markdown);

// The part of a page from the heading line that starts with `heading` up to the next heading of
// the same level or higher (the whole page's end when there is none); "" when there is no such
// heading.
std::string PageSection(const std::string& markdown, const std::string& heading);

// The block's lines joined with line ends, as a source file holds them.
std::string BlockText(const PageBlock& block);
