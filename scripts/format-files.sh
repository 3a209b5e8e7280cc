# Sourced by format.sh and check-format.sh: the native sources that clang-format owns, as git knows
# them (tracked, or new and not ignored), so that build trees and installed packages stay out.
native_sources() {
  git ls-files --cached --others --exclude-standard -- \
    'src/*' 'config/*' 'tests/*' 'tools/*' 'bench/*' 'fuzz/*' |
    grep -E '\.(c|cc|cpp|cxx|h|hh|hpp)$' |
    while read -r f; do [ -f "$f" ] && printf '%s\n' "$f"; done
}
