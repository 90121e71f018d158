// qvrecverify: checks an HDD recording of simulated recorders that streamed the
// frame-hash pattern (the simulator's "pattern": "framehash") and prints one line with its
// gap and mismatch counts.
//
//   qvrecverify [--cnd FILE]... [--recorder WORDS[+CALC][@ID]]... [--step E] HEADER.hdr
//
// --cnd       a condition file per recorder, in the document's order: frame words,
//             calculated words and the calculation to check them against
// --recorder  a recorder given by its frame words, calculated words (not checked) and
//             hash number (default: found from the first row)
// Exit code: 0 when there is no gap and no mismatch, 1 otherwise, 2 for bad arguments.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/CRecCnd.h"
#include "tests/support/RecordingVerifier.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: qvrecverify [--cnd FILE]... [--recorder WORDS[+CALC][@ID]]... [--step E] HEADER.hdr\n");
    return 2;
}

bool ParseRecorder(const std::string& text, SVerifyRecorder& rec)
{
    char* end = nullptr;
    rec.frameWords = static_cast<int>(std::strtol(text.c_str(), &end, 10));
    if (rec.frameWords <= 0 || end == text.c_str()) return false;
    if (*end == '+') rec.calcWords = static_cast<int>(std::strtol(end + 1, &end, 10));
    if (*end == '@') rec.hashId = static_cast<int>(std::strtol(end + 1, &end, 10));
    return *end == '\0' && rec.calcWords >= 0;
}

} // namespace

int main(int argc, char** argv)
{
    SVerifyInput in;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--cnd" || a == "--recorder" || a == "--step") && i + 1 >= argc) return Usage();
        if (a == "--cnd") {
            CRecCnd cnd;
            const std::string error = cnd.Read(argv[++i]);
            if (!error.empty()) {
                std::fprintf(stderr, "qvrecverify: %s\n", error.c_str());
                return 2;
            }
            ResolveCalcInputs(cnd);
            in.recorders.push_back(VerifyRecorderOf(cnd));
        } else if (a == "--recorder") {
            SVerifyRecorder rec;
            if (!ParseRecorder(argv[++i], rec)) return Usage();
            in.recorders.push_back(rec);
        } else if (a == "--step") {
            in.step = std::atoi(argv[++i]);
            if (in.step < 1) return Usage();
        } else if (!a.empty() && a[0] == '-') {
            return Usage();
        } else {
            in.headerPath = a;
        }
    }
    if (in.headerPath.empty() || in.recorders.empty()) return Usage();
    const SVerifyResult r = VerifyRecording(in);
    for (const std::string& note : r.notes) std::printf("  %s\n", note.c_str());
    std::printf("%s\n", r.Line().c_str());
    return r.readable && r.gaps == 0 && r.mismatches == 0 ? 0 : 1;
}
