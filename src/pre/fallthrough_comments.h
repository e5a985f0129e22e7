// Fall-through comments. The preprocessor's output that zub reads has no
// comments, but gcc takes a comment right before a case or default label (or
// before the user labels in front of one) as the source's annotation of a
// fall-through (-Wimplicit-fallthrough=N judges its text). So that the
// compiler judges the instrumented file as it judges the source, every case
// or default keyword echoed gets the comments that stand right before its
// run of labels in the source file, written right before that run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The per-file reset: no keyword counted on any line yet; the output's hook
// for a label keyword is this module's. The source files read stay read.
void ftc_reset_for_file();

// --- the pieces, for the tests --------------------------------------------------

// A source file taken apart as far as the search needs: comments, directive
// lines, words, colons and everything else, each with the line it starts on.
enum FtcKind : uint8_t { FTC_WORD, FTC_COLON, FTC_OTHER, FTC_COMMENT, FTC_DIRECTIVE };
struct FtcItem {
    FtcKind kind;
    uint32_t line;
    uint32_t begin, end;  // the item's bytes in the text
};
std::vector<FtcItem> ftc_scan_source(std::string_view text);

// The run of labels that ends with the n-th (from 1) case or default keyword
// on `line`: the names of the user labels before the keyword, first to last,
// and the comments right before the first label of the run, as they stand.
struct FtcLabelRun {
    bool found = false;  // the line holds that keyword
    std::vector<std::string_view> user_labels;
    std::vector<std::string_view> comments;
};
FtcLabelRun ftc_label_run(std::string_view text, const std::vector<FtcItem>& items, uint32_t line, uint32_t n,
                          std::string_view keyword);

// A comment as written into the instrumented file: on one line, as a block
// comment that holds neither "/*" nor "*/", and taken by gcc at every level
// of -Wimplicit-fallthrough exactly as the source's comment. A comment of
// one line keeps its text ("// x" becomes "/* x*/"); one that spans lines,
// which gcc takes only at levels 1 and 2, becomes "/*|" and its lines joined
// by " | ", which no level above 2 takes and level 2 takes as the source's.
std::string ftc_comment_copy(std::string_view comment);
