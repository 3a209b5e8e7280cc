// tovu_packer: builds the compiled-in asset table.
//
//   tovu_packer --source OUT.cpp --data OUT.bin --function NAME [--icon RGBA_FILE] DIR=PREFIX...
//
// Every file under each DIR is stored under PREFIX + its relative path, Brotli-compressed, in OUT.bin;
// OUT.cpp defines `tovu::AssetDescription tovu::NAME()` over it (the data is pulled in with .incbin).
// Pages (.html) get the shell's nonce marker in their inline script and style tags; each script (.js)
// contributes its 'sha256-...' source to the policy. Without --icon the default window icon is a
// generated placeholder.
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "context/asset_table.h"
#include "html_markers.h"

namespace fs = std::filesystem;

namespace {

struct Options {
    fs::path source, data, icon;
    std::string function;
    std::vector<std::pair<fs::path, std::string>> dirs;
};

struct Packed {
    std::string path;
    std::size_t offset = 0, compressed_size = 0, size = 0;
};

[[noreturn]] void die(const std::string& message) {
    std::cerr << "tovu_packer: " << message << "\n";
    std::exit(1);
}

std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

void write_file(const fs::path& path, std::string_view bytes) {
    const fs::path temp = path.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) die("cannot write " + temp.string());
    }
    fs::rename(temp, path);
}

Options parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) die("missing value after " + arg);
            return argv[++i];
        };
        if (arg == "--source") {
            options.source = value();
        } else if (arg == "--data") {
            options.data = value();
        } else if (arg == "--function") {
            options.function = value();
        } else if (arg == "--icon") {
            options.icon = value();
        } else if (const auto eq = arg.find('='); eq != std::string::npos && !arg.starts_with("--")) {
            std::string prefix = arg.substr(eq + 1);
            while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
            if (!prefix.empty() && prefix.front() != '/') die("a prefix must begin with \"/\": " + prefix);
            options.dirs.emplace_back(arg.substr(0, eq), prefix);
        } else {
            die("unknown argument " + arg);
        }
    }
    if (options.source.empty() || options.data.empty() || options.function.empty() || options.dirs.empty()) {
        die("usage: tovu_packer --source OUT.cpp --data OUT.bin --function NAME [--icon RGBA] DIR=PREFIX...");
    }
    for (char c : options.function) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) die("invalid function name");
    }
    return options;
}

// Images and documents that carry their own compression.
bool already_compressed(std::string_view bytes) {
    return bytes.starts_with("\x89PNG\r\n\x1a\n") || bytes.starts_with("\xff\xd8\xff") ||
           bytes.starts_with("%PDF-") ||
           (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP");
}

std::string compress(std::string_view plain) {
    // Text (page, bundle, style sheet, JSON) is small and compresses well: take the best. The images
    // barely shrink further, so a fast level keeps the build quick.
    const int quality = already_compressed(plain) ? 4 : BROTLI_MAX_QUALITY;
    std::string out(BrotliEncoderMaxCompressedSize(plain.size()), '\0');
    std::size_t out_size = out.size();
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                               reinterpret_cast<const std::uint8_t*>(plain.data()), &out_size,
                               reinterpret_cast<std::uint8_t*>(out.data()))) {
        die("Brotli compression failed");
    }
    out.resize(out_size);
    return out;
}

std::string base64(const unsigned char* bytes, std::size_t size) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < size; i += 3) {
        const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) |
                                (i + 1 < size ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                (i + 2 < size ? std::uint32_t{bytes[i + 2]} : 0);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += i + 1 < size ? alphabet[(n >> 6) & 63] : '=';
        out += i + 2 < size ? alphabet[n & 63] : '=';
    }
    return out;
}

std::string sha256_source(std::string_view plain) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(plain.data(), plain.size(), digest, &length, EVP_sha256(), nullptr) != 1 || length != 32) {
        die("SHA-256 failed");
    }
    return "'sha256-" + base64(digest, length) + "'";
}

// A stand-in for the character kit's icon: an amber diamond with a dark blue rim on a cream square.
std::string placeholder_icon() {
    std::string rgba;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const int d = std::abs(2 * x - 31) + std::abs(2 * y - 31);  // diamond distance, odd values
            unsigned char r = 0xf6, g = 0xec, b = 0xd4;                 // cream
            if (d <= 21)
                r = 0xf2, g = 0xa9, b = 0x1e;  // amber
            else if (d <= 27)
                r = 0x1f, g = 0x2f, b = 0x5c;  // dark blue
            rgba += static_cast<char>(r);
            rgba += static_cast<char>(g);
            rgba += static_cast<char>(b);
            rgba += static_cast<char>(0xff);
        }
    }
    return rgba;
}

std::string cpp_string(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u >= 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\%03o", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse_options(argc, argv);

    std::map<std::string, fs::path> files;  // table path -> file, sorted
    for (const auto& [dir, prefix] : options.dirs) {
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) die("not a folder: " + dir.string());
        for (const auto& item : fs::recursive_directory_iterator(dir)) {
            if (!item.is_regular_file()) continue;
            const std::string relative = fs::relative(item.path(), dir).generic_string();
            const std::string path = prefix + "/" + relative;
            if (!files.emplace(path, item.path()).second) die("two files for " + path);
        }
    }
    if (!files.contains("/index.html")) die("the table has no /index.html");

    std::string data;
    std::vector<Packed> entries;
    std::vector<std::string> script_hashes;
    std::vector<std::string> pages;
    for (const auto& [path, file] : files) {
        auto plain = read_file(file);
        if (!plain) die("cannot read " + file.string());
        if (path.ends_with(".html")) {
            plain = tovu::packer::mark_inline_tags(*plain).html;
            pages.push_back(path);
        }
        if (path.ends_with(".js")) script_hashes.push_back(sha256_source(*plain));
        const std::string compressed = compress(*plain);
        entries.push_back({path, data.size(), compressed.size(), plain->size()});
        data += compressed;
    }

    std::string icon;
    if (!options.icon.empty()) {
        auto bytes = read_file(options.icon);
        if (!bytes) die("cannot read the icon " + options.icon.string());
        if (bytes->size() != tovu::default_icon_bytes) {
            die("the icon " + options.icon.string() + " is " + std::to_string(bytes->size()) +
                " bytes, not " + std::to_string(tovu::default_icon_bytes));
        }
        icon = std::move(*bytes);
    } else {
        icon = placeholder_icon();
    }

    const std::string symbol = "tovu_asset_data_" + options.function;
    const std::string data_path = fs::absolute(options.data).string();
    if (data_path.find_first_of("\"\\\n") != std::string::npos) die("unusable data path " + data_path);

    std::ostringstream cpp;
    cpp << "// Generated by tovu_packer at build time; do not edit.\n"
        << "#include \"context/asset_table.h\"\n\n"
        << "__asm__(\".pushsection .rodata\\n\"\n"
        << "        \".balign 16\\n\"\n"
        << "        \"" << symbol << ":\\n\"\n"
        << "        \".incbin \\\"" << data_path << "\\\"\\n\"\n"
        << "        \".byte 0\\n\"\n"
        << "        \".popsection\\n\");\n"
        << "extern \"C\" const unsigned char " << symbol << "[];\n\n"
        << "namespace {\n\n"
        << "constexpr std::size_t data_size = " << data.size() << ";\n\n"
        << "constexpr tovu::AssetEntry entries[] = {\n";
    for (const Packed& entry : entries) {
        cpp << "    {" << cpp_string(entry.path) << ", " << entry.offset << ", " << entry.compressed_size
            << ", " << entry.size << "},\n";
    }
    cpp << "};\n\n";
    if (script_hashes.empty()) {
        cpp << "constexpr std::span<const tovu::CspHash> global_hashes{};\n\n";
    } else {
        cpp << "constexpr tovu::CspHash global_hashes[] = {\n";
        for (const std::string& hash : script_hashes) {
            cpp << "    {tovu::CspHashKind::script, " << cpp_string(hash) << "},\n";
        }
        cpp << "};\n\n";
    }
    // Inline tags carry nonce markers instead of hashes, so a page's own list stays empty.
    cpp << "constexpr tovu::PageHashes page_hashes[] = {\n";
    for (const std::string& page : pages) cpp << "    {" << cpp_string(page) << ", {}},\n";
    cpp << "};\n\n"
        << "constexpr std::uint8_t default_icon[] = {";
    for (std::size_t i = 0; i < icon.size(); ++i) {
        if (i % 24 == 0) cpp << "\n   ";
        cpp << " " << static_cast<unsigned>(static_cast<unsigned char>(icon[i])) << ",";
    }
    cpp << "\n};\n\n"
        << "}  // namespace\n\n"
        << "namespace tovu {\n\n"
        << "AssetDescription " << options.function << "() {\n"
        << "    return {entries, {" << symbol << ", data_size}, global_hashes, page_hashes, default_icon};\n"
        << "}\n\n"
        << "}  // namespace tovu\n";

    write_file(options.data, data);
    write_file(options.source, cpp.str());
    return 0;
}
