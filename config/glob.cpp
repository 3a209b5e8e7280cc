/*
 * Compiles a glob pattern once into a flat token list, then matches whole texts against it with a
 * scan that backtracks only to the latest star. compile merges runs of "*" into one any_run token,
 * turns escapes into literals and character classes into lists of inclusive ranges, and rejects a
 * dangling escape, a reversed range or an unclosed class. matches walks text and tokens side by
 * side, asks token_matches about every token but any_run, and on a mismatch retries from the last
 * star seen.
 */
#include "config/glob.h"

namespace tovu {

Result<GlobPattern> GlobPattern::compile(std::string_view pattern) {
    GlobPattern glob;
    glob.text_ = std::string(pattern);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        Token token;
        if (c == '*') {
            // "**" or "***" becomes a single any_run token, so matches never meets two stars in a
            // row.
            if (!glob.tokens_.empty() && glob.tokens_.back().kind == Token::Kind::any_run) continue;
            token.kind = Token::Kind::any_run;
        } else if (c == '?') {
            token.kind = Token::Kind::any_one;
        } else if (c == '\\') {
            if (i + 1 == pattern.size()) {
                return make_error("invalid glob pattern \"" + std::string(pattern) + "\": dangling escape");
            }
            token.kind = Token::Kind::literal;
            // The escaped character is consumed here, so "\*" yields a literal '*' and the loop
            // resumes after it.
            token.literal = pattern[++i];
        } else if (c == '[') {
            token.kind = Token::Kind::set;
            std::size_t j = i + 1;
            if (j < pattern.size() && pattern[j] == '!') {
                token.negated = true;
                ++j;
            }
            bool first = true;
            // The first member after "[" or "[!" is taken even when it is "]", so "[]a]" holds "]"
            // and "a"; only a later "]" closes the class.
            while (j < pattern.size() && (pattern[j] != ']' || first)) {
                const char low = pattern[j];
                // A "-" makes a range only between two members and not before the closing "]":
                // "[a-]" gives the single members 'a' and '-'.
                if (j + 2 < pattern.size() && pattern[j + 1] == '-' && pattern[j + 2] != ']') {
                    const char high = pattern[j + 2];
                    // Ends are compared as char values, so "[z-a]" is refused.
                    if (high < low) {
                        return make_error("invalid glob pattern \"" + std::string(pattern) +
                                          "\": reversed range in a character class");
                    }
                    token.ranges.emplace_back(low, high);
                    j += 3;
                } else {
                    token.ranges.emplace_back(low, low);
                    ++j;
                }
                first = false;
            }
            // Running out of pattern means no closing "]" was found, as in "[abc" or "[]".
            if (j >= pattern.size()) {
                return make_error("invalid glob pattern \"" + std::string(pattern) +
                                  "\": unterminated character class");
            }
            // The for loop's ++i then steps past the "]".
            i = j;  // the closing "]"
        } else {
            token.kind = Token::Kind::literal;
            token.literal = c;
        }
        glob.tokens_.push_back(std::move(token));
    }
    return glob;
}

bool GlobPattern::token_matches(const Token& token, char c) const {
    switch (token.kind) {
        case Token::Kind::literal:
            return token.literal == c;
        case Token::Kind::any_one:
            return true;
        case Token::Kind::set: {
            bool in = false;
            for (const auto& [low, high] : token.ranges) {
                if (c >= low && c <= high) in = true;
            }
            // Comparing with negated inverts the answer for "[!...]": a character inside a negated
            // class gives false.
            return in != token.negated;
        }
        // matches consumes any_run itself and never passes it here; falling out of the switch
        // answers false.
        case Token::Kind::any_run:
            break;
    }
    return false;
}

bool GlobPattern::matches(std::string_view text) const {
    // Linear backtracking over the last "*": enough because consecutive stars were merged.
    std::size_t t = 0, p = 0;
    // npos means no star seen yet, so a mismatch before any star fails at once.
    std::size_t star_p = std::string::npos, star_t = 0;
    while (t < text.size()) {
        if (p < tokens_.size() && tokens_[p].kind == Token::Kind::any_run) {
            star_p = p++;
            star_t = t;
        } else if (p < tokens_.size() && token_matches(tokens_[p], text[t])) {
            ++p;
            ++t;
        } else if (star_p != std::string::npos) {
            p = star_p + 1;
            t = ++star_t;
        } else {
            return false;
        }
    }
    while (p < tokens_.size() && tokens_[p].kind == Token::Kind::any_run) ++p;
    // Trailing stars are skipped first, so "ab*" matches "ab"; any other token left over means the
    // text ran out too soon, and an empty pattern matches only empty text.
    return p == tokens_.size();
}

}  // namespace tovu
