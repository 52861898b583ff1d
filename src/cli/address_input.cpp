/*
 * Reads a file's lines on a worker thread, one line for each request, and hands each line to the
 * event loop through the posting function. Request stores the callback in the shared state, starts
 * the thread on the first request, and wakes it. Read waits for a callback, reads one line with no
 * lock held, then posts the line together with that callback. The destructor sets stop. It joins
 * the thread, unless the thread is inside a read, in which case it detaches it.
 */
#include "address_input.h"

#include <utility>

#include "text/ascii.h"

namespace tolvanix::cli {
namespace {

// The next line without its end (LF or CR LF); none at the end of the file.
std::optional<InputLine> ReadLine(std::FILE* file) {
    InputLine line;
    int c = std::getc(file);
    if (c == EOF) return std::nullopt;
    for (; c != EOF && c != '\n'; c = std::getc(file)) {
        // Bytes past kMostLineBytes are still consumed so the next read starts on the next line;
        // only the flag records them.
        if (line.text.size() < kMostLineBytes)
            line.text += char(c);
        else
            line.cut = true;
    }
    // Only an uncut line can end in the CR of a CR LF pair: a cut line's last kept byte is not its
    // end.
    if (!line.cut && !line.text.empty() && line.text.back() == '\r') line.text.pop_back();
    return line;
}

}  // namespace

std::optional<std::string> AddressOfLine(std::string_view line) {
    const std::string_view address = text::Trim(line, " \t\r\v\f");
    if (address.empty() || address.front() == '#') return std::nullopt;
    return std::string(address);
}

FileLines::FileLines(std::FILE* file, PostToLoop post)
    : file_(file), post_(std::move(post)), shared_(std::make_shared<Shared>()) {}

FileLines::~FileLines() {
    bool reading = false;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->stop = true;
        reading = shared_->reading;
    }
    shared_->wanted.notify_all();
    // No Request ever came, so no thread was started.
    if (!thread_.joinable()) return;
    // A thread inside a read cannot be woken; it ends without a word when
    // the read returns.
    if (reading)
        thread_.detach();
    else
        thread_.join();
}

void FileLines::Request(std::function<void(std::optional<InputLine>)> take) {
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        if (!shared_->ended) {
            shared_->take = std::move(take);
            if (!thread_.joinable()) thread_ = std::thread(Read, file_, post_, shared_);
            shared_->wanted.notify_one();
            return;
        }
    }
    // After the end of the file every request gets none, still posted so `take` never runs inside
    // this call.
    post_([take = std::move(take)] { take(std::nullopt); });
}

// The state is held through a shared pointer, so a detached thread keeps it alive after the
// FileLines is destroyed.
void FileLines::Read(std::FILE* file, PostToLoop post, std::shared_ptr<Shared> shared) {
    for (;;) {
        std::function<void(std::optional<InputLine>)> take;
        {
            std::unique_lock<std::mutex> lock(shared->mutex);
            shared->wanted.wait(lock, [&] { return shared->stop || shared->take; });
            if (shared->stop) return;
            take = std::exchange(shared->take, nullptr);
            shared->reading = true;
        }
        std::optional<InputLine> line = ReadLine(file);
        const bool end = !line;
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->reading = false;
            // A stop that arrived during the read drops the line unposted, since its FileLines may
            // already be gone.
            if (shared->stop) return;
            shared->ended = end;
        }
        post([take = std::move(take), line = std::move(line)] { take(line); });
        if (end) return;
    }
}

}  // namespace tolvanix::cli
