// The voice memo recorder's state, without a sound device or a window: it takes one-second
// buffers of unsigned 8-bit samples and, while a recording writes its ".dat" file, turns
// speech into clips beside it. A loud buffer (rms > 40) starts a clip: a MARK entry that
// names the clip's file goes to the document at the current sample position. The clip
// ends with its third quiet buffer (rms < 20; the first two belong to it), when its
// 200-second store is full, or when its recording closes; then it is saved.
//
// Threads: the UI thread only. The sound device's thread hands buffers over through the
// frame. Messages are shown later on the UI thread (Ui().CallAfter), never from inside
// a buffer's handling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "model/CMPObject.h"

// 0 listening; 3 capturing a clip; 2 clip complete, to be saved (a failed save is tried
// again with the next buffer).
enum class EVoiceState { Listening = 0, Complete = 2, Capturing = 3 };

// What the recorder reads and changes outside itself.
class IVoiceHost {
public:
    struct SRecording {
        std::string datPath;             // the open ".dat" file
        std::uint64_t samplesWritten = 0;
    };
    virtual ~IVoiceHost() = default;
    // The recording whose ".dat" file is open now, if any.
    virtual std::optional<SRecording> OpenRecording() const = 0;
    // Adds the mark to the recording when datPath is still the open ".dat"; false otherwise.
    virtual bool AddMark(const std::string& datPath, const CMPObject& mark) = 0;
    // A line of the operation log.
    virtual void Log(const std::string& line) = 0;
    // Local time now.
    virtual std::tm LocalNow() const;
};

class CVoiceRecorder {
public:
    explicit CVoiceRecorder(IVoiceHost& host) : m_Host(host) {}
    CVoiceRecorder(const CVoiceRecorder&) = delete;
    CVoiceRecorder& operator=(const CVoiceRecorder&) = delete;

    // Takes the clip store; state 0.
    void Start();
    // Saves a clip in progress, then lets the store go.
    void Stop();
    bool IsOn() const { return m_On; }

    // One buffer (normally one second) from the sound device.
    void OnBuffer(const std::uint8_t* samples, std::size_t n);
    // A clip whose recording has closed is saved now; true when a save was tried.
    bool CheckRecording();

    EVoiceState GetState() const { return m_State; }
    bool IsCapturing() const { return m_On && m_State == EVoiceState::Capturing; }
    std::size_t GetCaptured() const { return m_Captured; }
    int GetQuietCount() const { return m_QuietCount; }
    const std::string& GetClipPath() const { return m_ClipPath; }

    static constexpr double kLoudRms = 40.0;    // a buffer above starts a clip
    static constexpr double kQuietRms = 20.0;   // a buffer below counts as quiet
    static constexpr int kQuietToEnd = 3;

private:
    void StartClip(const IVoiceHost::SRecording& rec);
    void SaveWaveFile();
    void Show(const std::string& text, bool stopIcon);

    IVoiceHost& m_Host;
    bool m_On = false;
    EVoiceState m_State = EVoiceState::Listening;
    int m_QuietCount = 0;
    std::vector<std::uint8_t> m_Store;
    std::size_t m_Captured = 0;
    std::string m_ClipPath;
    std::string m_ClipDat;               // the ".dat" the clip belongs to
    bool m_OpenFailShown = false;        // "Failed to open file." shown for this clip
};
