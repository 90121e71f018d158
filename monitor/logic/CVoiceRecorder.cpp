/*
 * Turns a stream of sound buffers into wave files beside an open recording. A loud buffer starts a
 * clip; enough quiet ones, a full store or the end of the recording complete it, and saving
 * returns the recorder to listening. A clip whose file cannot be opened stays complete in the
 * store and is tried again with later buffers.
 */
#include "monitor/logic/CVoiceRecorder.h"

#include <cinttypes>
#include <system_error>

#include "model/IUiServices.h"
#include "model/NumText.h"
#include "monitor/logic/VoiceWaveFile.h"

namespace {

std::string FileNameOfPath(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::tm IVoiceHost::LocalNow() const
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Fills the caller's own struct, where localtime would return a shared static one.
    localtime_r(&now, &local);
    return local;
}

void CVoiceRecorder::Start()
{
    m_Store.assign(voice::kClipStoreBytes, 0);
    m_State = EVoiceState::Listening;
    m_QuietCount = 0;
    m_Captured = 0;
    m_ClipPath.clear();
    m_ClipDat.clear();
    m_OpenFailShown = false;
    m_On = true;
}

void CVoiceRecorder::Stop()
{
    if (!m_On)
        return;
    if ((m_State == EVoiceState::Capturing || m_State == EVoiceState::Complete) && m_Captured > 0) {
        m_State = EVoiceState::Complete;
        SaveWaveFile();
        // Still complete after the save means the file could not be opened; the clip is lost with
        // the store, so the log names it.
        if (m_State == EVoiceState::Complete)
            m_Host.Log("Voice: " + FileNameOfPath(m_ClipPath) + " not saved.");
    }
    m_On = false;
    m_State = EVoiceState::Listening;
    m_Captured = 0;
    m_QuietCount = 0;
    // Swapping with an empty vector gives the memory back; clear would keep it.
    std::vector<std::uint8_t>().swap(m_Store);
}

// Returns true when a save was tried, whatever its result, so that OnBuffer does not try twice for
// one buffer.
bool CVoiceRecorder::CheckRecording()
{
    if (!m_On || m_State != EVoiceState::Capturing)
        return false;
    const std::optional<IVoiceHost::SRecording> rec = m_Host.OpenRecording();
    if (rec && rec->datPath == m_ClipDat)
        return false;
    m_State = EVoiceState::Complete;
    if (m_Captured == 0)
        return false;
    SaveWaveFile();
    return true;
}

void CVoiceRecorder::OnBuffer(const std::uint8_t* samples, std::size_t n)
{
    if (!m_On)
        return;
    // A clip whose recording has closed (or moved on to its next part) is complete.
    const bool saveTried = CheckRecording();
    if (const std::optional<IVoiceHost::SRecording> rec = m_Host.OpenRecording()) {
        const double rms = VoiceBufferRms(samples, n);
        if (m_State == EVoiceState::Capturing) {
            // Louder buffers do not reset the count.
            if (rms < kQuietRms && ++m_QuietCount >= kQuietToEnd)
                m_State = EVoiceState::Complete;
        } else if (rms > kLoudRms) {
            // Also taken while an unsaved clip waits, which the new one replaces. The loud buffer
            // itself becomes the clip's first, as the state is now capturing.
            StartClip(*rec);
        }
        // A buffer that does not fit whole ends the clip and none of it is stored.
        if (m_Captured + n > voice::kClipStoreBytes) {
            if (m_State == EVoiceState::Capturing)
                m_State = EVoiceState::Complete;
        } else if (m_State == EVoiceState::Capturing) {
            std::copy(samples, samples + n, m_Store.begin() + static_cast<std::ptrdiff_t>(m_Captured));
            m_Captured += n;
        }
    }
    // Also retries a clip kept from an earlier failed open, with or without an open recording.
    if (m_State == EVoiceState::Complete && m_Captured > 0 && !saveTried)
        SaveWaveFile();
}

void CVoiceRecorder::StartClip(const IVoiceHost::SRecording& rec)
{
    if (m_State == EVoiceState::Complete && m_Captured > 0)
        m_Host.Log("Voice: " + FileNameOfPath(m_ClipPath) + " not saved, a new clip replaces it.");
    m_State = EVoiceState::Capturing;
    m_QuietCount = 0;
    m_Captured = 0;
    m_OpenFailShown = false;
    m_ClipPath = VoiceClipPath(rec.datPath, m_Host.LocalNow());
    m_ClipDat = rec.datPath;
    const std::string name = FileNameOfPath(m_ClipPath);
    // The mark names the wave file before it exists, as the file is written only when the clip is
    // complete.
    if (m_Host.AddMark(rec.datPath, CMPObject(rec.samplesWritten, std::string(), name, std::string())))
        m_Host.Log(FormatC("MARK:%" PRIu64 ",%s", rec.samplesWritten, name.c_str()));
}

void CVoiceRecorder::SaveWaveFile()
{
    const SVoiceWriteResult r = WriteVoiceWaveFile(m_ClipPath, m_Store.data(), m_Captured);
    switch (r.result) {
    case EVoiceWrite::Ok:
        break;
    case EVoiceWrite::OpenFailed:
        // The clip stays; the next buffer tries again.
        if (!m_OpenFailShown) {
            // The message appears once per clip, while the log gets a line for each failed try.
            m_OpenFailShown = true;
            Show("Failed to open file.", true);
        }
        m_Host.Log("Voice: cannot write " + m_ClipPath + " (" + std::generic_category().message(r.error) + ").");
        return;
    case EVoiceWrite::WriteFailed:
        Show(FormatC("mmioWrite failed (lBytes=%li,nPlaybackBufferLen=%lu)", r.samplesWritten,
                     static_cast<unsigned long>(m_Captured)),
             false);
        // Unlike a failed open, a failed write gives the clip up: the state goes back to listening
        // and nothing is retried.
        break;
    }
    m_State = EVoiceState::Listening;
    m_Captured = 0;
    m_QuietCount = 0;
}

void CVoiceRecorder::Show(const std::string& text, bool stopIcon)
{
    // Text and flag are captured by value, so the call does not depend on Show's arguments still
    // existing when it runs.
    Ui().CallAfter([text, stopIcon] { Ui().MessageBox(text, stopIcon ? MsgIcon::Error : MsgIcon::None); });
}
