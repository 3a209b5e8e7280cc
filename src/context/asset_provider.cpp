/*
 * Serves files from the compiled-in, Brotli-compressed asset table. Entries are found through path
 * indexes built at construction and decompressed on demand, and the compressed pages they occupied
 * are handed back to the kernel afterwards. serve() maps a request path to an entry with fallbacks
 * and picks a MIME type from the bytes or the extension. For .html pages it swaps nonce markers
 * for fresh random nonces and merges those nonces and the table's hashes into the production
 * content security policy.
 */
#include "context/asset_provider.h"

#include <brotli/decode.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

#include "base/hex.h"
#include "base/posix_io.h"

namespace tovu {
namespace {

// Lets the process's mapping of the whole pages inside [begin, begin + size) go. The table is the
// packer's, in the program's read-only data: its pages come from the program file, so they come back
// from the page cache as they were whenever they are read again. An entry is read once or twice a run
// (a page when its window opens, a picture for its copy); the pages read otherwise stayed counted in
// the process for its whole life (3.7 MB once every picture had its copy).
void release_read_pages(const unsigned char* begin, std::size_t size) {
    // The page size is read once; the masks below round addresses to page boundaries with it.
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(begin);
    // Only whole pages inside the range are released. With 4096-byte pages, start 0x1010 and size
    // 0x3000 give first 0x2000 and last 0x4000, so one page goes and the partial pages at both
    // ends stay.
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t last = (start + size) & ~(page - 1);
    // A range that covers no whole page releases nothing; the result of madvise is ignored.
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

// Only text is lower-cased, so prefix must already be lower case, as every literal passed to it
// here is.
bool starts_with_ci(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

bool looks_like_html(std::string_view bytes) {
    // A UTF-8 byte order mark and any leading whitespace are skipped before looking for a tag.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    while (!bytes.empty() && std::isspace(static_cast<unsigned char>(bytes.front())) != 0)
        bytes.remove_prefix(1);
    for (std::string_view start : {"<!doctype html", "<html", "<head", "<body"}) {
        // The tag name must be followed by '>' or whitespace: "<html>" and "<head lang" match,
        // while "<header>" and a bare "<html" at the very end do not.
        if (starts_with_ci(bytes, start) && bytes.size() > start.size()) {
            const char next = bytes[start.size()];
            if (next == '>' || std::isspace(static_cast<unsigned char>(next)) != 0) return true;
        }
    }
    return false;
}

// Only the last path segment is searched, so a dot in a directory gives no extension: "/a.b/c" has
// none, "/x.tar.gz" gives "gz", and "/x." gives an empty one.
std::string_view extension_of(std::string_view path) {
    const auto slash = path.rfind('/');
    const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

// A fresh 128-bit nonce from the system's secure random generator, as hex; none if it fails.
std::optional<std::string> fresh_nonce() {
    std::array<std::uint8_t, 16> bytes{};
    // secure_random_bytes returns an errno on failure, so a set optional means the nonce could not
    // be made.
    if (secure_random_bytes(bytes)) return std::nullopt;
    return hex_encode(bytes);
}

// Appends `sources` to the directive called `name` in a policy of "; "-separated directives.
std::string add_sources(std::string_view policy, std::string_view name,
                        const std::vector<std::string>& sources) {
    // With nothing to add, the policy is returned unchanged.
    if (sources.empty()) return std::string(policy);
    std::string out;
    std::size_t start = 0;
    bool found = false;
    // The <= bound lets the last directive, which has no "; " after it, be processed; start then
    // moves two past the size, which ends the loop. For "default-src 'self'; script-src 'self'"
    // and the name "script-src", the second directive gains the sources.
    while (start <= policy.size()) {
        auto end = policy.find("; ", start);
        if (end == std::string_view::npos) end = policy.size();
        std::string directive(policy.substr(start, end - start));
        // A directive matches when it is the bare name or begins with the name and a space, so
        // "script-src-elem" is not taken for "script-src"; only the first match is extended.
        if (!found && (directive == name || directive.starts_with(std::string(name) + " "))) {
            for (const std::string& source : sources) directive += " " + source;
            found = true;
        }
        if (!out.empty()) out += "; ";
        out += directive;
        start = end + 2;
    }
    // With no such directive, a new one holding the sources is appended at the end.
    if (!found) {
        out += "; " + std::string(name);
        for (const std::string& source : sources) out += " " + source;
    }
    return out;
}

// Replaces every occurrence of `marker` with its own fresh nonce; the nonces go to `sources`.
bool replace_markers(std::string& body, std::string_view marker, std::vector<std::string>& sources) {
    std::size_t at = 0;
    // The search resumes just past the inserted nonce, so the nonce's own text is never rescanned,
    // and each marker gets a value of its own.
    while ((at = body.find(marker, at)) != std::string::npos) {
        auto nonce = fresh_nonce();
        // One failed nonce fails the whole replacement; the caller then drops the partly rewritten
        // body.
        if (!nonce) return false;
        body.replace(at, marker.size(), *nonce);
        at += nonce->size();
        sources.push_back("'nonce-" + *nonce + "'");
    }
    return true;
}

}  // namespace

std::string mime_type_for(std::string_view bytes, std::string_view path) {
    // Content wins over the name: the PNG signature and HTML openings are checked first, and the
    // extension only after, case-insensitively. An unknown extension gives
    // application/octet-stream.
    if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
    if (looks_like_html(bytes)) return "text/html";
    std::string ext(extension_of(path));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    static constexpr std::pair<std::string_view, std::string_view> by_extension[] = {
        {"html", "text/html"},        {"htm", "text/html"},       {"js", "text/javascript"},
        {"mjs", "text/javascript"},   {"css", "text/css"},        {"json", "application/json"},
        {"png", "image/png"},         {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},         {"webp", "image/webp"},     {"svg", "image/svg+xml"},
        {"ico", "image/x-icon"},      {"pdf", "application/pdf"}, {"woff", "font/woff"},
        {"woff2", "font/woff2"},      {"ttf", "font/ttf"},        {"txt", "text/plain"},
        {"wasm", "application/wasm"}, {"mp3", "audio/mpeg"},      {"wav", "audio/wav"},
    };
    for (const auto& [known, type] : by_extension) {
        if (ext == known) return std::string(type);
    }
    return "application/octet-stream";
}

// The map keys are views into the table's own path strings, not into description_, so they stay
// valid when the provider is copied or moved; for a repeated path, emplace keeps the first index.
AssetProvider::AssetProvider(AssetDescription description, std::string production_policy)
    : description_(description), production_policy_(std::move(production_policy)) {
    index_.reserve(description_.entries.size());
    for (std::size_t i = 0; i < description_.entries.size(); ++i)
        index_.emplace(description_.entries[i].path, i);
    for (std::size_t i = 0; i < description_.page_hashes.size(); ++i) {
        page_index_.emplace(description_.page_hashes[i].path, i);
    }
}

const AssetEntry* AssetProvider::find(std::string_view key) const {
    const auto it = index_.find(key);
    return it == index_.end() ? nullptr : &description_.entries[it->second];
}

std::optional<std::string> AssetProvider::decompress(const AssetEntry& entry) const {
    // Checked without overflow: offset is compared with the data size first, then compressed_size
    // with the remaining length, instead of adding offset and compressed_size.
    if (entry.offset > description_.data.size() ||
        entry.compressed_size > description_.data.size() - entry.offset) {
        return std::nullopt;
    }
    // The output is sized from the recorded plain size; a decode that yields any other count is
    // rejected below.
    std::string plain(entry.size, '\0');
    std::size_t decoded = plain.size();
    // An empty output buffer still needs a valid pointer.
    std::uint8_t empty = 0;
    std::uint8_t* out = plain.empty() ? &empty : reinterpret_cast<std::uint8_t*>(plain.data());
    const auto result = BrotliDecoderDecompress(entry.compressed_size,
                                                description_.data.data() + entry.offset, &decoded, out);
    // The compressed pages are released whether or not decoding succeeded.
    release_read_pages(description_.data.data() + entry.offset, entry.compressed_size);
    // A stream longer than entry.size makes the decoder fail, and a shorter one leaves decoded
    // below it; both give none.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.size) return std::nullopt;
    return plain;
}

std::optional<std::string> AssetProvider::get(std::string_view path) const {
    // A leading "/" is added when missing, so "index.html" and "/index.html" find the same entry.
    const AssetEntry* entry = path.starts_with('/') ? find(path) : find("/" + std::string(path));
    if (entry == nullptr) return std::nullopt;
    return decompress(*entry);
}

// The views point into the table's own strings, in table order.
std::vector<std::string_view> AssetProvider::paths() const {
    std::vector<std::string_view> all;
    all.reserve(description_.entries.size());
    for (const AssetEntry& entry : description_.entries) all.push_back(entry.path);
    return all;
}

void AssetProvider::iterate(const std::function<void(std::string_view, const std::string&)>& visit) const {
    for (const AssetEntry& entry : description_.entries) {
        // Entries that fail to decompress are skipped without notice.
        if (auto bytes = decompress(entry)) visit(entry.path, *bytes);
    }
}

std::vector<CspHash> AssetProvider::csp_hashes(std::string_view page) const {
    std::vector<CspHash> hashes(description_.global_hashes.begin(), description_.global_hashes.end());
    // Normalized as in get(); a page with no list of its own gets only the global hashes.
    const std::string key = page.starts_with('/') ? std::string(page) : "/" + std::string(page);
    if (const auto it = page_index_.find(key); it != page_index_.end()) {
        const auto& own = description_.page_hashes[it->second].hashes;
        hashes.insert(hashes.end(), own.begin(), own.end());
    }
    return hashes;
}

std::optional<ServedAsset> AssetProvider::serve(std::string_view request_path) const {
    // Only one leading "/" is removed; both "" and "/" become "index.html".
    std::string path(request_path.starts_with('/') ? request_path.substr(1) : request_path);
    if (path.empty()) path = "index.html";

    const AssetEntry* entry = nullptr;
    // Tried in order: "about" looks up "/about", then "/about.html", then "/about/index.html",
    // then "/index.html", so an unknown path serves the index page.
    for (const std::string& candidate :
         {path, path + ".html", path + "/index.html", std::string("index.html")}) {
        entry = find("/" + candidate);
        if (entry != nullptr) break;
    }
    if (entry == nullptr) return std::nullopt;
    auto body = decompress(*entry);
    // A broken entry gives none; it does not fall back to the next candidate.
    if (!body) return std::nullopt;

    ServedAsset served;
    served.path = std::string(entry->path);
    // The type of what is actually served: after a fallback the requested name says nothing about it.
    served.mime_type = mime_type_for(*body, served.path);
    // The policy depends on the entry path, not the sniffed type: only paths ending in ".html" get
    // one, even when another asset's bytes look like HTML.
    if (served.path.ends_with(".html")) {
        std::vector<std::string> script_sources, style_sources;
        for (const CspHash& hash : csp_hashes(served.path)) {
            (hash.kind == CspHashKind::script ? script_sources : style_sources).emplace_back(hash.value);
        }
        // Nonces are added after the table's hashes, so in each directive they follow the hashes;
        // a failed nonce fails the whole request.
        if (!replace_markers(*body, script_nonce_marker, script_sources) ||
            !replace_markers(*body, style_nonce_marker, style_sources)) {
            return std::nullopt;
        }
        // script-src is extended first and style-src on that result, so both additions end up in
        // one policy string.
        std::string policy = add_sources(production_policy_, "script-src", script_sources);
        served.content_security_policy = add_sources(policy, "style-src", style_sources);
    }
    served.body = std::move(*body);
    return served;
}

}  // namespace tovu
