/*
 * Reads HTTP answer headers. A response text is cut at its empty lines and interim 1xx blocks are
 * passed over. The final block is split into a status code, a reason phrase and trimmed name-value
 * fields, which Answer's getters search by name. AnswerReader appends arriving bytes and rescans
 * after each Add until the final block ends, the start cannot be HTTP, or the header passes 64
 * KiB; that first verdict then holds for all later calls.
 */
#include "query/answer.h"

#include <algorithm>
#include <cstdint>

#include "text/ascii.h"

namespace tolvanix::query {
namespace {

constexpr std::string_view kOptionalSpace = " \t";

struct Block {
    std::size_t begin = 0;
    std::size_t end = 0;  // just past the empty line; 0 when there is none
};

// The end of the header block that begins at `from`: just past its empty
// line. Bare LF line ends are taken as well as CR LF.
std::size_t FindBlockEnd(std::string_view s, std::size_t from) {
    // Each LF is tried as the end of the last header line: one optional CR and then an LF must
    // follow it. In "HTTP/1.1 200 OK\r\n\r\n" the LF at 16 is followed by CR and LF, giving 19;
    // "A\n\nB" gives 3.
    for (std::size_t i = s.find('\n', from); i != std::string_view::npos; i = s.find('\n', i + 1)) {
        std::size_t next = i + 1;
        if (next < s.size() && s[next] == '\r') ++next;
        if (next < s.size() && s[next] == '\n') return next + 1;
    }
    return 0;
}

// The lines of a block. A header line that the answer cut off before its
// line end is left out: its value may be cut too.
std::vector<std::string_view> SplitLines(std::string_view block) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < block.size()) {
        auto lf = block.find('\n', pos);
        // Only a first line may lack its line end: "HTTP/1.1 200 OK" alone still yields a status
        // line, while a later cut-off field is dropped.
        if (lf == std::string_view::npos) {
            if (!lines.empty()) break;
            lf = block.size();
        }
        std::string_view line = block.substr(pos, lf - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        pos = lf + 1;
    }
    return lines;
}

// "HTTP/" version, one or more spaces, three digits, then the end or a space
// and the reason phrase.
int ReadStatusLine(std::string_view line, std::string* reason = nullptr) {
    // For "HTTP/1.1  404 Not Found " everything before the first space goes and trimming leaves
    // "404 Not Found", giving 404 with reason "Not Found"; "HTTP/1.1 2000" and "HTTP/1.1 099" give
    // 0.
    if (line.substr(0, 5) != "HTTP/") return 0;
    auto space = line.find(' ');
    if (space == std::string_view::npos) return 0;
    line.remove_prefix(space);
    line = text::Trim(line, " ");
    if (line.size() < 3 || (line.size() > 3 && line[3] != ' ')) return 0;
    int code = 0;
    for (int i = 0; i < 3; ++i) {
        if (!text::IsDigit(line[i])) return 0;
        code = code * 10 + (line[i] - '0');
    }
    if (code < 100) return 0;
    if (reason) *reason = std::string(text::Trim(line.substr(3), kOptionalSpace));
    return code;
}

bool IsInterim(int status) { return status >= 100 && status < 200; }

Answer ParseBlock(std::string_view block) {
    Answer answer;
    const auto lines = SplitLines(block);
    if (lines.empty()) return answer;
    answer.status = ReadStatusLine(lines[0], &answer.reason);
    // A status of 0 therefore always comes with no fields.
    if (answer.status == 0) return answer;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.empty()) break;
        // Folding "X-A: one" with "\t two" gives "one two".
        if (line[0] == ' ' || line[0] == '\t') {
            // An obsolete folded line continues the previous field.
            if (!answer.fields.empty()) {
                const std::string_view more = text::Trim(line, kOptionalSpace);
                std::string& value = answer.fields.back().second;
                if (!more.empty()) value += (value.empty() ? "" : " ") + std::string(more);
            }
            continue;
        }
        // Lines without a colon or with a blank name are skipped; a repeated field keeps every
        // entry, in order.
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = text::Trim(line.substr(0, colon), kOptionalSpace);
        if (name.empty()) continue;
        answer.fields.emplace_back(std::string(name),
                                   std::string(text::Trim(line.substr(colon + 1), kOptionalSpace)));
    }
    return answer;
}

// The final block of a response text: interim 1xx blocks are passed over.
std::string_view FinalBlock(std::string_view response) {
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = FindBlockEnd(response, from);
        const std::string_view block =
            end ? response.substr(from, end - from) : response.substr(from);
        // A block without an end ends the loop, interim or not. For "HTTP/1.1 100
        // Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\n" the 200 block is returned.
        if (!end || !IsInterim(ParseBlock(block).status)) return block;
        from = end;
    }
}

}  // namespace

// The views point into this Answer's strings, so they are valid only while it lives and its fields
// stay unchanged.
std::vector<std::string_view> Answer::Values(std::string_view name) const {
    std::vector<std::string_view> values;
    for (const auto& [fieldName, value] : fields)
        if (text::EqualsIgnoreCase(fieldName, name)) values.push_back(value);
    return values;
}

Answer ParseAnswer(std::string_view response) { return ParseBlock(FinalBlock(response)); }

int GetStatus(std::string_view response) { return ParseAnswer(response).status; }

bool KeepsConnectionOpen(std::string_view response) {
    const std::string_view block = FinalBlock(response);
    // The version is case-sensitive; a 1.0 server's keep-alive is an old
    // extension, not worth trusting.
    if (block.substr(0, 9) != "HTTP/1.1 ") return false;
    bool keepAlive = false;
    const Answer answer = ParseBlock(block);
    for (std::string_view value : answer.Values("Connection")) {
        std::size_t pos = 0;
        // Running until pos passes the size reads the item after the last comma too. "close"
        // anywhere wins: "keep-alive, close" gives false, "Keep-Alive, Upgrade" true.
        while (pos <= value.size()) {
            std::size_t comma = value.find(',', pos);
            if (comma == std::string_view::npos) comma = value.size();
            const std::string_view option = text::Trim(value.substr(pos, comma - pos), kOptionalSpace);
            if (text::EqualsIgnoreCase(option, "close")) return false;
            if (text::EqualsIgnoreCase(option, "keep-alive")) keepAlive = true;
            pos = comma + 1;
        }
    }
    return keepAlive;
}

std::optional<std::int64_t> Answer::ContentLength() const {
    std::optional<std::uint64_t> length;
    for (std::string_view value : Values("Content-Length")) {
        // A list of equal values ("5, 5") is one value.
        std::size_t pos = 0;
        while (pos <= value.size()) {
            auto comma = value.find(',', pos);
            if (comma == std::string_view::npos) comma = value.size();
            const std::string_view item = text::Trim(value.substr(pos, comma - pos), kOptionalSpace);
            // Only digits pass, so "+5" or "5 5" within one item is refused. Across all fields
            // every item must agree: "5, 5" gives 5, while fields "5" and "6" give none.
            for (char c : item)
                if (!text::IsDigit(c)) return std::nullopt;
            // The bound is INT64_MAX, the largest value the signed result can hold.
            const auto number = text::ReadWholeNumber(item, INT64_MAX);
            if (!number || (length && *length != *number)) return std::nullopt;
            length = number;
            pos = comma + 1;
        }
    }
    if (!length) return std::nullopt;
    return std::int64_t(*length);
}

std::optional<std::string> Answer::Location() const {
    const auto values = Values("Location");
    if (values.empty()) return std::nullopt;
    return std::string(values.front());
}

std::optional<std::int64_t> GetContentLength(std::string_view response) {
    return ParseAnswer(response).ContentLength();
}

std::optional<std::string> GetLocation(std::string_view response) {
    return ParseAnswer(response).Location();
}

AnswerReader::Progress AnswerReader::Add(std::string_view bytes) {
    // After the first verdict bytes are ignored, so only bytes arriving with the block's end can
    // make HasBytesAfterHeader true.
    if (progress_ != Progress::Incomplete) return progress_;
    // While incomplete, at most kMaxHeaderBytes are held, so room is at least 1. The one byte kept
    // past the limit tells a 65536-byte block from a longer one; any further bytes are dropped.
    const std::size_t room = kMaxHeaderBytes + 1 - received_.size();
    received_.append(bytes.substr(0, room));
    Scan();
    // A header block that ends just past the limit is too large as well.
    const std::size_t headerBytes =
        progress_ == Progress::Complete ? headerEnd_ : received_.size();
    // A complete block ending past byte 65536 is TooLarge too; NotHttp stays.
    if (progress_ != Progress::NotHttp && headerBytes > kMaxHeaderBytes)
        progress_ = Progress::TooLarge;
    return progress_;
}

void AnswerReader::Scan() {
    static constexpr std::string_view kHttp = "HTTP/";
    for (;;) {
        // The five bytes of "HTTP/" are checked only as far as they have arrived: "HTT" and an
        // empty rest pass, while "HTX" fails at once.
        const std::string_view rest = std::string_view(received_).substr(scanFrom_);
        const std::size_t known = std::min(rest.size(), kHttp.size());
        if (rest.substr(0, known) != kHttp.substr(0, known)) {
            progress_ = Progress::NotHttp;
            return;
        }
        // searchFrom_ may still lie inside an interim block already passed, hence the later of the
        // two.
        const std::size_t end = FindBlockEnd(received_, std::max(scanFrom_, searchFrom_));
        if (!end) {
            // Bytes already searched cannot begin the empty line, except the
            // last two ("\n" or "\n\r").
            searchFrom_ = received_.size() - std::min<std::size_t>(received_.size(), 2);
            return;
        }
        // An unreadable status line gives 0, which is not interim, so such a block completes the
        // answer. A block after a 1xx must again begin like "HTTP/".
        const int status = ParseBlock(std::string_view(received_).substr(scanFrom_, end - scanFrom_)).status;
        if (IsInterim(status)) {
            scanFrom_ = end;
            continue;
        }
        headerEnd_ = end;
        progress_ = Progress::Complete;
        return;
    }
}

std::string_view AnswerReader::Header() const {
    std::string_view all = received_;
    // A complete header runs from the first byte, interim blocks included; an incomplete one omits
    // the byte kept for the limit check.
    if (progress_ == Progress::Complete) return all.substr(0, headerEnd_);
    return all.substr(0, std::min(all.size(), kMaxHeaderBytes));
}

const char* ReasonPhrase(int status) {
    // 203, 204, 305 and 307 also get a phrase; 200, 301, 302 and unlisted codes such as 418 or 429
    // give nullptr.
    switch (status) {
        case 203: return "Non-Authoritative Information";
        case 204: return "No Content";
        case 305: return "Use Proxy";
        case 307: return "Temporary Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 402: return "Payment Required";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 407: return "Proxy Authentication Required";
        case 408: return "Request Time-out";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 412: return "Precondition Failed";
        case 413: return "Request Entity Too Large";
        case 414: return "Request-URI Too Large";
        case 415: return "Unsupported Media Type";
        case 416: return "Requested range not satisfiable";
        case 417: return "Expectation Failed";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Time-out";
        case 505: return "HTTP Version not supported";
        default: return nullptr;
    }
}

bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

const char* StandardReasonPhrase(int status) {
    // Codes of the first table keep its wording, "Request Time-out" for 408. This table never
    // yields nullptr: 100 or 299 give "Unknown status".
    if (const char* phrase = ReasonPhrase(status)) return phrase;
    switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 205: return "Reset Content";
        case 206: return "Partial Content";
        case 300: return "Multiple Choices";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 308: return "Permanent Redirect";
        case 418: return "I'm a teapot";
        case 421: return "Misdirected Request";
        case 422: return "Unprocessable Content";
        case 425: return "Too Early";
        case 426: return "Upgrade Required";
        case 428: return "Precondition Required";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 451: return "Unavailable For Legal Reasons";
        case 506: return "Variant Also Negotiates";
        case 507: return "Insufficient Storage";
        case 508: return "Loop Detected";
        case 510: return "Not Extended";
        case 511: return "Network Authentication Required";
        default: return "Unknown status";
    }
}

}  // namespace tolvanix::query
