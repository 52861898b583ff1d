// The second question: when HEAD would not tell the size, the first byte
// by GET, whose answer tells the whole length in Content-Range.
#include "query/download_name.h"
#include "query/size_query.h"

namespace tolvanix::query {

void SizeQuery::StartRangedGet() {
    headAnswer_ = lastAnswer_;
    headUrl_ = currentUrl_;
    headTarget_ = currentTarget_;
    headRedirects_ = redirects_;
    rangedGet_ = true;
    rangedGetTried_ = true;
    Log("Ответ " + std::to_string(answerStatus_) +
        " без размера: спрашиваю первый байт запросом GET");
    StartConnection();
}

void SizeQuery::JudgeRangedGetAnswer(AnswerReader::Progress progress) {
    if (progress != AnswerReader::Progress::Complete) {
        FallBackToHead();
        return;
    }
    const Answer answer = ParseAnswer(lastAnswer_);
    if (IsRedirect(answer.status)) {
        answerStatus_ = answer.status;
        FollowRedirect(answer);
        return;
    }
    std::optional<std::int64_t> length;
    if (answer.status == 206 || answer.status == 416) {
        const auto ranges = answer.Values("Content-Range");
        if (ranges.size() == 1) length = CompleteLength(ranges.front());
    } else if (answer.status == 200) {
        length = answer.ContentLength();  // a server that ignored the range
    }
    if (!length) {
        FallBackToHead();
        return;
    }
    answerStatus_ = answer.status;
    Log("Размер получен из ответа на GET с диапазоном");
    EndSized(answer, length, true);
}

void SizeQuery::FallBackToHead() {
    // The GET told nothing: the HEAD's answer is the result, as it was.
    rangedGet_ = false;
    Log("GET не сообщил размер");
    lastAnswer_ = headAnswer_;
    const bool moved = currentUrl_ != headUrl_;
    currentUrl_ = headUrl_;
    currentTarget_ = headTarget_;
    redirects_ = headRedirects_;
    if (moved) listener_.QueryAddressChanged(currentUrl_);
    JudgeHeadAnswer(AnswerReader::Progress::Complete);
}

}  // namespace tolvanix::query
