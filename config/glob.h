// Glob patterns over whole texts: "*" any run of characters (including none and "/"), "?" one
// character, "[abc]" / "[a-z]" / "[!a-z]" a character class, "\" takes the next character literally.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tovu {

class GlobPattern {
  public:
    static Result<GlobPattern> compile(std::string_view pattern);

    bool matches(std::string_view text) const;
    const std::string& text() const { return text_; }

  private:
    struct Token {
        enum class Kind { literal, any_one, any_run, set } kind;
        char literal = 0;
        bool negated = false;
        std::vector<std::pair<char, char>> ranges;  // for a set
    };
    bool token_matches(const Token& token, char c) const;

    std::string text_;
    std::vector<Token> tokens_;
};

}  // namespace tovu
