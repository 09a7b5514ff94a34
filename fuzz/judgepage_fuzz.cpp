// A fetched page read as a judge's answer and graded: the page is whatever a
// proxy or the site behind it sent. Checks what the grade promises besides not
// crashing: an exit address is canonical (reading it again gives itself), a
// grade without a baseline is always "unknown", and only a transparent or
// anonymous grade names deciding headers.
#include "engine/facts/anonymitygrade.h"
#include "engine/facts/judgeanswer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "fuzz_judgepage: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sievegate;
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    const auto answer = readJudgeAnswer(page);
    if (!answer)
        return 0;
    if (auto exit = canonicalAddress(answer->remoteAddress); exit && canonicalAddress(*exit) != exit)
        fault("a canonical address reads differently again");
    if (gradeAnonymity(*answer, nullptr).level != Anonymity::Unknown)
        fault("graded without a baseline");
    const JudgeBaseline baseline{"127.0.0.1", {"host"}};
    const AnonymityGrade grade = gradeAnonymity(*answer, &baseline);
    const bool names = grade.level == Anonymity::Transparent || grade.level == Anonymity::Anonymous;
    if (!names && !grade.decidingHeaders.empty())
        fault("deciding headers for a grade that has none");
    if (grade.level == Anonymity::Anonymous && grade.decidingHeaders.empty())
        fault("anonymous without a deciding header");
    return 0;
}
