// What the shell serves to a window's page from the compiled-in asset table.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "context/asset_table.h"

namespace tovu {

struct ServedAsset {
    std::string path;  // the table entry served, e.g. "/index.html"
    std::string body;
    std::string mime_type;
    std::optional<std::string> content_security_policy;  // for pages (.html) only
};

class AssetProvider {
  public:
    // `production_policy` is the policy a served page's header starts from.
    AssetProvider(AssetDescription description, std::string production_policy);

    // Called once at start-up; the embedded table needs nothing.
    void setup() const {}

    // The entry's plain bytes by exact path ("/" is put in front of a path without one), or none.
    std::optional<std::string> get(std::string_view path) const;

    // Every path of the table, sorted.
    std::vector<std::string_view> paths() const;
    // Calls `visit` with every path and its plain bytes, in path order.
    void iterate(const std::function<void(std::string_view path, const std::string& bytes)>& visit) const;

    // The global hashes followed by the page's own (none for a path the table has no list for).
    std::vector<CspHash> csp_hashes(std::string_view page) const;

    // What the shell answers for a page's request path (the scheme URL's path, e.g. "/", "/index.html"):
    // the path without its leading "/" ("index.html" when empty), else that + ".html", that +
    // "/index.html", else "index.html"; none when not even that exists. The path is a plain key:
    // "..", percent escapes and a query are not interpreted. A page gets the production policy with
    // its hashes and fresh nonces in place of its markers.
    std::optional<ServedAsset> serve(std::string_view request_path) const;

    const AssetDescription& description() const { return description_; }

  private:
    const AssetEntry* find(std::string_view key) const;
    std::optional<std::string> decompress(const AssetEntry& entry) const;

    AssetDescription description_;
    std::string production_policy_;
    std::unordered_map<std::string_view, std::size_t> index_;       // path -> entry
    std::unordered_map<std::string_view, std::size_t> page_index_;  // path -> page hashes
};

// A MIME type from the leading bytes (PNG, HTML), or else from the path's extension. serve() passes
// the path of the entry it serves.
std::string mime_type_for(std::string_view bytes, std::string_view path);

}  // namespace tovu
