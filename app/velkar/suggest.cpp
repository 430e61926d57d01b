// The nearest valid name to what was typed, and the parse errors' messages
// (see suggest.h).
#include "suggest.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace velkar::cli {
namespace {

std::string lower(const std::string &s) {
    std::string out = s;
    for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string without_dashes(const std::string &s) {
    const size_t i = s.find_first_not_of('-');
    return i == std::string::npos ? std::string() : s.substr(i);
}

std::string joined(const std::vector<std::string> &names) {
    std::string out;
    for (const std::string &n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

// The edits a word of that many letters may be from what was meant: a
// word of one or two letters must be exact, or every short name is "near".
size_t edits_allowed(size_t letters) {
    if (letters <= 2) return 0;
    if (letters <= 5) return 1;
    return letters <= 8 ? 2 : 3;
}

// The names an option answers to, as typed: --long and -s.
std::vector<std::string> option_names(const CLI::App &cmd) {
    std::vector<std::string> out;
    for (const CLI::Option *o : cmd.get_options()) {
        for (const std::string &n : o->get_lnames()) out.push_back("--" + n);
        for (const std::string &n : o->get_snames()) out.push_back("-" + n);
    }
    return out;
}

// The command being parsed when the error came: the deepest subcommand
// given, or the program itself.
const CLI::App &command_of(const CLI::App &app) {
    const CLI::App *cmd = &app;
    while (!cmd->get_subcommands().empty()) cmd = cmd->get_subcommands().front();
    return *cmd;
}

// The first word of the command line that the parser left over, in the
// order typed (an option written --name=value counts by its name).
std::string first_extra(const CLI::App &app, const CLI::App &cmd, int argc,
                        const char *const *argv) {
    std::vector<std::string> extras = cmd.remaining(false);
    if (&cmd != &app)
        for (const std::string &x : app.remaining(false)) extras.push_back(x);
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const std::string name = word.substr(0, word.find('='));
        for (const std::string &x : extras)
            if (x == word || x == name) return word[0] == '-' ? name : word;
    }
    return extras.empty() ? std::string() : extras.front();
}

std::string extras_text(const CLI::App &app, const CLI::App &cmd, int argc, const char *const *argv,
                        const char *ephem_group) {
    const std::string word = first_extra(app, cmd, argc, argv);
    if (!word.empty() && word[0] == '-')
        return "unknown option '" + word + "'" + did_you_mean(word, option_names(cmd));
    if (&cmd == &app) {
        std::vector<std::string> commands;
        for (const CLI::App *sub : app.get_subcommands([](const CLI::App *) { return true; }))
            commands.push_back(sub->get_name());
        commands.emplace_back(ephem_group);
        return "unknown command '" + word + "'" + did_you_mean(word, commands);
    }
    return "unexpected argument '" + word + "'";
}

}  // namespace

size_t edit_distance(const std::string &a_text, const std::string &b_text) {
    const std::string a = lower(a_text), b = lower(b_text);
    const size_t n = a.size(), m = b.size();
    // d[i][j]: the distance between the first i letters of a and the first
    // j of b.
    std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
    for (size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

std::string nearest(const std::string &word, const std::vector<std::string> &candidates) {
    const std::string w = without_dashes(word);
    size_t best = std::numeric_limits<size_t>::max();
    std::string out;
    for (const std::string &c : candidates) {
        const size_t d = edit_distance(w, without_dashes(c));
        if (d < best) {
            best = d;
            out = c;
        }
    }
    return best <= edits_allowed(w.size()) ? out : std::string();
}

std::string did_you_mean(const std::string &word, const std::vector<std::string> &candidates) {
    const std::string n = nearest(word, candidates);
    return n.empty() ? std::string() : "; did you mean '" + n + "'?";
}

CLI::Validator one_of(const std::vector<std::string> &names) {
    std::string braces;
    for (const std::string &n : names) braces += (braces.empty() ? "" : ",") + n;
    return CLI::Validator(
        [names](std::string &value) {
            const std::string key = lower(value);
            for (const std::string &n : names)
                if (lower(n) == key) {
                    value = n;
                    return std::string();
                }
            return "unknown value '" + value + "'; accepted: " + joined(names) +
                   did_you_mean(value, names);
        },
        "{" + braces + "}");
}

std::string parse_error_text(const CLI::App &app, const CLI::ParseError &e, int argc,
                             const char *const *argv, const char *ephem_group) {
    const CLI::App &cmd = command_of(app);
    std::string text;
    if (dynamic_cast<const CLI::ExtrasError *>(&e)) {
        text = extras_text(app, cmd, argc, argv, ephem_group);
    } else {
        text = e.what();
        std::replace(text.begin(), text.end(), '\n', ' ');
    }
    const std::string help =
        &cmd == &app ? "velkar --help" : "velkar " + cmd.get_name() + " --help";
    // After a question ("did you mean ...?") the pointer to the help reads
    // as a new sentence.
    return text + (text.back() == '?' ? " see " : "; see ") + help;
}

}  // namespace velkar::cli
