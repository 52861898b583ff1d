// The answer reader on whatever a server may send, in whatever pieces.
//
// Input: the answer's bytes, then one byte (the last) that chooses the
// piece sizes. When its two top bits are set, three more bytes before it
// give the length of a field put after the status line, to reach the 64 KB
// limit; the next bit folds that field into many short lines. The field
// comes in one piece, or byte by byte when the pieces are single bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "query/answer.h"

using tolvanix::query::AnswerReader;
using tolvanix::query::GetContentLength;
using tolvanix::query::GetLocation;
using tolvanix::query::GetStatus;
using Progress = AnswerReader::Progress;

namespace {

bool EndsWithEmptyLine(std::string_view s) {
    return (s.size() >= 2 && s.substr(s.size() - 2) == "\n\n") ||
           (s.size() >= 3 && s.substr(s.size() - 3) == "\n\r\n");
}

// What the reader's header says must not change with what followed it.
void CheckJudgedAlike(std::string_view header, std::string_view withMore) {
    FUZZ_CHECK(GetStatus(header) == GetStatus(withMore));
    FUZZ_CHECK(GetContentLength(header) == GetContentLength(withMore));
    FUZZ_CHECK(GetLocation(header) == GetLocation(withMore));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::uint8_t split = input.ConsumeIntegral<std::uint8_t>();
    const std::size_t pad =
        (split & 0xC0) == 0xC0 ? input.ConsumeIntegralInRange<std::size_t>(0, 70000) : 0;
    std::string answer = input.ConsumeRemainingBytesAsString();
    std::size_t padAt = 0, padSize = 0;
    if (pad) {
        const std::size_t lineEnd = answer.find('\n');
        padAt = lineEnd == std::string::npos ? answer.size() : lineEnd + 1;
        std::string field = "X-Pad: ";
        while (field.size() < pad + 7) field += (split & 0x20) ? "p\n " : "p";
        field += "\r\n";
        answer.insert(padAt, field);
        padSize = field.size();
    }

    // The answer is judged the same in one piece or in many.
    AnswerReader whole;
    whole.Add(answer);
    AnswerReader pieces;
    std::uint32_t state = split * 2654435761u + 1;
    const std::size_t largest = (split & 0x1f) + 1;
    for (std::size_t pos = 0; pos < answer.size();) {
        state = state * 1103515245u + 12345u;
        std::size_t n = 1 + (state >> 16) % largest;
        if (padSize && largest > 1 && pos < padAt + padSize)
            n = pos < padAt ? std::min(n, padAt - pos) : padAt + padSize - pos;
        pieces.Add(std::string_view(answer).substr(pos, n));
        pos += n;
    }
    FUZZ_CHECK(whole.progress() == pieces.progress());
    if (whole.progress() != Progress::NotHttp) FUZZ_CHECK(whole.Header() == pieces.Header());

    const std::string_view header = whole.Header();
    FUZZ_CHECK(header.size() <= AnswerReader::kMaxHeaderBytes);
    FUZZ_CHECK(std::string_view(answer).substr(0, header.size()) == header);
    switch (whole.progress()) {
        case Progress::Complete:
            FUZZ_CHECK(EndsWithEmptyLine(header));
            break;
        case Progress::TooLarge:
            FUZZ_CHECK(header.size() == AnswerReader::kMaxHeaderBytes);
            break;
        case Progress::Incomplete:
            FUZZ_CHECK(header == answer);
            break;
        case Progress::NotHttp:
            break;
    }
    // Near the limit the reader's bookkeeping is what counts: reading 64 KB
    // of fields in every run would leave little time for anything else.
    if (pad) return 0;

    if (whole.progress() == Progress::Complete) {
        const int status = GetStatus(header);
        FUZZ_CHECK(status == 0 || (status >= 200 && status <= 999));
        // A body after the header block is never read as header.
        CheckJudgedAlike(header, answer);
    }
    // A size is one the server wrote.
    if (const auto length = GetContentLength(header)) {
        FUZZ_CHECK(*length >= 0);
        FUZZ_CHECK(header.find(std::to_string(*length)) != std::string_view::npos);
    }
    // Whatever arrived, reading it never fails.
    GetStatus(answer);
    GetContentLength(answer);
    GetLocation(answer);
    return 0;
}
