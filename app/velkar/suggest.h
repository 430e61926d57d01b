// What the program says when it is typed wrong: the nearest valid name to a
// misspelt command, option or value, and the one-line message for a parse
// error that names the command's help.
#ifndef VELKAR_APP_SUGGEST_H
#define VELKAR_APP_SUGGEST_H

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace velkar::cli {

// The Damerau-Levenshtein distance between a and b in its restricted form
// (optimal string alignment): the fewest insertions, deletions,
// substitutions and swaps of two neighbouring characters that turn one into
// the other, each character edited once.  Letters compare without case.
size_t edit_distance(const std::string &a, const std::string &b);

// The candidate nearest to word, or "" when none is near enough to be what
// was meant: at most one edit in a word of up to five characters, two up to
// eight, three beyond (leading dashes do not count).  Ties go to the first.
std::string nearest(const std::string &word, const std::vector<std::string> &candidates);

// "; did you mean 'X'?" for the candidate nearest to word, or "".
std::string did_you_mean(const std::string &word, const std::vector<std::string> &candidates);

// A CLI11 check for an option that takes one of names: any case is taken
// and the value is set to the name as written here; anything else is
// refused with the accepted names and the nearest of them.
CLI::Validator one_of(const std::vector<std::string> &names);

// The one-line message for a parse error of the program: an unknown command
// or option with the nearest valid one, or CLI11's own text; each ends by
// pointing to the help of the command being parsed.  ephem_group: the name
// of the group with its own parser, a command name too.
std::string parse_error_text(const CLI::App &app, const CLI::ParseError &e, int argc,
                             const char *const *argv, const char *ephem_group);

}  // namespace velkar::cli

#endif  // VELKAR_APP_SUGGEST_H
