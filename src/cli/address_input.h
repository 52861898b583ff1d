// Addresses read from standard input, one a line, only as fast as they are
// asked for: a list of any length costs the memory of a few lines.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace tolvanix::cli {

struct InputLine {
    std::string text;
    bool cut = false;  // longer than kMostLineBytes: only its beginning is here
};

inline constexpr std::size_t kMostLineBytes = 64 * 1024;

// The address a line holds: the line without the white space around it;
// none for a blank line or a comment (a line starting with #).
std::optional<std::string> AddressOfLine(std::string_view line);

// Where the lines of a list come from.
class LineSource {
public:
    virtual ~LineSource() = default;
    // Asks for the next line. `take` gets it later, on the event loop's
    // thread, never from inside this call; it gets none at the input's end
    // (and for every request after it).
    virtual void Request(std::function<void(std::optional<InputLine>)> take) = 0;
};

// Runs a task on the event loop's thread; callable from any thread.
using PostToLoop = std::function<void(std::function<void()>)>;

// A file's lines (standard input's), read on a thread of their own so the
// event loop never waits for a slow writer; the thread reads one line for
// each request.
class FileLines : public LineSource {
public:
    FileLines(std::FILE* file, PostToLoop post);
    ~FileLines() override;
    FileLines(const FileLines&) = delete;
    FileLines& operator=(const FileLines&) = delete;

    void Request(std::function<void(std::optional<InputLine>)> take) override;

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable wanted;
        std::function<void(std::optional<InputLine>)> take;  // the request waiting
        bool stop = false;
        bool reading = false;
        bool ended = false;  // the thread met the end of the file
    };
    static void Read(std::FILE* file, PostToLoop post, std::shared_ptr<Shared> shared);

    std::FILE* file_;
    PostToLoop post_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace tolvanix::cli
