// Judging what a proxy or a server answered: a tunnel, a size, a redirect,
// the second question, or an error.
#include "query/download_name.h"
#include "query/file_name.h"
#include "query/size_query.h"
#include "query/size_text.h"
#include "text/ascii.h"

namespace tolvanix::query {

void SizeQuery::JudgeAnswer() {
    const AnswerReader::Progress progress = reader_.progress();
    // The server's bytes as they came: a Location or a file name in UTF-8
    // or in any other encoding is read from them, never from a decoding.
    lastAnswer_ = std::string(reader_.Header());
    // The answer is judged once; the connection has served this hop. A
    // HEAD's answer has no body, so the connection is free for the next
    // hop's request when the server keeps it open.
    if (!rangedGet_ && progress == AnswerReader::Progress::Complete &&
        !reader_.HasBytesAfterHeader() && KeepsConnectionOpen(reader_.Header()) &&
        !ports_.socket.IsClosed()) {
        connectionActive_ = false;
        connectionKept_ = true;
        keptFor_ = currentTarget_;
    } else {
        CloseConnection();
    }
    if (rangedGet_)
        JudgeRangedGetAnswer(progress);
    else
        JudgeHeadAnswer(progress);
}

void SizeQuery::JudgeTunnelAnswer() {
    const AnswerReader::Progress progress = reader_.progress();
    const std::string header(reader_.Header());
    const Answer answer = ParseAnswer(header);
    if (progress == AnswerReader::Progress::Complete && answer.status / 100 == 2) {
        reader_ = AnswerReader();
        Log("Прокси открыл туннель");
        StartTls();
        return;
    }
    // The proxy's refusal is the query's answer: shown, and ended with its
    // status like any other.
    CloseConnection();
    if (rangedGet_) {
        Log("Прокси не открыл туннель");
        FallBackToHead();
        return;
    }
    lastAnswer_ = header;
    answerStatus_ = answer.status;
    ShowAnswer(text::Trim(lastAnswer_, " "));
    if (progress == AnswerReader::Progress::TooLarge) {
        FailWithLog(kNoAnswerCode, "Заголовок ответа длиннее 64 КБ", "Answer header too large");
    } else if (answer.status == 0) {
        FailWithLog(kNoAnswerCode, "Ответ прокси не похож на HTTP", "Not an HTTP answer");
    } else if (progress != AnswerReader::Progress::Complete) {
        FailWithLog(kNoAnswerCode, "Прокси оборвал ответ, не закончив заголовок",
                    "Connection closed in the middle of the answer");
    } else {
        Log("Прокси не открыл туннель: ответ " + std::to_string(answer.status));
        const char* known = ReasonPhrase(answer.status);
        EndFailed(answer.status, known                    ? std::string(known)
                                 : !answer.reason.empty() ? answer.reason
                                                          : StandardReasonPhrase(answer.status));
    }
}

void SizeQuery::JudgeHeadAnswer(AnswerReader::Progress progress) {
    const std::string trimmed(text::Trim(lastAnswer_, " "));
    if (progress == AnswerReader::Progress::TooLarge) {
        ShowAnswer(trimmed);
        FailWithLog(kNoAnswerCode, "Заголовок ответа длиннее 64 КБ", "Answer header too large");
        return;
    }
    // Read once; the result and a redirect take their values from it.
    const Answer answer = ParseAnswer(lastAnswer_);
    const int status = answer.status;
    answerStatus_ = status;
    if (progress == AnswerReader::Progress::Incomplete && status != 0) {
        // The server broke off inside its header: whatever it said is not
        // to be trusted, a Content-Length cut short least of all.
        ShowAnswer(trimmed);
        FailWithLog(kNoAnswerCode, "Сервер оборвал ответ, не закончив заголовок",
                    "Connection closed in the middle of the answer");
        return;
    }
    // HEAD did not tell the size: a ranged GET may (signed download links
    // refuse HEAD; dynamic downloads send no length).
    const bool noSize = status == 200 && !answer.ContentLength();
    if ((noSize || status == 403 || status == 405 || status == 501) && !rangedGetTried_) {
        StartRangedGet();
        return;
    }
    if (status == 200) {
        EndSized(answer, answer.ContentLength(), false);
        return;
    }
    ShowAnswer(trimmed);
    if (status == 0) {
        FailWithLog(kNoAnswerCode, "Ответ сервера не похож на HTTP", "Not an HTTP answer");
    } else if (IsRedirect(status)) {
        FollowRedirect(answer);
    } else if (const char* reason = ReasonPhrase(status)) {
        EndFailed(status, reason);
    } else {
        // A status with no words of the program's own: the server's phrase.
        EndWithoutSize("Ответ " + std::to_string(status) + ": размер не сообщается", status,
                       answer.reason.empty() ? StandardReasonPhrase(status) : answer.reason);
    }
}

void SizeQuery::EndSized(const Answer& answer, std::optional<std::int64_t> length,
                         bool fromRangedGet) {
    ShowAnswer(lastAnswer_);
    // The server's own name for a download (download.php?id=5) comes first.
    std::optional<std::string> serverName;
    for (std::string_view value : answer.Values("Content-Disposition"))
        if ((serverName = DispositionFileName(value))) break;
    if (!serverName && fromRangedGet) {
        // The HEAD may have named the file though it would not size it.
        const Answer head = ParseAnswer(headAnswer_);
        for (std::string_view value : head.Values("Content-Disposition"))
            if ((serverName = DispositionFileName(value))) break;
    }
    Finish();
    SizeQueryOutcome outcome = OutcomeOf(SizeQueryOutcome::Kind::Sized);
    outcome.bytes = length;
    outcome.sizeText = length ? SizeText(*length, ports_.locale.Numbers())
                              : std::string(kUnknownSizeText);
    if (serverName) outcome.fileName = *serverName;
    outcome.method = fromRangedGet ? "GET" : "HEAD";
    End(outcome);
}

}  // namespace tolvanix::query
