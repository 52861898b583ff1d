// One address's size query, reported as the size command reports it: its
// log lines as they happen, its end once, then what it gave.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "query/size_query.h"
#include "size_report.h"

namespace tolvanix::cli {

class SizeSession : private query::SizeQueryListener {
public:
    // `over` is called once the query is over, from inside one of its
    // handlers: it must not destroy the session before that handler returns.
    SizeSession(query::SizeQueryPorts ports, std::function<void(const std::string& logLine)> logLine,
                std::function<void()> over);
    SizeSession(const SizeSession&) = delete;
    SizeSession& operator=(const SizeSession&) = delete;

    void Start(query::SizeQueryInput input);
    // What the query gave, once it is over.
    SizeReport Report() const;

private:
    void QueryLog(const std::string& line) override;
    void QueryAnswer(std::string_view answer) override;
    void QueryAddressChanged(const std::string& address) override;
    void QueryEnded(const query::SizeQueryOutcome& outcome) override;

    std::function<void(const std::string&)> logLine_;
    std::function<void()> over_;
    std::string address_;  // as given
    int logLines_ = 0;
    std::string answer_;   // shown as text: what is not UTF-8 as escapes
    std::optional<query::SizeQueryOutcome> outcome_;
    query::SizeQuery query_;  // last: it reports to the members above
};

}  // namespace tolvanix::cli
