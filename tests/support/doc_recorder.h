// The one stand-in for the print service: it keeps every document it is given (with its options)
// and the printers it printed a test page on, answers with chosen problems, or fails outright as a
// broken printer driver would.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "printing/print_service.h"

namespace movani::test {

class DocRecorder : public PrintService {
public:
    struct Job {
        PrintDoc doc;
        PrintOptions options;
    };

    QCoro::Task<std::vector<std::string>> printDoc(std::shared_ptr<const RosterPack>, PrintDoc doc,
                                                   PrintOptions options = {}) override {
        if (onPrint) onPrint(doc);
        jobs.push_back(Job{std::move(doc), std::move(options)});
        if (failWith) throw std::runtime_error(*failWith);
        // A copy: co_return would move the member out.
        co_return std::vector<std::string>(problems);
    }
    QCoro::Task<std::optional<std::string>> testPage(std::shared_ptr<const RosterPack>,
                                                     PrinterProfile profile) override {
        testPages.push_back(profile.id());
        co_return problems.empty() ? std::nullopt : std::optional<std::string>(problems.front());
    }
    QCoro::Task<std::optional<std::string>> openDrawer(std::shared_ptr<const RosterPack>) override {
        ++drawers;
        co_return std::nullopt;
    }

    std::vector<Job> jobs;
    std::vector<std::string> testPages; // printer ids
    int drawers = 0;
    // Returned by every printDoc.
    std::vector<std::string> problems;
    // When set, printDoc throws this text after keeping the job.
    std::optional<std::string> failWith;
    // Runs before each job is kept.
    std::function<void(const PrintDoc&)> onPrint;
};

} // namespace movani::test
