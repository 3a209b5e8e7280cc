// The compiled-in table of files the shell serves to the page. The build's asset packer
// (tools/packer) writes a source file that defines one `AssetDescription` over its entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tovu {

struct AssetEntry {
    std::string_view path;  // begins with "/"
    std::size_t offset;     // where its Brotli-compressed bytes start in the table's data
    std::size_t compressed_size;
    std::size_t size;  // of the plain bytes
};

enum class CspHashKind { script, style };

// A source for the policy, e.g. "'sha256-<base64>'".
struct CspHash {
    CspHashKind kind;
    std::string_view value;
};

struct PageHashes {
    std::string_view path;
    std::span<const CspHash> hashes;
};

struct AssetDescription {
    std::span<const AssetEntry> entries;  // sorted by path, no two alike
    // Every entry's compressed bytes, one after the other, in the program's read-only data (the provider
    // lets the pages of an entry it read go, which only read-only pages of a file survive unchanged).
    std::span<const unsigned char> data;
    std::span<const CspHash> global_hashes;      // hold for every page
    std::span<const PageHashes> page_hashes;     // a page's own hashes, by page path
    std::span<const std::uint8_t> default_icon;  // 32 by 32 pixels, 8-bit RGBA, rows from the top
};

// The markers the packer puts into every inline script and style tag of a page, as the value of its
// nonce attribute; the shell replaces each with a fresh nonce when it serves the page.
inline constexpr std::string_view script_nonce_marker = "__TOVU_SCRIPT_NONCE__";
inline constexpr std::string_view style_nonce_marker = "__TOVU_STYLE_NONCE__";

inline constexpr std::uint32_t default_icon_width = 32;
inline constexpr std::uint32_t default_icon_height = 32;
inline constexpr std::size_t default_icon_bytes = default_icon_width * default_icon_height * 4;

// The application's own table: the built front end and the character kit.
AssetDescription embedded_asset_description();

}  // namespace tovu
