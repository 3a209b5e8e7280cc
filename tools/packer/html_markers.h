// Puts the shell's nonce marker into every inline <script> and every <style> tag of a page.
#pragma once

#include <string>
#include <string_view>

namespace tovu::packer {

struct MarkedPage {
    std::string html;
    int scripts = 0;  // inline script tags marked
    int styles = 0;   // style tags marked
};

MarkedPage mark_inline_tags(std::string_view html);

}  // namespace tovu::packer
