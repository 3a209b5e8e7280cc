// Feeds arbitrary bytes through the listener's request parsing and checks what must always hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "oauth/callback_request.h"

namespace {

using namespace tovu::oauth;

// The same 64 digits sit in the dictionary, so the fuzzer reaches the accepting paths.
constexpr std::string_view EXPECTED_STATE =
    "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

void check_words(std::string_view text) {
    for (const std::string_view word : split_whitespace(text)) {
        require(!word.empty());
        require(split_whitespace(word).size() == 1);
        require(trim_whitespace(word) == word);
    }
    const std::string_view trimmed = trim_whitespace(text);
    require(trim_whitespace(trimmed) == trimmed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = utf8_lossy(bytes);
    require(utf8_lossy(text) == text);  // the decoded text is valid UTF-8

    check_words(text);
    check_words(bytes);  // raw bytes must not trip the helpers either
    (void)is_browser_navigation(bytes);

    for (const std::string_view key : {"payload", "state", ""}) {
        if (const auto value = get_query_param(text, key)) {
            require(contains(text, std::string(key) + "=" + *value));
        }
    }

    if (const auto payload = accepted_payload(text, EXPECTED_STATE)) {
        require(!payload->empty());
        require(contains(text, CALLBACK_PREFIX));
        require(contains(text, "payload=" + *payload));
        require(contains(text, std::string("state=").append(EXPECTED_STATE)));
        require(is_browser_navigation(text));
    }
    return 0;
}
