// The voice memo recorder's view of a document: the recording whose ".dat" is open, its
// marks and the operation log.
#pragma once

#include <functional>

#include "monitor/logic/CVoiceRecorder.h"

class CDocCore;

class CDocVoiceHost : public IVoiceHost {
public:
    // doc gives the document, nullptr once it is gone.
    explicit CDocVoiceHost(std::function<CDocCore*()> doc) : m_Doc(std::move(doc)) {}
    std::optional<SRecording> OpenRecording() const override;
    // Under the context's file lock, then the marks' lock (their order).
    bool AddMark(const std::string& datPath, const CMPObject& mark) override;
    void Log(const std::string& line) override;

private:
    std::function<CDocCore*()> m_Doc;
};
