#include "settings/ini_file.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "text/ascii.h"

namespace tolvanix::settings {
namespace {

constexpr std::string_view kBlank = " \t";

struct Line {
    std::size_t begin = 0;  // offset of the line in the text
    std::size_t end = 0;    // offset just past its line end
    std::string_view content;  // without the line end
};

std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto lf = text.find('\n', pos);
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        std::string_view content = text.substr(pos, (lf == std::string_view::npos ? end : lf) - pos);
        if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
        lines.push_back({pos, end, content});
        pos = end;
    }
    return lines;
}

// The name of a "[Section]" line, or empty when the line is none.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = text::Trim(line, kBlank);
    if (line.empty() || line[0] != '[') return std::nullopt;
    const auto close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return text::Trim(line.substr(1, close - 1), kBlank);
}

bool IsComment(std::string_view line) {
    line = text::Trim(line, kBlank);
    return !line.empty() && (line[0] == ';' || line[0] == '#');
}

// The key and the raw value of a "key=value" line.
struct KeyLine {
    std::string_view key;
    std::string_view value;
};

std::optional<KeyLine> ReadKeyLine(std::string_view line) {
    if (IsComment(line) || SectionName(line)) return std::nullopt;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = text::Trim(line.substr(0, equals), kBlank);
    if (key.empty()) return std::nullopt;
    return KeyLine{key, text::Trim(line.substr(equals + 1), kBlank)};
}

std::string Unquote(std::string_view value) {
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        return std::string(value.substr(1, value.size() - 2));
    return std::string(value);
}

// Where a section's lines are: [first, last) line indexes after its header.
struct SectionSpan {
    std::size_t header = 0;
    std::size_t first = 0;
    std::size_t last = 0;
};

std::optional<SectionSpan> FindSection(const std::vector<Line>& lines, std::string_view name) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto found = SectionName(lines[i].content);
        if (!found || !text::EqualsIgnoreCase(*found, name)) continue;
        SectionSpan span{i, i + 1, i + 1};
        while (span.last < lines.size() && !SectionName(lines[span.last].content)) ++span.last;
        return span;
    }
    return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<Line>& lines, const SectionSpan& section,
                                   std::string_view key) {
    for (std::size_t i = section.first; i < section.last; ++i) {
        const auto keyLine = ReadKeyLine(lines[i].content);
        if (keyLine && text::EqualsIgnoreCase(keyLine->key, key)) return i;
    }
    return std::nullopt;
}

// The file's bytes. `exists`: it could be opened; `whole`: it could be
// read to its end (false also when it exists but cannot be opened).
std::string ReadWholeFile(const std::filesystem::path& path, bool& exists, bool* whole = nullptr) {
    std::ifstream in(path, std::ios::binary);
    exists = bool(in);
    if (!in) {
        std::error_code error;
        if (whole) *whole = !std::filesystem::exists(path, error) && !error;
        return {};
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (whole) *whole = !in.bad() && !bytes.fail();
    return bytes.str();
}

// What ends an unended last line: only the LF when it ends in a CR, which
// would otherwise become part of its value.
std::string_view LineEndFor(std::string_view text) {
    if (text.empty() || text.back() == '\n') return {};
    return text.back() == '\r' ? "\n" : "\r\n";
}

std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::u8path(utf8);
}

// The file `path` finally names, its links followed to the end of their
// chain; empty when the chain does not end or cannot be read.
std::optional<std::filesystem::path> FinalTarget(std::filesystem::path path) {
    namespace fs = std::filesystem;
    constexpr int kMostLinks = 40;  // as the kernel follows at most
    for (int links = 0; links < kMostLinks; ++links) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
        const fs::path target = fs::read_symlink(path, error);
        if (error) return std::nullopt;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return std::nullopt;
}

}  // namespace

std::FILE* CreateUniqueFile(const std::filesystem::path& start, std::filesystem::path& created) {
    std::random_device random;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::uint64_t value = (std::uint64_t(random()) << 32) ^ random();
        char suffix[18];
        std::snprintf(suffix, sizeof suffix, ".%016llx", static_cast<unsigned long long>(value));
        std::filesystem::path candidate = start;
        candidate += suffix;
        errno = 0;
        if (std::FILE* file = std::fopen(candidate.string().c_str(), "wbx")) {
            created = candidate;
            return file;
        }
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

std::optional<std::string> IniText::Get(std::string_view section, std::string_view key) const {
    const auto lines = SplitLines(bytes_);
    const auto span = FindSection(lines, section);
    if (!span) return std::nullopt;
    const auto index = FindKey(lines, *span, key);
    if (!index) return std::nullopt;
    return Unquote(ReadKeyLine(lines[*index].content)->value);
}

void IniText::Set(std::string_view section, std::string_view key, std::string_view valueIn) {
    // Blanks around the value are lost on reading anyway; the system's
    // writer drops them too.
    const std::string_view value = text::Trim(valueIn, kBlank);
    const auto lines = SplitLines(bytes_);
    const auto span = FindSection(lines, section);
    if (!span) {
        // A new section at the end, right after the last line, as the
        // system's writer puts it.
        bytes_ += LineEndFor(bytes_);
        bytes_ += "[" + std::string(section) + "]\r\n" + std::string(key) + "=" +
                  std::string(value) + "\r\n";
        return;
    }
    if (const auto index = FindKey(lines, *span, key)) {
        // The line keeps its own spelling of the key and its line end.
        const Line& line = lines[*index];
        const std::string_view lineEnd =
            std::string_view(bytes_).substr(line.begin + line.content.size(),
                                            line.end - line.begin - line.content.size());
        const std::string replacement = std::string(ReadKeyLine(line.content)->key) + "=" +
                                        std::string(value) + std::string(lineEnd);
        bytes_.replace(line.begin, line.end - line.begin, replacement);
        return;
    }
    // A new key after the section's last non-blank line.
    std::size_t after = span->header;
    for (std::size_t i = span->first; i < span->last; ++i)
        if (!text::Trim(lines[i].content, kBlank).empty()) after = i;
    std::size_t insertAt = lines[after].end;
    std::string insertion(insertAt == bytes_.size() ? LineEndFor(bytes_) : std::string_view());
    insertion += std::string(key) + "=" + std::string(value) + "\r\n";
    bytes_.insert(insertAt, insertion);
}

std::string PortableProfileStore::Read(const std::string& file, const std::string& section,
                                       const std::string& key, const std::string& fallback) {
    bool exists = false;
    const IniText ini(ReadWholeFile(PathOf(file), exists));
    if (const auto value = ini.Get(codec_.ToSystem(section), codec_.ToSystem(key)))
        return codec_.FromSystem(*value);
    // As the private-profile functions do, a default loses its trailing blanks.
    return std::string(fallback.substr(0, fallback.find_last_not_of(' ') + 1));
}

bool PortableProfileStore::Write(const std::string& file, const std::string& section,
                                 const std::string& key, const std::string& value) {
    namespace fs = std::filesystem;
    // Replacing a link would cut it off from the file it leads to.
    const auto path = FinalTarget(PathOf(file));
    if (!path) return false;
    bool exists = false;
    bool whole = false;
    IniText ini(ReadWholeFile(*path, exists, &whole));
    // A file that is there but cannot be read whole is left as it is:
    // rewriting it from what was read would lose every other setting.
    if (!whole) return false;
    ini.Set(codec_.ToSystem(section), codec_.ToSystem(key), codec_.ToSystem(value));

    fs::path start = *path;
    start += ".tmp";
    fs::path temporary;
    std::FILE* out = CreateUniqueFile(start, temporary);
    if (!out) return false;
    // A file the user made private stays so, from the first byte written.
    std::error_code error;
    const fs::file_status current = fs::status(*path, error);
    error.clear();  // a file yet to be made has no permissions to keep
    if (fs::exists(current)) {
        fs::permissions(temporary, current.permissions(),
                        fs::perm_options::replace | fs::perm_options::nofollow, error);
    }
    const std::string& bytes = ini.Bytes();
    bool written = !error && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    written = std::fclose(out) == 0 && written;
    if (written) fs::rename(temporary, *path, error);
    if (!written || error) {
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

}  // namespace tolvanix::settings
