// Reading a server's answer to HEAD: its status line and header fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvanix::query {

// The final (non-1xx) header block of an answer, read as headers.
struct Answer {
    int status = 0;  // 0: no status line could be read
    std::string reason;  // the status line's reason phrase, as the server wrote it
    std::vector<std::pair<std::string, std::string>> fields;  // name, value (trimmed)

    // Values of every field with this name (compared whole, ignoring case).
    std::vector<std::string_view> Values(std::string_view name) const;
    // The Content-Length value; empty when absent, malformed or contradictory.
    std::optional<std::int64_t> ContentLength() const;
    // The first Location value; empty when there is none.
    std::optional<std::string> Location() const;
};

// Reads the final header block of a response text once; the getters below
// read a whole response text each time, for callers that need one value.
Answer ParseAnswer(std::string_view response);

// The status code of the final answer, 0 when none can be read.
int GetStatus(std::string_view response);
std::optional<std::int64_t> GetContentLength(std::string_view response);
std::optional<std::string> GetLocation(std::string_view response);

// Whether the server keeps the connection open after this answer, so that
// another request may follow on it: an HTTP/1.1 final answer whose
// Connection field says "keep-alive" and not "close". HTTP/1.1 keeps
// connections by default, but a server that does not say so may well
// answer one request a connection and leave the next unanswered.
bool KeepsConnectionOpen(std::string_view response);

// Gathers the bytes of one answer until its final header block is complete,
// the answer is plainly not HTTP, or it grows past the limit.
class AnswerReader {
public:
    static constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

    enum class Progress {
        Incomplete,  // wait for more, or for the peer's close
        Complete,    // the final header block has ended
        NotHttp,     // the first bytes cannot begin an HTTP answer
        TooLarge,    // more than kMaxHeaderBytes without the end of the header block
    };

    Progress Add(std::string_view bytes);
    Progress progress() const { return progress_; }
    bool empty() const { return received_.empty(); }
    // Everything that belongs to the answer's header: interim answers and
    // the final header block, without any body that followed; what arrived
    // so far while the block is incomplete.
    std::string_view Header() const;
    // Bytes came after the complete header block: a body, which a HEAD's
    // answer should not have.
    bool HasBytesAfterHeader() const {
        return progress_ == Progress::Complete && received_.size() > headerEnd_;
    }

private:
    void Scan();

    std::string received_;
    std::size_t scanFrom_ = 0;  // where the current header block begins
    std::size_t searchFrom_ = 0;  // where its end may still begin, so a dripped header stays linear
    std::size_t headerEnd_ = 0;
    Progress progress_ = Progress::Incomplete;
};

// The reason phrase of an HTTP error status, or nullptr for a status that
// is not reported as an error.
const char* ReasonPhrase(int status);

bool IsRedirect(int status);

// The standard phrase of any status (RFC 9110 and the usual extensions), for
// an answer whose server sent none; "Unknown status" for the rest.
const char* StandardReasonPhrase(int status);

}  // namespace tolvanix::query
